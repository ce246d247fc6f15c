#include "platform/windows/wide_text.h"

#include <optional>

#include "screen/cp437.h"

std::wstring WideFromCp437(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    // Below 128 the byte is its own character, controls included; the PC's
    // symbols for 1-31 are only how the screen draws them.
    wide.push_back(byte < 0x80 ? static_cast<wchar_t>(byte)
                               : static_cast<wchar_t>(Cp437CodePoint(byte)));
  }
  return wide;
}

std::string Cp437FromWide(std::wstring_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto unit = static_cast<char32_t>(text[i]);
    if (unit < 0x80) {
      bytes.push_back(static_cast<char>(unit));
      continue;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() &&
        text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;  // the second half of the pair
    }
    std::optional<std::uint8_t> ch = UnicodeToCp437(unit);
    bytes.push_back(ch ? static_cast<char>(*ch) : '?');
  }
  return bytes;
}
