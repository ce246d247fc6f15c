/*
 * Runs the console on scripted devices and checks it from three sides: the cells, colours and
 * cursor of the screen model, the calls the device receives, and the keys and breaks that come
 * back. The console's state is global, so a test first puts a blank model and a device of its own
 * in place, and a device that lives in the test is detached again before it goes away. Time is a
 * number the device holds, which lets the flush tests step it by single milliseconds. Tests that
 * end in a break or a halt run inside RunUntilHalt, which hands back the exit code.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "runtime/halt.h"
#include "support/halt_capture.h"
#include "support/scripted_console.h"

namespace {

// Makes glyph bytes readable in failure messages and comparisons: "\b\xDB" becomes "<08><DB>". The
// loop variable is unsigned so that bytes from 0x80 up print as two hex digits, not as a
// sign-extended int.
std::string Visible(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      text += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", c);
      text += hex;
    }
  }
  return text;
}

struct Position {
  int column, row;
  bool operator==(const Position&) const = default;
};
// Lets the test library print a position in failures and in SCOPED_TRACE.
std::ostream& operator<<(std::ostream& out, const Position& p) {
  return out << "(" << p.column << "," << p.row << ")";
}
Position Cursor() { return {CursorColumn(), CursorRow()}; }

// ----- The operations on the screen -----

TEST(ConsoleScreenTest, ColoursAreReducedAsOnThePc) {
  struct Case {
    int foreground, background;
    std::uint8_t attribute;
  };
  const std::vector<Case> cases = {
      {14, 1, 0x1E}, {15, 0, 0x0F},
      {0, 7, 0x70},  {16, 0, 0x80},  // 16 and up blink, colour n mod 16
      {30, 1, 0x9E}, {31, 7, 0xFF},
      {46, 0, 0x8E}, {7, 8, 0x07},  // background n mod 8: 8 is black
      {7, 9, 0x17},  {7, 15, 0x77},
  };
  // Worked example: 30 on background 1 is blink 0x80, background 0x10 and 30 mod 16 = 14, together
  // 0x9E.
  for (const Case& c : cases) {
    // Both setters change the same attribute byte, so either order must give the same result; a
    // setter that overwrote the other's bits would fail in one of them.
    for (bool colourFirst : {true, false}) {
      SCOPED_TRACE("text colour " + std::to_string(c.foreground) + ", background " +
                   std::to_string(c.background) +
                   (colourFirst ? ", colour first" : ", background first"));
      StartScriptedConsole();
      if (colourFirst) SetTextColor(c.foreground);
      SetTextBackground(c.background);
      if (!colourFirst) SetTextColor(c.foreground);
      EXPECT_EQ(ConsoleScreen().attribute, c.attribute);
      WriteText("x");
      EXPECT_EQ(ScreenAttribute(1, 1), c.attribute) << "the written cell takes the current colours";
    }
  }
}

TEST(ConsoleScreenTest, TextColourUpToFifteenTurnsBlinkOff) {
  StartScriptedConsole();
  SetTextColor(30);
  SetTextBackground(2);
  // Blink 0x80, background 0x20 and colour 14 add up to 0xAE. Choosing 14 below drops only the
  // blink bit, so the background stays.
  EXPECT_EQ(ConsoleScreen().attribute, 0xAE);
  SetTextColor(14);
  EXPECT_EQ(ConsoleScreen().attribute, 0x2E);
}

TEST(ConsoleScreenTest, CursorMovesOutsideTheScreenAreIgnored) {
  struct Case {
    int column, row;
    bool moves;
  };
  const std::vector<Case> cases = {
      {1, 1, true},  {80, 25, true}, {40, 12, true},  {0, 5, false},   {81, 5, false},
      {5, 0, false}, {5, 26, false}, {-1, -1, false}, {81, 26, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((Position{c.column, c.row}));
    StartScriptedConsole();
    // A start away from the corner tells an ignored move from one that was clamped or sent home.
    MoveCursor(10, 10);
    MoveCursor(c.column, c.row);
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(Cursor(), (c.moves ? Position{c.column, c.row} : Position{10, 10}));
  }
}

TEST(ConsoleScreenTest, WriteActsOnControlCodesAndShowsEveryOtherGlyph) {
  struct Case {
    const char* what;
    Position start;
    std::string text;
    Position end;
    std::vector<std::string> rows;  // trimmed rows from the start row on
    int beeps;
  };
  // In the wrap case X and Y fill columns 79 and 80 of row 3, the cursor goes on to row 4 at once,
  // and Z lands in its column 1, so the end is (2,4).
  const std::vector<Case> cases = {
      {"plain text", {1, 1}, "AB", {3, 1}, {"AB"}, 0},
      {"bell beeps and stores nothing", {5, 5}, "\x07", {5, 5}, {""}, 1},
      {"backspace moves left without erasing", {1, 1}, "AB\b", {2, 1}, {"AB"}, 0},
      {"text after backspace overwrites", {1, 1}, "AB\bC", {3, 1}, {"AC"}, 0},
      {"backspace stops at column 1", {1, 3}, "\b\bX", {2, 3}, {"X"}, 0},
      {"line feed only moves down", {1, 1}, "A\nB", {3, 2}, {"A", " B"}, 0},
      {"carriage return goes to column 1", {1, 1}, "AB\rC", {2, 1}, {"CB"}, 0},
      {"line end", {3, 1}, "A\r\nB", {2, 2}, {"  A", "B"}, 0},
      {"wrap after column 80", {79, 3}, "XYZ", {2, 4}, {std::string(78, ' ') + "XY", "Z"}, 0},
      {"other control codes show their glyphs",
       {1, 1},
       std::string("\x01\x1b\t\x7f", 4),
       {5, 1},
       {std::string("\x01\x1b\t\x7f", 4)},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + Visible(c.text));
    ScriptedConsoleDevice& device = StartScriptedConsole();
    MoveCursor(c.start.column, c.start.row);
    WriteText(c.text);
    EXPECT_EQ(Cursor(), c.end);
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(ScreenRowTrimmed(c.start.row + static_cast<int>(i)), c.rows[i]) << "row " << i;
    }
    EXPECT_EQ(device.beeps, c.beeps);
  }
}

TEST(ConsoleScreenTest, NulIsStoredAsAGlyph) {
  StartScriptedConsole();
  // The length is given because a view made from the bare literal would stop at the NUL and write
  // nothing.
  WriteText(std::string_view("\0", 1));
  EXPECT_EQ(CellAt(ConsoleScreen(), 1, 1).character, 0);
  EXPECT_EQ(Cursor(), (Position{2, 1}));
}

TEST(ConsoleScreenTest, WriteLineEndsWithReturnAndLineFeed) {
  StartScriptedConsole();
  MoveCursor(5, 5);
  WriteLine("abc");
  EXPECT_EQ(ScreenRowTrimmed(5), "    abc");
  EXPECT_EQ(Cursor(), (Position{1, 6}));
  // The default empty text still ends the line, so the cursor goes down one more row.
  WriteLine();
  EXPECT_EQ(Cursor(), (Position{1, 7}));
}

// Every row holds its own number, so a scroll shows in the row texts.
void FillRows() {
  for (int row = 1; row <= kScreenRows; ++row) {
    MoveCursor(1, row);
    // The text stays far from column 80, so filling row 25 does not scroll by itself.
    WriteText("row " + std::to_string(row));
  }
}

TEST(ConsoleScreenTest, MovingDownFromRow25ScrollsWithABlankRowInTheCurrentColours) {
  struct Case {
    const char* what;
    Position start;
    std::string text;
    Position end;
  };
  const std::vector<Case> cases = {
      {"line feed", {5, 25}, "\n", {5, 25}},
      {"line end", {5, 25}, "\r\n", {1, 25}},
      {"glyph in column 80", {80, 25}, "Z", {1, 25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartScriptedConsole();
    FillRows();
    // Chosen after the rows are filled, so the row that scrolls in (0x1E) can be told from the old
    // ones (0x07).
    SetTextColor(14);
    SetTextBackground(1);
    MoveCursor(c.start.column, c.start.row);
    WriteText(c.text);
    EXPECT_EQ(Cursor(), c.end);
    EXPECT_EQ(ScreenRowTrimmed(1), "row 2");
    EXPECT_EQ(ScreenRowTrimmed(23), "row 24");
    // Only the first six characters count, because in the column 80 case the Z has scrolled up
    // with this row and stands at its end.
    EXPECT_EQ(ScreenRowTrimmed(24).substr(0, 6), "row 25");
    EXPECT_EQ(ScreenRow(25), std::string(80, ' '));
    for (int column = 1; column <= kScreenColumns; ++column) {
      ASSERT_EQ(ScreenAttribute(column, 25), 0x1E) << "column " << column;
    }
    // The scrolled rows bring their old colours along; only the new bottom row takes the current
    // ones.
    EXPECT_EQ(ScreenAttribute(1, 24), 0x07);
  }
}

TEST(ConsoleScreenTest, ClearBlanksEveryCellInTheCurrentColours) {
  StartScriptedConsole();
  FillRows();
  SetTextColor(15);
  SetTextBackground(4);
  ClearScreen();
  EXPECT_EQ(Cursor(), (Position{1, 1}));
  for (int row = 1; row <= kScreenRows; ++row) {
    ASSERT_EQ(ScreenRow(row), std::string(80, ' ')) << "row " << row;
    for (int column = 1; column <= kScreenColumns; ++column) {
      // Background 4 and colour 15 give 0x4F, also in cells that held text before the clear.
      ASSERT_EQ(ScreenAttribute(column, row), 0x4F) << Position{column, row};
    }
  }
}

TEST(ConsoleScreenTest, DirectStoreLeavesCursorAndColoursAlone) {
  StartScriptedConsole();
  SetTextColor(14);
  MoveCursor(7, 7);
  // Three cells from column 79 of row 2: a and b fill columns 79 and 80, and the third runs on
  // into column 1 of row 3. Code 7 is stored as a glyph here, where WriteText would beep.
  StoreScreenCells(79, 2, 0x1F, "ab\x07");
  EXPECT_EQ(ScreenRow(2).substr(78), "ab");
  EXPECT_EQ(ScreenRowTrimmed(3), "\x07");
  EXPECT_EQ(ScreenAttribute(1, 3), 0x1F);
  EXPECT_EQ(Cursor(), (Position{7, 7}));
  EXPECT_EQ(ConsoleScreen().attribute, 0x0E);
}

// ----- What the device is told -----

// Records the device events in order, on top of the scripted device.
class RecordingDevice : public ScriptedConsoleDevice {
 public:
  // The attribute goes into the event as well, so "GA/0E" shows that the character was reported in
  // the colours it was written with.
  void Glyph(std::uint8_t ch, std::uint8_t attribute) override {
    char text[16];
    std::snprintf(text, sizeof text, "G%c/%02X", ch, attribute);
    events.push_back(text);
  }
  void Control(std::uint8_t code) override {
    events.push_back(std::string("C").append(std::to_string(code)));
  }
  void Wrap() override { events.push_back("W"); }
  // Notes the character in the top left cell at the moment of the call. "XQ" therefore means the
  // old screen was still there; a call made after the clear would leave a blank behind the X.
  void Cleared(const ScreenModel& screen) override {
    ScriptedConsoleDevice::Cleared(screen);
    events.push_back(std::string("X") + static_cast<char>(CellAt(screen, 1, 1).character));
  }
  void Flush(const ScreenModel& screen) override {
    ScriptedConsoleDevice::Flush(screen);
    events.push_back("F");
  }
  void Finish(const ScreenModel& screen) override {
    ScriptedConsoleDevice::Finish(screen);
    events.push_back("E");
  }
  void Beep() override {
    ScriptedConsoleDevice::Beep();
    events.push_back("B");
  }
  // The timeout is part of the event: "R-1" is a wait without limit, "R50" the short wait inside
  // an escape sequence.
  int ReadByte(int timeoutMs) override {
    events.push_back(std::string("R").append(std::to_string(timeoutMs)));
    if (breakWhileReading) RequestBreak();  // as the signal would, during the wait
    return ScriptedConsoleDevice::ReadByte(timeoutMs);
  }
  void SleepMs(int milliseconds) override {
    ScriptedConsoleDevice::SleepMs(milliseconds);
    events.push_back(std::string("S").append(std::to_string(milliseconds)));
  }
  std::uint8_t StartAttribute() override { return startAttribute; }
  // Raising the break at a chosen clock read places it at an exact point in a long run of writes,
  // without a real signal.
  std::uint64_t NowMs() override {
    ++clockReads;
    if (clockReads == breakAtClockRead) RequestBreak();  // as the signal would, amid long work
    return ScriptedConsoleDevice::NowMs();
  }

  // Hands over the events and empties the list, so an expectation covers only what happened since
  // the last call.
  std::vector<std::string> TakeEvents() { return std::exchange(events, {}); }

  int clockReads = 0;
  // The count of reads starts at 0 and only grows, so -1 means no break.
  int breakAtClockRead = -1;
  std::vector<std::string> events;
  std::uint8_t startAttribute = 0x07;
  bool breakWhileReading = false;
};

class ConsoleDeviceTest : public testing::Test {
 protected:
  void SetUp() override {
    // InitConsole leaves the cells and the cursor as they are, so the blank model has to be in
    // place before the recording device takes over.
    StartScriptedConsole();  // a blank model
    InitConsole(&device_);
  }
  // The console keeps a plain pointer to device_, so it must let go of it before the fixture is
  // destroyed.
  void TearDown() override { ShutdownConsole(); }

  RecordingDevice device_;
};

using Events = std::vector<std::string>;

TEST_F(ConsoleDeviceTest, EachCharacterIsReportedAsTheConsoleActsOnIt) {
  SetTextColor(14);
  WriteText("A\x07\b\r\n");
  // The A has moved the cursor to column 2, so the backspace has somewhere to go and is reported
  // as C8.
  EXPECT_EQ(device_.TakeEvents(), (Events{"GA/0E", "B", "C8", "C13", "C10"}));
  WriteText("\b");  // at column 1 a backspace does nothing
  EXPECT_EQ(device_.TakeEvents(), Events{});
  MoveCursor(80, 1);
  WriteText("XY");
  // The wrap is reported right after the glyph that fills column 80, not when the next character
  // comes. The cursor move itself makes no event.
  EXPECT_EQ(device_.TakeEvents(), (Events{"GX/0E", "W", "GY/0E"}));
  WriteLine("Z");
  EXPECT_EQ(device_.TakeEvents(), (Events{"GZ/0E", "C13", "C10"}));
}

TEST_F(ConsoleDeviceTest, ClearIsReportedBeforeTheScreenChanges) {
  WriteText("Q");
  ClearScreen();
  EXPECT_EQ(device_.TakeEvents(), (Events{"GQ/07", "XQ"}));
  EXPECT_EQ(ScreenRowTrimmed(1), "");
}

TEST_F(ConsoleDeviceTest, FlushComesBeforeEveryWait) {
  WriteText("a");
  WaitMs(2000);
  EXPECT_EQ(device_.TakeEvents(), (Events{"Ga/07", "F", "S2000"}));
  EXPECT_EQ(device_.now, 2000u);
  // The wait changed nothing on the screen, so the next write has nothing
  // overdue to flush.
  WriteText("b");
  EXPECT_EQ(device_.TakeEvents(), Events{"Gb/07"});
}

TEST_F(ConsoleDeviceTest, FlushComesBeforeEveryKeyRead) {
  device_.AddKeys("x\x1b[D");
  EXPECT_EQ(ReadKey(), 'x');
  EXPECT_EQ(device_.TakeEvents(), (Events{"F", "R-1"}));
  EXPECT_EQ(ReadKey(), 0);
  // The Escape byte ends the unlimited wait; "[" and "D" are then each read with the short one, as
  // the sequence is still open after Escape and after "[".
  EXPECT_EQ(device_.TakeEvents(), (Events{"F", "R-1", "R50", "R50"}))
      << "an unfinished sequence is read with the short timeout";
  // The second half was kept back by the call before, so it is returned before any flush or read.
  EXPECT_EQ(ReadKey(), 75);
  EXPECT_EQ(device_.TakeEvents(), Events{}) << "the scan code half needs no device at all";
}

TEST_F(ConsoleDeviceTest, LongWorkFlushesAtTheEndOfAWriteEvery40Ms) {
  WriteText("a");
  // The last flush counts as time 0. At 39 nothing is due, at 40 the write flushes and the count
  // starts anew, so 79 is too early again and 80 flushes.
  device_.now += 39;
  WriteText("b");
  EXPECT_EQ(device_.flushes, 0);
  device_.now += 1;
  WriteText("cd");
  EXPECT_EQ(device_.TakeEvents(), (Events{"Ga/07", "Gb/07", "Gc/07", "Gd/07", "F"}))
      << "one flush at the end of the write, not per character";
  device_.now += 39;
  WriteLine("e");
  EXPECT_EQ(device_.flushes, 1);
  device_.now += 1;
  WriteLine("f");
  EXPECT_EQ(device_.flushes, 2);
  device_.now += 100;
  StoreScreenCells(1, 10, 0x1F, "g");
  EXPECT_EQ(device_.flushes, 3) << "direct screen writes are kept fresh too";
}

// The pass writes a step of its mark per record, far faster than the clock
// moves; the clock is then read at every 16th write, and a flush comes at
// most that many writes late.
TEST_F(ConsoleDeviceTest, WritesFasterThanTheClockReadItAtEvery16thWrite) {
  // After a clear the device gets no glyph events, which is the state a progress mark is written
  // in.
  ClearScreen();
  device_.TakeEvents();
  const int before = device_.clockReads;
  // The clock stands at 0 throughout. Writes 1 to 8 read it and find it unmoved, and the eighth
  // read lets the next 15 writes pass, so of the 160 that follow every 16th reads: 8 + 10.
  for (int i = 0; i < 8 + 16 * 10; ++i) WriteText("x");
  EXPECT_EQ(device_.clockReads - before, 8 + 10)
      << "eight reads find the same time, then every 16th write reads";

  device_.now += 40;
  int writes = 0;
  // The write before the clock moved had just read it, so up to 15 writes pass without a look and
  // the 16th flushes. The limit of 100 ends the loop should no flush come.
  while (device_.flushes == 0 && writes < 100) {
    WriteText("y");
    ++writes;
  }
  EXPECT_EQ(device_.flushes, 1);
  EXPECT_LE(writes, 16) << "the flush that was due came within 16 writes";

  const int afterFlush = device_.clockReads;
  device_.now += 1;
  WriteText("z");
  device_.now += 1;
  WriteText("z");
  // The flush has cleared the count of writes to let pass, and both reads find a new time, so
  // neither write is skipped.
  EXPECT_EQ(device_.clockReads - afterFlush, 2)
      << "after a flush, and while the clock moves, every write reads it";
}

// Writing a text many times at once leaves the screen, the cursor and the
// device's events as that many writes one after the other do: while the
// console still streams to the device and once the device shows the model,
// for a text that stands still after its first write (the progress mark's
// step), one that moves on (wrapping and scrolling), one with a bell.
TEST_F(ConsoleDeviceTest, WritingATextManyTimesAtOnceEndsAsWritingItTimeAfterTime) {
  struct Case {
    const char* what;
    bool cleared;
    Position start;
    const char* text;
    std::size_t times;
  };
  // "\b\xDB" from column 19 draws in column 18 and returns to 19, so from its second write on
  // nothing changes and the rest can be left out. "\b \xDB" ends one column further on each time,
  // so it has to be written in full.
  const std::vector<Case> cases = {
      {"mark step after a clear", true, {19, 10}, "\b\xDB", 40},
      {"mark step at column 1", true, {1, 10}, "\b\xDB", 5},
      {"mark step at column 80, row 25", true, {80, 25}, "\b\xDB", 5},
      {"mark advance", true, {78, 24}, "\b \xDB", 6},
      {"text that moves on and scrolls", true, {70, 25}, "xy", 30},
      {"bell", true, {5, 5}, "\b\a\xDB", 4},
      {"mark step while streaming", false, {19, 10}, "\b\xDB", 5},
      {"none", true, {19, 10}, "\b\xDB", 0},
      // Cells left as they were, the cursor moved on.
      {"blanks over blanks", true, {1, 5}, " ", 100},
      {"backspaces", true, {10, 5}, "\b", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct Outcome {
      std::vector<std::string> rows;
      Position cursor;
      Events events;
      int beeps;
    };
    auto run = [&](bool atOnce) {
      // The old session must end before device_ is overwritten, since finishing it calls into the
      // device.
      ShutdownConsole();
      // A new device sets the clock, the counters and the events back, so both runs start from the
      // same state.
      device_ = RecordingDevice{};
      StartScriptedConsole();
      InitConsole(&device_);
      SetTextColor(8);
      if (c.cleared) ClearScreen();
      MoveCursor(c.start.column, c.start.row);
      // Drops the events of the setup, so that only those of the writes are compared.
      device_.TakeEvents();
      if (atOnce) {
        WriteTextTimes(c.text, c.times);
      } else {
        for (std::size_t i = 0; i < c.times; ++i) WriteText(c.text);
      }
      Outcome outcome{{}, Cursor(), device_.TakeEvents(), device_.beeps};
      for (int row = 1; row <= kScreenRows; ++row)
        outcome.rows.push_back(Visible(ScreenRowTrimmed(row)));
      return outcome;
    };
    const Outcome one = run(false);
    const Outcome all = run(true);
    EXPECT_EQ(all.rows, one.rows);
    EXPECT_EQ(all.cursor, one.cursor);
    // A text with a bell must beep once per repetition, which shows here as one B for each write.
    EXPECT_EQ(all.events, one.events);
    EXPECT_EQ(all.beeps, one.beeps);
  }
}

// The writes left out still end as writes: a break that comes amid them is
// acted on there, long before the last.
TEST_F(ConsoleDeviceTest, BreakActsAmidATextWrittenManyTimesAtOnce) {
  ClearScreen();
  MoveCursor(19, 10);
  // Reads 1 to 8 come with the first eight writes, then one with every 16th, so the twelfth falls
  // on write 8 + 4 * 16 = 72.
  device_.breakAtClockRead = device_.clockReads + 12;
  HaltOutcome outcome = RunUntilHalt([] { WriteTextTimes("\b\xDB", 1000000); });
  EXPECT_EQ(outcome.exitCode, 255);
  // The mark stands in column 18 with the cursor behind it, so "^C" follows directly.
  EXPECT_EQ(Visible(ScreenRowTrimmed(10)), std::string(17, ' ') + "<DB>^C");
  // Going through all the repetitions would read the clock more than 62,000 times.
  EXPECT_LT(device_.clockReads, 12 + 1000) << "the break came at the step that read the clock";
}

TEST_F(ConsoleDeviceTest, FinishComesOnceWhateverEndsTheProgram) {
  ShutdownConsole();
  ShutdownConsole();
  EXPECT_EQ(device_.finishes, 1);
  RunStopHooks();
  EXPECT_EQ(device_.finishes, 1) << "after the normal end the stop hook has nothing left to do";

  // Starting again on the same device allows one more Finish; the stop hook stays registered from
  // the first start.
  InitConsole(&device_);
  HaltOutcome outcome = RunUntilHalt([] { HaltProgram(3); });
  EXPECT_EQ(outcome.exitCode, 3);
  EXPECT_EQ(device_.finishes, 2) << "a halt gives the terminal back through the stop hook";
  // The halt has already finished the device, though the console still points to it, so this call
  // only detaches it.
  ShutdownConsole();
  EXPECT_EQ(device_.finishes, 2);
}

TEST(ConsoleStartTest, StartTakesTheColoursUnderTheCursorWithoutBlinkAndClearsNothing) {
  StartScriptedConsole();
  WriteText("keep");
  MoveCursor(9, 4);
  RecordingDevice device;
  // Blink, background 1 and colour 14; masked with 0x7F this becomes 0x1E.
  device.startAttribute = 0x9E;
  InitConsole(&device);
  EXPECT_EQ(ConsoleScreen().attribute, 0x1E);
  EXPECT_EQ(Cursor(), (Position{9, 4}));
  EXPECT_EQ(ScreenRowTrimmed(1), "keep");
  EXPECT_EQ(device.clears, 0);
  // The device is local to the test, so the console has to drop its pointer before the test
  // returns.
  ShutdownConsole();
}

TEST(ConsoleToneTest, TonesOfEighteenHertzOrLessAreNotSounded) {
  ScriptedConsoleDevice& device = StartScriptedConsole();
  ToneOn(18);
  ToneOn(0);
  ToneOn(19);
  ToneOff();
  ToneOn(500);
  // The 0 in the list is the ToneOff between the two tones; the calls with 18 and 0 hertz never
  // reach the device.
  EXPECT_EQ(device.tones, (std::vector<int>{19, 0, 500}));
}

// ----- Keys -----

TEST(ConsoleKeyTest, KeysWithoutACharacterGiveZeroThenTheirScanCode) {
  struct Case {
    const char* what;
    std::string keys;
    // Adds a read that times out after the keys. An Escape still waiting for more bytes is then
    // settled as key 27; with nothing waiting, the console simply reads on.
    bool pauseAfter;
    std::vector<int> expected;
  };
  const std::vector<Case> cases = {
      {"letter", "a", false, {'a'}},
      {"Enter and Backspace", "\r\x7f", false, {13, 8}},
      {"Left", "\x1b[D", false, {0, 75}},
      {"F1 then a letter", "\x1bOPq", false, {0, 59, 'q'}},
      {"Ctrl+Right", "\x1b[1;5C", false, {0, 116}},
      {"Alt+B",
       "\x1b"
       "b",
       false,
       {0, 48}},
      {"e acute", "\xc3\xa9", false, {0x82}},
      {"lone Escape before a pause", "\x1b", true, {27}},
      {"Escape at the end of input", "\x1b", false, {27}},
      {"typed ahead", "ab\x1b[Ac", false, {'a', 'b', 0, 72, 'c'}},
      {"pause inside typing", "a", true, {'a'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + Visible(c.keys));
    ScriptedConsoleDevice& device = StartScriptedConsole();
    device.AddKeys(c.keys);
    if (c.pauseAfter) device.AddPause();
    std::vector<int> got;
    HaltOutcome outcome = RunUntilHalt([&] {
      // The loop has no exit of its own: once the script is used up, the end of input acts as the
      // break key and halts the program.
      for (;;) got.push_back(ReadKey());
    });
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(outcome.exitCode, 255) << "the end of the script is the break key";
  }
}

// ----- The break key -----

TEST(ConsoleBreakTest, BreakActsAtTheEndOfTheWholeWrite) {
  struct Case {
    const char* what;
    void (*write)();
    std::vector<std::string> rows;  // rows 3 on
    Position end;
  };
  // WriteLine checks for the break only after its line end, so "^C" stands on the row below the
  // text; after WriteText it follows on the same row.
  const std::vector<Case> cases = {
      {"write", [] { WriteText("Hello"); }, {"Hello^C", ""}, {1, 4}},
      {"write line", [] { WriteLine("Hello"); }, {"Hello", "^C", ""}, {1, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedConsoleDevice& device = StartScriptedConsole();
    device.AddKeys("typed ahead");
    MoveCursor(1, 3);
    // Set before the write starts, yet the whole text must still appear, because the flag is
    // looked at only once the write is done.
    RequestBreak();
    HaltOutcome outcome = RunUntilHalt(c.write);
    EXPECT_EQ(outcome.exitCode, 255);
    EXPECT_EQ(outcome.standardOutput, "");
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(ScreenRowTrimmed(3 + static_cast<int>(i)), c.rows[i]) << "row " << 3 + i;
    }
    EXPECT_EQ(Cursor(), c.end);
    EXPECT_EQ(device.discards, 1);
    EXPECT_EQ(device.ReadByte(-1), kReadEndOfInput) << "the keys typed ahead are gone";
    // The halt reaches the device through the stop hook, with no call to ShutdownConsole.
    EXPECT_EQ(device.finishes, 1);
  }
}

TEST(ConsoleBreakTest, NothingHappensWithoutTheBreakKey) {
  ScriptedConsoleDevice& device = StartScriptedConsole();
  device.AddKeys("k");
  WriteText("a");
  WriteLine("b");
  EXPECT_EQ(ReadKey(), 'k');
  // Neither a write nor a key read may throw away typed keys unless a break was asked for.
  EXPECT_EQ(device.discards, 0);
  EXPECT_EQ(ScreenRowTrimmed(1), "ab");
}

TEST(ConsoleBreakTest, BreakActsAtAKeyRead) {
  struct Case {
    const char* what;
    std::string keys;
    bool breakFirst;
    std::vector<int> keysBefore;
  };
  // The literal with Ctrl-C is split because c and d are hex digits and would otherwise be taken
  // into the \x escape.
  const std::vector<Case> cases = {
      {"break key pressed before the read", "abc", true, {}},
      {"Ctrl-C as a typed byte",
       "ab\x03"
       "cd",
       false,
       {'a', 'b'}},
      {"end of input", "", false, {}},
      {"end of input after a key", "x", false, {'x'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + Visible(c.keys));
    ScriptedConsoleDevice& device = StartScriptedConsole();
    device.AddKeys(c.keys);
    MoveCursor(4, 6);
    if (c.breakFirst) RequestBreak();
    std::vector<int> got;
    HaltOutcome outcome = RunUntilHalt([&] {
      for (;;) got.push_back(ReadKey());
    });
    EXPECT_EQ(outcome.exitCode, 255);
    EXPECT_EQ(got, c.keysBefore);
    // Keys are not echoed, so "^C" starts at column 4, where the cursor was placed, whatever was
    // read before it.
    EXPECT_EQ(ScreenRowTrimmed(6), "   ^C");
    EXPECT_EQ(Cursor(), (Position{1, 7}));
    EXPECT_GE(device.discards, 1);
    EXPECT_EQ(device.ReadByte(-1), kReadEndOfInput) << "the keys typed ahead are gone";
  }
}

TEST(ConsoleBreakTest, BreakBetweenZeroAndScanCodeDropsTheScanCode) {
  ScriptedConsoleDevice& device = StartScriptedConsole();
  device.AddKeys("\x1b[D");
  // This call takes the whole sequence and holds back scan code 75 for the next one.
  ASSERT_EQ(ReadKey(), 0);
  RequestBreak();
  // The break is checked before the held scan code is looked at, so the halt comes first and
  // clears it.
  HaltOutcome outcome = RunUntilHalt([] { ReadKey(); });
  EXPECT_EQ(outcome.exitCode, 255);
  EXPECT_EQ(device.discards, 1);
  // Were the scan code of the Left key still held, this read would give it
  // instead of finding the input at its end.
  int got = -1;
  outcome = RunUntilHalt([&] { got = ReadKey(); });
  EXPECT_EQ(outcome.exitCode, 255);
  EXPECT_EQ(got, -1);
}

TEST(ConsoleBreakTest, BreakDuringTheWaitForAKey) {
  StartScriptedConsole();
  RecordingDevice device;
  device.AddKeys("xyz");
  device.breakWhileReading = true;
  // Starting the console clears a pending break, so the one that acts here is raised inside
  // ReadByte.
  InitConsole(&device);
  std::vector<int> got;
  HaltOutcome outcome = RunUntilHalt([&] { got.push_back(ReadKey()); });
  EXPECT_EQ(outcome.exitCode, 255);
  // ReadByte did return the x, but the break is checked before the byte goes to the key decoder.
  EXPECT_EQ(got, std::vector<int>{}) << "the key that ended the wait is thrown away too";
  EXPECT_EQ(ScreenRowTrimmed(1), "^C");
  EXPECT_EQ(device.discards, 1);
  ShutdownConsole();
}

}  // namespace
// A device that reads the PC keyboard itself (the Windows console) hands
// over whole keys: the console passes them on as they are, with no escape
// timeout, and a scan code of 3 is Ctrl+2, not the break key.
class PcKeyDevice : public ScriptedConsoleDevice {
 public:
  // Values as ReadByte gives them: a character as itself, a key without one as kScanCodeKey plus
  // its scan code.
  std::vector<int> pcKeys;
  std::size_t next = 0;
  int reads = 0;
  bool ReadsPcKeys() const override { return true; }
  // The timeout is ignored, as whole keys leave no sequence to wait for; after the last entry the
  // input is at its end.
  int ReadByte(int) override {
    ++reads;
    return next < pcKeys.size() ? pcKeys[next++] : kReadEndOfInput;
  }
};

TEST(ConsolePcKeys, WholeKeysPassAsCharacterOrZeroAndScanCode) {
  PcKeyDevice device;
  device.pcKeys = {'a', 27, kScanCodeKey + 75, kScanCodeKey + 3, 0x82};
  // Detaches whatever device an earlier test left, then blanks the model by hand, as no scripted
  // console is started here.
  ShutdownConsole();
  ConsoleScreen() = ScreenModel{};
  InitConsole(&device);
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(ReadKey(), 27) << "a lone Escape needs no pause after it";
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 75);
  EXPECT_EQ(ReadKey(), 0);
  // The 3 comes back as a held scan code, which is returned without the Ctrl-C test that a
  // character goes through.
  EXPECT_EQ(ReadKey(), 3);
  EXPECT_EQ(ReadKey(), 0x82);
  // Five entries answer seven calls, because the two scan codes were held back and needed no read.
  EXPECT_EQ(device.reads, 5);
  HaltOutcome outcome = RunUntilHalt([] { ReadKey(); });
  EXPECT_EQ(outcome.exitCode, 255) << "the end of input is the break key";
  ShutdownConsole();
}
