// The PC's own screen: the model reaches B800h cell for cell and the cursor
// the BIOS; before the first clear the character stream is written at the
// cursor, wrapping and scrolling as DOS's screen does.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "platform/dos/bios.h"
#include "platform/dos/video_device.h"
#include "screen/screen_model.h"

namespace {

std::array<std::uint16_t, kScreenColumns * kScreenRows> ShownCells() {
  std::array<std::uint16_t, kScreenColumns * kScreenRows> cells{};
  GetScreenCells(0, cells.data(), static_cast<int>(cells.size()));
  return cells;
}

TEST(DosVideoDevice, ShowsTheModelCellForCellAndPutsTheCursor) {
  DosVideoDevice device;
  ScreenModel screen;
  device.Cleared(screen);
  ModelClear(screen);
  ModelSetTextColor(screen, 14);
  ModelSetBackground(screen, 1);
  ModelMoveCursor(screen, 79, 25);
  ModelPutChar(screen, 0xC9);
  ModelPutChar(screen, 'Z');  // the last cell of the screen
  ModelMoveCursor(screen, 5, 3);
  ModelPutChar(screen, 'a');
  device.Flush(screen);
  const auto shown = ShownCells();
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = CellAt(screen, column, row);
      ASSERT_EQ(shown[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)],
                (cell.attribute << 8) | cell.character)
          << "column " << column << ", row " << row;
    }
  }
  int column = -1;
  int row = -1;
  BiosCursor(column, row);
  EXPECT_EQ(column, 5);
  EXPECT_EQ(row, 2);
  device.Finish(screen);
  EXPECT_EQ(ShownCells(), shown) << "the last screen stays";
}

TEST(DosVideoDevice, WritesTheStreamAtTheCursorAndScrollsAtTheBottom) {
  BiosSetCursor(78, 24);
  DosVideoDevice device;
  device.Glyph('x', 0x1E);
  device.Glyph('y', 0x1E);
  device.Wrap();  // the bottom row was full: the screen moves up
  device.Glyph('z', 0x2F);
  device.Control(13);
  device.Control(10);
  ScreenModel screen;
  device.Flush(screen);
  const auto shown = ShownCells();
  const auto at = [&](int column, int row) {
    return shown[static_cast<std::size_t>(row * kScreenColumns + column)];
  };
  EXPECT_EQ(at(78, 22), 0x1E00 | 'x');
  EXPECT_EQ(at(79, 22), 0x1E00 | 'y');
  EXPECT_EQ(at(0, 23), 0x2F00 | 'z');
  EXPECT_EQ(at(0, 24), 0x2F00 | ' ') << "a scrolled-in row takes the colours of the last text";
  int column = -1;
  int row = -1;
  BiosCursor(column, row);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(row, 24);
}

}  // namespace
