// ZEZERA21.EXE typed at through a real keyboard: DOSBox in a window, keys
// sent to it as key presses (xdotool), which reach the program through the
// BIOS keyboard as a SysOp's would. What the BIOS gets from each key; the
// configuration mode key by key beside the Linux build in tmux with the same
// keys (each screen on the way, the last screen, TARV.CFG and the log), and
// a prompt-file run, both started wherever the prompt stands; and the break
// keys typed while a long pass runs (exit 255, the prompt file unchanged,
// the next run completes).
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "e2e/dos/dos_session.h"
#include "e2e/dos/dosbox_window.h"
#include "e2e/e2e_fixture.h"
#include "e2e/tmux_session.h"

namespace {

void WriteConfigIn(const std::string& directory) {
  WriteFileBytes(directory + "/TARV.CFG",
                 ConfigFileImage("Harbour Light BBS", "Test SysOp", "RESERVED", 7));
}

bool IsMainScreen(const CapturedScreen& s) {
  return CapturedRowTrimmed(s, 2) == std::string(25, ' ') + "TARV PRO v2.10 Configuration" &&
         CapturedRowTrimmed(s, 6) == std::string(33, ' ') + "Main Menu" &&
         CapturedRowTrimmed(s, 9) == std::string(30, ' ') + "[Q]uit & Save";
}

bool IsSetupScreen(const CapturedScreen& s) {
  return CapturedRowTrimmed(s, 1) == "General Setup" &&
         CapturedRowTrimmed(s, 7) == "Your Choice [1, 2, Quit]";
}

bool FieldOpenOnRow(const CapturedScreen& s, int row) {
  return ColorRuns(s, row, 16, 47).starts_with("15/1*");
}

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
const std::string kTypedName = std::string("Night") + '\0' + 'K' + '\0' + 'G' + '\0' + 'O' + '\0' +
                               'R' + '\0' + 'S' + '\0' + 'H' + '\0' + 'P' + '\0' + 'M' + " Owl";

std::vector<KeyStep> ConfigurationSteps() {
  return {
      {"the main screen", {}, {}, IsMainScreen},
      // Escape, Enter, Backspace, the cursor keys, Ins, End and Alt with a
      // digit name no choice of the main screen (Up is H, End O, Ins R,
      // Alt+1 x); Del is S and d redraws; Home is G, General Setup.
      {"dropped keys, then Home",
       {"Escape", "Up", "Return", "Down", "Left", "Right", "End", "Insert", "BackSpace", "alt+1",
        "alt+2", "Delete", "d", "Home"},
       {"Escape", "Up", "Enter", "Down", "Left", "Right", "End", "IC", "BSpace", "M-1", "M-2", "DC",
        "d", "Home"},
       [](const CapturedScreen& s) {
         return IsSetupScreen(s) && CapturedRowTrimmed(s, 3) == "[1] BBS Name  : Harbour Light BBS";
       }},
      {"dropped keys on General Setup, then 1",
       {"Escape", "Up", "End", "Delete", "Insert", "alt+1", "Return", "BackSpace", "1"},
       {"Escape", "Up", "End", "DC", "IC", "M-1", "Enter", "BSpace", "1"},
       [](const CapturedScreen& s) {
         return FieldOpenOnRow(s, 3) && CapturedText(s, 3, 16, 20) == "     ";
       }},
      // Fewer keys at once than the BIOS's buffer holds (15).
      {"a name with the cursor keys in it",
       {"shift+n", "i", "g", "h", "t", "Left", "Home", "End", "Insert"},
       {"N", "i", "g", "h", "t", "Left", "Home", "End", "IC"},
       [](const CapturedScreen& s) {
         return CapturedText(s, 3, 16, 20) == "Night" && CapturedText(s, 3, 28, 29) == "R ";
       }},
      {"more of them, Alt with a digit taken back with Backspace",
       {"Delete", "Up", "Down", "Right", "alt+1", "BackSpace", "BackSpace", "space", "shift+o", "w",
        "l"},
       {"DC", "Up", "Down", "Right", "M-1", "BSpace", "BSpace", "Space", "O", "w", "l"},
       [](const CapturedScreen& s) { return CapturedText(s, 3, 37, 40) == " Owl"; }},
      {"Enter keeps it",
       {"Return"},
       {"Enter"},
       [](const CapturedScreen& s) {
         return IsSetupScreen(s) && CapturedText(s, 3, 17, 21) == "Night";
       }},
      {"the SysOp's field, Backspace at its start",
       {"2", "BackSpace", "shift+a", "n", "n"},
       {"2", "BSpace", "A", "n", "n"},
       [](const CapturedScreen& s) {
         return FieldOpenOnRow(s, 5) && CapturedText(s, 5, 16, 19) == "Ann ";
       }},
      {"Escape gives the entry up",
       {"Escape"},
       {"Escape"},
       [](const CapturedScreen& s) {
         return IsSetupScreen(s) && CapturedRowTrimmed(s, 5) == "[2] BBS SysOp : Test SysOp";
       }},
      {"q, back to the main screen", {"q"}, {"q"}, IsMainScreen},
  };
}

// What the BIOS gives for each key typed into the window: its key word
// (int 16h's AX: scan code, then character), as KEYPROBE.EXE shows it.
struct BiosKeyCase {
  const char* xKey;
  const char* line;
};

const BiosKeyCase kBiosKeys[] = {
    {"a", "KEY 1E61"},      {"shift+a", "KEY 1E41"},   {"Return", "KEY 1C0D"},
    {"Escape", "KEY 011B"}, {"BackSpace", "KEY 0E08"}, {"Up", "KEY 48E0"},
    {"Down", "KEY 50E0"},   {"Left", "KEY 4BE0"},      {"Right", "KEY 4DE0"},
    {"Home", "KEY 47E0"},   {"End", "KEY 4FE0"},       {"Insert", "KEY 52E0"},
    {"Delete", "KEY 53E0"}, {"Next", "KEY 51E0"},      {"alt+1", "KEY 7800"},
    {"alt+2", "KEY 7900"},  {"ctrl+c", "KEY 2E03"},
};

}  // namespace

// The keys reach the BIOS as a PC keyboard's: each key's word, the grey
// cursor keys with E0h as their character, and Ctrl+Pause as Ctrl-Break (the
// break flag set and the word 0000h in an emptied buffer), which is what
// the break-key test below types.
TEST(DosKeyboard, KeysReachTheBiosAsAPcKeyboardsDo) {
  DosWindow window;
  window.pcBreakKey = true;
  ASSERT_TRUE(StartDosWindow(window, {"C:\\KEYPROBE.EXE C:\\OUT\\KEYS.TXT"}));
  const std::string probeFile = window.driveC + "/OUT/KEYS.TXT";
  const auto lines = [&] {
    return PathExists(probeFile) ? ReadFileBytes(probeFile) : std::string();
  };
  const auto waitForLines = [&](const std::string& expected) {
    const long long deadline = MonotonicMs() + kDosWindowTimeoutMs;
    while (lines() != expected && MonotonicMs() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return lines();
  };
  std::string expected = "READY\r\n";
  ASSERT_EQ(waitForLines(expected), expected);
  for (const BiosKeyCase& c : kBiosKeys) {
    SCOPED_TRACE(c.xKey);
    TypeDosKeys(window, {c.xKey});
    expected += std::string(c.line) + "\r\n";
    ASSERT_EQ(waitForLines(expected), expected);
  }
  TypeDosKeys(window, {"ctrl+Pause"});
  expected += "BREAK\r\nKEY 0000\r\n";
  EXPECT_EQ(waitForLines(expected), expected);
  TypeDosKeys(window, {"F10"});
  EXPECT_TRUE(WaitForDosBoxEnd(window));
}

namespace {

// Where the prompt stands when the program starts: lines the batch file
// writes first (none: the top of a cleared screen; past 25, after a scroll,
// on the last row).
struct StartRow {
  const char* name;
  int linesBefore;
  bool echoOn = false;  // each line's command shown too, and the program's
};

void PrintTo(const StartRow& start, std::ostream* out) {
  *out << start.linesBefore << " lines before, ECHO " << (start.echoOn ? "ON" : "OFF");
}

// The batch lines that bring the prompt where the case has it, then the run.
std::vector<std::string> RunFrom(const StartRow& start, const std::string& directory,
                                 const std::string& arguments) {
  std::vector<std::string> lines;
  if (start.echoOn) lines.push_back("echo on");
  for (int line = 1; line <= start.linesBefore; ++line) {
    lines.push_back("echo Line " + std::to_string(line) + " before the program");
  }
  for (const std::string& line : DosRunLines(directory, arguments)) lines.push_back(line);
  return lines;
}

// The Linux build started in tmux in a copy of the DOS directory, made now.
std::string StartLinuxBeside(const DosWindow& window, const std::string& dosDir,
                             TmuxSession& terminal, const std::vector<std::string>& arguments) {
  const std::string linuxDir = window.root.path() + "/linux";
  std::filesystem::copy(dosDir, linuxDir);
  TmuxLaunch launch;
  launch.command = {kProgramPath};
  launch.command.insert(launch.command.end(), arguments.begin(), arguments.end());
  launch.workDir = linuxDir;
  StartTmuxSession(terminal, launch);
  return linuxDir;
}

class DosKeyboardFrom : public testing::TestWithParam<StartRow> {};

}  // namespace

// The configuration mode typed at key by key: at every step the DOS screen
// is the Linux build's cell for cell; PgDn (scan code 81, Q) saves; the last
// screen, the exit code, TARV.CFG and the log are the Linux build's, and the
// name holds each key as the BIOS gave it. Wherever the prompt stood.
TEST_P(DosKeyboardFrom, ConfigurationKeyByKeyIsTheLinuxBuilds) {
  DosWindow window;
  const std::string dosDir = AddDosDirectory(window, "KEYS");
  WriteConfigIn(dosDir);
  TmuxSession terminal;
  const std::string linuxDir = StartLinuxBeside(window, dosDir, terminal, {"/c"});
  ASSERT_TRUE(StartDosWindow(window, RunFrom(GetParam(), "KEYS", "/c")));

  for (const KeyStep& step : ConfigurationSteps()) {
    SCOPED_TRACE(step.what);
    if (!step.dosKeys.empty()) TypeDosKeys(window, step.dosKeys);
    if (!step.terminalKeys.empty()) SendKeys(terminal, step.terminalKeys);
    CapturedScreen dos;
    CapturedScreen linuxScreen;
    ASSERT_TRUE(WaitForDosScreen(window, step.until, &dos)) << "DOS never showed it:\n"
                                                            << ScreenPicture(dos);
    ASSERT_TRUE(WaitForScreen(terminal, step.until, &linuxScreen)) << "Linux never showed it:\n"
                                                                   << ScreenPicture(linuxScreen);
    ExpectSameCells(dos, linuxScreen);
  }

  TypeDosKeys(window, {"Next"});
  SendKeys(terminal, {"NPage"});
  ASSERT_TRUE(WaitForDosBoxEnd(window)) << ScreenPicture(DosScreen(window));
  EXPECT_EQ(DosRunExitCode(window, "KEYS"), 0);
  EXPECT_EQ(WaitForExit(terminal), 0);
  const CapturedScreen last = DosRunScreen(window, "KEYS");
  EXPECT_TRUE(ScreenContains(last, "TARV PRO! v2.10 is now configured to your BBS."))
      << ScreenPicture(last);
  ExpectSameCells(last, CaptureScreen(terminal));

  const std::string config = ReadFileBytes(dosDir + "/TARV.CFG");
  EXPECT_EQ(ReadConfigFields(config), (ConfigFields{83, kTypedName, "Test SysOp", "RESERVED", 7}));
  EXPECT_EQ(config, ReadFileBytes(linuxDir + "/TARV.CFG"));
  EXPECT_EQ(ReadFileBytes(dosDir + "/TARVLOG.LOG"), ReadFileBytes(linuxDir + "/TARVLOG.LOG"));
}

// A prompt-file run started in the window wherever the prompt stood ends as
// on Linux: exit code 0, the farewell screen, the rewritten file and the log.
TEST_P(DosKeyboardFrom, PromptRunEndsAsOnLinux) {
  DosWindow window;
  const std::string dosDir = AddDosDirectory(window, "RUN");
  WriteConfigIn(dosDir);
  MakePromptFile(dosDir + "/WCTEXT.DAT", 300, 41);
  TmuxSession terminal;
  const std::string linuxDir =
      StartLinuxBeside(window, dosDir, terminal, {"WCTEXT.DAT", "@0E@", "@07@"});
  ASSERT_TRUE(StartDosWindow(window, RunFrom(GetParam(), "RUN", "WCTEXT.DAT @0E@ @07@")));

  ASSERT_TRUE(WaitForDosBoxEnd(window)) << "the run never ended:\n"
                                        << ScreenPicture(DosScreen(window));
  EXPECT_EQ(DosRunExitCode(window, "RUN"), 0);
  EXPECT_EQ(WaitForExit(terminal), 0);
  const CapturedScreen last = DosRunScreen(window, "RUN");
  EXPECT_TRUE(ScreenContains(last, "Thank you for using TARV PRO!")) << ScreenPicture(last);
  ExpectSameCells(last, CaptureScreen(terminal));
  EXPECT_TRUE(ReadFileBytes(dosDir + "/WCTEXT.DAT") == ReadFileBytes(linuxDir + "/WCTEXT.DAT"))
      << "the rewritten file is not the Linux build's";
  EXPECT_EQ(ReadFileBytes(dosDir + "/TARVLOG.LOG"), ReadFileBytes(linuxDir + "/TARVLOG.LOG"));
  EXPECT_EQ(DirectoryEntries(dosDir),
            (std::vector<std::string>{"TARV.CFG", "TARVLOG.LOG", "WCTEXT.DAT"}));
}

INSTANTIATE_TEST_SUITE_P(Start, DosKeyboardFrom,
                         testing::Values(StartRow{"AtTheTop", 0}, StartRow{"InTheMiddle", 10},
                                         StartRow{"OnTheLastRow", 30},
                                         StartRow{"InTheMiddleEchoOn", 8, true}),
                         [](const testing::TestParamInfo<StartRow>& start) {
                           return std::string(start.param.name);
                         });

namespace {

// The pass is under way: the processor line stands (it comes right before
// the pass), the mark has begun on the File bar (dark grey on black from
// column 18 of row 9), and the Status row does not yet say "Completed!".
bool PassUnderWay(const CapturedScreen& s) {
  if (CapturedText(s, 19, 30, 48) != "Detected 80486 Cpu.") return false;
  if (CapturedText(s, 11, 17, 26) == "Completed!") return false;
  for (int column = 18; column <= 79; ++column) {
    const CapturedCell& cell = CapturedCellAt(s, column, 9);
    if (cell.foreground == 8 && cell.background == 0) return true;
  }
  return false;
}

struct BreakKey {
  const char* name;
  const char* xKey;  // as xdotool names it
  bool pcBreakKey;   // CTRLBRK.COM needed, for a PC BIOS's Ctrl-Break
};

// A pass long enough that the key surely comes while it runs: DOSBox held
// to a fixed, slow speed, so a loaded machine slows it no more than this.
constexpr int kLongPassRecords = 20000;
constexpr const char* kSlowCycles = "fixed 3000";
// The whole pass at that speed, with room for a loaded machine.
constexpr int kLongPassTimeoutMs = 400000;

void PrintTo(const BreakKey& key, std::ostream* out) { *out << key.xKey; }

class DosBreakKey : public testing::TestWithParam<BreakKey> {};

}  // namespace

// The break key typed while the pass runs stops it at the mark's next step:
// exit code 255, the prompt file byte for byte as it was, nothing left but
// what a run that stops early may leave (TARVPRO.TMP, the log); the next
// run over the same directory completes.
TEST_P(DosBreakKey, TypedDuringAPassStopsItAndTheNextRunCompletes) {
  DosWindow window;
  window.cycles = kSlowCycles;
  window.pcBreakKey = GetParam().pcBreakKey;
  const std::string dir = AddDosDirectory(window, "PASS");
  WriteConfigIn(dir);
  MakePromptFile(dir + "/WCTEXT.DAT", kLongPassRecords, 29);
  const std::string original = ReadFileBytes(dir + "/WCTEXT.DAT");
  std::vector<std::string> lines = DosRunLines("PASS", "WCTEXT.DAT @0E@ @07@", "BROKEN");
  // The first run's files are looked at before the second is let go.
  lines.push_back("pause > NUL");
  for (const std::string& line : DosRunLines("PASS", "WCTEXT.DAT @0E@ @07@", "AGAIN"))
    lines.push_back(line);
  ASSERT_TRUE(StartDosWindow(window, lines));

  CapturedScreen screen;
  ASSERT_TRUE(WaitForDosScreen(window, PassUnderWay, &screen, kLongPassTimeoutMs))
      << "the pass was never seen under way:\n"
      << ScreenPicture(screen);
  TypeDosKeys(window, {GetParam().xKey});
  screen = DosScreen(window);
  ASSERT_NE(CapturedText(screen, 11, 17, 26), "Completed!")
      << "the pass ended before the key went in, so the key was not tried during it (a longer file "
         "is "
         "needed):\n"
      << ScreenPicture(screen);

  ASSERT_TRUE(WaitForDosRunEnd(window, "BROKEN", kLongPassTimeoutMs))
      << ScreenPicture(DosScreen(window));
  EXPECT_EQ(DosRunExitCode(window, "BROKEN"), 255);
  const CapturedScreen broken = DosRunScreen(window, "BROKEN");
  EXPECT_TRUE(ScreenContains(broken, "^C")) << ScreenPicture(broken);
  EXPECT_FALSE(ScreenContains(broken, "Completed!")) << ScreenPicture(broken);
  EXPECT_TRUE(ReadFileBytes(dir + "/WCTEXT.DAT") == original) << "the prompt file was changed";
  std::vector<std::string> left = DirectoryEntries(dir);
  std::erase(left, "TARVPRO.TMP");
  std::erase(left, "TARVLOG.LOG");
  EXPECT_EQ(left, (std::vector<std::string>{"TARV.CFG", "WCTEXT.DAT"}));

  TypeDosKeys(window, {"space"});
  ASSERT_TRUE(WaitForDosBoxEnd(window, kLongPassTimeoutMs)) << ScreenPicture(DosScreen(window));
  EXPECT_EQ(DosRunExitCode(window, "AGAIN"), 0);
  EXPECT_TRUE(ReadFileBytes(dir + "/WCTEXT.DAT") == ExpectedRewrite(original, "@0E@", "@07@"))
      << "the next run did not rewrite the prompt file";
  EXPECT_EQ(DirectoryEntries(dir),
            (std::vector<std::string>{"TARV.CFG", "TARVLOG.LOG", "WCTEXT.DAT"}));
  EXPECT_TRUE(ReadFileBytes(dir + "/TARVLOG.LOG")
                  .ends_with("% Prompt file successfully closed and saved.\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Keys, DosBreakKey,
                         testing::Values(BreakKey{"CtrlC", "ctrl+c", false},
                                         BreakKey{"CtrlBreak", "ctrl+Pause", true}),
                         [](const testing::TestParamInfo<BreakKey>& key) {
                           return std::string(key.param.name);
                         });
