/*
 * Drives the text screen model without a device and checks what a device would read back: effects,
 * cells, cursor, version and row measures. Tests start from a default ScreenModel, change it
 * through the Model functions or by writing its fields, and compare the result. Case tables build
 * a new screen for each entry, so a scroll or colour from one cannot reach the next.
 */
#include "screen/screen_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string RowText(const ScreenModel& screen, int row) {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column) {
    text += static_cast<char>(CellAt(screen, column, row).character);
  }
  // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string goes.
  // Zero cells stay, since only ' ' is trimmed.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void StoreText(ScreenModel& screen, int column, int row, std::uint8_t attribute,
               const std::string& text) {
  ModelStoreCells(screen, column, row, attribute,
                  reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(ScreenModelTest, PutCharReportsBeepAndScroll) {
  struct Case {
    const char* what;
    int column, row;
    std::uint8_t ch;
    ScreenEffect effect;
  };
  // A glyph in column 80 wraps at once: on row 10 that is a plain move to row 11, on row 25 it
  // scrolls. From column 79 the cursor just reaches 80 and stays on its row.
  const std::vector<Case> cases = {
      {"bell", 10, 10, 7, ScreenEffect::kBeep},
      {"glyph", 10, 10, 'x', ScreenEffect::kNone},
      {"glyph in column 80", 80, 10, 'x', ScreenEffect::kNone},
      {"line feed", 10, 10, 10, ScreenEffect::kNone},
      {"line feed on row 25", 10, 25, 10, ScreenEffect::kScrolled},
      {"glyph in column 80 of row 25", 80, 25, 'x', ScreenEffect::kScrolled},
      {"glyph in column 79 of row 25", 79, 25, 'x', ScreenEffect::kNone},
      {"carriage return on row 25", 10, 25, 13, ScreenEffect::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenModel screen;
    ModelMoveCursor(screen, c.column, c.row);
    EXPECT_EQ(ModelPutChar(screen, c.ch), c.effect);
  }
}

TEST(ScreenModelTest, VersionMovesWithEveryCellChangeOnly) {
  struct Case {
    const char* what;
    void (*change)(ScreenModel&);
    bool cellsChange;
  };
  // A new screen holds character 32 with attribute 0x07, so storing a zero byte counts as a
  // change. Clear and scroll must raise the version even here, where the cells look the same
  // afterwards.
  const std::vector<Case> cases = {
      {"glyph", [](ScreenModel& s) { ModelPutChar(s, 'a'); }, true},
      {"NUL glyph", [](ScreenModel& s) { ModelPutChar(s, 0); }, true},
      {"clear", [](ScreenModel& s) { ModelClear(s); }, true},
      {"scroll by line feed",
       [](ScreenModel& s) {
         ModelMoveCursor(s, 1, 25);
         ModelPutChar(s, 10);
       },
       true},
      {"direct store", [](ScreenModel& s) { StoreText(s, 1, 1, 0x1F, "a"); }, true},
      {"bell", [](ScreenModel& s) { ModelPutChar(s, 7); }, false},
      {"backspace, line feed, return",
       [](ScreenModel& s) {
         // From column 5, row 5 each of the three codes really moves the cursor: to column 4, to
         // row 6, to column 1.
         ModelMoveCursor(s, 5, 5);
         ModelPutChar(s, 8);
         ModelPutChar(s, 10);
         ModelPutChar(s, 13);
       },
       false},
      {"colours",
       [](ScreenModel& s) {
         ModelSetTextColor(s, 14);
         ModelSetBackground(s, 1);
       },
       false},
      {"cursor", [](ScreenModel& s) { ModelMoveCursor(s, 40, 12); }, false},
      // A fresh screen holds blanks in light grey on black.
      {"the same glyph over itself", [](ScreenModel& s) { ModelPutChar(s, ' '); }, false},
      {"the same glyph over itself at column 80",
       [](ScreenModel& s) {
         // ModelPutCharQuickly refuses column 80, so the rule for an unchanged cell is checked
         // there too.
         ModelMoveCursor(s, 80, 1);
         ModelPutChar(s, ' ');
       },
       false},
      {"the same glyph in other colours",
       [](ScreenModel& s) {
         ModelSetTextColor(s, 14);
         ModelPutChar(s, ' ');
       },
       true},
      {"direct store of nothing", [](ScreenModel& s) { StoreText(s, 1, 1, 0x1F, ""); }, false},
      {"direct store off the screen", [](ScreenModel& s) { StoreText(s, 1, 26, 0x1F, "abc"); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenModel screen;
    const std::uint64_t before = screen.version;
    c.change(screen);
    if (c.cellsChange) {
      // Growth is enough: how many steps one change adds is left open.
      EXPECT_GT(screen.version, before);
    } else {
      EXPECT_EQ(screen.version, before);
    }
  }
}

TEST(ScreenModelTest, StoreCellsRunsRowAfterRowWithoutTouchingCursorOrColours) {
  ScreenModel screen;
  ModelMoveCursor(screen, 5, 7);
  ModelSetTextColor(screen, 14);
  StoreText(screen, 78, 3, 0x9E, std::string("ab\x07\x08\r\nc", 7));
  // Columns 78 to 80 take a, b and 7; the other four bytes go on in columns 1 to 4 of row 4.
  // substr(77) starts at column 78.
  EXPECT_EQ(RowText(screen, 3).substr(77), "ab\x07");
  EXPECT_EQ(RowText(screen, 4), std::string("\x08\r\nc"));  // stored as glyphs, nothing acted on
  EXPECT_EQ(CellAt(screen, 80, 3).attribute, 0x9E);
  EXPECT_EQ(CellAt(screen, 4, 4).attribute, 0x9E);
  EXPECT_EQ(CellAt(screen, 5, 4).attribute, 0x07);
  EXPECT_EQ(screen.column, 5);
  EXPECT_EQ(screen.row, 7);
  EXPECT_EQ(screen.attribute, 0x0E);
}

TEST(ScreenModelTest, StoreCellsDropsWhatFallsOffTheScreen) {
  ScreenModel screen;
  StoreText(screen, 79, 25, 0x1F, "wxyz");
  EXPECT_EQ(RowText(screen, 25).substr(78), "wx");
  // Column 0 works out to index -1, so p is dropped and q lands in cell 0.
  StoreText(screen, 0, 1, 0x1F, "pq");  // the cell before column 1 of row 1 does not exist
  EXPECT_EQ(RowText(screen, 1), "q");
}

// Which rows a short view shows, by the cursor's row and whether row 25
// holds text.
TEST(ScreenModelTest, ViewOffsetFollowsTheCursorButNotOntoAnEmptyLastRow) {
  struct Case {
    int visibleRows;
    int cursorRow;
    bool lastRowHoldsText;
    int offset;
  };
  // With 20 rows, a cursor on row 21 gives 21 - 20 = 1. On an empty row 25 it counts as row 24,
  // giving 4; with text there it gives 5.
  const Case cases[] = {
      {25, 25, true, 0},  {30, 25, true, 0}, {24, 1, false, 0},  {24, 24, false, 0},
      {24, 25, false, 0}, {24, 25, true, 1}, {20, 21, false, 1}, {20, 25, false, 4},
      {20, 25, true, 5},  {1, 25, true, 24},
  };
  for (const Case& c : cases) {
    ScreenModel screen;
    if (c.lastRowHoldsText) CellAt(screen, 80, kScreenRows).character = 'x';
    screen.row = c.cursorRow;
    EXPECT_EQ(ViewOffset(screen, c.visibleRows), c.offset)
        << c.visibleRows << " rows, cursor on row " << c.cursorRow
        << (c.lastRowHoldsText ? ", text on row 25" : ", row 25 empty");
  }
}

// The last screen written out at the end: down to the cursor's row or the
// last row with text, each row to its last character, a zero counting as
// blank, the cursor's row at least up to the cursor.
TEST(ScreenModelTest, LastScreenRowsReachTheCursorAndTheLastText) {
  ScreenModel screen;
  CellAt(screen, 5, 3).character = 'a';
  CellAt(screen, 6, 3).character = 0;
  screen.row = 2;
  // Column 10 has nine columns before it, so the blank row 2 still ends at 9, while the text on
  // row 3 sets the row count.
  screen.column = 10;
  EXPECT_EQ(RowTextEnd(screen, 3), 5);
  EXPECT_EQ(RowTextEnd(screen, 4), 0);
  EXPECT_EQ(LastScreenRowCount(screen), 3);
  EXPECT_EQ(LastScreenRowEnd(screen, 2), 9);
  EXPECT_EQ(LastScreenRowEnd(screen, 3), 5);
  screen.row = 7;
  // Below the text the cursor's row sets the count, and column 1 has nothing before it, so that
  // row ends at 0.
  screen.column = 1;
  EXPECT_EQ(LastScreenRowCount(screen), 7);
  EXPECT_EQ(LastScreenRowEnd(screen, 7), 0);
}

}  // namespace
