/*
 * Turns captured terminal text into a grid of cells and answers questions about it. ParseCapture
 * walks the bytes once with one SgrState: colour sequences change that state through ApplySgr, and
 * a character that falls on the grid takes its colours from it through ColorsOf. The functions
 * after it only read the finished CapturedScreen, and they reach its cells through CapturedCellAt,
 * which checks the bounds.
 */
#include "e2e/ansi_screen.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>
#include <utility>

// ANSI colour index 0-7 (black red green yellow blue magenta cyan white) to
// the PC's order (black blue green cyan red magenta brown grey).
static constexpr std::array<int, 8> kAnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};

// The PC palette in RGB, to place colours of the 256-colour and direct modes.
static constexpr std::array<std::array<int, 3>, 16> kPcRgb = {{
    {0, 0, 0},
    {0, 0, 170},
    {0, 170, 0},
    {0, 170, 170},
    {170, 0, 0},
    {170, 0, 170},
    {170, 85, 0},
    {170, 170, 170},
    {85, 85, 85},
    {85, 85, 255},
    {85, 255, 85},
    {85, 255, 255},
    {255, 85, 85},
    {255, 85, 255},
    {255, 255, 85},
    {255, 255, 255},
}};

// Compares squared distances in RGB. A tie keeps the lower number, since only a strictly smaller
// distance replaces the best; -1 means nothing has been compared yet.
static int NearestPcColor(int r, int g, int b) {
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 16; ++i) {
    const long dr = r - kPcRgb[static_cast<std::size_t>(i)][0];
    const long dg = g - kPcRgb[static_cast<std::size_t>(i)][1];
    const long db = b - kPcRgb[static_cast<std::size_t>(i)][2];
    const long distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

// A colour of the 256-colour palette as a PC colour.
static int PaletteToPc(int index) {
  // The first eight need only reordering, and the next eight are the same colours 8 higher: 9
  // becomes 4 + 8 = 12.
  if (index < 8) return kAnsiToPc[static_cast<std::size_t>(index)];
  if (index < 16) return kAnsiToPc[static_cast<std::size_t>(index - 8)] + 8;
  if (index < 232) {
    static constexpr std::array<int, 6> kLevels = {0, 95, 135, 175, 215, 255};
    // The cube index is a three-digit number in base 6, red first. For 196 it is 180, digits 5, 0,
    // 0, so RGB 255,0,0; that lies nearer to 170,0,0 than to 255,85,85 and gives 4, not 12.
    const int cube = index - 16;
    return NearestPcColor(kLevels[static_cast<std::size_t>(cube / 36)],
                          kLevels[static_cast<std::size_t>((cube / 6) % 6)],
                          kLevels[static_cast<std::size_t>(cube % 6)]);
  }
  // A grey ramp in steps of 10: 244 is 128, which is 42 from 170 and 43 from 85, and so gives 7.
  const int grey = 8 + 10 * (index - 232);
  return NearestPcColor(grey, grey, grey);
}

// The SGR state: -1 stands for the terminal's default colour.
struct SgrState {
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

// Parameters apply from left to right on top of the state already there, so a 0 in the middle
// clears only what came before it.
static void ApplySgr(SgrState& state, const std::vector<int>& params) {
  if (params.empty()) {
    state = SgrState{};
    return;
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int p = params[i];
    if (p == 0) {
      state = SgrState{};
    } else if (p == 1) {
      state.bold = true;
    } else if (p == 22) {
      state.bold = false;
    } else if (p == 5 || p == 6) {
      state.blink = true;
    } else if (p == 25) {
      state.blink = false;
    } else if (p == 7) {
      state.reverse = true;
    } else if (p == 27) {
      state.reverse = false;
    } else if (p >= 30 && p <= 37) {
      state.foreground = kAnsiToPc[static_cast<std::size_t>(p - 30)];
    } else if (p >= 90 && p <= 97) {
      state.foreground = kAnsiToPc[static_cast<std::size_t>(p - 90)] + 8;
    } else if (p == 39) {
      state.foreground = -1;
    } else if (p >= 40 && p <= 47) {
      state.background = kAnsiToPc[static_cast<std::size_t>(p - 40)];
    } else if (p >= 100 && p <= 107) {
      state.background = kAnsiToPc[static_cast<std::size_t>(p - 100)] + 8;
    } else if (p == 49) {
      state.background = -1;
    } else if (p == 38 || p == 48) {
      // An extended colour takes its following parameters with it. In 38;5;9;1 the index moves
      // past 5 and 9, so the foreground becomes 12 and only the 1 is read as an attribute; without
      // the skip, the 5 would switch blinking on.
      int color = -1;
      if (i + 2 < params.size() && params[i + 1] == 5) {
        color = PaletteToPc(params[i + 2]);
        i += 2;
      } else if (i + 4 < params.size() && params[i + 1] == 2) {
        color = NearestPcColor(params[i + 2], params[i + 3], params[i + 4]);
        i += 4;
      } else {
        break;  // malformed: the rest cannot be placed
      }
      (p == 38 ? state.foreground : state.background) = color;
    }
    // Underline, italics, dim and the like do not change a PC colour.
  }
}

// Resolves the state into the colours a cell shows: bold brightens the
// eight basic foregrounds, as on a PC terminal.
static void ColorsOf(const SgrState& state, CapturedCell& cell) {
  int fg = state.foreground < 0 ? 7 : state.foreground;
  if (state.bold && fg < 8) fg += 8;
  int bg = state.background < 0 ? 0 : state.background;
  // Swapped after bold has brightened the foreground, so bold and reverse on default colours give
  // 0 on 15.
  if (state.reverse) std::swap(fg, bg);
  cell.foreground = fg;
  cell.background = bg;
  cell.blink = state.blink;
  // Taken from the state, not from the resolved numbers: an explicit 37 also shows as 7 on 0 but
  // is not the terminal's own colour. Blinking alone does not count against it.
  cell.terminalColors =
      state.foreground < 0 && state.background < 0 && !state.bold && !state.reverse;
}

// Bytes of one UTF-8 character starting with lead byte ch.
static std::size_t Utf8Length(unsigned char ch) {
  if (ch < 0x80) return 1;
  if ((ch & 0xE0) == 0xC0) return 2;
  if ((ch & 0xF0) == 0xE0) return 3;
  if ((ch & 0xF8) == 0xF0) return 4;
  return 1;  // a stray continuation byte stands alone
}

CapturedScreen ParseCapture(const std::string& capture, int columns, int rows) {
  CapturedScreen screen;
  screen.columns = columns;
  screen.rows = rows;
  // Every cell starts as an unwritten blank, so short or absent lines need no filling in
  // afterwards.
  screen.cells.assign(static_cast<std::size_t>(columns * rows), CapturedCell{});
  SgrState state;
  int row = 1;
  int column = 1;
  std::string line;
  std::size_t i = 0;
  while (i < capture.size()) {
    const unsigned char ch = static_cast<unsigned char>(capture[i]);
    if (ch == '\n') {
      screen.rawLines.push_back(line);
      line.clear();
      ++row;
      column = 1;
      ++i;
      continue;
    }
    if (ch == 0x1b && i + 1 < capture.size() && capture[i + 1] == '[') {
      std::size_t end = i + 2;
      // Parameter bytes lie below 0x40; the first byte from 0x40 to 0x7e ends the sequence and
      // names its function.
      while (end < capture.size() && (static_cast<unsigned char>(capture[end]) < 0x40 ||
                                      static_cast<unsigned char>(capture[end]) > 0x7e)) {
        ++end;
      }
      // A sequence cut off by the end of the capture ends the parse; the line gathered so far is
      // still kept below.
      if (end >= capture.size()) break;
      line += capture.substr(i, end + 1 - i);
      if (capture[end] == 'm') {
        std::vector<int> params;
        const std::string body = capture.substr(i + 2, end - i - 2);
        std::size_t start = 0;
        // The "<=" lets an empty body yield one 0, so a bare ESC[m resets the state. An empty
        // field also counts as 0, even after a last separator: "1;" gives 1, 0.
        while (start <= body.size()) {
          std::size_t stop = body.find_first_of(";:", start);
          if (stop == std::string::npos) stop = body.size();
          params.push_back(stop == start ? 0 : std::atoi(body.substr(start, stop - start).c_str()));
          start = stop + 1;
        }
        ApplySgr(state, params);
      }
      i = end + 1;
      continue;
    }
    if (ch == 0x1b && i + 1 < capture.size() && capture[i + 1] == ']') {
      // An OSC (hyperlinks): up to BEL or ST.
      std::size_t end = i + 2;
      while (end < capture.size() && capture[end] != '\a' &&
             !(capture[end] == 0x1b && end + 1 < capture.size() && capture[end + 1] == '\\')) {
        ++end;
      }
      // ST is two bytes and BEL one. With no terminator the index lands past the end, which stops
      // the outer loop.
      i = end + (end < capture.size() && capture[end] == 0x1b ? 2 : 1);
      continue;
    }
    // A character cut short at the end of the capture takes only the bytes that are left.
    const std::size_t length = std::min(Utf8Length(ch), capture.size() - i);
    const std::string glyph = capture.substr(i, length);
    line += glyph;
    i += length;
    // Characters off the grid are still in the raw line and still advance the column; only their
    // cell is dropped.
    if (row <= rows && column <= columns) {
      CapturedCell& cell = screen.cells[static_cast<std::size_t>((row - 1) * columns + column - 1)];
      cell.glyph = glyph;
      cell.written = true;
      ColorsOf(state, cell);
    }
    ++column;
  }
  if (!line.empty()) screen.rawLines.push_back(line);
  return screen;
}

// Throws std::out_of_range for a place off the grid. The reference points into the screen's own
// cells, so it must not outlive the screen.
const CapturedCell& CapturedCellAt(const CapturedScreen& screen, int column, int row) {
  if (column < 1 || column > screen.columns || row < 1 || row > screen.rows) {
    throw std::out_of_range("cell " + std::to_string(column) + "," + std::to_string(row) +
                            " is off the screen");
  }
  return screen.cells[static_cast<std::size_t>((row - 1) * screen.columns + column - 1)];
}

// The result can have more bytes than columns, as a glyph may take several. A range that ends
// before it starts gives an empty text.
std::string CapturedText(const CapturedScreen& screen, int row, int fromColumn, int toColumn) {
  std::string text;
  for (int column = fromColumn; column <= toColumn; ++column) {
    text += CapturedCellAt(screen, column, row).glyph;
  }
  return text;
}

std::string CapturedRowText(const CapturedScreen& screen, int row) {
  return CapturedText(screen, row, 1, screen.columns);
}

// Blanks the program wrote and cells never written are cut alike; the cells' written flag tells
// them apart.
std::string CapturedRowTrimmed(const CapturedScreen& screen, int row) {
  std::string text = CapturedRowText(screen, row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string ColorRuns(const CapturedScreen& screen, int row, int fromColumn, int toColumn) {
  std::string runs;
  int count = 0;
  std::string current;
  // Does nothing while the count is 0, which covers the first cell, whose name always differs from
  // the empty start, and an empty range.
  auto flush = [&] {
    if (count == 0) return;
    if (!runs.empty()) runs += ", ";
    runs += current + "*" + std::to_string(count);
  };
  for (int column = fromColumn; column <= toColumn; ++column) {
    const CapturedCell& cell = CapturedCellAt(screen, column, row);
    std::string name = std::to_string(cell.foreground) + "/" + std::to_string(cell.background) +
                       (cell.blink ? "b" : "");
    if (name != current) {
      flush();
      current = name;
      count = 0;
    }
    ++count;
  }
  // The last run has no colour change after it to write it out.
  flush();
  return runs;
}

std::string ScreenPicture(const CapturedScreen& screen) {
  std::string picture;
  for (int row = 1; row <= screen.rows; ++row) {
    const std::string number = std::to_string(row);
    // Pads one-digit numbers so that the bars line up: " 9|" above "10|".
    picture += std::string(number.size() < 2 ? 1 : 0, ' ') + number + "|" +
               CapturedRowTrimmed(screen, row) + "\n";
  }
  return picture;
}
