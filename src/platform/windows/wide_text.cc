/*
 * Both conversions walk their input once and build a new string, keeping no state between calls.
 * Bytes widen one to one, while UTF-16 units become one to four UTF-8 bytes.
 */
#include "platform/windows/wide_text.h"

#include <cstdint>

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

std::string Utf8FromWide(std::wstring_view text) {
  std::string bytes;
  // Only a starting size: text beyond ASCII needs more bytes than units, and the string grows.
  bytes.reserve(text.size());
  auto put = [&bytes](char32_t value) { bytes.push_back(static_cast<char>(value)); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t unit = static_cast<char32_t>(text[i]);
    // The length test comes before text[i + 1] is read, so a high half at the very end stays
    // unpaired.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // For D83D DE00: 0x10000 + 0xF400 + 0x200 = 0x1F600, written below as F0 9F 98 80.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      ++i;
    }
    if (unit < 0x80) {
      put(unit);
    } else if (unit < 0x800) {
      put(0xC0 | (unit >> 6));
      put(0x80 | (unit & 0x3F));
    } else if (unit < 0x10000) {
      put(0xE0 | (unit >> 12));
      put(0x80 | ((unit >> 6) & 0x3F));
      put(0x80 | (unit & 0x3F));
    } else {
      put(0xF0 | (unit >> 18));
      put(0x80 | ((unit >> 12) & 0x3F));
      put(0x80 | ((unit >> 6) & 0x3F));
      put(0x80 | (unit & 0x3F));
    }
  }
  return bytes;
}
