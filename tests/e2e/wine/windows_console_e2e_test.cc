// zezera21.exe under Wine in an 80x25 tmux window: the status display cell
// for cell as the Linux build shows it, the configuration walk, Ctrl-C, a
// read-only prompt file, the directory search with "*.*" and a hidden file;
// and without a window, a run whose output goes to a pipe and two runs in
// one folder at once.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "e2e/wine/wine_fixture.h"
#include "texts/house_texts.h"

namespace {

const char* const kPromptArgs[] = {"WCTEXT.DAT", "@0E@", "@07@"};
const std::vector<std::string> kRunArgs(std::begin(kPromptArgs), std::end(kPromptArgs));

// The same run of the Linux build, in a directory of its own holding the same
// files, read at the same moment.
CapturedScreen LinuxScreenWith(const std::string& config, const std::string& prompt,
                               const std::string& text) {
  ScopedTempDir twin;
  WriteFileBytes("TARV.CFG", config);
  WriteFileBytes("WCTEXT.DAT", prompt);
  TmuxSession session;
  TmuxLaunch launch;
  launch.command = {kProgramPath};
  launch.command.insert(launch.command.end(), kRunArgs.begin(), kRunArgs.end());
  launch.workDir = twin.path();
  StartTmuxSession(session, launch);
  CapturedScreen screen;
  EXPECT_TRUE(WaitForText(session, text, &screen)) << ScreenPicture(screen);
  return screen;
}

void ExpectSameCells(const CapturedScreen& windows, const CapturedScreen& linuxScreen) {
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const CapturedCell& w = CapturedCellAt(windows, column, row);
      const CapturedCell& l = CapturedCellAt(linuxScreen, column, row);
      EXPECT_TRUE(w.glyph == l.glyph && w.foreground == l.foreground &&
                  w.background == l.background && w.blink == l.blink)
          << "column " << column << ", row " << row << ": \"" << w.glyph << "\" " << w.foreground
          << "/" << w.background << " on Windows, \"" << l.glyph << "\" " << l.foreground << "/"
          << l.background << " on Linux";
    }
  }
}

}  // namespace

TEST_F(WindowsProgramInTerminal, StatusDisplayIsTheLinuxBuildsCellForCell) {
  WriteConfigFile();
  MakePromptFile("WCTEXT.DAT", 120, 11);
  const std::string config = ReadFileBytes("TARV.CFG");
  const std::string original = ReadFileBytes("WCTEXT.DAT");
  const CapturedScreen linuxScreen = LinuxScreenWith(config, original, "Completed!");

  StartProgram(kRunArgs);
  const CapturedScreen screen = ScreenWith("Completed!");
  SCOPED_TRACE(ScreenPicture(screen));
  ExpectSameCells(screen, linuxScreen);
  // And what both show: the box in white on blue.
  EXPECT_EQ(CapturedText(screen, 3, 17, 62), "TARV PRO! Version 2.10 Rezudad Izizav Ozadadaz");
  EXPECT_EQ(ColorRuns(screen, 1, 1, 79), "15/1*79");
  EXPECT_EQ(CapturedText(screen, 11, 1, 26), "║       Status: Completed!");

  const CapturedScreen farewell = ScreenWith("Thank you for using TARV PRO!");
  EXPECT_EQ(CapturedRowTrimmed(farewell, 2), kSupportLine) << ScreenPicture(farewell);
  EXPECT_EQ(ExitCodeOrFail(), 0);
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), ExpectedRewrite(original, "@0E@", "@07@"));
  EXPECT_EQ(DirectoryEntries(dir.path()),
            (std::vector<std::string>{"TARV.CFG", "TARVLOG.LOG", "WCTEXT.DAT"}));
}

TEST_F(WindowsProgramInTerminal, ConfigurationWalkSavesTheNewBbsName) {
  StartProgram({"/C"});
  MainScreen();
  SendText(session, "G");
  SetupScreenWith(std::string("[1] BBS Name  : ") + kPlaceholderBbsName,
                  "[2] BBS SysOp : The SysOp");
  SendText(session, "1");
  FieldOpenOnRow(3);
  SendText(session, "Wine Harbour BBS");
  SendKeys(session, {"Enter"});
  SetupScreenWith("[1] BBS Name  : Wine Harbour BBS", "[2] BBS SysOp : The SysOp");
  SendText(session, "Q");
  MainScreen();
  SendText(session, "Q");
  const CapturedScreen screen = ScreenWith("TARV PRO! v2.10 is now configured to your BBS.");
  EXPECT_EQ(ExitCodeOrFail(), 0);
  EXPECT_EQ(CapturedRowTrimmed(screen, 1), "TARV PRO! v2.10 is now configured to your BBS.")
      << ScreenPicture(screen);

  EXPECT_EQ(ReadConfigFields(ReadFileBytes("TARV.CFG")),
            (ConfigFields{83, "Wine Harbour BBS", "The SysOp", kDefaultReservedText, 0}));
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"),
            LogText({std::string(65, '-'), "* TARV PRO! Now Configured to: Wine Harbour BBS"}));
}

// Ctrl-C reaches the program as the console's control event: "^C", exit code
// 255, and the prompt file as it was.
TEST_F(WindowsProgramInTerminal, CtrlCEndsTheRunWithCode255AndLeavesThePromptFile) {
  WriteConfigFile();
  MakePromptFile("WCTEXT.DAT", 40, 3);
  const std::string original = ReadFileBytes("WCTEXT.DAT");
  StartProgram(kRunArgs, 25, kShellMark);
  ScreenWith(BannerLine());
  SendKeys(session, {"C-c"});
  EXPECT_EQ(ExitCodeOrFail(), 255);
  const CapturedScreen screen = ScreenWith(kShellMark);
  EXPECT_TRUE(ScreenContains(screen, "^C")) << ScreenPicture(screen);
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), original);
  EXPECT_FALSE(PathExists("TARVPRO.TMP"));
}

// The read-only mark is Windows' read-only attribute (Wine takes it from
// the missing write permission): the open is refused with DOS's error 5.
TEST_F(WindowsProgramInTerminal, ReadOnlyPromptFileStopsWithError005) {
  WriteConfigFile();
  MakePromptFile("WCTEXT.DAT", 10, 4);
  const std::string original = ReadFileBytes("WCTEXT.DAT");
  ASSERT_EQ(chmod("WCTEXT.DAT", 0444), 0);
  StartProgram(kRunArgs);
  const CapturedScreen screen = ScreenWith("Runtime error 005 at 0002:0001.");
  EXPECT_EQ(ExitCodeOrFail(), 5) << ScreenPicture(screen);
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), original);
  EXPECT_FALSE(PathExists("TARVPRO.TMP"));
}

// The search finds ordinary files: "*.*" finds the configuration file (and
// names no prompt file, so nothing is done), a hidden prompt file is not
// found at all.
TEST_F(WindowsProgramInTerminal, SearchForStarDotStarFindsAnOrdinaryFile) {
  WriteConfigFile();
  StartProgram({"*.*", "@0E@", "@07@"}, 25, kShellMark);
  const CapturedScreen screen = ScreenWith(kShellMark);
  EXPECT_EQ(ExitCodeOrFail(), 0);
  EXPECT_FALSE(ScreenContains(screen, "*CANNOT* find")) << ScreenPicture(screen);
  EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{"TARV.CFG"});
}

TEST_F(WindowsProgramInTerminal, HiddenPromptFileIsNotFound) {
  WriteConfigFile();
  MakePromptFile("WCTEXT.DAT", 10, 4);
  const std::string original = ReadFileBytes("WCTEXT.DAT");
  SetHiddenMark(dir.path(), "WCTEXT.DAT", true);
  StartProgram(kRunArgs);
  const CapturedScreen screen = ScreenWith("named from the command line: WCTEXT.DAT");
  EXPECT_TRUE(ScreenContains(screen, "TARV PRO! *CANNOT* find the file you have"))
      << ScreenPicture(screen);
  EXPECT_EQ(ExitCodeOrFail(), 0);
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), original);
}

// With standard output a pipe there is no console to paint: the text is
// the Linux build's own headless text, and the rewritten file and the log
// are the Linux build's, byte for byte.
TEST(WindowsProgramHeadless, OutputToAPipeIsTheLinuxBuildsText) {
  ScopedTempDir dir;
  WriteConfigFile();
  MakePromptFile("TCTEXT.DAT", 30, 5);
  const std::string config = ReadFileBytes("TARV.CFG");
  const std::string original = ReadFileBytes("TCTEXT.DAT");
  const std::vector<std::string> args = {"TCTEXT.DAT", "@0E@", "@0C@"};

  ProcessOptions options;
  options.workDir = dir.path();
  std::vector<std::string> windowsCommand = {kWindowsProgramPath};
  windowsCommand.insert(windowsCommand.end(), args.begin(), args.end());
  const ProcessResult windows = RunUnderWine(windowsCommand, options);
  EXPECT_EQ(windows.exitCode, 0);
  const std::string windowsRewrite = ReadFileBytes("TCTEXT.DAT");
  const std::string windowsLog = ReadFileBytes("TARVLOG.LOG");
  EXPECT_EQ(windowsRewrite, ExpectedRewrite(original, "@0E@", "@0C@"));

  ScopedTempDir twin;
  WriteFileBytes("TARV.CFG", config);
  WriteFileBytes("TCTEXT.DAT", original);
  ProcessOptions linuxOptions;
  linuxOptions.workDir = twin.path();
  linuxOptions.newSession = true;  // no controlling terminal
  std::vector<std::string> linuxCommand = {kProgramPath};
  linuxCommand.insert(linuxCommand.end(), args.begin(), args.end());
  const ProcessResult linuxRun = RunProcess(linuxCommand, linuxOptions);
  EXPECT_EQ(linuxRun.exitCode, 0);

  // The same rewrite and the same log, byte for byte.
  EXPECT_EQ(windowsRewrite, ReadFileBytes("TCTEXT.DAT"));
  EXPECT_EQ(windowsLog, ReadFileBytes("TARVLOG.LOG"));
  EXPECT_EQ(windows.standardOutput, linuxRun.standardOutput);
  EXPECT_NE(windows.standardOutput.find("Tctext Module Loaded"), std::string::npos)
      << windows.standardOutput;
  EXPECT_EQ(windows.standardOutput.find('\x1b'), std::string::npos);
}

// Two runs in one folder at once: the directory's claim (a named mutex on
// Windows) lets one rewrite the prompt file and stops the other at the
// temporary file's place, having changed nothing.
TEST(WindowsProgramHeadless, SecondRunAtOnceStopsAtTheDirectorysClaim) {
  ScopedTempDir dir;
  WriteConfigFile();
  // Large enough that the first run holds the claim for a second or more.
  MakePromptFile("WCTEXT.DAT", 150000, 6);
  const std::string expected = ExpectedRewrite(ReadFileBytes("WCTEXT.DAT"), "@0E@", "@07@");
  ProcessOptions options;
  options.workDir = dir.path();
  const std::vector<std::string> command = {kWindowsProgramPath, "WCTEXT.DAT", "@0E@", "@07@"};
  ProcessResult first;
  ProcessResult second;
  std::thread other([&] { second = RunUnderWine(command, options); });
  first = RunUnderWine(command, options);
  other.join();
  const bool firstStopped = first.exitCode == 5;
  const ProcessResult& stopped = firstStopped ? first : second;
  const ProcessResult& ran = firstStopped ? second : first;
  EXPECT_EQ(ran.exitCode, 0);
  EXPECT_EQ(stopped.exitCode, 5);
  EXPECT_NE(stopped.standardOutput.find("Runtime error 005 at 0002:0002."), std::string::npos)
      << stopped.standardOutput;
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), expected);
  EXPECT_FALSE(PathExists("TARVPRO.TMP"));
}
