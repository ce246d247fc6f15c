// The program as a SysOp runs it: the banner and the usage screen, the
// missing-file report, a rewrite of a prompt file, Ctrl-C at the banner, a
// terminal of 24 rows, and a run without any terminal.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/e2e_fixture.h"

static const std::vector<std::string> kUsageLines = {
    "Syntax: ZEZERA21 <Prompt File>[.DAT] @0E@<Symbol 1> @07@<Symbol 2>",
    "",
    "Prompt File = One of Wildcat v3.90  unedited  Prompt files.",
    "Symbol 1    = Prompt Item you wish to Globally change from.",
    "Symbol 2    = Prompt Item you wish to Globally change into.",
};

using FrontEndInTerminal = ProgramInTerminal;

TEST_F(FrontEndInTerminal, NoArgumentsShowBannerThenUsageAndLogNothing) {
  WriteConfigFile();
  StartProgram({});
  const CapturedScreen banner = ScreenWith(BannerLine());
  const CapturedScreen screen = ScreenWith("Symbol 2    =");
  // The usage screen comes only after the banner's wait of two seconds.
  EXPECT_GE(ElapsedMs(), 2000);
  EXPECT_EQ(ExitCodeOrFail(), 0);

  EXPECT_EQ(CapturedRowTrimmed(screen, 1), "");
  EXPECT_EQ(CapturedRowTrimmed(screen, 2), BannerLine());
  EXPECT_EQ(CapturedRowTrimmed(screen, 3), "");
  for (std::size_t i = 0; i < kUsageLines.size(); ++i) {
    // Trailing blanks would be lost in the trim: compare whole rows.
    const std::string expected = kUsageLines[i] + std::string(80 - kUsageLines[i].size(), ' ');
    EXPECT_EQ(CapturedRowText(screen, static_cast<int>(i) + 4), expected) << "usage line " << i + 1;
  }
  for (int row = 9; row <= 25; ++row)
    EXPECT_EQ(CapturedRowTrimmed(screen, row), "") << "row " << row;
  EXPECT_EQ(ColorRuns(screen, 4, 1, 66), "7/0*66");
  // The PC's ordinary text before the first clear is shown in the
  // terminal's own colours, so a light theme shows it dark on light.
  for (int row : {2, 4, 8}) {
    const int end = static_cast<int>(CapturedRowTrimmed(screen, row).size());
    for (int column = 1; column <= end; ++column) {
      ASSERT_TRUE(CapturedCellAt(screen, column, row).terminalColors)
          << "column " << column << " of row " << row << ": "
          << screen.rawLines[static_cast<std::size_t>(row - 1)];
    }
  }
  EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{"TARV.CFG"});
}

TEST_F(FrontEndInTerminal, MissingPromptFileIsReportedAndLogged) {
  WriteConfigFile();
  StartProgram({"wcText.dat", "@0E@", "@07@"});
  const CapturedScreen screen = ScreenWith("named from the command line:");
  EXPECT_EQ(ExitCodeOrFail(), 0);

  EXPECT_EQ(CapturedRowTrimmed(screen, 2), BannerLine());
  EXPECT_EQ(CapturedRowTrimmed(screen, 3), "");
  EXPECT_EQ(CapturedRowTrimmed(screen, 4), "TARV PRO! *CANNOT* find the file you have");
  EXPECT_EQ(CapturedRowTrimmed(screen, 5), "named from the command line: wcText.dat");
  EXPECT_EQ(CapturedRowTrimmed(screen, 6), "");
  EXPECT_EQ(CapturedRowTrimmed(screen, 7), "");
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"),
            LogText({std::string(66, '-'),
                     "! TARV PRO! Cannot find the file you specified on the command line"}));
  EXPECT_EQ(DirectoryEntries(dir.path()), (std::vector<std::string>{"TARV.CFG", "TARVLOG.LOG"}));
}

TEST_F(FrontEndInTerminal, RewritesThePromptFileThroughTheTemporaryFile) {
  WriteConfigFile();
  MakePromptFile("WCTEXT.DAT", 400, 7);
  const std::string before = ReadFileBytes("WCTEXT.DAT");
  ASSERT_EQ(before.size(), 400u * 161u);
  const std::string expected = ExpectedRewrite(before, "@0E@", "@07@");
  ASSERT_NE(expected, before) << "the generated file holds no @0E@ to change";

  StartProgram({"WCTEXT.DAT", "@0E@", "@07@"});
  EXPECT_EQ(ExitCodeOrFail(), 0);

  const std::string after = ReadFileBytes("WCTEXT.DAT");
  ASSERT_EQ(after.size(), expected.size());
  for (std::size_t record = 0; record * 161 < after.size(); ++record) {
    ASSERT_EQ(after.substr(record * 161, 161), expected.substr(record * 161, 161))
        << "record " << record + 1;
  }
  EXPECT_EQ(DirectoryEntries(dir.path()),
            (std::vector<std::string>{"TARV.CFG", "TARVLOG.LOG", "WCTEXT.DAT"}));
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"),
            LogText({std::string(67, '-'), "! Processing Prompt File: WCTEXT.DAT",
                     "^ Prompt file edited according to commands: @0E@, @07@",
                     "% Prompt file successfully closed and saved."}));
}

TEST_F(FrontEndInTerminal, CtrlCAtTheBannerStopsAtOnceAndGivesTheTerminalBack) {
  WriteConfigFile();
  StartProgram({}, 25, kShellMark);
  ScreenWith(BannerLine());
  SendKeys(session, {"C-c"});
  EXPECT_EQ(ExitCodeOrFail(), 255);

  const CapturedScreen screen = ScreenWith(kShellMark);
  // The wait itself is not cut short: the break takes effect at the end of
  // the next write to the console, the usage screen's empty first line, so
  // "^C" stands on the row after it and nothing of the usage text follows.
  EXPECT_EQ(CapturedRowTrimmed(screen, 2), BannerLine()) << ScreenPicture(screen);
  EXPECT_EQ(CapturedRowTrimmed(screen, 3), "") << ScreenPicture(screen);
  EXPECT_EQ(CapturedRowTrimmed(screen, 4), "^C") << ScreenPicture(screen);
  // The shell goes on at the start of the next row, in the usual colours.
  EXPECT_EQ(CapturedRowTrimmed(screen, 5), kShellMark) << ScreenPicture(screen);
  EXPECT_EQ(ColorRuns(screen, 5, 1, 7), "7/0*7");
  for (int row = 6; row <= 25; ++row) {
    EXPECT_EQ(CapturedRowTrimmed(screen, row), "") << "row " << row << "\n"
                                                   << ScreenPicture(screen);
  }
  const std::string modes = TerminalModesAfterExit(session);
  EXPECT_TRUE(ModeIsOn(modes, "icanon")) << modes;
  EXPECT_TRUE(ModeIsOn(modes, "echo")) << modes;
  EXPECT_TRUE(ModeIsOn(modes, "isig")) << modes;
  EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{"TARV.CFG"});
}

// The status display is 24 rows high; on a terminal of 24 rows it must stand
// in place, its top border on the first row. The two seconds of "Completed!"
// are the window in which the display is read.
TEST_F(FrontEndInTerminal, StatusDisplayFitsATerminalOf24Rows) {
  WriteConfigFile();
  MakePromptFile("WCTEXT.DAT", 200, 3);
  StartProgram({"WCTEXT.DAT", "@0E@", "@07@"}, 24);
  const CapturedScreen screen = ScreenWith("Completed!");
  std::string horizontal;
  for (int i = 0; i < 77; ++i) horizontal += "═";
  EXPECT_EQ(CapturedText(screen, 1, 1, 79), "╔" + horizontal + "╗") << ScreenPicture(screen);
  EXPECT_EQ(CapturedText(screen, 5, 1, 79), "╠" + horizontal + "╣") << ScreenPicture(screen);
  EXPECT_EQ(CapturedText(screen, 11, 1, 26), "║       Status: Completed!") << ScreenPicture(screen);
  EXPECT_EQ(CapturedText(screen, 20, 1, 79), "╠" + horizontal + "╣") << ScreenPicture(screen);
  EXPECT_EQ(CapturedText(screen, 24, 1, 79), "╚" + horizontal + "╝") << ScreenPicture(screen);
  EXPECT_EQ(ExitCodeOrFail(), 0);
}

// Without a terminal (cron, a script): the text goes to standard output as
// plain UTF-8, without escape sequences.
TEST(FrontEndHeadless, UsageScreenGoesToRedirectedOutputAsPlainText) {
  ScopedTempDir dir;
  WriteConfigFile();
  std::string outDir = (std::filesystem::temp_directory_path() / "tarv-out-XXXXXX").string();
  ASSERT_NE(mkdtemp(outDir.data()), nullptr);
  ProcessOptions options;
  options.workDir = dir.path();
  options.outputFile = outDir + "/stdout.txt";
  options.errorFile = outDir + "/stderr.txt";
  options.newSession = true;  // no controlling terminal
  const ProcessResult result = RunProcess({kProgramPath}, options);
  const std::string output = ReadFileBytes(options.outputFile);
  const std::string errors = ReadFileBytes(options.errorFile);
  std::filesystem::remove_all(outDir);

  EXPECT_EQ(result.exitCode, 0);
  std::string expected = std::string("\n").append(BannerLine()).append("\n\n");
  for (const std::string& line : kUsageLines) expected += line + "\n";
  // Line ends may come as CR LF, as the console writes them.
  std::string unixOutput;
  for (char ch : output) {
    if (ch != '\r') unixOutput += ch;
  }
  EXPECT_EQ(unixOutput, expected);
  EXPECT_EQ(output.find('\x1b'), std::string::npos) << testing::PrintToString(output);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{"TARV.CFG"});
}

// The same without a terminal for a rewrite: the status display comes out as
// plain UTF-8 text, box characters included.
TEST(FrontEndHeadless, RewriteRunsWithoutATerminal) {
  ScopedTempDir dir;
  WriteConfigFile();
  MakePromptFile("TCTEXT.DAT", 30, 5);
  const std::string expected = ExpectedRewrite(ReadFileBytes("TCTEXT.DAT"), "@0E@", "@0C@");
  std::string outDir = (std::filesystem::temp_directory_path() / "tarv-out-XXXXXX").string();
  ASSERT_NE(mkdtemp(outDir.data()), nullptr);
  ProcessOptions options;
  options.workDir = dir.path();
  options.outputFile = outDir + "/stdout.txt";
  options.newSession = true;
  const ProcessResult result = RunProcess({kProgramPath, "TCTEXT.DAT", "@0E@", "@0C@"}, options);
  const std::string output = ReadFileBytes(options.outputFile);
  std::filesystem::remove_all(outDir);

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(ReadFileBytes("TCTEXT.DAT"), expected);
  EXPECT_EQ(output.find('\x1b'), std::string::npos) << testing::PrintToString(output);
  EXPECT_NE(output.find("Tctext Module Loaded"), std::string::npos) << output;
  EXPECT_NE(output.find("╔═"), std::string::npos) << output;
  EXPECT_NE(output.find("Completed!"), std::string::npos) << output;
  EXPECT_NE(output.find("Thank you for using TARV PRO! Rezudad Izizav Ozadadaz"), std::string::npos)
      << output;
}
