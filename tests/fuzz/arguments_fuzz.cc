// Fuzz target: the Linux command line. Any arguments (the input split at its
// zero bytes) are taken into the code page as the program takes them, then
// joined, cut at 127 characters and split again as DOS splits a command line.
// Held to the rule: an argument that is well-formed UTF-8 (by a plain decoder
// of the standard's) whose every character the code page has becomes those
// characters, any other stays byte for byte; the arguments are then the runs
// of bytes above code 32 in the first 127 of the joined line.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/utf8_model.h"
#include "runtime/command_line.h"
#include "screen/cp437.h"
#if !defined(_WIN32) && !defined(__DJGPP__)
#include "platform/posix/terminal_facts.h"
#endif

namespace {

std::string ModelConversion(std::string_view argument) {
  std::string converted;
  for (std::size_t at = 0; at < argument.size();) {
    char32_t codePoint = 0;
    const int length = ModelUtf8Length(argument.substr(at), codePoint);
    if (length <= 0) return std::string(argument);
    const std::optional<std::uint8_t> ch =
        length == 1 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(codePoint))
                    : UnicodeToCp437(codePoint);
    if (!ch) return std::string(argument);
    converted += static_cast<char>(*ch);
    at += static_cast<std::size_t>(length);
  }
  return converted;
}

std::vector<std::string> ModelSplit(std::string line) {
  if (line.size() > 127) line.resize(127);
  std::vector<std::string> runs;
  std::string run;
  for (char c : line) {
    if (static_cast<std::uint8_t>(c) > 32) {
      run += c;
    } else if (!run.empty()) {
      runs.push_back(run);
      run.clear();
    }
  }
  if (!run.empty()) runs.push_back(run);
  return runs;
}

void CheckArguments(const std::vector<std::string>& expected) {
  FUZZ_CHECK(ParamCount() == static_cast<int>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    FUZZ_CHECK(std::string(ParamStr(static_cast<int>(i + 1))) == expected[i]);
  }
  FUZZ_CHECK(ParamStr(0).empty());
  FUZZ_CHECK(ParamStr(ParamCount() + 1).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments{"zezera21"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (size > 0) arguments.push_back(current);
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  const int argc = static_cast<int>(argv.size());

  std::string converted;
  std::string raw;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    FUZZ_CHECK(ArgumentToCp437(arguments[i]) == ModelConversion(arguments[i]));
    if (i > 1) {
      converted += ' ';
      raw += ' ';
    }
    converted += ModelConversion(arguments[i]);
    raw += arguments[i];
  }
  SetCommandLine(argc, argv.data(), ArgumentToCp437);
  CheckArguments(ModelSplit(converted));
  SetCommandLine(argc, argv.data());
  CheckArguments(ModelSplit(raw));
  SetCommandLineText(raw);
  CheckArguments(ModelSplit(raw));
#if !defined(_WIN32) && !defined(__DJGPP__)
  // The program's own way in: converted unless the terminal speaks the code page.
  LoadProcessCommandLine(argc, argv.data());
  CheckArguments(ModelSplit(TerminalSpeaksCp437() ? raw : converted));
#endif
  return 0;
}
