// Fuzz target: the Windows command line (any UTF-16 units, lone surrogates
// included), through the Windows build's parser built for this system: the
// tail is what follows the program's name (up to the first blank or tab
// outside quotes), its arguments are the runs above code 32, each as UTF-8
// (held to a plain encoder: a pair as its one character, half a pair by the
// three-byte pattern) and then taken into the code page as on Linux, and the
// program's command line is them joined by single blanks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/utf8_model.h"
#include "platform/windows/command_tail.h"
#include "platform/windows/wide_text.h"
#include "screen/cp437.h"

namespace {

std::string ModelUtf8(std::wstring_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto unit = static_cast<char32_t>(static_cast<std::uint16_t>(text[i]));
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
      const auto low = static_cast<char32_t>(static_cast<std::uint16_t>(text[i + 1]));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        out += ModelUtf8Bytes(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    out += ModelUtf8Bytes(unit);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::wstring line;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    line += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
  }

  // The name ends at the first blank or tab outside quotes.
  std::size_t nameEnd = 0;
  bool quoted = false;
  while (nameEnd < line.size() && (quoted || (line[nameEnd] != L' ' && line[nameEnd] != L'\t'))) {
    if (line[nameEnd] == L'"') quoted = !quoted;
    ++nameEnd;
  }
  const std::wstring_view tail = CommandTail(line);
  FUZZ_CHECK(tail == std::wstring_view(line).substr(nameEnd));

  std::vector<std::string> expected;
  std::wstring run;
  for (std::size_t i = 0; i <= tail.size(); ++i) {
    if (i < tail.size() && static_cast<std::uint16_t>(tail[i]) > 32) {
      run += tail[i];
    } else if (!run.empty()) {
      FUZZ_CHECK(Utf8FromWide(run) == ModelUtf8(run));
      expected.push_back(ArgumentToCp437(ModelUtf8(run)));
      run.clear();
    }
  }
  FUZZ_CHECK(TailArguments(tail) == expected);
  std::string joined;
  for (const std::string& argument : expected) {
    if (!joined.empty()) joined += ' ';
    joined += argument;
  }
  FUZZ_CHECK(JoinedTail(line) == joined);
  return 0;
}
