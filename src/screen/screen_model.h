// The 80x25 text screen as cells of character and attribute, with the cursor
// and the current colours: the one truth that every console operation and
// every direct screen write changes, and that the devices show.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

// Attribute byte: bits 0-3 foreground, bits 4-6 background, bit 7 blink.
struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
};

struct ScreenModel {
  std::array<Cell, kScreenColumns * kScreenRows> cells{};
  int column = 1;                 // cursor, 1..80
  int row = 1;                    // cursor, 1..25
  std::uint8_t attribute = 0x07;  // current colours for console output
  // Incremented by every change of a cell (a glyph stored over the same
  // glyph in the same colours is none), so a device can tell cheaply
  // whether anything is left to show.
  std::uint64_t version = 0;
};

inline Cell& CellAt(ScreenModel& screen, int column, int row) {
  return screen.cells[static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1))];
}
inline const Cell& CellAt(const ScreenModel& screen, int column, int row) {
  return screen.cells[static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1))];
}

// What a console write did besides storing a glyph, for the device to show.
enum class ScreenEffect : std::uint8_t { kNone, kBeep, kScrolled };

// The operations of the text console on the model alone (no device, no break
// check). Colour arguments follow the console's reduction rules.
void ModelSetTextColor(ScreenModel& screen, int color);
void ModelSetBackground(ScreenModel& screen, int color);
void ModelClear(ScreenModel& screen);
void ModelMoveCursor(ScreenModel& screen, int column, int row);
// One character at the cursor: 7 beeps, 8 moves left (not past column 1)
// without erasing, 10 moves down, 13 to column 1, every other code is stored
// with the current attribute and the cursor moves right, wrapping after
// column 80; a move down from row 25 scrolls up with a blank row in the
// current colours. Returns kBeep for 7 and kScrolled when the screen scrolled.
ScreenEffect ModelPutChar(ScreenModel& screen, std::uint8_t ch);
// The common cases of ModelPutChar, inline: a character stored short of
// column 80, or a backspace. False, with nothing done, for anything else.
inline bool ModelPutCharQuickly(ScreenModel& screen, std::uint8_t ch) {
  if (ch > 13 && screen.column < kScreenColumns) {
    Cell& cell = CellAt(screen, screen.column, screen.row);
    if (cell.character != ch || cell.attribute != screen.attribute) {
      cell = Cell{ch, screen.attribute};
      ++screen.version;
    }
    ++screen.column;
    return true;
  }
  if (ch == 8) {
    if (screen.column > 1) --screen.column;
    return true;
  }
  return false;
}
// Stores characters with one attribute from (column,row) on, row after row,
// without touching the cursor or the current colours; cells past the end of
// the screen are dropped.
void ModelStoreCells(ScreenModel& screen, int column, int row, std::uint8_t attribute,
                     const std::uint8_t* chars, std::size_t count);

// How a device reads the model back. A cell holds text unless it is a blank
// or a zero.
// The last column of a row that holds text, 0 for a blank row.
int RowTextEnd(const ScreenModel& screen, int row);
// How many rows a view of fewer than 25 rows stands below the top: the first
// rows while the cursor is above the view's last row, the lower ones once the
// cursor is further down. A cursor on an empty row 25 (after the status
// screen's 24th line) does not move the view. 0 for 25 rows or more.
int ViewOffset(const ScreenModel& screen, int visibleRows);
// The last screen written out as text at the end on a narrow display: the
// rows down to the cursor's or to the last one holding text, whichever is
// lower, and each row to its last character (the cursor's row at least up to
// the cursor).
int LastScreenRowCount(const ScreenModel& screen);
int LastScreenRowEnd(const ScreenModel& screen, int row);
