// UTF-8 as the standard has it, written out plainly for the fuzz targets to
// hold the program's own conversions to: the well-formed character at the
// start of some bytes, and the bytes of a code point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The length of the well-formed character at the start of bytes (1 for a
// byte below 128), 0 when bytes end inside what may still become one, -1
// when none starts there; codePoint is set for a whole one.
inline int ModelUtf8Length(std::string_view bytes, char32_t& codePoint) {
  if (bytes.empty()) return 0;
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  int length = 0;
  char32_t value = 0;
  char32_t least = 0;
  if (lead >= 0xC0 && lead < 0xE0) {
    length = 2, value = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3, value = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead < 0xF8) {
    length = 4, value = lead & 0x07u, least = 0x10000;
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    if (static_cast<std::size_t>(i) >= bytes.size()) {
      // Could the bytes so far still begin a well-formed character? Only
      // if the value's top bits already allow one.
      const char32_t lowest = value << (6 * (length - i));
      const char32_t highest = lowest | ((char32_t{1} << (6 * (length - i))) - 1);
      const bool possible =
          highest >= least && lowest <= 0x10FFFF && !(lowest >= 0xD800 && highest <= 0xDFFF);
      return possible ? 0 : -1;
    }
    const auto next = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
    if ((next & 0xC0) != 0x80) return -1;
    value = (value << 6) | (next & 0x3Fu);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
  codePoint = value;
  return length;
}

// The bytes of a code point by the plain pattern of its size (a surrogate,
// which is no character, by the three-byte one).
inline std::string ModelUtf8Bytes(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}
