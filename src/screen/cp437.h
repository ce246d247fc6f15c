// Code page 437: the Unicode glyph of every byte, for showing cells on a
// UTF-8 terminal, and the way back for typed characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The glyph of a byte as UTF-8 (code 0 shows as a blank, 1-31 and 127 as
// their PC glyphs, never as control characters).
std::string_view Cp437ToUtf8(std::uint8_t ch);
// The Unicode code point a byte is drawn with (0 as a blank).
char32_t Cp437CodePoint(std::uint8_t ch);
// The code page 437 byte of a Unicode code point, if it has one.
std::optional<std::uint8_t> UnicodeToCp437(char32_t codePoint);
// A character typed at a keyboard (a terminal's or the Windows console's) as
// the code page key it is: the code page's pictures of the codes 1-31 and
// 127 are those codes, as a PC keyboard that has them types them (the
// section sign is 15h, the pilcrow 14h), except the four whose codes are
// keys with a meaning of their own: a typed heart (3) is no break, the
// inverse bullet (8) no Backspace, the note (13) no Enter and the left
// arrow (27) no Escape. Nothing for those and for characters the code page
// lacks.
std::optional<std::uint8_t> TypedCharacterKey(char32_t codePoint);

// The UTF-8 character at the start of bytes, checked as well-formed (no
// overlong forms, no surrogates, nothing past U+10FFFF): length is its byte
// count when it is whole; 0 when bytes stop inside a character that may still
// be whole with the bytes to come; -1 when its first byte starts none that
// is well-formed (a plain ASCII byte is a character of length 1).
struct Utf8Character {
  int length = 0;
  char32_t codePoint = 0;
};
Utf8Character FirstUtf8Character(std::string_view bytes);

// A text typed on a UTF-8 terminal in code page 437: each character as its
// byte (codes below 128 as they are). Nothing when the text is not
// well-formed UTF-8 or holds a character the code page lacks.
std::optional<std::string> Utf8TextToCp437(std::string_view text);
// A command-line argument as the program should see it: converted when
// Utf8TextToCp437 can, otherwise byte for byte.
std::string ArgumentToCp437(std::string_view argument);

// The DOS letter folding, used wherever names or texts compare without
// regard to letter case: a-z become A-Z, every other byte (the accented
// letters of the code page included) stays.
inline unsigned char FoldLetter(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}
