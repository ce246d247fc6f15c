// The real program without a terminal, in the hands of the system: closed
// standard descriptors, a reader that goes away, signals, and a script that
// answers each screen only once it has read it.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"

namespace {

const std::vector<std::string> kRunLines = {
    std::string(67, '-'), "! Processing Prompt File: WCTEXT.DAT",
    "^ Prompt file edited according to commands: @0E@, @07@",
    "% Prompt file successfully closed and saved."};

ProcessOptions Headless(const ScopedTempDir& dir) {
  ProcessOptions options;
  options.workDir = dir.path();
  options.newSession = true;  // no controlling terminal
  return options;
}

// Started with 0, 1 and 2 closed, the program must not hand their numbers to
// its own files: the log holds the run's four lines and not the screen.
TEST(HeadlessProcess, ClosedStandardDescriptorsKeepTheScreenOutOfTheLog) {
  ScopedTempDir dir;
  WriteConfigFile();
  MakePromptFile("WCTEXT.DAT", 40, 2);
  const std::string expected = ExpectedRewrite(ReadFileBytes("WCTEXT.DAT"), "@0E@", "@07@");
  const ProcessResult result = RunProcess(
      {"sh", "-c", "exec " + ShellQuote(kProgramPath) + " WCTEXT.DAT @0E@ @07@ <&- >&- 2>&-"},
      Headless(dir));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), LogText(kRunLines));
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), expected);
  EXPECT_EQ(DirectoryEntries(dir.path()),
            (std::vector<std::string>{"TARV.CFG", "TARVLOG.LOG", "WCTEXT.DAT"}));
}

// A reader that stops after two lines: the rest of the screen output is
// dropped, and the run completes as if it had been read.
TEST(HeadlessProcess, ClosedOutputPipeDropsTheScreenAndTheRunCompletes) {
  ScopedTempDir dir;
  WriteConfigFile();
  MakePromptFile("WCTEXT.DAT", 40, 2);
  const std::string expected = ExpectedRewrite(ReadFileBytes("WCTEXT.DAT"), "@0E@", "@07@");
  const ProcessResult result =
      RunProcess({"sh", "-c",
                  "{ " + ShellQuote(kProgramPath) +
                      " WCTEXT.DAT @0E@ @07@ </dev/null; echo $? > rc; } | head -2"},
                 Headless(dir));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, std::string("\n").append(BannerLine()).append("\n"));
  EXPECT_EQ(ReadFileBytes("rc"), "0\n");
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), LogText(kRunLines));
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), expected);
}

// Every signal whose default is to end the process still ends it, by that
// very signal, so a parent sees the true cause; no file is touched.
TEST(HeadlessProcess, EndingSignalsEndTheProgramByTheSameSignal) {
  std::vector<int> signals = {SIGHUP,    SIGQUIT,   SIGILL,       SIGTRAP, SIGABRT, SIGBUS,
                              SIGFPE,    SIGUSR1,   SIGSEGV,      SIGUSR2, SIGALRM, SIGTERM,
                              SIGXCPU,   SIGVTALRM, SIGPROF,      SIGIO,   SIGPWR,  SIGSYS,
                              SIGSTKFLT, SIGRTMIN,  SIGRTMIN + 5, SIGRTMAX};
  for (int signal : signals) {
    SCOPED_TRACE(strsignal(signal));
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer answers these with its report and exit code 1.
    if (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE) continue;
#endif
    ScopedTempDir dir;
    WriteConfigFile();
    RunningProcess process;
    StartProcess(process, {"sh", "-c", "ulimit -c 0; exec " + ShellQuote(kProgramPath) + " /C"},
                 Headless(dir));
    ASSERT_TRUE(ReadOutputUntil(process, BannerLine())) << process.output;
    ASSERT_EQ(kill(process.pid, signal), 0);
    const ProcessResult result = FinishProcess(process);
    EXPECT_EQ(result.signal, signal);
    EXPECT_FALSE(result.exitCode.has_value());
    EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{"TARV.CFG"});
  }
}

// A script that answers each screen after reading it: the screen is written
// out before the program waits for its key, and the whole output is the same
// as when every answer was there from the start.
TEST(HeadlessProcess, EachScreenIsWrittenBeforeItsKeyIsAwaited) {
  ScopedTempDir dir;
  WriteConfigFile("Old Name BBS");
  RunningProcess process;
  StartProcess(process, {kProgramPath, "/C"}, Headless(dir));
  const std::string setup = "Your Choice [1, 2, Quit]";
  ASSERT_TRUE(ReadOutputUntil(process, "[Q]uit & Save")) << process.output;
  EXPECT_TRUE(StillRunning(process));
  EXPECT_EQ(process.output.find(setup), std::string::npos);
  TypeInto(process, "G");
  ASSERT_TRUE(ReadOutputUntil(process, setup)) << process.output;
  EXPECT_TRUE(StillRunning(process));
  TypeInto(process, "Q");
  // Back at the main screen, a new screen, so shown again.
  const std::size_t setupAt = process.output.rfind(setup);
  ASSERT_TRUE(ReadOutputUntil(process, "[Q]uit & Save", kE2eTimeoutMs, setupAt)) << process.output;
  EXPECT_TRUE(StillRunning(process));
  TypeInto(process, "Q", true);
  const ProcessResult oneByOne = FinishProcess(process);
  EXPECT_EQ(oneByOne.exitCode, 0);

  ScopedTempDir again;
  WriteConfigFile("Old Name BBS");
  WriteFileBytes("KEYS.TXT", "GQQ");
  ProcessOptions options = Headless(again);
  options.standardInput = again.path() + "/KEYS.TXT";
  const ProcessResult allAtOnce = RunProcess({kProgramPath, "/C"}, options);
  EXPECT_EQ(allAtOnce.exitCode, 0);
  EXPECT_EQ(oneByOne.standardOutput, allAtOnce.standardOutput);
  // One snapshot per screen: the main screen twice (before and after General
  // Setup), General Setup once.
  auto count = [](const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count(oneByOne.standardOutput, "[Q]uit & Save"), 2u) << oneByOne.standardOutput;
  EXPECT_EQ(count(oneByOne.standardOutput, setup), 1u) << oneByOne.standardOutput;
}

}  // namespace
