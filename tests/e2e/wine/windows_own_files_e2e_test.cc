// zezera21.exe's own files under Wine: Ctrl-C in the middle of a pass takes
// the temporary file away with the run; a prompt file another program holds
// open is never replaced and leaves no temporary file; and a TARV.CFG or a
// TARVLOG.LOG with the hidden or system mark, which the directory search
// does not find, is never replaced by the defaults nor emptied as a new log.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/wine/wine_fixture.h"

namespace {

// Ctrl-C while the pass writes TARVPRO.TMP: "^C", exit code 255, the prompt
// file as it was and no temporary file beside it. The key goes once the
// pass has written its first bytes, and the file is large enough that the
// rest of the pass takes far longer than the key takes to arrive: a pass
// that had ended first would end with 0 and a replaced prompt file.
TEST_F(WindowsProgramInTerminal, CtrlCDuringThePassRemovesTheTemporaryFile) {
  WriteConfigFile();
  MakePromptFile("WCTEXT.DAT", 1000000, 8);
  const std::string original = ReadFileBytes("WCTEXT.DAT");
  StartProgram({"WCTEXT.DAT", "@0E@", "@07@"}, 25, kShellMark);
  const long long until = MonotonicMs() + 60000;
  std::uintmax_t written = 0;
  while (MonotonicMs() < until) {
    std::error_code unknown;
    written = std::filesystem::file_size("TARVPRO.TMP", unknown);
    if (!unknown && written > 0) break;
    written = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GT(written, 0u) << "the pass wrote nothing";
  SendKeys(session, {"C-c"});
  std::error_code unknown;
  const std::uintmax_t atKey = std::filesystem::file_size("TARVPRO.TMP", unknown);
  EXPECT_LT(atKey, original.size() / 2) << "the pass was nearly done when the key went";
  EXPECT_EQ(ExitCodeOrFail(), 255);
  ScreenWith(kShellMark);
  EXPECT_TRUE(ReadFileBytes("WCTEXT.DAT") == original);
  EXPECT_FALSE(PathExists("TARVPRO.TMP"));
}

// Another program holds the prompt file open, letting others read and write
// it. Without delete sharing Windows would refuse the replacement at the end,
// so the run stops at the prompt file's open, before the pass (before, a
// whole pass was written into a TARVPRO.TMP that stayed). With it, the pass
// runs and the replacement is refused: the prompt file is whole and the
// temporary file goes.
TEST(WindowsOwnFiles, APromptFileAnotherProgramHoldsOpenIsNotReplaced) {
  struct Case {
    const char* what;
    std::vector<std::string> holderArgs;
    const char* message;
  };
  const Case cases[] = {
      {"without delete sharing", {}, "Runtime error 005 at 0002:0001."},
      {"with delete sharing", {"delete"}, "Runtime error 005 at 0002:0009."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    WriteConfigFile();
    MakePromptFile("WCTEXT.DAT", 2000, 3);
    const std::string prompt = ReadFileBytes("WCTEXT.DAT");
    ProcessOptions options;
    options.workDir = dir.path();
    std::vector<std::string> holder = WineLauncher();
    holder.push_back(TARV_FILE_HOLDER);
    holder.push_back("WCTEXT.DAT");
    holder.insert(holder.end(), c.holderArgs.begin(), c.holderArgs.end());
    RunningProcess held;
    StartProcess(held, holder, options);
    ASSERT_TRUE(ReadOutputUntil(held, "held")) << held.output;
    const ProcessResult run =
        RunUnderWine({kWindowsProgramPath, "WCTEXT.DAT", "@0E@", "@07@"}, options);
    TypeInto(held, "", true);
    EXPECT_EQ(FinishProcess(held).exitCode, 0);
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_NE(run.standardOutput.find(c.message), std::string::npos) << run.standardOutput;
    EXPECT_TRUE(ReadFileBytes("WCTEXT.DAT") == prompt);
    EXPECT_FALSE(PathExists("TARVPRO.TMP"));
  }
}

// A hidden or system TARVLOG.LOG is not found by the directory search, so
// the run goes to make a new log; it must not empty the one there: the run
// stops with 005 at the log's create, the log's lines and marks kept.
TEST(WindowsOwnFiles, AHiddenOrSystemLogIsNeverEmptiedAsANewLog) {
  for (const char* mark : {"+h", "+s"}) {
    SCOPED_TRACE(mark);
    ScopedTempDir dir;
    WriteConfigFile();
    MakePromptFile("WCTEXT.DAT", 20, 2);
    const std::string log = LogText({"An earlier run's line, kept"});
    WriteFileBytes("TARVLOG.LOG", log);
    ProcessOptions options;
    options.workDir = dir.path();
    ASSERT_EQ(RunUnderWine({"attrib", mark, "TARVLOG.LOG"}, options).exitCode, 0);
    const ProcessResult run =
        RunUnderWine({kWindowsProgramPath, "WCTEXT.DAT", "@0E@", "@07@"}, options);
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_NE(run.standardOutput.find("Runtime error 005 at 0005:0002."), std::string::npos)
        << run.standardOutput;
    EXPECT_TRUE(ReadFileBytes("TARVLOG.LOG") == log);
    const ProcessResult marks = RunUnderWine({"attrib", "TARVLOG.LOG"}, options);
    EXPECT_NE(marks.standardOutput.find(mark[1] == 'h' ? 'H' : 'S'), std::string::npos)
        << marks.standardOutput;
    EXPECT_FALSE(PathExists("TARVPRO.TMP"));
  }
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
    const ProcessResult run =
        RunUnderWine({kWindowsProgramPath, "WCTEXT.DAT", "@0E@", "@07@"}, options);
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_NE(run.standardOutput.find("Runtime error 005 at 0003:0005."), std::string::npos)
        << run.standardOutput;
    EXPECT_TRUE(ReadFileBytes("TARV.CFG") == config);
    EXPECT_TRUE(ReadFileBytes("WCTEXT.DAT") == prompt);
    EXPECT_FALSE(PathExists("TARVCFG.TMP"));
  }
}

}  // namespace
