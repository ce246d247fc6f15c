/*
 * Converts between the bytes of code page 437 and Unicode, in both directions, with kGlyphs as the
 * table both rest on. Going out, a byte picks its ready-made UTF-8 form from kUtf8, which is
 * computed from kGlyphs, so a glyph is changed in one place only. Coming back, UnicodeToCp437
 * searches kGlyphs itself. Whole texts pass through FirstUtf8Character, which checks and decodes
 * one character at a time, and then through UnicodeToCp437. The tables are constant, so calls may
 * come in any order.
 */
#include "screen/cp437.h"

#include <array>

namespace {

// The Unicode code point each byte is drawn with. 0 is a blank so a cell that
// never held a character looks empty; 1-31 and 127 are the PC's symbols, so no
// byte of a screen ever reaches a terminal as a control character.
// Eight bytes a row, as a code page's chart shows them.
// clang-format off
constexpr std::array<char32_t, 256> kGlyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    U' ',      U'!',      U'"',      U'#',      U'$',      U'%',      U'&',      U'\'',
    U'(',      U')',      U'*',      U'+',      U',',      U'-',      U'.',      U'/',
    U'0',      U'1',      U'2',      U'3',      U'4',      U'5',      U'6',      U'7',
    U'8',      U'9',      U':',      U';',      U'<',      U'=',      U'>',      U'?',
    U'@',      U'A',      U'B',      U'C',      U'D',      U'E',      U'F',      U'G',
    U'H',      U'I',      U'J',      U'K',      U'L',      U'M',      U'N',      U'O',
    U'P',      U'Q',      U'R',      U'S',      U'T',      U'U',      U'V',      U'W',
    U'X',      U'Y',      U'Z',      U'[',      U'\\',     U']',      U'^',      U'_',
    U'`',      U'a',      U'b',      U'c',      U'd',      U'e',      U'f',      U'g',
    U'h',      U'i',      U'j',      U'k',      U'l',      U'm',      U'n',      U'o',
    U'p',      U'q',      U'r',      U's',      U't',      U'u',      U'v',      U'w',
    U'x',      U'y',      U'z',      U'{',      U'|',      U'}',      U'~',      U'\u2302',
    // 80h-FFh: accented letters, box drawing, shades and blocks, Greek and maths.
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};
// clang-format on

struct Utf8Glyph {
  // Only the first length bytes count; no terminator is stored, and the rest stay zero.
  std::array<char, 4> bytes{};
  std::size_t length = 0;
};

// U+2554 takes the last branch: its top four bits give E2h, the middle six 95h and the low six
// 94h.
constexpr Utf8Glyph EncodeUtf8(char32_t codePoint) {
  Utf8Glyph glyph;
  auto put = [&glyph](unsigned value) {
    glyph.bytes[glyph.length++] = static_cast<char>(static_cast<unsigned char>(value));
  };
  auto cp = static_cast<unsigned>(codePoint);
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else {
    // Every glyph of the table lies in the basic multilingual plane.
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
  return glyph;
}

constexpr std::array<Utf8Glyph, 256> MakeUtf8Table() {
  std::array<Utf8Glyph, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = EncodeUtf8(kGlyphs[i]);
  return table;
}

// Being constexpr, the table is filled at compile time, and a glyph that overran its four bytes
// would not compile.
constexpr std::array<Utf8Glyph, 256> kUtf8 = MakeUtf8Table();

}  // namespace

// The view points into kUtf8, so it stays valid for the whole run. It must be used with its
// length.
std::string_view Cp437ToUtf8(std::uint8_t ch) {
  const Utf8Glyph& glyph = kUtf8[ch];
  return {glyph.bytes.data(), glyph.length};
}

char32_t Cp437CodePoint(std::uint8_t ch) { return kGlyphs[ch]; }

std::optional<std::uint8_t> UnicodeToCp437(char32_t codePoint) {
  // Printable ASCII has the same code in both sets and needs no search.
  if (codePoint >= 0x20 && codePoint <= 0x7E) return static_cast<std::uint8_t>(codePoint);
  if (codePoint < 0x80) return std::nullopt;  // control characters have no glyph to type
  // Entry 0 only repeats the blank, which is already answered above as 32. The other glyphs differ
  // from each other, so the first match is the only one.
  for (std::size_t i = 1; i < kGlyphs.size(); ++i) {
    if (kGlyphs[i] == codePoint) return static_cast<std::uint8_t>(i);
  }
  // Letters that fonts and keyboards often give for the Greek glyphs.
  switch (codePoint) {
    // These are reached only when the search found nothing, so they never take the place of a
    // glyph in the table.
    case U'\u03B2': return 0xE1;  // beta for sharp s
    case U'\u03BC': return 0xE6;  // Greek mu for micro sign
    case U'\u2126': return 0xEA;  // ohm sign for omega
    case U'\u2211': return 0xE4;  // n-ary sum for sigma
    default: return std::nullopt;
  }
}

std::optional<std::uint8_t> TypedCharacterKey(char32_t codePoint) {
  std::optional<std::uint8_t> ch = UnicodeToCp437(codePoint);
  // The test is on the byte found, not on the code point typed: U+2665 becomes 3 and is dropped
  // here, while a real control character was already refused by UnicodeToCp437.
  if (ch && (*ch == 3 || *ch == 8 || *ch == 13 || *ch == 27)) return std::nullopt;
  return ch;
}

Utf8Character FirstUtf8Character(std::string_view bytes) {
  // No bytes at all counts as a character still to come, not as a malformed one.
  if (bytes.empty()) return {0, 0};
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  if (lead < 0x80) return {1, lead};
  int length = 0;
  char32_t codePoint = 0;
  // These bounds hold for the second byte only; later bytes may be anything from 80h to BFh.
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  // C0h and C1h could only start overlong forms, so they fall through to the -1 below, together
  // with lone continuation bytes and F5h-FFh.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
    // After E0h a second byte under A0h would be an overlong form of something below U+0800; after
    // ED one above 9Fh would be a surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
    // In the same way F0h needs 90h or more to reach U+10000, and F4h allows no more than 8Fh, to
    // stay within U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {-1, 0};
  }
  for (int i = 1; i < length; ++i) {
    // The bytes present are checked before the end is noticed: E2 82 gives 0 because it may yet be
    // completed, but E2 41 gives -1 at once.
    if (static_cast<std::size_t>(i) >= bytes.size()) return {0, 0};
    const auto next = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return {-1, 0};
    // Each byte adds six bits: E2 82 AC goes from 2h to 82h to 20ACh.
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  return {length, codePoint};
}

std::optional<std::string> Utf8TextToCp437(std::string_view text) {
  std::string result;
  // Every character yields one byte, so the result is never longer than the text.
  result.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const Utf8Character next = FirstUtf8Character(text.substr(at));
    // The text is complete here, so a character cut short (0) is refused just like a malformed one
    // (-1).
    if (next.length <= 0) return std::nullopt;
    // ASCII bytes are copied without a lookup. UnicodeToCp437 would refuse a tab or line feed, and
    // with it the whole text.
    if (next.length == 1) {
      result += text[at];
      ++at;
      continue;
    }
    std::optional<std::uint8_t> ch = UnicodeToCp437(next.codePoint);
    if (!ch) return std::nullopt;
    result += static_cast<char>(*ch);
    at += static_cast<std::size_t>(next.length);
  }
  return result;
}

std::string ArgumentToCp437(std::string_view argument) {
  // An empty argument converts to an empty string, which is a value and does not reach the
  // fallback.
  if (std::optional<std::string> converted = Utf8TextToCp437(argument)) return *converted;
  return std::string(argument);
}
