// ZEZERA21.EXE typed at through a real keyboard: DOSBox in a window, keys
// sent to it as key presses (xdotool), which reach the program through the
// BIOS keyboard as a SysOp's would. The configuration mode key by key beside
// the Linux build in tmux with the same keys (each screen on the way, the
// last screen, TARV.CFG and the log), and the break keys typed while a long
// pass runs (exit 255, the prompt file unchanged, the next run completes).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "e2e/e2e_fixture.h"
#include "e2e/tmux_session.h"
#include "e2e_dos/dos_session.h"
#include "e2e_dos/dosbox_window.h"

namespace {

void WriteConfigIn(const std::string& directory) {
  WriteFileBytes(directory + "/TARV.CFG", ConfigFileImage("Harbour Light BBS", "Test SysOp", "RESERVED", 7));
}

bool IsMainScreen(const CapturedScreen& s) {
  return CapturedRowTrimmed(s, 2) == std::string(25, ' ') + "TARV PRO v2.10 Configuration" &&
         CapturedRowTrimmed(s, 6) == std::string(33, ' ') + "Main Menu" &&
         CapturedRowTrimmed(s, 9) == std::string(30, ' ') + "[Q]uit & Save";
}

bool IsSetupScreen(const CapturedScreen& s) {
  return CapturedRowTrimmed(s, 1) == "General Setup" && CapturedRowTrimmed(s, 7) == "Your Choice [1, 2, Quit]";
}

bool FieldOpenOnRow(const CapturedScreen& s, int row) { return ColorRuns(s, row, 16, 47).starts_with("15/1*"); }

// One step of the dialogue: the keys as X names them for DOSBox's window and
// as tmux names them for the terminal, and the screen both then come to.
// Keys that change nothing visible come before one that does, so the screen
// waited for shows they have all been read.
struct KeyStep {
  const char* what;
  std::vector<std::string> dosKeys;
  std::vector<std::string> terminalKeys;
  std::function<bool(const CapturedScreen&)> until;
};

// The name typed into the BBS name's field: "Night", a cursor and editing
// key of each kind (each a NUL and its scan code as a character), Alt with
// a digit, two Backspaces that take the last key's two characters away
// again, and " Owl".
const std::string kTypedName = std::string("Night") + '\0' + 'K' + '\0' + 'G' + '\0' + 'O' + '\0' + 'R' + '\0' +
                               'S' + '\0' + 'H' + '\0' + 'P' + '\0' + 'M' + " Owl";

std::vector<KeyStep> ConfigurationSteps() {
  return {
      {"the main screen", {}, {}, IsMainScreen},
      // Escape, Enter, Backspace, the cursor keys, Ins, End and Alt with a
      // digit name no choice of the main screen (Up is H, End O, Ins R,
      // Alt+1 x); Del is S and d redraws; Home is G, General Setup.
      {"dropped keys, then Home",
       {"Escape", "Up", "Return", "Down", "Left", "Right", "End", "Insert", "BackSpace", "alt+1", "alt+2", "Delete",
        "d", "Home"},
       {"Escape", "Up", "Enter", "Down", "Left", "Right", "End", "IC", "BSpace", "M-1", "M-2", "DC", "d", "Home"},
       [](const CapturedScreen& s) {
         return IsSetupScreen(s) && CapturedRowTrimmed(s, 3) == "[1] BBS Name  : Harbour Light BBS";
       }},
      {"dropped keys on General Setup, then 1",
       {"Escape", "Up", "End", "Delete", "Insert", "alt+1", "Return", "BackSpace", "1"},
       {"Escape", "Up", "End", "DC", "IC", "M-1", "Enter", "BSpace", "1"},
       [](const CapturedScreen& s) { return FieldOpenOnRow(s, 3) && CapturedText(s, 3, 16, 20) == "     "; }},
      {"a name with every kind of key in it",
       {"shift+n", "i", "g", "h", "t", "Left", "Home", "End", "Insert", "Delete", "Up", "Down", "Right", "alt+1",
        "BackSpace", "BackSpace", "space", "shift+o", "w", "l"},
       {"N", "i", "g", "h", "t", "Left", "Home", "End", "IC", "DC", "Up", "Down", "Right", "M-1", "BSpace", "BSpace",
        "Space", "O", "w", "l"},
       [](const CapturedScreen& s) { return CapturedText(s, 3, 37, 40) == " Owl"; }},
      {"Enter keeps it",
       {"Return"},
       {"Enter"},
       [](const CapturedScreen& s) { return IsSetupScreen(s) && CapturedText(s, 3, 17, 21) == "Night"; }},
      {"the SysOp's field, Backspace at its start",
       {"2", "BackSpace", "shift+a", "n", "n"},
       {"2", "BSpace", "A", "n", "n"},
       [](const CapturedScreen& s) { return FieldOpenOnRow(s, 5) && CapturedText(s, 5, 16, 19) == "Ann "; }},
      {"Escape gives the entry up",
       {"Escape"},
       {"Escape"},
       [](const CapturedScreen& s) {
         return IsSetupScreen(s) && CapturedRowTrimmed(s, 5) == "[2] BBS SysOp : Test SysOp";
       }},
      {"q, back to the main screen", {"q"}, {"q"}, IsMainScreen},
  };
}

}  // namespace

// The configuration mode typed at key by key: at every step the DOS screen
// is the Linux build's cell for cell; PgDn (scan code 81, Q) saves; the last
// screen, the exit code, TARV.CFG and the log are the Linux build's, and the
// name holds each key as the BIOS gave it.
TEST(DosKeyboard, ConfigurationKeyByKeyIsTheLinuxBuilds) {
  DosWindow window;
  const std::string dosDir = AddDosDirectory(window, "KEYS");
  WriteConfigIn(dosDir);
  const std::string linuxDir = window.root.path() + "/linux";
  std::filesystem::copy(dosDir, linuxDir);

  TmuxSession terminal;
  TmuxLaunch launch;
  launch.command = {kProgramPath, "/c"};
  launch.workDir = linuxDir;
  StartTmuxSession(terminal, launch);
  ASSERT_TRUE(StartDosWindow(window, DosRunLines("KEYS", "/c")));

  for (const KeyStep& step : ConfigurationSteps()) {
    SCOPED_TRACE(step.what);
    if (!step.dosKeys.empty()) TypeDosKeys(window, step.dosKeys);
    if (!step.terminalKeys.empty()) SendKeys(terminal, step.terminalKeys);
    CapturedScreen dos;
    CapturedScreen linuxScreen;
    ASSERT_TRUE(WaitForDosScreen(window, step.until, &dos)) << "DOS never showed it:\n" << ScreenPicture(dos);
    ASSERT_TRUE(WaitForScreen(terminal, step.until, &linuxScreen))
        << "Linux never showed it:\n" << ScreenPicture(linuxScreen);
    ExpectSameCells(dos, linuxScreen);
  }

  TypeDosKeys(window, {"Next"});
  SendKeys(terminal, {"NPage"});
  ASSERT_TRUE(WaitForDosBoxEnd(window)) << ScreenPicture(DosScreen(window));
  EXPECT_EQ(DosRunExitCode(window, "KEYS"), 0);
  EXPECT_EQ(WaitForExit(terminal), 0);
  const CapturedScreen last = DosRunScreen(window, "KEYS");
  EXPECT_TRUE(ScreenContains(last, "TARV PRO! v2.10 is now configured to your BBS.")) << ScreenPicture(last);
  ExpectSameCells(last, CaptureScreen(terminal));

  const std::string config = ReadFileBytes(dosDir + "/TARV.CFG");
  EXPECT_EQ(ReadConfigFields(config), (ConfigFields{83, kTypedName, "Test SysOp", "RESERVED", 7}));
  EXPECT_EQ(config, ReadFileBytes(linuxDir + "/TARV.CFG"));
  EXPECT_EQ(ReadFileBytes(dosDir + "/TARVLOG.LOG"), ReadFileBytes(linuxDir + "/TARVLOG.LOG"));
}
