/*
 * Drives ReadField with scripted keystrokes and compares the returned text, the painted cells and
 * the cursor. The keys are given as terminal bytes, so a key without a character reaches the field
 * as NUL followed by its PC scan code. The table covers results only; the tests after it look at
 * the screen as well. Each run starts the scripted console anew, since screen and cursor are
 * shared state.
 */
#include "console/input_field.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/halt_capture.h"
#include "support/scripted_console.h"

// Text colours yellow on blue, field colours white on red, fill "." unless a
// case says otherwise, so typed cells and empty cells can be told apart.
static constexpr std::uint8_t kTextAttribute = 0x1E;
// White on red is 15 + 16 * 4 = 0x4F, as FastWrite computes it.
static constexpr std::uint8_t kFieldAttribute = 0x4F;

struct FieldCase {
  const char* label;
  std::string keys;
  std::int16_t maximumLength;
  std::int16_t characterClass;
  std::int16_t upperCaseFlag;
  // Results with a NUL are built with an explicit length, since a plain literal would be cut at
  // the NUL.
  std::string result;
};

// Scan codes account for the odd results: Left is 75, the letter K, and Delete is 83, the letter
// S. Alt+B, Alt+N and Alt+M are 48 to 50, the digits 0 to 2, so class 2 takes them and refuses the
// NUL before each. Some key strings are split because a hex escape would swallow a following
// letter such as b or c.
static const std::vector<FieldCase> kFieldCases = {
    {"typing and Enter", "Ab c\r", 10, 1, 0, "Ab c"},
    {"Enter at once", "\r", 10, 1, 0, ""},
    {"Escape after typing", "abc\x1b\x01", 10, 1, 0, ""},
    {"Ctrl+[ is Escape",
     "ab\x1b\x01"
     "cd\r",
     10, 1, 0, ""},
    {"Backspace removes the last", "abc\b\r", 10, 1, 0, "ab"},
    {"Backspace at the start", "\b\bx\r", 10, 1, 0, "x"},
    {"Backspace over everything", "ab\b\b\b\r", 10, 1, 0, ""},
    {"a full field refuses more", "abcdef\r", 3, 1, 0, "abc"},
    {"Backspace in a full field", "abcd\bx\r", 3, 1, 0, "abx"},
    {"maximum length 0", "abc\r", 0, 1, 0, ""},
    {"negative maximum length", "abc\r", -1, 1, 0, ""},
    {"class 2 takes digits only", "a1 b2.3Z\r", 10, 2, 0, "123"},
    {"class 2 Alt+B, Alt+N, Alt+M",
     "\x1b"
     "b\x1b"
     "n\x1b"
     "m\r",
     10, 2, 0, "012"},
    {"class 2 refuses cursor keys", "\x1b[D\x1b[A4\r", 10, 2, 0, "4"},
    {"other class takes nothing", "a1\r", 10, 3, 0, ""},
    {"class 1 Left arrow is NUL and K", "\x1b[D\r", 10, 1, 0, std::string("\0K", 2)},
    {"class 1 Tab is a character", "\t\r", 10, 1, 0, "\t"},
    {"class 1 Ctrl-Z is a character", "a\x1a\r", 10, 1, 0, "a\x1a"},
    {"class 1 Delete is NUL and S", "\x1b[3~\r", 10, 1, 0, std::string("\0S", 2)},
    {"a special key in the last place keeps only NUL", "ab\x1b[D\r", 3, 1, 0,
     std::string("ab\0", 3)},
    {"upper-case flag", "az{Q\r", 10, 1, 1, "AZ{Q"},
    {"upper-case flag leaves accented letters", "\xc3\xa9\r", 10, 1, 1, "\x82"},
    {"flag 0 keeps the case", "az\r", 10, 1, 0, "az"},
    {"flag 2 keeps the case", "az\r", 10, 1, 2, "az"},
};

TEST(ReadFieldTest, KeysAndResults) {
  for (const FieldCase& c : kFieldCases) {
    SCOPED_TRACE(c.label);
    ScriptedConsoleDevice& device = StartScriptedConsole();
    AddKeyScript(device, c.keys);
    ShortText result;
    HaltOutcome outcome = RunUntilHalt([&] {
      result =
          ReadField(16, 3, 14, 1, 15, 4, c.maximumLength, c.characterClass, c.upperCaseFlag, ".");
    });
    // A halt inside ReadField leaves the result unassigned, so comparing it would mean nothing;
    // ASSERT ends the whole test, remaining cases included.
    ASSERT_FALSE(outcome.exitCode.has_value()) << "the field must end on its own";
    EXPECT_EQ(result, c.result);
  }
}

TEST(ReadFieldTest, PaintsTheFieldAndShowsTypedCharacters) {
  ScriptedConsoleDevice& device = StartScriptedConsole();
  device.AddKeys("abc\r");
  ShortText result = ReadField(16, 3, 14, 1, 15, 4, 32, 1, 0, ".");
  EXPECT_EQ(result, "abc");
  // The 32 cells run from column 16 to 47; three typed letters leave 29 dots.
  EXPECT_EQ(ScreenRowTrimmed(3), std::string(15, ' ') + "abc" + std::string(29, '.'));
  for (int column = 16; column <= 18; ++column) {
    EXPECT_EQ(ScreenAttribute(column, 3), kTextAttribute) << "column " << column;
  }
  for (int column = 19; column <= 47; ++column) {
    EXPECT_EQ(ScreenAttribute(column, 3), kFieldAttribute) << "column " << column;
  }
  EXPECT_EQ(ScreenAttribute(48, 3), 0x07);
  EXPECT_EQ(CursorColumn(), 19);
  EXPECT_EQ(CursorRow(), 3);
  EXPECT_EQ(ConsoleScreen().attribute, kTextAttribute) << "the text colours stay current";
}

TEST(ReadFieldTest, BackspaceShowsTheFillAndPutsTheCursorThere) {
  ScriptedConsoleDevice& device = StartScriptedConsole();
  device.AddKeys("abc\b\r");
  EXPECT_EQ(ReadField(16, 3, 14, 1, 15, 4, 32, 1, 0, "."), "ab");
  EXPECT_EQ(ScreenRow(3)[17], '.');
  EXPECT_EQ(ScreenAttribute(18, 3), kFieldAttribute);
  EXPECT_EQ(CursorColumn(), 18);
}

TEST(ReadFieldTest, EscapeLeavesTheTypedCharactersOnTheScreen) {
  ScriptedConsoleDevice& device = StartScriptedConsole();
  device.AddKeys("ab\x1b");
  // ESC may begin a longer sequence, so the decoder holds it until a timeout or another byte
  // settles it.
  device.AddPause();
  EXPECT_EQ(ReadField(16, 3, 14, 1, 15, 4, 32, 1, 0, "."), "");
  EXPECT_EQ(ScreenRow(3).substr(15, 3), "ab.");
  EXPECT_EQ(ScreenAttribute(17, 3), kTextAttribute);
  EXPECT_EQ(CursorColumn(), 18);
}

TEST(ReadFieldTest, FullFieldPutsTheCursorBehindIt) {
  ScriptedConsoleDevice& device = StartScriptedConsole();
  device.AddKeys("abcd\r");
  // The d is refused without moving the cursor, which stays at 16 + 3 = 19.
  EXPECT_EQ(ReadField(16, 3, 14, 1, 15, 4, 3, 1, 0, "."), "abc");
  EXPECT_EQ(ScreenRowTrimmed(3), std::string(15, ' ') + "abc");
  EXPECT_EQ(CursorColumn(), 19);
}

TEST(ReadFieldTest, FullFieldEndingInColumn80KeepsTheCursorThere) {
  ScriptedConsoleDevice& device = StartScriptedConsole();
  device.AddKeys("abc\r");
  EXPECT_EQ(ReadField(78, 3, 14, 1, 15, 4, 3, 1, 0, "."), "abc");
  EXPECT_EQ(ScreenRow(3).substr(77), "abc");
  EXPECT_EQ(ScreenRowTrimmed(4), "") << "nothing spills onto the next row";
  // After the third letter the field asks for column 81; that move is ignored, so the cursor stays
  // where the letter was typed.
  EXPECT_EQ(CursorColumn(), 80);
  EXPECT_EQ(CursorRow(), 3);
}

TEST(ReadFieldTest, MaximumLengthZeroPaintsNothing) {
  ScriptedConsoleDevice& device = StartScriptedConsole();
  device.AddKeys("ab\r");
  EXPECT_EQ(ReadField(16, 3, 14, 1, 15, 4, 0, 1, 0, "."), "");
  EXPECT_EQ(ScreenRow(3), std::string(80, ' '));
  EXPECT_EQ(ScreenAttribute(16, 3), 0x07);
}

TEST(ReadFieldTest, EmptyFillPaintsNothingAndBackspaceLeavesTheCharacter) {
  ScriptedConsoleDevice& device = StartScriptedConsole();
  device.AddKeys("ab\b\r");
  // FastWrite stores nothing for an empty text, so Backspace shortens the result but the b stays
  // visible.
  EXPECT_EQ(ReadField(16, 3, 14, 1, 15, 4, 10, 1, 0, ""), "a");
  EXPECT_EQ(ScreenRowTrimmed(3), std::string(15, ' ') + "ab");
  EXPECT_EQ(ScreenAttribute(20, 3), 0x07) << "no empty cell was painted";
}

TEST(ReadFieldTest, LongerFillIsWrittenWholeFromEachCell) {
  ScriptedConsoleDevice& device = StartScriptedConsole();
  device.AddKeys("\r");
  EXPECT_EQ(ReadField(16, 3, 14, 1, 15, 4, 3, 1, 0, "<>"), "");
  // Each fill overwrites the ">" of the one before; the last starts in column 18 and puts its ">"
  // in column 19, one past the field.
  EXPECT_EQ(ScreenRowTrimmed(3), std::string(15, ' ') + "<<<>");
  EXPECT_EQ(ScreenAttribute(19, 3), kFieldAttribute);
}

TEST(ReadFieldTest, KeyWithoutCharacterShowsNulAndScanCode) {
  ScriptedConsoleDevice& device = StartScriptedConsole();
  device.AddKeys("\x1b[D\r");
  // One key press takes two places here, as class 1 accepts both the NUL and the K.
  EXPECT_EQ(ReadField(16, 3, 14, 1, 15, 4, 10, 1, 0, "."), std::string("\0K", 2));
  EXPECT_EQ(ScreenRow(3)[15], '\0');
  EXPECT_EQ(ScreenRow(3)[16], 'K');
  EXPECT_EQ(ScreenAttribute(16, 3), kTextAttribute);
}
