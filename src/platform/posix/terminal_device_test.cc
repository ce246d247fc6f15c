#include "platform/posix/terminal_device.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/device_signals.h"
#include "platform/posix/terminal_facts.h"
#include "screen/cp437.h"
#include "screen/screen_model.h"

namespace {

// The kinds the tests use: today's xterm (UTF-8, 16 colours, nothing sent at
// start) and the same with 8 colours.
TerminalKind Xterm() { return TerminalKind{}; }
TerminalKind EightColors() {
  TerminalKind kind;
  kind.colors = ColorDepth::kEightBold;
  return kind;
}

// A pseudo-terminal whose master side is read all the time by a thread, so
// that a large paint never blocks the device under test.
class Pty {
 public:
  Pty(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
      ADD_FAILURE() << "openpty: " << std::strerror(errno);
      return;
    }
    reader_ = std::thread([this] { ReadLoop(); });
  }
  ~Pty() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    CloseSlave();
    if (master_ >= 0) close(master_);
  }

  int slave() const { return slave_; }
  int master() const { return master_; }
  void CloseSlave() {
    if (slave_ >= 0) close(slave_);
    slave_ = -1;
  }

  void Resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master_, TIOCSWINSZ, &size);
  }

  // Types bytes as the terminal's keyboard would.
  void Type(std::string_view bytes) {
    ssize_t written = write(master_, bytes.data(), bytes.size());
    EXPECT_EQ(written, static_cast<ssize_t>(bytes.size()));
  }

  // Everything the device wrote since the last call: waits until the
  // terminal has been quiet for a moment.
  std::string Take() {
    std::size_t seen = static_cast<std::size_t>(-1);
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
      std::lock_guard<std::mutex> lock(mutex_);
      if (received_.size() == seen) break;
      seen = received_.size();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    std::string taken;
    taken.swap(received_);
    return taken;
  }

 private:
  void ReadLoop() {
    char buffer[4096];
    while (!stop_) {
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, 5) <= 0) continue;
      if ((ready.revents & POLLIN) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      ssize_t got = read(master_, buffer, sizeof buffer);
      if (got > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.append(buffer, static_cast<std::size_t>(got));
      }
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string received_;
};

// Just enough of a terminal to replay what the device wrote: cursor moves,
// clearing and erasing, colours, insert mode and inserted characters, the
// three controls, UTF-8 glyphs (or single bytes) with the usual delayed wrap
// at the last column, or, like ansi and the DOS-style terminals, a wrap at
// once. Anything else is recorded as an error; a line feed on the last row
// scrolls the screen and is counted.
struct VirtualTerminal {
  VirtualTerminal(int rowCount, int columnCount, bool wrapAtOnce = false)
      : rows(rowCount),
        columns(columnCount),
        wrapsAtOnce(wrapAtOnce),
        glyphs(static_cast<std::size_t>(rows * columns), " "),
        colors(static_cast<std::size_t>(rows * columns), "") {}

  std::size_t At(int x, int y) const {
    return static_cast<std::size_t>((y - 1) * columns + (x - 1));
  }
  std::string Row(int y, int width) const {
    std::string text;
    for (int x = 1; x <= width; ++x) text += glyphs[At(x, y)];
    return text;
  }

  void LineFeed() {
    if (cursorRow < rows) {
      ++cursorRow;
      return;
    }
    ++scrolls;
    ScrollUp(glyphs, " ");
    ScrollUp(colors, "");
  }

  // Every row one up, a blank row at the bottom. Built anew rather than
  // moved in place, which g++ 12's optimiser takes for an overlapping copy.
  void ScrollUp(std::vector<std::string>& cells, const char* blank) const {
    std::vector<std::string> scrolled(cells.begin() + static_cast<std::ptrdiff_t>(columns),
                                      cells.end());
    scrolled.resize(cells.size(), blank);
    cells.swap(scrolled);
  }

  void Feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
          errors.push_back("ESC not followed by [");
          ++i;
          continue;
        }
        std::size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
        if (end >= bytes.size()) {
          errors.push_back("unfinished sequence");
          return;
        }
        Sequence(std::string(bytes.substr(i + 2, end - i - 2)), bytes[end]);
        i = end + 1;
      } else if (b == '\r') {
        cursorColumn = 1;
        pendingWrap = false;
        ++i;
      } else if (b == '\n') {
        LineFeed();
        pendingWrap = false;
        ++i;
      } else if (b == '\b') {
        if (cursorColumn > 1) --cursorColumn;
        pendingWrap = false;
        ++i;
      } else if (b == '\a') {
        ++bells;
        ++i;
      } else if (b < 0x20 || b == 0x7F) {
        errors.push_back("control byte " + std::to_string(b));
        ++i;
      } else {
        std::size_t length = singleBytes || b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        Put(std::string(bytes.substr(i, length)));
        i += length;
      }
    }
  }

  void Put(const std::string& glyph) {
    if (pendingWrap) {
      cursorColumn = 1;
      LineFeed();
      pendingWrap = false;
    }
    if (insertMode) InsertBlanks(1);
    glyphs[At(cursorColumn, cursorRow)] = glyph;
    colors[At(cursorColumn, cursorRow)] = color;
    ++cellsWritten;
    if (cursorColumn < columns) {
      ++cursorColumn;
    } else if (wrapsAtOnce) {
      cursorColumn = 1;
      LineFeed();
    } else {
      pendingWrap = true;
    }
  }

  // Blanks at the cursor, the rest of the row pushed right (and off it).
  void InsertBlanks(int count) {
    const std::size_t rowStart = At(1, cursorRow), at = At(cursorColumn, cursorRow);
    const std::size_t rowEnd = rowStart + static_cast<std::size_t>(columns);
    for (int i = 0; i < count; ++i) {
      std::rotate(glyphs.begin() + static_cast<std::ptrdiff_t>(at),
                  glyphs.begin() + static_cast<std::ptrdiff_t>(rowEnd - 1),
                  glyphs.begin() + static_cast<std::ptrdiff_t>(rowEnd));
      std::rotate(colors.begin() + static_cast<std::ptrdiff_t>(at),
                  colors.begin() + static_cast<std::ptrdiff_t>(rowEnd - 1),
                  colors.begin() + static_cast<std::ptrdiff_t>(rowEnd));
      glyphs[at] = " ";
      colors[at] = color;
    }
  }

  void Erase(int fromColumn, int toColumn) {
    for (int x = fromColumn; x <= std::min(toColumn, columns); ++x) {
      glyphs[At(x, cursorRow)] = " ";
      colors[At(x, cursorRow)] = color;
    }
  }

  void Sequence(const std::string& parameters, char final) {
    pendingWrap = false;
    if (final == 'm') {
      color = parameters;
    } else if (final == 'H') {
      int r = 1, c = 1;
      if (!parameters.empty()) std::sscanf(parameters.c_str(), "%d;%d", &r, &c);
      if (r < 1 || r > rows || c < 1 || c > columns) {
        errors.push_back("cursor outside the terminal: " + parameters);
      }
      cursorRow = std::clamp(r, 1, rows);
      cursorColumn = std::clamp(c, 1, columns);
    } else if (final == 'J' && parameters == "2") {
      std::fill(glyphs.begin(), glyphs.end(), " ");
      std::fill(colors.begin(), colors.end(), "");
      ++clears;
    } else if (final == 'h' && parameters == "?25") {
      cursorShown = true;
    } else if ((final == 'h' || final == 'l') && parameters == "4") {
      insertMode = final == 'h';
    } else if (final == '@') {
      InsertBlanks(parameters.empty() ? 1 : std::stoi(parameters));
    } else if (final == 'K' && parameters.empty()) {
      Erase(cursorColumn, columns);
    } else if (final == 'X') {
      Erase(cursorColumn, cursorColumn + (parameters.empty() ? 1 : std::stoi(parameters)) - 1);
    } else if (final == 'G') {
      cursorColumn = std::clamp(parameters.empty() ? 1 : std::stoi(parameters), 1, columns);
    } else {
      errors.push_back("sequence " + parameters + final);
    }
  }

  int rows, columns;
  bool wrapsAtOnce;
  bool singleBytes = false;  // a code page terminal: every byte is a cell
  bool insertMode = false;
  std::vector<std::string> glyphs;
  std::vector<std::string> colors;  // the SGR parameters each cell was written with
  int cursorColumn = 1, cursorRow = 1;
  bool pendingWrap = false;
  std::string color;
  int scrolls = 0, clears = 0, bells = 0, cellsWritten = 0;
  bool cursorShown = false;
  std::vector<std::string> errors;
};

std::string ModelRow(const ScreenModel& screen, int row, int width) {
  std::string text;
  for (int column = 1; column <= width; ++column) {
    text += Cp437ToUtf8(CellAt(screen, column, row).character);
  }
  return text;
}

void Store(ScreenModel& screen, int column, int row, std::uint8_t attribute,
           std::string_view text) {
  ModelStoreCells(screen, column, row, attribute,
                  reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// A screen in the manner of the status screen: a double box in white on
// blue, a File bar of blocks and a distinct label on every row.
ScreenModel StatusLikeScreen() {
  ScreenModel screen;
  ModelClear(screen);
  std::string top = "\xC9" + std::string(77, '\xCD') + "\xBB";
  Store(screen, 1, 1, 0x1F, top);
  for (int row = 2; row <= 23; ++row) {
    std::string line = "\xBA" + std::string(77, ' ') + "\xBA";
    std::string label = "row " + std::to_string(row);
    line.replace(3, label.size(), label);
    Store(screen, 1, row, 0x1F, line);
  }
  Store(screen, 17, 9, 0x1F, std::string(52, '\xDB'));
  Store(screen, 1, 24, 0x1F, "\xC8" + std::string(77, '\xCD') + "\xBC");
  Store(screen, 1, 25, 0x4E, "LAST ROW 25 MARKER");
  Store(screen, 80, 25, 0x07, "Z");
  return screen;
}

termios ModesOf(int fd) {
  termios modes{};
  EXPECT_EQ(tcgetattr(fd, &modes), 0);
  return modes;
}

void ExpectSameModes(const termios& want, const termios& got) {
  EXPECT_EQ(want.c_iflag, got.c_iflag);
  EXPECT_EQ(want.c_oflag, got.c_oflag);
  EXPECT_EQ(want.c_lflag, got.c_lflag);
  EXPECT_EQ(want.c_cflag, got.c_cflag);
  EXPECT_EQ(0, std::memcmp(want.c_cc, got.c_cc, sizeof want.c_cc));
}

// Removes the CSI sequences the device writes on purpose; what is left must
// be the glyphs alone.
std::string WithoutSequences(const std::string& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) ++i;
      continue;
    }
    text += bytes[i];
  }
  return text;
}

std::string Printable(const std::string& bytes) {
  std::string shown;
  for (char c : bytes) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b == 0x1b) {
      shown += "\\e";
    } else if (b < 0x20) {
      shown += "\\x" + std::to_string(b);
    } else {
      shown += c;
    }
  }
  return shown;
}

class TerminalDeviceTest : public ::testing::Test {
 protected:
  Pty pty{25, 80};
};

TEST_F(TerminalDeviceTest, RawModeKeepsCtrlCASignalAndPassesOtherKeys) {
  TerminalDevice device(pty.slave(), false, Xterm());
  ASSERT_TRUE(device.Ready());
  termios raw = ModesOf(pty.slave());
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | IEXTEN), 0u);
  EXPECT_EQ(raw.c_lflag & (ISIG | NOFLSH), ISIG | NOFLSH);
  EXPECT_EQ(raw.c_iflag & (IXON | ICRNL | INLCR | ISTRIP), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_cc[VINTR], 3);
  EXPECT_EQ(raw.c_cc[VQUIT], _POSIX_VDISABLE);
  EXPECT_EQ(raw.c_cc[VSUSP], _POSIX_VDISABLE);

  // Ctrl+\, Ctrl+Z, Enter and Escape arrive unchanged; Ctrl-C is taken by
  // the terminal as the interrupt and never arrives as a key.
  pty.Type(
      "\x1c\x1a\r\x03\x1b"
      "a");
  const int expected[] = {0x1c, 0x1a, '\r', 0x1b, 'a'};
  for (int want : expected) EXPECT_EQ(device.ReadByte(1000), want);
  EXPECT_EQ(device.ReadByte(30), kReadTimeout);
  EXPECT_EQ(pty.Take(), "");  // no echo
}

TEST_F(TerminalDeviceTest, ReadTimesOutDiscardsAndEndsWhenTheTerminalGoes) {
  TerminalDevice device(pty.slave(), false, Xterm());
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(device.ReadByte(60), kReadTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(55));

  pty.Type("typed ahead");
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(device.ReadByte(100), 't');
  device.DiscardInput();
  EXPECT_EQ(device.ReadByte(30), kReadTimeout);

  // A break signal that came before the wait makes the read return at once,
  // so the console can act on it.
  NoteBreakSignal();
  EXPECT_EQ(device.ReadByte(-1), kReadTimeout);
}

TEST_F(TerminalDeviceTest, FinishRestoresTheModesAndTheColoursOnce) {
  termios before = ModesOf(pty.slave());
  ScreenModel screen;
  {
    TerminalDevice device(pty.slave(), false, Xterm());
    device.Glyph('A', 0x1E);
    device.Finish(screen);
    ExpectSameModes(before, ModesOf(pty.slave()));
    EXPECT_EQ(pty.Take(), "\x1b[0;93;49mA\x1b[0m\x1b[?25h");
    device.Finish(screen);
    device.Glyph('B', 0x07);
    device.Flush(screen);
    EXPECT_EQ(pty.Take(), "");
  }
  EXPECT_EQ(pty.Take(), "");  // nothing more at destruction either
  {
    // A device dropped without Finish still gives the terminal back.
    TerminalDevice device(pty.slave(), false, Xterm());
  }
  ExpectSameModes(before, ModesOf(pty.slave()));
  EXPECT_EQ(pty.Take(), "\x1b[0m\x1b[?25h");
}

TEST_F(TerminalDeviceTest, StreamBeforeTheFirstClearShowsGlyphsAndColours) {
  TerminalDevice device(pty.slave(), false, Xterm());
  ScreenModel screen;
  // The terminal's own background until the program sets one.
  device.Glyph('H', 0x07);
  device.Glyph('i', 0x07);
  device.BackgroundChosen();
  device.Glyph(0x1b, 0x1E);  // an ESC in a name shows as its glyph
  device.Glyph(0xC9, 0x1F);
  device.Glyph(0xCD, 0x1F);
  device.Glyph(0xDB, 0x08);
  device.Control(13);
  device.Control(10);
  device.Control(8);
  device.Wrap();
  device.Beep();
  EXPECT_EQ(pty.Take(), "") << "written before the flush";
  device.Flush(screen);
  EXPECT_EQ(pty.Take(), "\x1b[0;39;49mHi\x1b[0;93;44m←\x1b[0;97;44m╔═\x1b[0;90;40m█\r\n\b\r\n\a");
}

// Before the first clear the PC's ordinary light grey is the terminal's own
// foreground on its own background, so a light theme shows it dark on light,
// until a colour of the program's own comes; from the first clear on every
// colour is the program's.
TEST_F(TerminalDeviceTest, OrdinaryTextIsTheTerminalsOwnColoursUntilTheProgramShowsOne) {
  struct Step {
    std::uint8_t attribute;
    const char* sgr;  // what goes before the glyph ("": nothing)
  };
  struct Case {
    const char* what;
    bool chooseBackground;  // before the steps
    std::vector<Step> steps;
    bool clearFirst = false;
  };
  const Case cases[] = {
      {"ordinary text all along", false, {{0x07, "0;39;49"}, {0x07, ""}}},
      {"a colour of its own, then grey",
       false,
       {{0x07, "0;39;49"}, {0x0E, "0;93;49"}, {0x07, "0;37;49"}}},
      {"blinking grey is a colour of its own", false, {{0x87, "0;37;49;5"}, {0x07, "0;37;49"}}},
      {"a background chosen", true, {{0x07, "0;37;40"}}},
      {"after the first clear", false, {{0x07, "0;37;40"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalDevice device(pty.slave(), false, Xterm());
    ScreenModel screen;
    if (c.chooseBackground) device.BackgroundChosen();
    std::string expected;
    if (c.clearFirst) {
      device.Cleared(screen);
      ModelClear(screen);
      expected = "\x1b[0m\x1b[H\x1b[2J";
    }
    int column = 1;
    for (const Step& step : c.steps) {
      if (c.clearFirst) {
        Store(screen, column++, 1, step.attribute, "g");
      } else {
        device.Glyph('g', step.attribute);
      }
      if (*step.sgr != 0) expected += std::string("\x1b[") + step.sgr + "m";
      expected += "g";
    }
    screen.column = column;
    device.Flush(screen);
    std::string written = pty.Take();
    // After the clear the rest of the screen follows the cells looked at.
    if (c.clearFirst) written.resize(std::min(written.size(), expected.size()));
    EXPECT_EQ(Printable(written), Printable(expected));
    device.Finish(screen);
    pty.Take();
  }
}

TEST_F(TerminalDeviceTest, NoByteOfTextReachesTheTerminalAsAControl) {
  TerminalDevice device(pty.slave(), false, Xterm());
  ScreenModel screen;
  std::string glyphs;
  for (unsigned b = 0; b < 256; ++b) {
    device.Glyph(static_cast<std::uint8_t>(b), 0x07);
    glyphs += Cp437ToUtf8(static_cast<std::uint8_t>(b));
  }
  device.Flush(screen);
  std::string written = pty.Take();
  EXPECT_EQ(WithoutSequences(written), glyphs);

  // The same bytes as screen cells, painted.
  device.Cleared(screen);
  for (unsigned b = 0; b < 256; ++b) {
    std::uint8_t ch = static_cast<std::uint8_t>(b);
    ModelStoreCells(screen, static_cast<int>(b % 80) + 1, static_cast<int>(b / 80) + 1, 0x07, &ch,
                    1);
  }
  device.Flush(screen);
  VirtualTerminal terminal(25, 80);
  terminal.Feed(pty.Take());
  EXPECT_TRUE(terminal.errors.empty()) << terminal.errors.front();
  for (int row = 1; row <= 4; ++row) EXPECT_EQ(terminal.Row(row, 80), ModelRow(screen, row, 80));
}

TEST_F(TerminalDeviceTest, ColoursInDosOrder) {
  struct Case {
    std::uint8_t attribute;
    bool brightAsBold;
    const char* sgr;
  };
  const Case cases[] = {
      {0x00, false, "\x1b[0;30;40m"},   {0x01, false, "\x1b[0;34;40m"},
      {0x02, false, "\x1b[0;32;40m"},   {0x03, false, "\x1b[0;36;40m"},
      {0x04, false, "\x1b[0;31;40m"},   {0x05, false, "\x1b[0;35;40m"},
      {0x06, false, "\x1b[0;33;40m"},   {0x07, false, "\x1b[0;37;40m"},
      {0x08, false, "\x1b[0;90;40m"},   {0x09, false, "\x1b[0;94;40m"},
      {0x0C, false, "\x1b[0;91;40m"},   {0x0E, false, "\x1b[0;93;40m"},
      {0x0F, false, "\x1b[0;97;40m"},   {0x1F, false, "\x1b[0;97;44m"},
      {0x30, false, "\x1b[0;30;46m"},   {0x47, false, "\x1b[0;37;41m"},
      {0x60, false, "\x1b[0;30;43m"},   {0x70, false, "\x1b[0;30;47m"},
      {0x8F, false, "\x1b[0;97;40;5m"}, {0xC2, false, "\x1b[0;32;41;5m"},
      {0x07, true, "\x1b[0;37;40m"},    {0x0E, true, "\x1b[0;1;33;40m"},
      {0x19, true, "\x1b[0;1;34;44m"},  {0xCE, true, "\x1b[0;1;33;41;5m"},
  };
  ScreenModel screen;
  for (bool bold : {false, true}) {
    TerminalDevice device(pty.slave(), false, bold ? EightColors() : Xterm());
    device.BackgroundChosen();
    for (const Case& c : cases) {
      if (c.brightAsBold != bold) continue;
      device.Glyph('x', c.attribute);
      device.Flush(screen);
      EXPECT_EQ(Printable(pty.Take()), Printable(std::string(c.sgr) + "x"))
          << "attribute " << int{c.attribute} << (bold ? " bold for bright" : "");
    }
    device.Finish(screen);
    pty.Take();
  }
}

TEST_F(TerminalDeviceTest, FirstClearKeepsTheStreamAndPaintsTheWholeScreen) {
  TerminalDevice device(pty.slave(), false, Xterm());
  ScreenModel screen = StatusLikeScreen();
  screen.column = 18;
  screen.row = 9;
  device.Glyph('$', 0x07);
  device.Control(13);
  device.Control(10);
  device.Cleared(screen);
  device.Glyph('x', 0x07);  // output events after the clear show through the model only
  device.Flush(screen);
  std::string written = pty.Take();
  ASSERT_EQ(written.rfind("\x1b[0;39;49m$\r\n\x1b[0m\x1b[H\x1b[2J", 0), 0u) << Printable(written);

  VirtualTerminal terminal(25, 80);
  terminal.Feed(written);
  EXPECT_TRUE(terminal.errors.empty()) << terminal.errors.front();
  EXPECT_EQ(terminal.scrolls, 0);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(terminal.Row(row, 80), ModelRow(screen, row, 80)) << "row " << row;
  }
  EXPECT_EQ(terminal.colors[terminal.At(1, 1)], "0;97;44");
  EXPECT_EQ(terminal.colors[terminal.At(1, 25)], "0;93;41");
  EXPECT_EQ(terminal.colors[terminal.At(80, 25)], "0;37;40");
  EXPECT_EQ(terminal.cursorColumn, 18);
  EXPECT_EQ(terminal.cursorRow, 9);
}

TEST_F(TerminalDeviceTest, UpdatesPaintOnlyWhatChanged) {
  TerminalDevice device(pty.slave(), false, Xterm());
  ScreenModel screen = StatusLikeScreen();
  VirtualTerminal terminal(25, 80);
  device.Cleared(screen);
  device.Flush(screen);
  terminal.Feed(pty.Take());

  // Nothing changed: nothing written.
  device.Flush(screen);
  EXPECT_EQ(pty.Take(), "");

  // Thousands of steps of the progress mark between two flushes: the mark
  // drawn again in place and moved on three cells, as the rewrite pass does.
  ModelSetTextColor(screen, 8);
  ModelSetBackground(screen, 0);
  ModelMoveCursor(screen, 18, 9);
  for (int step = 1; step <= 3000; ++step) {
    ModelPutChar(screen, 8);
    if (step % 1000 == 0) ModelPutChar(screen, ' ');
    ModelPutChar(screen, 0xDB);
  }
  device.Flush(screen);
  std::string update = pty.Take();
  EXPECT_LT(update.size(), 60u) << Printable(update);
  terminal.Feed(update);
  EXPECT_TRUE(terminal.errors.empty()) << terminal.errors.front();
  EXPECT_EQ(terminal.Row(9, 80), ModelRow(screen, 9, 80));
  EXPECT_EQ(terminal.cursorColumn, 21);
  EXPECT_EQ(terminal.cursorRow, 9);

  // Two far-apart changes in one row are two runs, not the row between.
  Store(screen, 3, 5, 0x1E, "A");
  Store(screen, 70, 5, 0x1E, "B");
  device.Flush(screen);
  update = pty.Take();
  EXPECT_LT(update.size(), 50u) << Printable(update);
  terminal.Feed(update);

  // Only the cursor moved: only a cursor move.
  ModelMoveCursor(screen, 1, 12);
  device.Flush(screen);
  EXPECT_EQ(Printable(pty.Take()), Printable("\x1b[12H"));

  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(terminal.Row(row, 80), ModelRow(screen, row, 80)) << "row " << row;
  }
  EXPECT_EQ(terminal.scrolls, 0);
}

TEST_F(TerminalDeviceTest, FinishInFullScreenLeavesTheCursorAtTheModelCursor) {
  termios before = ModesOf(pty.slave());
  TerminalDevice device(pty.slave(), false, Xterm());
  ScreenModel screen;
  device.Cleared(screen);
  ModelClear(screen);
  Store(screen, 1, 1, 0x07, "Thank you");
  ModelMoveCursor(screen, 1, 3);
  device.Finish(screen);
  std::string written = pty.Take();
  EXPECT_NE(written.find("\x1b[3H\x1b[0m\x1b[?25h"), std::string::npos) << Printable(written);
  EXPECT_EQ(written.substr(written.size() - 10), "\x1b[0m\x1b[?25h");
  ExpectSameModes(before, ModesOf(pty.slave()));
}

TEST(TerminalDeviceSizes, TheScreenIsClippedToTheTerminalAndShowsTheCursorsRows) {
  // A terminal of fewer rows shows the top rows while the cursor is above
  // its last row, and the rows down to the cursor's once it is below; a
  // cursor on an empty row 25 (after the status screen's last line) does
  // not count.
  struct Case {
    int rows, columns;
    int cursorRow;
    bool row25Text;
    int offset;  // model rows above the terminal's first
  };
  const Case cases[] = {{25, 80, 25, true, 0},  {24, 80, 25, true, 1},  {24, 80, 24, true, 0},
                        {24, 80, 25, false, 0}, {30, 100, 25, true, 0}, {20, 40, 25, true, 5},
                        {20, 40, 19, true, 0},  {20, 40, 22, true, 2},  {1, 10, 25, true, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.columns) + " cursor on row " +
                 std::to_string(c.cursorRow) + (c.row25Text ? "" : ", row 25 empty"));
    Pty pty(c.rows, c.columns);
    TerminalDevice device(pty.slave(), false, Xterm());
    ScreenModel screen = StatusLikeScreen();
    if (!c.row25Text) {
      ModelStoreCells(screen, 1, 25, 0x07,
                      reinterpret_cast<const std::uint8_t*>(std::string(80, ' ').data()), 80);
    }
    screen.column = c.columns >= 80 ? 80 : 1;
    screen.row = c.cursorRow;
    device.Cleared(screen);
    device.Flush(screen);
    std::string written = pty.Take();
    VirtualTerminal terminal(c.rows, c.columns);
    terminal.Feed(written);
    EXPECT_TRUE(terminal.errors.empty()) << terminal.errors.front();
    EXPECT_EQ(terminal.scrolls, 0);
    const int rows = std::min(25, c.rows), columns = std::min(80, c.columns);
    for (int row = 1; row <= rows; ++row) {
      EXPECT_EQ(terminal.Row(row, columns), ModelRow(screen, row + c.offset, columns))
          << "row " << row;
    }
    EXPECT_EQ(terminal.cellsWritten, rows * columns);
    EXPECT_EQ(terminal.cursorColumn, std::min(screen.column, columns));
    EXPECT_EQ(terminal.cursorRow, c.cursorRow - c.offset > rows ? rows : c.cursorRow - c.offset);
  }
}

TEST_F(TerminalDeviceTest, TheViewMovesWithTheCursorOnA24RowTerminal) {
  pty.Resize(24, 80);
  TerminalDevice device(pty.slave(), false, Xterm());
  ScreenModel screen = StatusLikeScreen();
  screen.row = 19;
  device.Cleared(screen);
  device.Flush(screen);
  VirtualTerminal terminal(24, 80);
  terminal.Feed(pty.Take());
  EXPECT_EQ(terminal.Row(1, 80), ModelRow(screen, 1, 80));
  // The cursor goes down to row 25: the whole view moves up by one row,
  // and back when the cursor returns.
  screen.row = 25;
  device.Flush(screen);
  terminal.Feed(pty.Take());
  for (int row = 1; row <= 24; ++row)
    EXPECT_EQ(terminal.Row(row, 80), ModelRow(screen, row + 1, 80)) << row;
  EXPECT_EQ(terminal.cursorRow, 24);
  screen.row = 11;
  device.Flush(screen);
  terminal.Feed(pty.Take());
  for (int row = 1; row <= 24; ++row)
    EXPECT_EQ(terminal.Row(row, 80), ModelRow(screen, row, 80)) << row;
  EXPECT_EQ(terminal.cursorRow, 11);
  EXPECT_TRUE(terminal.errors.empty()) << terminal.errors.front();
}

TEST_F(TerminalDeviceTest, AResizedWindowIsPaintedAfreshToItsNewSize) {
  TerminalDevice device(pty.slave(), false, Xterm());
  ScreenModel screen = StatusLikeScreen();
  device.Cleared(screen);
  device.Flush(screen);
  pty.Take();

  pty.Resize(24, 80);
  NoteTerminalResized();
  device.Flush(screen);
  std::string written = pty.Take();
  ASSERT_EQ(written.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u) << Printable(written);
  VirtualTerminal terminal(24, 80);
  terminal.Feed(written);
  EXPECT_TRUE(terminal.errors.empty()) << terminal.errors.front();
  EXPECT_EQ(terminal.scrolls, 0);
  for (int row = 1; row <= 24; ++row) {
    EXPECT_EQ(terminal.Row(row, 80), ModelRow(screen, row, 80)) << "row " << row;
  }

  // A resize while a key is awaited repaints without waiting for the key.
  pty.Resize(25, 80);
  NoteTerminalResized();
  EXPECT_EQ(device.ReadByte(30), kReadTimeout);
  written = pty.Take();
  EXPECT_EQ(written.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u) << Printable(written);
  EXPECT_NE(written.find("MARKER"), std::string::npos);
}

TEST_F(TerminalDeviceTest, ToneWithoutASpeakerIsTheBell) {
  TerminalDevice device(pty.slave(), false, Xterm());
  ScreenModel screen;
  device.ToneOn(18);
  device.ToneOn(500);
  device.Flush(screen);
  device.ToneOff();
  device.Flush(screen);
  EXPECT_EQ(pty.Take(), "\a");
}

// A signal that ends the program still gives the terminal back: colours,
// cursor, a line end after the text, and the modes it had.
TEST(TerminalDeviceSignals, FatalSignalsGiveTheTerminalBack) {
  struct Case {
    const char* what;
    int signal;  // 0: a real memory fault
  };
  const Case cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"memory fault", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pty pty(25, 80);
    termios before = ModesOf(pty.slave());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int quiet = open("/dev/null", O_WRONLY);  // a sanitizer's report of the fault
      dup2(quiet, 2);
      InstallConsoleSignalHandlers(true);
      TerminalDevice device(pty.slave(), false, Xterm());
      ScreenModel screen;
      device.Glyph('x', 0x07);
      device.Flush(screen);
      if (c.signal != 0) {
        raise(c.signal);
      } else {
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (c.signal != 0) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
    } else {
      // Killed by the fault, or ended by a sanitizer's report of it.
      EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string written = pty.Take();
    EXPECT_NE(written.find("x\x1b[0m\x1b[?25h\r\n"), std::string::npos) << Printable(written);
    ExpectSameModes(before, ModesOf(pty.slave()));
  }
}

}  // namespace

namespace {

// A Latin-1 terminal with screen's strings: keypad and line-drawing set.
TerminalKind ScreenLatin1() {
  TerminalFacts facts;
  facts.term = "screen";
  facts.locale = "fr_FR.ISO-8859-1";
  facts.entryFound = true;
  facts.colors = 8;
  facts.acsc = "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  facts.enableLineDrawing = "\x1b(B\x1b)0";
  facts.enterLineDrawing = "\x0e";
  facts.leaveLineDrawing = "\x0f";
  facts.keypadOn = "\x1b[?1h\x1b=";
  facts.keypadOff = "\x1b[?1l\x1b>";
  facts.cursorNormal = "\x1b[34h\x1b[?25h";
  return ChooseTerminalKind(facts);
}

TEST_F(TerminalDeviceTest, KeypadAndLineDrawingAreSwitchedOnAndGivenBack) {
  termios before = ModesOf(pty.slave());
  ScreenModel screen;
  {
    TerminalDevice device(pty.slave(), false, ScreenLatin1());
    EXPECT_EQ(pty.Take(), "\x1b[?1h\x1b=\x1b(B\x1b)0");
    device.BackgroundChosen();
    for (int ch : {0xC9, 0xCD, 0x41, 0x82, 0xDB}) device.Glyph(static_cast<std::uint8_t>(ch), 0x1F);
    device.Finish(screen);
    // The frame in the line-drawing set, the letter as Latin-1, then the
    // set, the colours and the keypad given back.
    EXPECT_EQ(pty.Take(),
              "\x1b[0;1;37;44m\x0elq\x0f"
              "A\xE9\x0e"
              "0\x1b[0m\x1b[34h\x1b[?25h\x0f\x1b[?1l\x1b>");
  }
  ExpectSameModes(before, ModesOf(pty.slave()));
  {
    // Dropped without Finish: the same restoring bytes.
    TerminalDevice device(pty.slave(), false, ScreenLatin1());
    pty.Take();
  }
  EXPECT_EQ(pty.Take(), "\x1b[0m\x1b[34h\x1b[?25h\x0f\x1b[?1l\x1b>");
}

TEST_F(TerminalDeviceTest, AfterAStopTheKeypadAndLineDrawingAreTakenAgain) {
  TerminalDevice device(pty.slave(), false, ScreenLatin1());
  ScreenModel screen;
  device.BackgroundChosen();
  device.Glyph(0xC9, 0x1F);
  device.Flush(screen);
  pty.Take();
  NoteContinued();
  device.Glyph('A', 0x1F);
  device.Flush(screen);
  // Out of the line-drawing set whatever the shell left, the keypad and the
  // sets switched on again, the colours sent anew.
  EXPECT_EQ(pty.Take(), "\x0f\x1b[?1h\x1b=\x1b(B\x1b)0\x1b[0;1;37;44mA");
  // Once only.
  device.Glyph(0xCD, 0x1F);
  device.Flush(screen);
  EXPECT_EQ(pty.Take(), "\x0eq");
  device.Finish(screen);
}

TEST_F(TerminalDeviceTest, NarrowTerminalGetsTheLastScreenWrittenOutWhole) {
  pty.Resize(25, 40);
  TerminalDevice device(pty.slave(), false, Xterm());
  ScreenModel screen;
  device.Cleared(screen);
  ModelClear(screen);
  const std::string longRow = "Support: a row of sixty characters that the terminal wraps..";
  ModelStoreCells(screen, 1, 1, 0x07, reinterpret_cast<const std::uint8_t*>(longRow.data()),
                  longRow.size());
  ModelStoreCells(screen, 1, 2, 0x07, reinterpret_cast<const std::uint8_t*>("end"), 3);
  screen.column = 1;
  screen.row = 3;
  device.Flush(screen);
  pty.Take();
  device.Finish(screen);
  const std::string written = pty.Take();
  EXPECT_EQ(written, "\x1b[0m\x1b[H\x1b[2J\x1b[0;37;40m" + longRow +
                         "\x1b[0m\r\n\x1b[0;37;40mend\x1b[0m\r\n" + "\x1b[0m\x1b[?25h")
      << Printable(written);
}

}  // namespace

namespace {

// Terminals that wrap as soon as the last column is written (am without
// xenl), each with what its entry offers to place the bottom-right cell.
struct WrapKind {
  const char* name;
  std::string insertOne;  // ich1 or ich
  bool insertMode;        // smir and rmir
  bool eraseInColor;      // bce
};

TerminalKind WrapsAtOnce(const WrapKind& wrap) {
  TerminalKind kind;
  kind.wrapsAtOnce = true;
  kind.insertOne = wrap.insertOne;
  if (wrap.insertMode) {
    kind.enterInsert = "\x1b[4h";
    kind.leaveInsert = "\x1b[4l";
  }
  kind.eraseInColor = wrap.eraseInColor;
  return kind;
}

const WrapKind kWrapKinds[] = {
    {"ansi: ich", "\x1b[1@", false, false},
    {"cons25: ich1 and bce", "\x1b[@", false, true},
    {"insert mode", "", true, false},
    {"pcansi: neither", "", false, false},
};

void PutCorner(ScreenModel& screen, int row, bool blank) {
  Store(screen, 79, row, 0x1E, "Y");
  Store(screen, 80, row, blank ? 0x4E : 0x07, blank ? " " : "Z");
}

// A full paint on such a terminal must not write the bottom-right cell in
// place: the terminal would scroll, row 1 would be lost and every later
// update would land a row too high.
TEST(TerminalDeviceWrapAtOnce, AFullPaintLeavesRowOneInPlace) {
  for (const WrapKind& wrap : kWrapKinds) {
    for (int rows : {25, 24}) {
      for (bool blank : {false, true}) {
        SCOPED_TRACE(std::string(wrap.name) + ", " + std::to_string(rows) + " rows" +
                     (blank ? ", a blank corner" : ", a letter in the corner"));
        Pty pty(rows, 80);
        TerminalDevice device(pty.slave(), false, WrapsAtOnce(wrap));
        ScreenModel screen = StatusLikeScreen();
        const int offset = 25 - rows;  // the cursor on row 25 shows the lower rows
        PutCorner(screen, 25, blank);
        screen.column = 1;
        screen.row = 25;
        device.Cleared(screen);
        device.Flush(screen);
        VirtualTerminal terminal(rows, 80, true);
        std::string written = pty.Take();
        terminal.Feed(written);
        EXPECT_EQ(terminal.Row(1, 80), ModelRow(screen, 1 + offset, 80));

        // An update afterwards lands where it belongs.
        Store(screen, 3, 1 + offset, 0x1F, "now");
        PutCorner(screen, 25, !blank);
        device.Flush(screen);
        const std::string update = pty.Take();
        terminal.Feed(update);
        written += update;
        EXPECT_TRUE(terminal.errors.empty()) << terminal.errors.front();
        EXPECT_EQ(terminal.scrolls, 0) << Printable(written);
        const bool cornerLeftOut = wrap.insertOne.empty() && !wrap.insertMode && blank;
        for (int row = 1; row <= rows; ++row) {
          std::string want = ModelRow(screen, row + offset, 80);
          // Without insertion a letter in the corner cannot be shown: the
          // blank from the paint before stays.
          if (row == rows && cornerLeftOut) want = want.substr(0, 79) + " ";
          EXPECT_EQ(terminal.Row(row, 80), want) << "row " << row;
        }
        EXPECT_EQ(terminal.colors[terminal.At(79, rows)], "0;93;44");
        EXPECT_EQ(terminal.cursorRow, rows);
        EXPECT_EQ(terminal.cursorColumn, 1);
      }
    }
  }
}

TEST(TerminalDeviceWrapAtOnce, ABlankCornerIsErasedInItsColourWhereTheEraseTakesIt) {
  Pty pty(25, 80);
  TerminalDevice device(pty.slave(), false, WrapsAtOnce(kWrapKinds[1]));
  ScreenModel screen = StatusLikeScreen();
  PutCorner(screen, 25, true);
  device.Cleared(screen);
  device.Flush(screen);
  const std::string written = pty.Take();
  EXPECT_NE(written.find("\x1b[0;93;41m\x1b[K"), std::string::npos) << Printable(written);
  VirtualTerminal terminal(25, 80, true);
  terminal.Feed(written);
  EXPECT_EQ(terminal.colors[terminal.At(80, 25)], "0;93;41");
}

// A terminal that waits at the last column (xenl) gets every cell written in
// place, as before; the same bytes on a terminal that wraps at once would
// scroll, which is what the test terminal is there to show.
TEST(TerminalDeviceWrapAtOnce, ATerminalThatWaitsAtTheMarginGetsTheCornerWrittenInPlace) {
  Pty pty(25, 80);
  TerminalDevice device(pty.slave(), false, Xterm());
  ScreenModel screen = StatusLikeScreen();
  device.Cleared(screen);
  device.Flush(screen);
  const std::string written = pty.Take();
  for (const char* placing : {"\x1b[4h", "\x1b[1@", "\x1b[@", "\x1b[K"}) {
    EXPECT_EQ(written.find(placing), std::string::npos) << Printable(placing);
  }
  VirtualTerminal waits(25, 80);
  waits.Feed(written);
  EXPECT_EQ(waits.scrolls, 0);
  EXPECT_EQ(waits.cellsWritten, 80 * 25);
  EXPECT_EQ(waits.Row(25, 80), ModelRow(screen, 25, 80));
  VirtualTerminal wrapsAtOnce(25, 80, true);
  wrapsAtOnce.Feed(written);
  EXPECT_EQ(wrapsAtOnce.scrolls, 1);
  EXPECT_EQ(wrapsAtOnce.Row(1, 80), ModelRow(screen, 2, 80));
}

// Before the first clear the text is a stream: a row of 80 characters has
// already taken such a terminal to the next row, so the wrap adds no line.
TEST(TerminalDeviceWrapAtOnce, AFullRowOfTheStreamAddsNoBlankLine) {
  struct Case {
    const char* what;
    TerminalKind kind;
    bool terminalWrapsAtOnce;
    int columns;
  };
  const Case cases[] = {
      {"waits at the margin", Xterm(), false, 80},
      {"wraps at once", WrapsAtOnce(kWrapKinds[0]), true, 80},
      {"wraps at once, 40 columns", WrapsAtOnce(kWrapKinds[0]), true, 40},
      {"wraps at once, wider than the screen", WrapsAtOnce(kWrapKinds[0]), true, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pty pty(25, c.columns);
    TerminalDevice device(pty.slave(), false, c.kind);
    ScreenModel screen;
    for (int i = 0; i < 80; ++i) device.Glyph('a', 0x07);
    device.Wrap();
    device.Glyph('b', 0x07);
    device.Flush(screen);
    VirtualTerminal terminal(25, c.columns, c.terminalWrapsAtOnce);
    terminal.Feed(pty.Take());
    EXPECT_TRUE(terminal.errors.empty()) << terminal.errors.front();
    const int rowsOfA = (80 + c.columns - 1) / c.columns;
    EXPECT_EQ(terminal.Row(rowsOfA + 1, 1), "b");
    EXPECT_EQ(terminal.cursorRow, rowsOfA + 1);
    device.Finish(screen);
  }
}

// The UTF-8 probe takes its character away again with the terminal's own
// erase, or with blanks where the terminal has none.
TEST(TerminalDeviceProbe, TheProbesCharacterIsErasedAsTheTerminalAllows) {
  struct Case {
    const char* what;
    std::string eraseTwo;
    std::string erased;  // what follows the second question
  };
  const Case cases[] = {
      {"ech", "\x1b[2X", "\x1b[5G\x1b[2X"},
      {"no ech", "", "\x1b[5G  \x1b[5G"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pty pty(25, 80);
    TerminalKind kind;
    kind.encoding = TextEncoding::kAscii;
    kind.probeUtf8 = true;
    kind.eraseTwo = c.eraseTwo;
    std::atomic<bool> built{false};
    std::unique_ptr<TerminalDevice> device;
    std::thread maker([&] {
      device = std::make_unique<TerminalDevice>(pty.slave(), false, kind);
      built = true;
    });
    // The terminal answers each question for the cursor: column 5 before
    // the character, column 6 after it (one cell: UTF-8).
    std::string written;
    for (const char* answer : {"\x1b[1;5R", "\x1b[1;6R"}) {
      for (int i = 0; i < 100 && written.find("\x1b[6n") == std::string::npos; ++i)
        written += pty.Take();
      const std::size_t asked = written.find("\x1b[6n");
      ASSERT_NE(asked, std::string::npos) << Printable(written);
      written.erase(0, asked + 4);
      pty.Type(answer);
    }
    maker.join();
    ASSERT_TRUE(built);
    written += pty.Take();
    EXPECT_EQ(Printable(written), Printable(c.erased));
    EXPECT_EQ(device->Kind().encoding, TextEncoding::kUtf8);
    device->Finish(ScreenModel{});
  }
}

// Every end shows the cursor with the terminal's own cnorm, and sends
// nothing for it where the entry has none: a DOS-style ANSI console would
// show the bytes of a sequence it does not know. Read from the system's own
// entries (Debian's ncurses-base), a missing one taken as xterm.
TEST_F(TerminalDeviceTest, EveryEndShowsTheCursorWithTheEntrysOwnString) {
  const struct {
    const char* term;
    const char* ending;  // all the device sends at Finish, with no cell drawn
  } cases[] = {
      {"xterm", "\x1b[0m\x1b[?12l\x1b[?25h\x1b(B\x1b[?1l\x1b>"},
      {"tmux-256color", "\x1b[0m\x1b[34h\x1b[?25h\x0f\x1b[?1l\x1b>"},
      {"linux", "\x1b[0m\x1b[?25h\x1b[?0c\x0f"},
      {"cons25", "\x1b[0m\x1b[=0C"},
      {"ansi", "\x1b[0m\x1b[10m"},
      {"pcansi", "\x1b[0m\x1b[10m"},
      {"vt100", "\x1b[0m\x0f\x1b[?1l\x1b>"},
      {"no-such-terminal", "\x1b[0m\x1b[?12l\x1b[?25h\x1b(B\x1b[?1l\x1b>"},
  };
  const char* oldTerm = std::getenv("TERM");
  const std::string savedTerm = oldTerm != nullptr ? oldTerm : "";
  for (const auto& c : cases) {
    setenv("TERM", c.term, 1);
    TerminalFacts facts = GatherTerminalFacts(-1);
    facts.locale = "en_US.UTF-8";  // no question to the terminal about UTF-8
    ScreenModel screen;
    {
      TerminalDevice device(pty.slave(), false, ChooseTerminalKind(facts));
      pty.Take();
      device.Finish(screen);
      const std::string written = pty.Take();
      EXPECT_EQ(written, c.ending) << c.term << ": " << Printable(written);
    }
  }
  if (oldTerm != nullptr) {
    setenv("TERM", savedTerm.c_str(), 1);
  } else {
    unsetenv("TERM");
  }
}

}  // namespace
