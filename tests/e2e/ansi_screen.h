// Reading back what a terminal shows: the output of `tmux capture-pane -e -p`
// (text with SGR colour sequences) parsed into a grid of glyphs and PC colour
// numbers, so a test can say "row 11 is white on blue".
#pragma once

#include <string>
#include <vector>

// One cell as the terminal shows it. Colours are the PC's numbers (0 black,
// 1 blue, ... 7 light grey, 8 dark grey, ... 15 white); the terminal's
// default colours read as 7 on 0, as a PC screen starts.
struct CapturedCell {
  std::string glyph = " ";  // one character as UTF-8
  int foreground = 7;
  int background = 0;
  bool blink = false;
  bool written = false;        // false where the capture had no character (never written or erased)
  bool terminalColors = true;  // shown in the terminal's own colours (no SGR colour set)
};

struct CapturedScreen {
  int columns = 80;
  int rows = 25;
  std::vector<CapturedCell> cells;    // row after row
  std::vector<std::string> rawLines;  // the capture's lines as they came, for messages
};

// Parses capture output: lines separated by "\n", SGR state carried from one
// line to the next (tmux only writes changes). Lines beyond `rows` and
// characters beyond `columns` are dropped; other escape sequences are skipped.
CapturedScreen ParseCapture(const std::string& capture, int columns = 80, int rows = 25);

// Rows and columns count from 1.
const CapturedCell& CapturedCellAt(const CapturedScreen& screen, int column, int row);
// The row's glyphs, all columns, or with trailing blanks cut.
std::string CapturedRowText(const CapturedScreen& screen, int row);
std::string CapturedRowTrimmed(const CapturedScreen& screen, int row);
// The columns from..to of a row as UTF-8.
std::string CapturedText(const CapturedScreen& screen, int row, int fromColumn, int toColumn);
// The colours of columns from..to as runs, "15/1*78, 7/0*2" (foreground/
// background, "b" after a blinking run), for readable expectations.
std::string ColorRuns(const CapturedScreen& screen, int row, int fromColumn, int toColumn);
// All rows, trimmed, numbered: the picture to print when a test fails.
std::string ScreenPicture(const CapturedScreen& screen);
