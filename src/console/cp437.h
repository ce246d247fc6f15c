// Code page 437: the Unicode glyph of every byte, for showing cells on a
// UTF-8 terminal, and the way back for typed characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The glyph of a byte as UTF-8 (code 0 shows as a blank, 1-31 and 127 as
// their PC glyphs, never as control characters).
std::string_view Cp437ToUtf8(std::uint8_t ch);
// The code page 437 byte of a Unicode code point, if it has one.
std::optional<std::uint8_t> UnicodeToCp437(char32_t codePoint);
