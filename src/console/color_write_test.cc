/*
 * Drives WriteColorCoded against a scripted console and compares what lands in row 1 of the screen
 * model, cell by cell. Each test starts a new scripted console and sets its starting colour before
 * it writes, so no colour carries over from an earlier text. Attributes are compared as one byte:
 * the text colour in the low four bits, the background above it and blink in 0x80.
 */
#include "console/color_write.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/scripted_console.h"

struct ColorCase {
  const char* label;
  std::string text;
  // 16 and up ask for blink: 16 + 14 on background 1 is 0x80 + 0x10 + 0x0E = 0x9E.
  int startColor;                        // text colour before the call (background is 1)
  std::string shown;                     // the characters from column 1 of row 1
  std::vector<std::uint8_t> attributes;  // one per shown character
  // Differs from the last entry of attributes when a code closes the text: "a@C" leaves its cell
  // at 0x1E and the console at 0x1C.
  std::uint8_t finalAttribute;           // the console's current colours afterwards
};

// Background 1 throughout, so a change of the background would show.
static const std::vector<ColorCase> kColorCases = {
    {"empty text", "", 7, "", {}, 0x17},
    {"no code", "abc", 14, "abc", {0x1E, 0x1E, 0x1E}, 0x1E},
    {"plain before and after a code", "a@7b", 14, "ab", {0x1E, 0x17}, 0x17},
    {"two at signs", "@@x", 14, "x", {0x1E}, 0x1E},
    {"lower-case a is no code", "@ax", 14, "x", {0x1E}, 0x1E},
    {"lower-case f is no code", "@fx", 14, "x", {0x1E}, 0x1E},
    {"capital A is 10", "@Ax", 14, "x", {0x1A}, 0x1A},
    {"capital after F", "@Gx", 14, "x", {0x1E}, 0x1E},
    {"blank after at sign", "@ x", 14, "x", {0x1E}, 0x1E},
    {"punctuation after at sign", "@!x", 14, "x", {0x1E}, 0x1E},
    {"at sign at the end", "ab@", 14, "ab", {0x1E, 0x1E}, 0x1E},
    {"code at the very end", "a@C", 14, "a", {0x1E}, 0x1C},
    {"black on the background", "@0x", 14, "x", {0x10}, 0x10},
    {"blink cleared by a code", "@Cx", 16 + 14, "x", {0x1C}, 0x1C},
    {"blink kept without a code", "x", 16 + 14, "x", {0x9E}, 0x9E},
    {"backspace overwrites", "ab\bc", 7, "ac", {0x17, 0x17}, 0x17},
    {"backspace stops at column 1", "\bx", 7, "x", {0x17}, 0x17},
    {"menu label",
     "@7[@F1@7]@7 BBS Name  @F: @F",
     14,
     "[1] BBS Name  : ",
     {0x17, 0x1F, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x1F,
      0x1F},
     0x1F},
};

TEST(WriteColorCodedTest, CodesAndEdgeCases) {
  for (const ColorCase& c : kColorCases) {
    SCOPED_TRACE(c.label);
    StartScriptedConsole();
    SetTextBackground(1);
    SetTextColor(c.startColor);
    WriteColorCoded(c.text);
    EXPECT_EQ(ScreenRow(1).substr(0, c.shown.size()), c.shown);
    // The rest of the 80 columns must be blank, so a code character that leaked out behind the
    // text is caught here.
    EXPECT_EQ(ScreenRow(1).substr(c.shown.size()), std::string(80 - c.shown.size(), ' '))
        << "nothing else is written";
    ASSERT_EQ(c.attributes.size(), c.shown.size());
    for (std::size_t i = 0; i < c.attributes.size(); ++i) {
      EXPECT_EQ(ScreenAttribute(static_cast<int>(i) + 1, 1), c.attributes[i]) << "column " << i + 1;
    }
    EXPECT_EQ(ConsoleScreen().attribute, c.finalAttribute);
    EXPECT_EQ(CursorRow(), 1) << "no line end is added";
  }
}

TEST(WriteColorCodedTest, EveryCodeCharacterSetsItsColour) {
  const std::string codes = "0123456789ABCDEF";
  for (int color = 0; color < 16; ++color) {
    SCOPED_TRACE(std::string("@") + codes[static_cast<std::size_t>(color)]);
    StartScriptedConsole();
    SetTextBackground(1);
    SetTextColor(14);
    WriteColorCoded(std::string("@") + codes[static_cast<std::size_t>(color)] + "x");
    // Background 1 fills the high half, so "@C" must give 0x10 | 12 = 0x1C.
    EXPECT_EQ(ScreenAttribute(1, 1), 0x10 | color);
    EXPECT_EQ(ScreenRowTrimmed(1), "x");
  }
}

TEST(WriteColorCodedTest, LeadingBlanksKeepTheEarlierColour) {
  StartScriptedConsole();
  SetTextColor(12);
  // The 30 blanks take colour 12, "[" lands in column 31, "G" in 32, "]" in 33, and the 12
  // characters of "eneral Setup" fill 34 to 45, which leaves the cursor at 46.
  WriteColorCoded(std::string(30, ' ') + "@7[@FG@7]@7eneral Setup");
  EXPECT_EQ(ScreenRowTrimmed(1), std::string(30, ' ') + "[G]eneral Setup");
  EXPECT_EQ(ScreenAttribute(30, 1), 0x0C);
  EXPECT_EQ(ScreenAttribute(31, 1), 0x07);
  EXPECT_EQ(ScreenAttribute(32, 1), 0x0F);
  EXPECT_EQ(ScreenAttribute(33, 1), 0x07);
  EXPECT_EQ(ScreenAttribute(45, 1), 0x07);
  EXPECT_EQ(CursorColumn(), 46);
}
