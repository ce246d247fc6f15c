/*
 * Checks the code page table in both directions and the conversion of typed arguments. The glyph
 * tests decode with DecodeSingle instead of FirstUtf8Character, so an encoding mistake cannot be
 * hidden by a matching one in the decoder. Failure messages name the byte or code point through
 * Hex.
 */
#include "screen/cp437.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// Decodes one UTF-8 character that must fill the whole text; 0 when the text
// is not exactly one well-formed character.
char32_t DecodeSingle(std::string_view text) {
  if (text.empty()) return 0;
  auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned lead = byte(0);
  // The lead byte's top bits give the length. A lone continuation byte or a four-byte lead gives 0
  // and is refused; no glyph of the table needs more than three bytes.
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 0;
  if (length == 0 || text.size() != length) return 0;
  char32_t cp = length == 1 ? lead : length == 2 ? (lead & 0x1F) : (lead & 0x0F);
  for (std::size_t i = 1; i < length; ++i) {
    // A continuation byte has 10 as its top two bits; the low six carry the value.
    if ((byte(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  return cp;
}

// Pads to two digits but does not cut longer values: 7 gives 07h and 1F600h keeps its five digits.
std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02Xh", value);
  return text;
}

TEST(Cp437, EveryByteIsOnePrintableCharacter) {
  std::set<char32_t> seen;
  for (unsigned b = 0; b < 256; ++b) {
    std::string_view glyph = Cp437ToUtf8(static_cast<std::uint8_t>(b));
    char32_t cp = DecodeSingle(glyph);
    ASSERT_NE(cp, 0u) << "byte " << Hex(b) << " is not one UTF-8 character";
    // The range covers the controls below 32, 127 and the C1 controls 80h-9Fh. The no-break space
    // of byte FFh, U+00A0, lies just past it.
    EXPECT_FALSE(cp < 0x20 || (cp >= 0x7F && cp < 0xA0))
        << "byte " << Hex(b) << " shows as a control";
    // Bytes 0 and 32 both show a blank, so they are left out. The rest must differ, because
    // UnicodeToCp437 returns the first match and a shared glyph would map back to the wrong byte.
    if (b != 0 && b != 32) {
      EXPECT_TRUE(seen.insert(cp).second) << "byte " << Hex(b) << " shares its glyph";
    }
  }
}

TEST(Cp437, KnownGlyphs) {
  struct Case {
    std::uint8_t byte;
    const char* utf8;
  };
  // FFh is written as an escape because a no-break space in the source looks just like a blank.
  const Case cases[] = {
      {0x00, " "}, {0x01, "☺"}, {0x02, "☻"}, {0x07, "•"}, {0x08, "◘"},      {0x0A, "◙"},
      {0x0D, "♪"}, {0x10, "►"}, {0x1A, "→"}, {0x1B, "←"}, {0x1F, "▼"},      {0x20, " "},
      {0x41, "A"}, {0x7E, "~"}, {0x7F, "⌂"}, {0x80, "Ç"}, {0x9E, "₧"},      {0xA9, "⌐"},
      {0xB0, "░"}, {0xB3, "│"}, {0xBA, "║"}, {0xBB, "╗"}, {0xBC, "╝"},      {0xBF, "┐"},
      {0xC0, "└"}, {0xC4, "─"}, {0xC8, "╚"}, {0xC9, "╔"}, {0xCC, "╠"},      {0xCD, "═"},
      {0xB9, "╣"}, {0xD9, "┘"}, {0xDA, "┌"}, {0xDB, "█"}, {0xDF, "▀"},      {0xE1, "ß"},
      {0xE6, "µ"}, {0xF9, "∙"}, {0xFA, "·"}, {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437ToUtf8(c.byte), c.utf8) << "byte " << Hex(c.byte);
  }
}

TEST(Cp437, GlyphsMapBackToTheirBytes) {
  // Byte 0 shares the blank's glyph; the blank maps back to 32.
  for (unsigned b = 1; b < 256; ++b) {
    // Bytes 32-126 come back by the ASCII shortcut, the others by the search through the table.
    char32_t cp = DecodeSingle(Cp437ToUtf8(static_cast<std::uint8_t>(b)));
    std::optional<std::uint8_t> back = UnicodeToCp437(cp);
    ASSERT_TRUE(back.has_value()) << "byte " << Hex(b) << " U+" << Hex(static_cast<unsigned>(cp));
    EXPECT_EQ(*back, b) << "byte " << Hex(b);
  }
  EXPECT_EQ(UnicodeToCp437(U' '), std::optional<std::uint8_t>(32));
}

TEST(Cp437, CodePointsWithoutAByte) {
  // Codes 1 and 7Fh are refused although those bytes have glyphs: the glyphs have code points of
  // their own, U+263A and U+2302. The last value lies outside the basic multilingual plane.
  const char32_t none[] = {0x00, 0x01, 0x09, 0x0A,   0x1B,   0x7F,
                           0x80, 0x9B, 0xAE, 0x20AC, 0x4E00, 0x1F600};
  for (char32_t cp : none) {
    EXPECT_FALSE(UnicodeToCp437(cp).has_value()) << "U+" << Hex(static_cast<unsigned>(cp));
  }
}

// Neither code point is in the glyph table, so the answers come from the switch after the search:
// beta takes the byte of U+00DF, Greek mu that of U+00B5.
TEST(Cp437, CommonLookAlikesOfTheGreekGlyphs) {
  EXPECT_EQ(UnicodeToCp437(U'\u03B2'), std::optional<std::uint8_t>(0xE1));
  EXPECT_EQ(UnicodeToCp437(U'\u03BC'), std::optional<std::uint8_t>(0xE6));
}

TEST(Cp437, ArgumentsTypedInUtf8TakeTheirCodePageBytes) {
  struct Case {
    std::string typed;
    std::string expected;
  };
  // Some literals are split because a hex escape takes in every hex digit that follows: without
  // the break, \x87 and the letter a would be read as one number.
  const Case cases[] = {
      {"@0E@", "@0E@"},
      {"\xC3\xA9", "\x82"},  // é
      {"Caf\xC3\xA9_\xC3\x87"
       "a",
       "Caf\x82_\x80"
       "a"},                                                     // Café_Ça
      {"\xE2\x95\x94\xE2\x95\x90\xE2\x96\x88", "\xC9\xCD\xDB"},  // ╔═█
      {"\xCE\xB2", "\xE1"},                                      // Greek beta for sharp s
      {"\xC2\xA0", "\xFF"},                                      // no-break space
      // A character the code page lacks keeps the whole argument as typed.
      {"\xE2\x82\xAC"
       "5",
       "\xE2\x82\xAC"
       "5"},                                             // €5
      {"\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},  // é€
      // Not UTF-8: byte for byte.
      {"\xE9t\xE9", "\xE9t\xE9"},                // Latin-1 été
      {"\x82", "\x82"},                          // a lone continuation
      {"\xC3", "\xC3"},                          // cut short
      {"\xC0\xA9", "\xC0\xA9"},                  // overlong
      {"\xED\xA0\x80", "\xED\xA0\x80"},          // a surrogate
      {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},  // past U+10FFFF
  };
  // Arguments that cannot be converted must come back unchanged, even when a part could be: in é€
  // the first character has a byte, yet it stays in UTF-8.
  for (const Case& c : cases) {
    EXPECT_EQ(ArgumentToCp437(c.typed), c.expected) << testing::PrintToString(c.typed);
  }
  // Asked directly, the conversion shows its refusal, which ArgumentToCp437 would cover with the
  // original bytes. An empty text is a success with an empty result.
  EXPECT_FALSE(Utf8TextToCp437("\xF0\x9F\x98\x80").has_value());  // an emoji
  EXPECT_EQ(Utf8TextToCp437(""), std::optional<std::string>(""));
}

}  // namespace
