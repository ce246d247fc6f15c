/*
 * Keeps a text screen in memory: output changes the cells, cursor and current colours of a
 * ScreenModel, and the functions at the end work out which rows hold text and which to show.
 * Columns and rows count from 1. The version goes up when cells are written, but not when only the
 * cursor or the colours change, so a new version means that the cells may look different.
 */
#include "screen/screen_model.h"

#include <algorithm>

namespace {

// The three masks share no bit and together fill the attribute byte, so each colour setter can
// replace its own part and keep the rest.
constexpr std::uint8_t kForegroundBits = 0x0F;
constexpr std::uint8_t kBackgroundBits = 0x70;
constexpr std::uint8_t kBlinkBit = 0x80;

// Leaves the version alone; the caller raises it.
void BlankRow(ScreenModel& screen, int row) {
  for (int column = 1; column <= kScreenColumns; ++column) {
    CellAt(screen, column, row) = Cell{' ', screen.attribute};
  }
}

// Every row moves up by one; the bottom row comes in blank in the current
// colours.
void ScrollUp(ScreenModel& screen) {
  // The rows overlap, but the copy runs forward to a lower place, so each cell is read before it
  // is overwritten.
  std::copy(screen.cells.begin() + kScreenColumns, screen.cells.end(), screen.cells.begin());
  BlankRow(screen, kScreenRows);
  ++screen.version;
}

// One row down; returns true when that scrolled the screen.
bool LineFeed(ScreenModel& screen) {
  // The column stays as it is; only a carriage return or a wrap sets it back to 1.
  if (screen.row < kScreenRows) {
    ++screen.row;
    return false;
  }
  ScrollUp(screen);
  return true;
}

}  // namespace

void ModelSetTextColor(ScreenModel& screen, int color) {
  // Colours past 15 are the blinking ones; the low four bits pick the colour.
  std::uint8_t foreground = static_cast<std::uint8_t>(color & kForegroundBits);
  // Colour 20 gives foreground 4 with the blink bit, so 84h on background 0. A negative colour
  // blinks too: -1 gives 15.
  std::uint8_t blink = (color < 0 || color > 15) ? kBlinkBit : 0;
  screen.attribute =
      static_cast<std::uint8_t>((screen.attribute & kBackgroundBits) | foreground | blink);
}

void ModelSetBackground(ScreenModel& screen, int color) {
  // Only the low three bits count, so 9 acts as 1 and never reaches the blink bit.
  std::uint8_t background = static_cast<std::uint8_t>((color & 0x07) << 4);
  screen.attribute =
      static_cast<std::uint8_t>((screen.attribute & (kForegroundBits | kBlinkBit)) | background);
}

void ModelClear(ScreenModel& screen) {
  screen.cells.fill(Cell{' ', screen.attribute});
  screen.column = 1;
  screen.row = 1;
  ++screen.version;
}

void ModelMoveCursor(ScreenModel& screen, int column, int row) {
  // A position off the screen is ignored whole, not clamped; CellAt is later called with this
  // cursor.
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  screen.column = column;
  screen.row = row;
}

ScreenEffect ModelPutChar(ScreenModel& screen, std::uint8_t ch) {
  switch (ch) {
    case 7: return ScreenEffect::kBeep;
    case 8:
      // Backspace only moves the cursor: it erases nothing and stops at column 1.
      if (screen.column > 1) --screen.column;
      return ScreenEffect::kNone;
    case 10: return LineFeed(screen) ? ScreenEffect::kScrolled : ScreenEffect::kNone;
    case 13: screen.column = 1; return ScreenEffect::kNone;
    default: break;
  }
  Cell& cell = CellAt(screen, screen.column, screen.row);
  // Writing the same character in the same colours again leaves the version as it was.
  if (cell.character != ch || cell.attribute != screen.attribute) {
    cell = Cell{ch, screen.attribute};
    ++screen.version;
  }
  if (screen.column < kScreenColumns) {
    ++screen.column;
    return ScreenEffect::kNone;
  }
  // The wrap comes at once, not with the next character, so filling the bottom right cell scrolls
  // the screen.
  screen.column = 1;
  return LineFeed(screen) ? ScreenEffect::kScrolled : ScreenEffect::kNone;
}

void ModelStoreCells(ScreenModel& screen, int column, int row, std::uint8_t attribute,
                     const std::uint8_t* chars, std::size_t count) {
  // Cells are counted row after row, so a start past column 80 lands on the
  // next row; whatever falls outside the 2000 cells is left out.
  long long index = static_cast<long long>(row - 1) * kScreenColumns + (column - 1);
  const long long cellCount = static_cast<long long>(screen.cells.size());
  bool changed = false;
  for (std::size_t i = 0; i < count; ++i, ++index) {
    // Characters before the first cell are skipped, not shifted: a start at index -2 puts chars[2]
    // into cell 0.
    if (index < 0) continue;
    if (index >= cellCount) break;
    screen.cells[static_cast<std::size_t>(index)] = Cell{chars[i], attribute};
    changed = true;
  }
  if (changed) ++screen.version;
}

// Returns 0 for a row of blanks and zero codes, whatever their colours.
int RowTextEnd(const ScreenModel& screen, int row) {
  int end = kScreenColumns;
  while (end >= 1) {
    const std::uint8_t ch = CellAt(screen, end, row).character;
    if (ch != ' ' && ch != 0) break;
    --end;
  }
  return end;
}

int ViewOffset(const ScreenModel& screen, int visibleRows) {
  if (visibleRows >= kScreenRows) return 0;
  int wanted = screen.row;
  // A cursor on an empty bottom row does not pull the view down: with 24 visible rows the offset
  // is 0, but 1 once that row holds text.
  if (wanted == kScreenRows && RowTextEnd(screen, kScreenRows) == 0) wanted = kScreenRows - 1;
  return std::clamp(wanted - visibleRows, 0, kScreenRows - visibleRows);
}

int LastScreenRowCount(const ScreenModel& screen) {
  int lastRow = screen.row;
  // The cursor's row counts even when blank; rows below it count only up to the last one with
  // text.
  for (int row = lastRow + 1; row <= kScreenRows; ++row) {
    if (RowTextEnd(screen, row) > 0) lastRow = row;
  }
  return lastRow;
}

int LastScreenRowEnd(const ScreenModel& screen, int row) {
  const int end = RowTextEnd(screen, row);
  // Blanks before the cursor count as text on its row: after "Name: " the text ends at 5, but the
  // cursor in column 7 makes it 6.
  return row == screen.row ? std::max(end, screen.column - 1) : end;
}
