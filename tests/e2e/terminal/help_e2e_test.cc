// The extended help in a real terminal: "/H" in either case, with or without
// a configuration file, with further arguments that it ignores. The text runs
// one line past the bottom of the 25 rows, so the whole run is read back with
// the line that scrolled off.
#include <gtest/gtest.h>

#include "e2e/e2e_fixture.h"
#include "support/expected_help.h"

struct HelpCase {
  std::vector<std::string> args;
  bool withConfig;
  bool withPromptFile;  // a WCTEXT.DAT that the help must leave alone
};

static void PrintTo(const HelpCase& c, std::ostream* out) {
  for (const std::string& arg : c.args) *out << arg << " ";
  *out << (c.withConfig ? "(TARV.CFG present)" : "(no TARV.CFG)");
}

// A whole row, trailing blanks included, so a stray blank at a line's end
// shows up.
static std::string PaddedRow(const std::string& text) {
  return text + std::string(80 - text.size(), ' ');
}

struct HelpInTerminal : ProgramInTerminal, testing::WithParamInterface<HelpCase> {};

TEST_P(HelpInTerminal, ShowsTheBannerAndTheHelpTextThenEndsWithoutTouchingAnyFile) {
  const HelpCase& c = GetParam();
  std::vector<std::string> filesBefore;
  if (c.withConfig) {
    WriteConfigFile();
    filesBefore.push_back("TARV.CFG");
  }
  if (c.withPromptFile) {
    MakePromptFile("WCTEXT.DAT", 20, 4);
    filesBefore.push_back("WCTEXT.DAT");
  }
  const std::string configBefore = c.withConfig ? ReadFileBytes("TARV.CFG") : "";
  const std::string promptBefore = c.withPromptFile ? ReadFileBytes("WCTEXT.DAT") : "";

  StartProgram(c.args);
  EXPECT_EQ(ExitCodeOrFail(), 0);
  // Two pauses of two seconds: after the banner and after the help's second line.
  EXPECT_GE(ElapsedMs(), 4000);

  // An empty line and the banner, then the 23 lines: 25 lines with a line end
  // each, so the terminal has scrolled once and the first empty line is in
  // the history.
  std::vector<std::string> expected = {"", BannerLine()};
  expected.insert(expected.end(), kExpectedHelp.begin(), kExpectedHelp.end());
  const CapturedScreen whole = CaptureWithHistory(session);
  SCOPED_TRACE(ScreenPicture(whole));
  ASSERT_EQ(whole.rows, 26);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    EXPECT_EQ(CapturedRowText(whole, row), PaddedRow(expected[i])) << "line " << row;
    const int length = static_cast<int>(expected[i].size());
    // Light grey on black, as the front end set it; nothing is coloured.
    if (length > 0) {
      EXPECT_EQ(ColorRuns(whole, row, 1, length), "7/0*" + std::to_string(length))
          << "line " << row;
    }
  }
  EXPECT_EQ(CapturedRowTrimmed(whole, 26), "");

  const CapturedScreen visible = CaptureScreen(session);
  EXPECT_EQ(CapturedRowTrimmed(visible, 1), BannerLine());
  EXPECT_EQ(CapturedRowTrimmed(visible, 24), kExpectedHelp.back());
  EXPECT_EQ(CapturedRowTrimmed(visible, 25), "");

  EXPECT_EQ(DirectoryEntries(dir.path()), filesBefore);
  if (c.withConfig) {
    EXPECT_EQ(ReadFileBytes("TARV.CFG"), configBefore);
  }
  if (c.withPromptFile) {
    EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), promptBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(Switches, HelpInTerminal,
                         testing::Values(HelpCase{{"/H"}, true, false},
                                         HelpCase{{"/H"}, false, false},
                                         HelpCase{{"/h"}, true, false},
                                         HelpCase{{"/h"}, false, false},
                                         HelpCase{{"/H", "WCTEXT.DAT", "@0E@", "@07@"}, true, true},
                                         HelpCase{{"/h", "/C", "extra", "words"}, false, false}),
                         [](const testing::TestParamInfo<HelpCase>& param) {
                           const HelpCase& c = param.param;
                           std::string name = c.args[0] == "/H" ? "Upper" : "Lower";
                           name += c.withConfig ? "WithConfig" : "WithoutConfig";
                           if (c.args.size() > 1) name += "AndArguments";
                           return name;
                         });
