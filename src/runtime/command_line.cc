#include "runtime/command_line.h"

#include <string>
#include <vector>

#include "platform/command_line_source.h"

namespace {

std::vector<ShortText> gArguments;

}  // namespace

void SetCommandLineText(std::string_view line) {
  line = line.substr(0, kCommandLineLimit < line.size() ? kCommandLineLimit : line.size());
  gArguments.clear();
  std::size_t at = 0;
  while (at < line.size()) {
    // Every byte of code 32 or less separates; bytes from 128 up belong to
    // the argument like any letter.
    while (at < line.size() && static_cast<unsigned char>(line[at]) <= 32) ++at;
    std::size_t start = at;
    while (at < line.size() && static_cast<unsigned char>(line[at]) > 32) ++at;
    if (at > start) gArguments.emplace_back(line.substr(start, at - start));
  }
}

void SetCommandLine(int argc, const char* const* argv, std::string (*convert)(std::string_view)) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += convert != nullptr ? convert(argv[i]) : std::string(argv[i]);
    if (line.size() >= kCommandLineLimit) break;
  }
  SetCommandLineText(line);
}

void LoadProcessCommandLine(int argc, const char* const* argv) {
  SetCommandLineText(ProcessCommandLine(argc, argv));
}

int ParamCount() { return static_cast<int>(gArguments.size()); }

ShortText ParamStr(int n) {
  if (n < 1 || n > ParamCount()) return ShortText();
  return gArguments[static_cast<std::size_t>(n - 1)];
}
