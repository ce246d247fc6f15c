// The harness itself: the capture parser on known sequences, and tmux
// sessions around small shell commands whose screens and ends are known.
#include <gtest/gtest.h>

#include "e2e/ansi_screen.h"
#include "e2e/tmux_session.h"
#include "support/temp_dir.h"

// The expected colours use the PC's numbering, in which red is 4 and blue is 1, while the
// sequences count red as 1 and blue as 4. Bold adds 8 to the foreground: "1;31" is red, 4, and
// becomes 12.
struct SgrCase {
  const char* capture;
  int foreground;
  int background;
  bool blink;
};

// The forms in which tmux (and terminals in general) write colours, and what
// a PC would show for each. The colour of the cell holding "X" is checked.
TEST(CaptureParser, MapsColourSequencesToPcColours) {
  // Palette entries below 16 are renumbered too: 38;5;12 is bright blue and gives 9. Code 22 takes
  // back only the bold, so 12 falls to 4 and the red stays. Code 7 swaps the pair: red on blue,
  // 4/1, is expected as 1/4.
  const SgrCase cases[] = {
      {"X", 7, 0, false},
      {"\x1b[97m\x1b[44mX", 15, 1, false},
      {"\x1b[97;44mX", 15, 1, false},
      {"\x1b[1m\x1b[31mX", 12, 0, false},
      {"\x1b[1;34mX", 9, 0, false},
      {"\x1b[33mX", 6, 0, false},
      {"\x1b[36;41mX", 3, 4, false},
      {"\x1b[90mX", 8, 0, false},
      {"\x1b[38;5;4mX", 1, 0, false},
      {"\x1b[38;5;12m\x1b[48;5;6mX", 9, 3, false},
      {"\x1b[38:5:14mX", 11, 0, false},
      {"\x1b[38;5;231mX", 15, 0, false},
      {"\x1b[38;2;0;0;170mX", 1, 0, false},
      {"\x1b[5;37;44mX", 7, 1, true},
      {"\x1b[5m\x1b[25mX", 7, 0, false},
      {"\x1b[1;31m\x1b[22mX", 4, 0, false},
      {"\x1b[1;31;44m\x1b[0mX", 7, 0, false},
      {"\x1b[1;31;44m\x1b[mX", 7, 0, false},
      {"\x1b[31;44m\x1b[39mX", 7, 1, false},
      {"\x1b[31;44m\x1b[49mX", 4, 0, false},
      {"\x1b[104mX", 7, 9, false},
      {"\x1b[4;3;2mX", 7, 0, false},
      {"\x1b[7;31;44mX", 1, 4, false},
  };
  for (const SgrCase& c : cases) {
    const CapturedScreen screen = ParseCapture(c.capture);
    const CapturedCell& cell = CapturedCellAt(screen, 1, 1);
    // PrintToString escapes the ESC bytes, so a failure message shows the sequence instead of
    // colouring the terminal.
    SCOPED_TRACE(testing::PrintToString(std::string(c.capture)));
    EXPECT_EQ(cell.glyph, "X");
    EXPECT_EQ(cell.foreground, c.foreground);
    EXPECT_EQ(cell.background, c.background);
    EXPECT_EQ(cell.blink, c.blink);
  }
}

// Code 39 resets the foreground alone, so "AB" keeps the blue of the line before. The hyperlink
// sequence, ended by BEL, and the 2J must leave neither text nor any effect: "C" follows "AB"
// directly and nothing is erased.
TEST(CaptureParser, PlacesGlyphsAndCarriesColoursAcrossLines) {
  // tmux writes only changes, also from one line to the next.
  const CapturedScreen screen = ParseCapture(
      "\x1b[97m\x1b[44m╔═╗ \n\x1b[39mAB\x1b[0m\x1b]8;;x\a"
      "C\x1b[2J\n\n\n",
      80, 25);
  // Each box glyph takes three bytes in UTF-8, so three of them and the blank make 10 bytes.
  EXPECT_EQ(CapturedRowText(screen, 1).substr(0, 10), "╔═╗ ");
  EXPECT_EQ(CapturedRowTrimmed(screen, 1), "╔═╗");
  EXPECT_EQ(CapturedRowTrimmed(screen, 2), "ABC");
  // The run of four includes the written blank; columns 5 and 6 were never written and read as the
  // default 7/0.
  EXPECT_EQ(ColorRuns(screen, 1, 1, 6), "15/1*4, 7/0*2");
  EXPECT_EQ(ColorRuns(screen, 2, 1, 3), "7/1*2, 7/0*1");
  // CapturedCellAt takes the column first, ColorRuns and CapturedText the row.
  EXPECT_TRUE(CapturedCellAt(screen, 4, 1).written);
  EXPECT_FALSE(CapturedCellAt(screen, 5, 1).written);
  EXPECT_EQ(CapturedText(screen, 1, 2, 3), "═╗");
  EXPECT_EQ(CapturedRowTrimmed(screen, 25), "");
  EXPECT_THROW(CapturedCellAt(screen, 81, 1), std::out_of_range);
}

// The last five x's must not wrap into row 2, and "y", after 31 line ends, would land on row 32 of
// 25.
TEST(CaptureParser, DropsWhatLiesOffTheScreen) {
  const CapturedScreen screen =
      ParseCapture(std::string(85, 'x') + "\n" + std::string(30, '\n') + "y", 80, 25);
  EXPECT_EQ(CapturedRowText(screen, 1), std::string(80, 'x'));
  EXPECT_EQ(CapturedRowTrimmed(screen, 2), "");
}

// A shell command in a fresh directory of its own.
struct HarnessFixture : testing::Test {
  // Declared before the session, so it is destroyed after it.
  ScopedTempDir dir;
  TmuxSession session;
  void Start(const std::string& shellCommand, int rows = 25, const std::string& mark = "") {
    TmuxLaunch launch;
    launch.command = {"sh", "-c", shellCommand};
    launch.workDir = dir.path();
    launch.rows = rows;
    launch.markAfterExit = mark;
    StartTmuxSession(session, launch);
  }
};

// The last printf ends without a newline, since one on row 25 would scroll the screen and shift
// every row checked below.
TEST_F(HarnessFixture, ShowsColoursGlyphsAndTheBottomRowAndRecordsTheExitCode) {
  Start(
      "printf '\\033[97;44m WHITE ON BLUE \\033[0m\\n\\033[1;33m╔═╗\\033[0m\\n'; "
      "printf '\\033[25;1H\\033[5;31mbottom\\033[0m'; exit 3");
  ASSERT_EQ(WaitForExit(session), 3);
  CapturedScreen screen;
  // "bottom" is written last, so once it shows, the rows above are there too.
  ASSERT_TRUE(WaitForText(session, "bottom", &screen)) << ScreenPicture(screen);
  EXPECT_EQ(CapturedRowTrimmed(screen, 1), " WHITE ON BLUE");
  EXPECT_EQ(ColorRuns(screen, 1, 1, 15), "15/1*15");
  EXPECT_EQ(CapturedRowTrimmed(screen, 2), "╔═╗");
  EXPECT_EQ(ColorRuns(screen, 2, 1, 3), "14/0*3");
  EXPECT_EQ(CapturedRowTrimmed(screen, 25), "bottom");
  EXPECT_EQ(ColorRuns(screen, 25, 1, 6), "4/0b*6");
}

TEST_F(HarnessFixture, WindowHasTheAskedSize) {
  // stty prints rows before columns. "|| true" keeps the exit code 0 where tput fails.
  Start("stty size; tput lines 2>/dev/null || true", 24);
  CapturedScreen screen;
  ASSERT_TRUE(WaitForText(session, "24 80", &screen)) << ScreenPicture(screen);
  EXPECT_EQ(screen.rows, 24);
  EXPECT_EQ(WaitForExit(session), 0);
}

TEST_F(HarnessFixture, TypedTextAndKeysReachTheProgram) {
  Start("read line; echo \"got:$line\"; exit 7");
  // Quotes, the semicolon and $HOME must arrive as typed, expanded by no shell on the way.
  SendText(session, "it's a \"test\" ; $HOME");
  SendKeys(session, {"Enter"});
  CapturedScreen screen;
  // The terminal echoes the typed line as well; the "got:" prefix proves that the program read it.
  ASSERT_TRUE(WaitForText(session, "got:it's a \"test\" ; $HOME", &screen))
      << ScreenPicture(screen);
  EXPECT_EQ(WaitForExit(session), 7);
}

TEST_F(HarnessFixture, RecordsTheTerminalModesTheProgramLeaves) {
  Start("stty -echo -icanon; exit 0");
  ASSERT_EQ(WaitForExit(session), 0);
  const std::string modes = TerminalModesAfterExit(session);
  // The trailing blank keeps longer names such as -echok from matching.
  EXPECT_NE(modes.find("-echo "), std::string::npos) << modes;
  EXPECT_NE(modes.find("-icanon"), std::string::npos) << modes;
}

TEST_F(HarnessFixture, RunsInTheWorkDirectoryAndLeavesNothingElseThere) {
  Start("touch made; printf 'dir=%s\\n' \"$PWD\"");
  ASSERT_EQ(WaitForExit(session), 0);
  EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{"made"});
}

TEST_F(HarnessFixture, ExitCodeIsEmptyWhileTheProgramRuns) {
  Start("read line; exit 0");
  // The wait runs out with no value, which differs from exit code 0, and the same session can be
  // waited on again.
  EXPECT_FALSE(WaitForExit(session, 300).has_value());
  SendKeys(session, {"Enter"});
  EXPECT_EQ(WaitForExit(session), 0);
}

TEST_F(HarnessFixture, CtrlCEndsTheProgramButNotTheRecording) {
  Start("echo ready; sleep 30");
  CapturedScreen screen;
  // Waiting for "ready" makes sure the command is running before the key is sent.
  ASSERT_TRUE(WaitForText(session, "ready", &screen)) << ScreenPicture(screen);
  SendKeys(session, {"C-c"});
  // 128 plus 2, the number of SIGINT.
  EXPECT_EQ(WaitForExit(session), 130);
}

TEST_F(HarnessFixture, MarkAfterExitShowsWhereAndHowTheProgramLeftTheTerminal) {
  // The command leaves red on blue switched on and the cursor behind "ab", so the mark must follow
  // directly, in 4/1.
  Start("printf 'ab\\033[31;44m'", 25, "MARK");
  ASSERT_EQ(WaitForExit(session), 0);
  CapturedScreen screen;
  ASSERT_TRUE(WaitForText(session, "abMARK", &screen)) << ScreenPicture(screen);
  EXPECT_EQ(ColorRuns(screen, 1, 1, 6), "7/0*2, 4/1*4");
}
