// zezera21.exe under Wine in consoles of other sizes, set beside the Linux
// build in a terminal of the same size: a console of 20 rows shows the part
// of the status screen that holds the cursor, one of 60 columns gets the last
// screen whole at the end, and a console resized while the program waits is
// painted again within the wait (Wine's console keeps the size it started
// with, so the test tool console_harness resizes it, as a user would); Quick
// Edit is off while the program runs and back at every end. And the
// rewritten prompt file carries the archive mark.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
#include <thread>

#include "e2e/wine/wine_fixture.h"
#include "texts/house_texts.h"

namespace {

// The console's Quick Edit mode, as Windows numbers it.
constexpr unsigned long kQuickEditMode = 0x40;

const std::vector<std::string> kRunArgs = {"WCTEXT.DAT", "@0E@", "@07@"};

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

const std::string kBorder = Repeat("═", 77);

// The Linux build in a terminal of the same size over a copy of the
// directory's files, read once the text shows.
CapturedScreen LinuxScreenAt(int columns, int rows,
                             const std::vector<std::pair<std::string, std::string>>& files,
                             bool temporaryFolder, const std::string& text) {
  ScopedTempDir twin;
  for (const auto& [name, bytes] : files) WriteFileBytes(name, bytes);
  if (temporaryFolder) {
    EXPECT_EQ(mkdir("TARVPRO.TMP", 0755), 0);
  }
  TmuxSession session;
  TmuxLaunch launch;
  launch.command = {kProgramPath};
  launch.command.insert(launch.command.end(), kRunArgs.begin(), kRunArgs.end());
  launch.workDir = twin.path();
  launch.columns = columns;
  launch.rows = rows;
  StartTmuxSession(session, launch);
  CapturedScreen screen;
  EXPECT_TRUE(WaitForText(session, text, &screen)) << ScreenPicture(screen);
  EXPECT_EQ(WaitForExit(session), std::optional<int>(5));
  return CaptureScreen(session);
}

void ExpectSameRows(const CapturedScreen& windows, const CapturedScreen& linuxScreen, int columns,
                    int rows) {
  for (int row = 1; row <= rows; ++row) {
    EXPECT_EQ(CapturedText(windows, row, 1, columns), CapturedText(linuxScreen, row, 1, columns))
        << "row " << row << "\n"
        << ScreenPicture(windows) << "\n"
        << ScreenPicture(linuxScreen);
  }
}

// The program run by the test tool console_harness, which does one step
// (a resize, or a note of the input mode) each time Step is called.
struct WindowsConsoleSizes : WindowsProgramInTerminal {
  ScopedTempDir control;  // the trigger and the report, out of the program's folder
  std::string trigger = control.path() + "/step";
  std::string report = control.path() + "/report";

  WindowsConsoleSizes() {
    // ScopedTempDir enters its folder; the run's own folder is dir.
    EXPECT_EQ(chdir(dir.path().c_str()), 0);
  }

  void StartInHarness(const std::vector<std::string>& steps, const std::vector<std::string>& args,
                      int rows = 25, const std::string& mark = "") {
    program = TARV_CONSOLE_HARNESS;
    std::vector<std::string> words = {"Z:" + trigger, "Z:" + report};
    words.insert(words.end(), steps.begin(), steps.end());
    words.push_back("--");
    words.push_back(kWindowsProgramPath);
    words.insert(words.end(), args.begin(), args.end());
    StartProgram(words, rows, mark);
  }

  void Step() {
    WriteFileBytes(trigger, "");
    for (int i = 0; i < 200 && PathExists(trigger); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(PathExists(trigger)) << "the step was not taken";
  }

  // The input modes the harness noted, in hexadecimal, by when.
  std::map<std::string, unsigned long> Modes() {
    std::map<std::string, unsigned long> modes;
    std::istringstream lines(ReadFileBytes(report));
    std::string when;
    std::string hex;
    while (lines >> when >> hex) modes[when] = std::stoul(hex, nullptr, 16);
    return modes;
  }
};

// While "Completed!" shows, the cursor is high up: the first 20 rows stand.
// A folder in the temporary file's place stops the pass with the cursor at
// the foot of the view, and the last screen is the Linux build's, row for
// row. (The view follows the cursor below row 20 only between the drawing of
// the status screen and the pass, too short to be caught here.)
TEST_F(WindowsConsoleSizes, TwentyRowsShowThePartThatHoldsTheCursor) {
  WriteConfigFile();
  MakePromptFile("WCTEXT.DAT", 200, 3);
  StartProgram(kRunArgs, 20);
  CapturedScreen screen = ScreenWith("Completed!");
  EXPECT_EQ(CapturedText(screen, 1, 1, 79), "╔" + kBorder + "╗") << ScreenPicture(screen);
  EXPECT_EQ(CapturedText(screen, 11, 1, 26), "║       Status: Completed!") << ScreenPicture(screen);
  EXPECT_EQ(CapturedText(screen, 20, 1, 79), "╠" + kBorder + "╣") << ScreenPicture(screen);
  EXPECT_EQ(ExitCodeOrFail(), 0);

  StopTmuxSession(session);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"TARV.CFG", ReadFileBytes("TARV.CFG")}, {"WCTEXT.DAT", ReadFileBytes("WCTEXT.DAT")}};
  ASSERT_EQ(mkdir("TARVPRO.TMP", 0755), 0);
  const CapturedScreen linuxScreen =
      LinuxScreenAt(80, 20, files, true, "Runtime error 005 at 0002:0002.");
  StartProgram(kRunArgs, 20);
  ScreenWith("Runtime error 005 at 0002:0002.");
  EXPECT_EQ(ExitCodeOrFail(), 5);
  screen = CaptureScreen(session);
  ExpectSameRows(screen, linuxScreen, 80, 20);
}

// At 60 columns the rows are cut while the program runs; at the end the last
// screen is written out whole and the console wraps it, so the support line
// keeps its "24 hours".
TEST_F(WindowsConsoleSizes, SixtyColumnsKeepTheWholeLastScreen) {
  WriteConfigFile();
  MakePromptFile("WCTEXT.DAT", 100, 3);
  TerminalSetup terminal;
  terminal.columns = 60;
  StartProgramIn(terminal, kRunArgs);
  CapturedScreen screen = ScreenWith("Completed!");
  EXPECT_EQ(CapturedRowText(screen, 1), "╔" + Repeat("═", 59)) << ScreenPicture(screen);
  EXPECT_EQ(ExitCodeOrFail(), 0);
  screen = CaptureScreen(session);
  const std::string support = kSupportLine;
  EXPECT_EQ(CapturedRowTrimmed(screen, 1), "Thank you for using TARV PRO! Rezudad Izizav Ozadadaz")
      << ScreenPicture(screen);
  EXPECT_EQ(CapturedRowText(screen, 2), support.substr(0, 60)) << ScreenPicture(screen);
  EXPECT_EQ(CapturedRowTrimmed(screen, 3), support.substr(60)) << ScreenPicture(screen);
}

// The console shrinks to 20 rows during the banner's wait, so the status
// screen comes up in the 20-row view; it grows back to 25 during the wait of
// "Completed!", and the whole screen is painted before that wait ends.
TEST_F(WindowsConsoleSizes, ResizesDuringTheWaitsArePaintedAtOnce) {
  WriteConfigFile();
  MakePromptFile("WCTEXT.DAT", 200, 3);
  StartInHarness({"80x20", "80x25"}, kRunArgs);
  ScreenWith(BannerLine());
  Step();
  CapturedScreen screen = ScreenWith("Completed!");
  EXPECT_EQ(CapturedText(screen, 1, 1, 79), "╔" + kBorder + "╗") << ScreenPicture(screen);
  EXPECT_EQ(CapturedText(screen, 20, 1, 79), "╠" + kBorder + "╣") << ScreenPicture(screen);
  Step();
  EXPECT_TRUE(WaitForScreen(
      session,
      [](const CapturedScreen& s) {
        return CapturedText(s, 11, 1, 26) == "║       Status: Completed!" &&
               CapturedText(s, 24, 1, 79) == "╚" + kBorder + "╝";
      },
      &screen, 1500))
      << ScreenPicture(screen);
  EXPECT_EQ(ExitCode(session), std::nullopt) << "the checks came after the wait";
  EXPECT_EQ(ExitCodeOrFail(), 0);
}

// Quick Edit (and the extended flags that name it) while the program runs,
// and the input mode as it was after a normal end, a runtime error and the
// break key.
TEST_F(WindowsConsoleSizes, QuickEditIsOffWhileRunningAndBackAtEveryEnd) {
  const struct {
    const char* name;
    bool readOnly;
    bool breakKey;
    int exitCode;
  } cases[] = {{"normal end", false, false, 0},
               {"runtime error", true, false, 5},
               {"break key", false, true, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StopTmuxSession(session);
    std::remove("WCTEXT.DAT");
    std::remove("TARVLOG.LOG");
    WriteConfigFile();
    MakePromptFile("WCTEXT.DAT", 40, 3);
    if (c.readOnly) {
      ASSERT_EQ(chmod("WCTEXT.DAT", 0444), 0);
    }
    StartInHarness({"mode"}, kRunArgs, 25, kShellMark);
    ScreenWith(BannerLine());
    Step();
    if (c.breakKey) SendKeys(session, {"C-c"});
    EXPECT_EQ(ExitCodeOrFail(), c.exitCode);
    ScreenWith(kShellMark);
    const std::map<std::string, unsigned long> modes = Modes();
    ASSERT_EQ(modes.size(), 3u) << ReadFileBytes(report);
    EXPECT_NE(modes.at("start") & kQuickEditMode, 0u) << "Wine's console starts with Quick Edit on";
    EXPECT_EQ(modes.at("running") & kQuickEditMode, 0u) << std::hex << modes.at("running");
    EXPECT_EQ(modes.at("end"), modes.at("start")) << std::hex << modes.at("end");
    ASSERT_EQ(chmod("WCTEXT.DAT", 0644), 0);
  }
}

// A backup that goes by the archive mark must take the changed file: the
// mark is cleared before the run and set on the rewritten file. (Wine shows
// the mark on every file whatever is set, so here the check can only see
// that nothing takes it away; the unit tests of the file calls set the old
// file's marks through Windows' own calls.)
TEST(WindowsProgramFiles, RewrittenPromptFileCarriesTheArchiveMark) {
  ScopedTempDir dir;
  WriteConfigFile();
  MakePromptFile("WCTEXT.DAT", 30, 5);
  ProcessOptions options;
  options.workDir = dir.path();
  auto marks = [&] {
    const ProcessResult shown = RunUnderWine({"attrib", "WCTEXT.DAT"}, options);
    EXPECT_EQ(shown.exitCode, 0);
    // "A    H  Z:\...\WCTEXT.DAT": the marks stand before the name.
    return shown.standardOutput.substr(0, shown.standardOutput.find(':') - 1);
  };
  ASSERT_EQ(RunUnderWine({"attrib", "-a", "WCTEXT.DAT"}, options).exitCode, 0);
  const ProcessResult run =
      RunUnderWine({kWindowsProgramPath, "WCTEXT.DAT", "@0E@", "@07@"}, options);
  EXPECT_EQ(run.exitCode, 0) << run.standardOutput;
  EXPECT_NE(marks().find('A'), std::string::npos) << marks();
}

}  // namespace
