/*
 * Checks FastWrite by reading back the characters and attributes it left in the shared screen
 * model. Each test, and each row of the attribute table, starts a scripted console first, because
 * the expected blanks and the 0x07 attribute hold only on a fresh screen. Screen positions count
 * from 1 but the strings from ScreenRow count from 0, so column 5 is index 4.
 */
#include "console/direct_write.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "console/console.h"
#include "support/scripted_console.h"

TEST(FastWriteTest, AttributeIsForegroundPlusSixteenTimesBackgroundUnreduced) {
  struct Case {
    std::int16_t foreground, background;
    std::uint8_t attribute;
  };
  const Case cases[] = {
      {15, 1, 0x1F},  {7, 9, 0x97},   // background 9: blink bit and background 1
      {16, 1, 0x20},                  // foreground 16 carries into the background: black on green
      {15, 15, 0xFF}, {0, 16, 0x00},  // wraps round at 256
      {3, 0, 0x03},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "foreground " << c.foreground << " background " << c.background);
    StartScriptedConsole();
    FastWrite(5, 2, c.foreground, c.background, "x");
    EXPECT_EQ(ScreenRow(2)[4], 'x');
    EXPECT_EQ(ScreenAttribute(5, 2), c.attribute);
  }
}

TEST(FastWriteTest, LeavesCursorAndColoursAndStoresControlCodesAsGlyphs) {
  ScriptedConsoleDevice& device = StartScriptedConsole();
  SetTextColor(14);
  MoveCursor(10, 4);
  FastWrite(1, 1, 15, 1, "\a\b\r\n");
  EXPECT_EQ(ScreenRow(1).substr(0, 4), "\a\b\r\n");
  EXPECT_EQ(ScreenAttribute(4, 1), 0x1F);
  EXPECT_EQ(ScreenRow(1).substr(4), std::string(76, ' '));
  EXPECT_EQ(CursorColumn(), 10);
  EXPECT_EQ(CursorRow(), 4);
  // Yellow on black is still the current colour; 0x1F went into the written cells alone.
  EXPECT_EQ(ConsoleScreen().attribute, 0x0E);
  EXPECT_EQ(device.beeps, 0);
}

TEST(FastWriteTest, EmptyTextStoresNothing) {
  StartScriptedConsole();
  FastWrite(1, 1, 15, 1, "");
  EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
  EXPECT_EQ(ScreenAttribute(1, 1), 0x07);
}

TEST(FastWriteTest, WrapsToTheNextRowAndDropsCellsPastTheScreen) {
  StartScriptedConsole();
  FastWrite(78, 1, 15, 1, "ABCDE");
  EXPECT_EQ(ScreenRow(1).substr(77), "ABC");
  EXPECT_EQ(ScreenRowTrimmed(2), "DE");
  EXPECT_EQ(ScreenAttribute(2, 2), 0x1F);

  // The first cell is 24 * 80 + 78 = 1998 and the text would end at 2001, past the 2000 cells, so
  // Z is dropped.
  FastWrite(79, 25, 15, 1, "XYZ");
  EXPECT_EQ(ScreenRow(25).substr(78), "XY");
  EXPECT_EQ(ScreenRowTrimmed(1), std::string(77, ' ') + "ABC") << "nothing wraps to the top";
}
