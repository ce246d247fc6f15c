// zezera21.exe's own files under Wine: Ctrl-C in the middle of a pass takes
// the temporary file away with the run, and a TARV.CFG with the hidden or
// system mark, which the directory search does not find, is never replaced
// by the defaults.
#include <gtest/gtest.h>

#include <thread>

#include "e2e_wine/wine_fixture.h"

namespace {

// Ctrl-C once TARVPRO.TMP is there: "^C", exit code 255, the prompt file as
// it was and no temporary file beside it.
TEST_F(WindowsProgramInTerminal, CtrlCDuringThePassRemovesTheTemporaryFile) {
  WriteConfigFile();
  MakePromptFile("WCTEXT.DAT", 200000, 8);
  const std::string original = ReadFileBytes("WCTEXT.DAT");
  StartProgram({"WCTEXT.DAT", "@0E@", "@07@"}, 25, kShellMark);
  const long long until = MonotonicMs() + 60000;
  while (!PathExists("TARVPRO.TMP") && MonotonicMs() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(PathExists("TARVPRO.TMP")) << "the run made no temporary file";
  SendKeys(session, {"C-c"});
  EXPECT_EQ(ExitCodeOrFail(), 255);
  ScreenWith(kShellMark);
  EXPECT_TRUE(ReadFileBytes("WCTEXT.DAT") == original);
  EXPECT_FALSE(PathExists("TARVPRO.TMP"));
}

// The front end finds no TARV.CFG and goes to make one; the create is
// refused as Windows' own would be, and the SysOp's settings stay.
TEST(WindowsOwnFiles, AHiddenOrSystemConfigurationIsNeverReplacedByTheDefaults) {
  for (const char* mark : {"+h", "+s"}) {
    SCOPED_TRACE(mark);
    ScopedTempDir dir;
    WriteConfigFile("Lantern Hill BBS", "Ada Marsh");
    MakePromptFile("WCTEXT.DAT", 20, 2);
    const std::string config = ReadFileBytes("TARV.CFG");
    const std::string prompt = ReadFileBytes("WCTEXT.DAT");
    ProcessOptions options;
    options.workDir = dir.path();
    ASSERT_EQ(RunUnderWine({"attrib", mark, "TARV.CFG"}, options).exitCode, 0);
    const ProcessResult run = RunUnderWine({kWindowsProgramPath, "WCTEXT.DAT", "@0E@", "@07@"}, options);
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_NE(run.standardOutput.find("Runtime error 005 at 0003:0005."), std::string::npos)
        << run.standardOutput;
    EXPECT_TRUE(ReadFileBytes("TARV.CFG") == config);
    EXPECT_TRUE(ReadFileBytes("WCTEXT.DAT") == prompt);
    EXPECT_FALSE(PathExists("TARVCFG.TMP"));
  }
}

}  // namespace
