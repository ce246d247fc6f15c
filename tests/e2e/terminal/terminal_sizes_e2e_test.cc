// The screen on terminals of other sizes and at every moment: a window
// resized during a timed wait, a key wait and the text before the first
// clear, a terminal narrower than the screen at the end, and keypad Enter in
// the configuration mode. (The view of a 24-row terminal that follows the
// mark down to row 25 lasts only while a pass runs, too short here to be
// caught; the device's own tests show it.)
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "e2e/config_screens.h"
#include "e2e/e2e_fixture.h"
#include "texts/house_texts.h"

namespace {

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

const std::string kLeave = "Thank you for using TARV PRO! Rezudad Izizav Ozadadaz";

using SizesInTerminal = ProgramInTerminal;

// The two seconds of "Completed!": the window shrinks to 60x20 and grows
// back, and each size is painted within the wait.
TEST_F(SizesInTerminal, ResizeDuringATimedWaitIsPaintedAtOnce) {
  WriteConfigFile();
  MakePromptFile("WCTEXT.DAT", 200, 3);
  StartProgram({"WCTEXT.DAT", "@0E@", "@07@"});
  ScreenWith("Completed!");
  ResizeWindow(session, 60, 20);
  CapturedScreen screen;
  EXPECT_TRUE(WaitForScreen(
      session,
      [](const CapturedScreen& s) {
        return CapturedRowText(s, 1) == "╔" + Repeat("═", 59) &&
               CapturedRowText(s, 20) == "╠" + Repeat("═", 59) &&
               CapturedRowTrimmed(s, 11) == "║       Status: Completed!" &&
               CapturedRowTrimmed(s, 19) == "║                            Detected 80486 Cpu.";
      },
      &screen, 1200))
      << ScreenPicture(screen);
  ResizeWindow(session, 80, 25);
  EXPECT_TRUE(WaitForScreen(
      session,
      [](const CapturedScreen& s) {
        return CapturedText(s, 20, 1, 79) == "╠" + Repeat("═", 77) + "╣" &&
               CapturedText(s, 23, 1, 79) == "║" + std::string(77, ' ') + "║" &&
               CapturedText(s, 24, 1, 79) == "╚" + Repeat("═", 77) + "╝";
      },
      &screen, 1200))
      << ScreenPicture(screen);
  EXPECT_EQ(ExitCode(session), std::nullopt) << "the checks came after the wait";
  EXPECT_EQ(ExitCodeOrFail(), 0);
}

// The text before the first clear belongs to the terminal, which wraps it
// anew; the usage screen then follows at the new width, whole.
TEST_F(SizesInTerminal, ResizeBeforeTheFirstClearKeepsEveryLine) {
  WriteConfigFile();
  StartProgram({});
  ScreenWith(BannerLine());
  ResizeWindow(session, 50, 20);
  EXPECT_EQ(ExitCodeOrFail(), 0);
  const std::vector<std::string> lines = CaptureJoinedLines(session);
  for (const std::string& wanted :
       {BannerLine(),
        std::string("Syntax: ZEZERA21 <Prompt File>[.DAT] @0E@<Symbol 1> @07@<Symbol 2>"),
        std::string("Symbol 2    = Prompt Item you wish to Globally change into.")}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), wanted), lines.end()) << wanted;
  }
}

// On a terminal of 60 columns the rows are cut while the program runs; at
// the end the last screen is written out whole and the terminal wraps it,
// so the support line keeps its "24 hours".
TEST_F(SizesInTerminal, NarrowTerminalKeepsTheWholeLastScreen) {
  WriteConfigFile();
  MakePromptFile("WCTEXT.DAT", 100, 3);
  TerminalSetup terminal;
  terminal.columns = 60;
  StartProgramIn(terminal, {"WCTEXT.DAT", "@0E@", "@07@"});
  CapturedScreen screen = ScreenWith("Completed!");
  EXPECT_EQ(CapturedRowText(screen, 1), "╔" + Repeat("═", 59)) << ScreenPicture(screen);
  EXPECT_EQ(ExitCodeOrFail(), 0);
  const std::vector<std::string> lines = CaptureJoinedLines(session);
  ASSERT_GE(lines.size(), 2u);
  auto at = std::find(lines.rbegin(), lines.rend(), kSupportLine);
  ASSERT_NE(at, lines.rend()) << "the support line was cut";
  EXPECT_EQ(*std::next(at), kLeave);
  screen = CaptureScreen(session);
  const std::string support = kSupportLine;
  EXPECT_EQ(CapturedRowTrimmed(screen, 1), kLeave) << ScreenPicture(screen);
  EXPECT_EQ(CapturedRowText(screen, 2), support.substr(0, 60)) << ScreenPicture(screen);
  EXPECT_EQ(CapturedRowTrimmed(screen, 3), support.substr(60)) << ScreenPicture(screen);
}

struct KeysInTerminal : ConfigModeScreens, testing::WithParamInterface<const char*> {};

// A key wait: the main screen is painted again at each size. Then keypad
// Enter ends the BBS name's entry as Enter does, and no line feed reaches
// the name.
TEST_P(KeysInTerminal, ResizeDuringAKeyWaitAndKeypadEnterActsAsEnter) {
  WriteFileBytes("TARV.CFG", ConfigFileImage("Harbour Light BBS", "Test SysOp"));
  TerminalSetup terminal;
  terminal.environment = {std::string("TERM=") + GetParam(), "LC_ALL=C"};
  StartProgramIn(terminal, {"/c"});
  MainScreen();
  ResizeWindow(session, 60, 20);
  ScreenWhere("the main screen at 60x20", [](const CapturedScreen& s) {
    return CapturedRowTrimmed(s, 8) == std::string(30, ' ') + "[G]eneral Setup";
  });
  ResizeWindow(session, 80, 25);
  MainScreen();
  SendText(session, "g");
  SetupScreenWith("[1] BBS Name  : Harbour Light BBS", "[2] BBS SysOp : Test SysOp");
  SendText(session, "1");
  FieldOpenOnRow(3);
  SendText(session, "Nova");
  SendKeys(session, {"KPEnter"});
  SetupScreenWith("[1] BBS Name  : Nova", "[2] BBS SysOp : Test SysOp");
  SendText(session, "q");
  MainScreen();
  SendText(session, "q");
  EXPECT_EQ(ExitCodeOrFail(), 0);
  EXPECT_EQ(ReadConfigFields(ReadFileBytes("TARV.CFG")).bbsName, "Nova");
}

// A code page 437 terminal sends its characters as the code page's bytes:
// they are stored as typed. A Latin-1 terminal's é (E9) is the code page's
// 82h.
TEST_F(SizesInTerminal, KeyBytesAbove127AreTheTerminalsOwnCharacters) {
  struct Case {
    const char* term;
    const char* locale;
    std::string typed;
    std::string stored;
  };
  const Case cases[] = {{"ansi", "C", "Caf\x82 \xC9", "Caf\x82 \xC9"},
                        {"screen", "fr_FR.ISO-8859-1", "Caf\xE9", "Caf\x82"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    StopTmuxSession(session);
    WriteFileBytes("TARV.CFG", ConfigFileImage("Harbour Light BBS", "Test SysOp"));
    TerminalSetup terminal;
    terminal.environment = {std::string("TERM=") + c.term, std::string("LC_ALL=") + c.locale};
    StartProgramIn(terminal, {"/c"});
    ScreenWith("[Q]uit & Save");
    SendText(session, "g");
    ScreenWith("Your Choice [1, 2, Quit]");
    SendText(session, "1");
    usleep(300 * 1000);  // the field opens (its colours differ by terminal)
    SendBytes(session, c.typed);
    usleep(100 * 1000);  // past the wait for a character's further bytes
    SendKeys(session, {"Enter"});
    usleep(300 * 1000);
    SendText(session, "q");
    usleep(300 * 1000);
    SendText(session, "q");
    EXPECT_EQ(ExitCodeOrFail(), 0);
    EXPECT_EQ(ReadConfigFields(ReadFileBytes("TARV.CFG")).bbsName, c.stored);
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeysInTerminal,
                         testing::Values("screen", "xterm-256color", "tmux-256color"),
                         [](const testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
