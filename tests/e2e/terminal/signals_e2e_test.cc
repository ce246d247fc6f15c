// What the system may do to the running program in a real terminal: signals
// that end it, stop it or continue it, a start in the background and a
// file-size limit. Each time the terminal must come back with the modes it
// had, the parent must see the true end, and the files must be as promised.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/config_screens.h"
#include "e2e/e2e_fixture.h"

namespace {

// Under AddressSanitizer its own handler answers SEGV, BUS and FPE with a
// report and exit code 1 instead of the death by the signal.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerReportsFaults = true;
#else
constexpr bool kSanitizerReportsFaults = false;
#endif

bool ReportedBySanitizer(int signal) {
  return kSanitizerReportsFaults && (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE);
}

// The program under sh with core dumps off, so a signal that dumps core
// leaves nothing behind in the work directory.
std::vector<std::string> WithoutCore(const std::string& limits,
                                     const std::vector<std::string>& args) {
  std::string command =
      std::string("ulimit -c 0; ").append(limits).append(" exec ").append(ShellQuote(kProgramPath));
  for (const std::string& arg : args) command.append(" ").append(ShellQuote(arg));
  return {"sh", "-c", command};
}

// A window of 80 by 25 running command in dir.
TmuxLaunch InDirectory(const std::vector<std::string>& command, const std::string& dir) {
  TmuxLaunch launch;
  launch.command = command;
  launch.workDir = dir;
  return launch;
}

struct SignalsInTerminal : ConfigModeScreens {
  int pid = -1;

  void Launch(const std::vector<std::string>& command) {
    StartTmuxSession(session, InDirectory(command, dir.path()));
    pid = ProgramPid(session, kProgramPath);
    ASSERT_GT(pid, 0) << "the program did not start";
  }
  // Waits until the program has its keyboard in raw mode, that is until its
  // handlers are in place.
  void WaitForRawMode() {
    const std::string before = TerminalSettingsBefore(session);
    const long long deadline = MonotonicMs() + kE2eTimeoutMs;
    while (TerminalSettingsNow(session) == before) {
      ASSERT_LT(MonotonicMs(), deadline) << "the terminal was never switched to raw mode";
      usleep(20 * 1000);
    }
  }
  void WaitForState(char state) {
    const long long deadline = MonotonicMs() + kE2eTimeoutMs;
    while (ProcessState(pid) != state) {
      ASSERT_LT(MonotonicMs(), deadline)
          << "state " << ProcessState(pid) << " instead of " << state;
      usleep(20 * 1000);
    }
  }
  void WaitForEnd() {
    const long long deadline = MonotonicMs() + kE2eTimeoutMs;
    while (ProcessState(pid) != '?') {
      ASSERT_LT(MonotonicMs(), deadline) << "the program did not end";
      usleep(20 * 1000);
    }
  }
  void ExpectTerminalGivenBack() {
    EXPECT_EQ(TerminalSettingsAfterExit(session), TerminalSettingsBefore(session));
  }
};

// SIGRTMIN is not a constant; the tables name it by this.
constexpr int kFirstRealTime = -1;
int SignalOf(int tableSignal) { return tableSignal == kFirstRealTime ? SIGRTMIN : tableSignal; }

struct EndingCase {
  const char* name;
  int signal;
  bool fullScreen;  // sent at the configuration's main screen, else at the banner
};

void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }

struct EndingSignalInTerminal : SignalsInTerminal, testing::WithParamInterface<EndingCase> {};

TEST_P(EndingSignalInTerminal, GivesTheTerminalBackThenDiesOfTheSignal) {
  const EndingCase& c = GetParam();
  const int signal = SignalOf(c.signal);
  WriteConfigFile();
  const std::string config = ReadFileBytes("TARV.CFG");
  Launch(WithoutCore("", {"/C"}));
  if (c.fullScreen) {
    MainScreen();
  } else {
    ScreenWith(BannerLine());
  }
  WaitForRawMode();
  ASSERT_EQ(kill(pid, signal), 0);
  const int code = ExitCodeOrFail();
  if (ReportedBySanitizer(signal)) {
    EXPECT_NE(code, 0);
  } else {
    EXPECT_EQ(code, 128 + signal);
  }
  ExpectTerminalGivenBack();
  const std::string modes = TerminalModesAfterExit(session);
  EXPECT_TRUE(ModeIsOn(modes, "icanon") && ModeIsOn(modes, "echo") && ModeIsOn(modes, "opost"))
      << modes;
  EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{"TARV.CFG"});
  EXPECT_EQ(ReadFileBytes("TARV.CFG"), config);
}

const EndingCase kEndingCases[] = {
    {"Usr1", SIGUSR1, false},
    {"Usr2", SIGUSR2, false},
    {"Alrm", SIGALRM, false},
    {"Vtalrm", SIGVTALRM, false},
    {"Prof", SIGPROF, false},
    {"Xcpu", SIGXCPU, false},
    {"Trap", SIGTRAP, false},
    {"Sys", SIGSYS, false},
    {"Abrt", SIGABRT, false},
    {"Ill", SIGILL, false},
    {"Fpe", SIGFPE, false},
    {"Bus", SIGBUS, false},
    {"Term", SIGTERM, false},
    {"Hup", SIGHUP, false},
    {"Quit", SIGQUIT, false},
    {"Io", SIGIO, false},
    {"Pwr", SIGPWR, false},
    {"Stkflt", SIGSTKFLT, false},
    {"Usr1AtTheMenu", SIGUSR1, true},
    {"SegvAtTheMenu", SIGSEGV, true},
    {"RtminAtTheMenu", kFirstRealTime, true},
};

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalInTerminal, testing::ValuesIn(kEndingCases),
                         [](const testing::TestParamInfo<EndingCase>& shown) {
                           return shown.param.name;
                         });

// A closed pipe is no reason to end: SIGPIPE is ignored, the run goes on.
TEST_F(SignalsInTerminal, BrokenPipeSignalIsIgnored) {
  WriteConfigFile();
  Launch(WithoutCore("", {"/C"}));
  ScreenWith(BannerLine());
  WaitForRawMode();
  ASSERT_EQ(kill(pid, SIGPIPE), 0);
  MainScreen();
  SendText(session, "Q");
  EXPECT_EQ(ExitCodeOrFail(), 0);
  ExpectTerminalGivenBack();
  EXPECT_EQ(DirectoryEntries(dir.path()), (std::vector<std::string>{"TARV.CFG", "TARVLOG.LOG"}));
}

struct StopCase {
  const char* name;
  int signal;
};

struct StopSignalInTerminal : SignalsInTerminal, testing::WithParamInterface<StopCase> {};

// Under an interactive sh with job control, which (unlike bash) leaves the
// terminal as the stopped program left it: the modes while stopped are the
// program's doing.
TEST_P(StopSignalInTerminal, GivesTheTerminalBackAndTakesItAgainWithTheScreenRepainted) {
  WriteConfigFile("Old Name BBS");
  StartTmuxSession(session, InDirectory({"sh", "-i"}, dir.path()));
  const std::string before = session.stateDir + "/inner-before";
  const std::string stopped = session.stateDir + "/inner-stopped";
  const std::string after = session.stateDir + "/inner-after";
  SendText(session,
           "PS1='$ '; stty -g > " + ShellQuote(before) + "; " + ShellQuote(kProgramPath) + " /C\n");
  pid = ProgramPid(session, kProgramPath);
  ASSERT_GT(pid, 0);
  MainScreen();

  // Ctrl-Z typed at the keyboard is a key, as on DOS, and stops nothing.
  // Sampled for a while: the program may be running or asleep at any one
  // look, but it must never be stopped.
  SendKeys(session, {"C-z"});
  for (int look = 0; look < 10; ++look) {
    usleep(20 * 1000);
    const char state = ProcessState(pid);
    EXPECT_TRUE(state == 'S' || state == 'R') << "state " << state << " after Ctrl-Z";
  }

  ASSERT_EQ(kill(pid, GetParam().signal), 0);
  WaitForState('T');
  // The shell's lines go over the screen; its command sees the modes.
  SendText(session, "stty -g > " + ShellQuote(stopped) + "; echo xyz\n");
  ASSERT_TRUE(WaitForText(session, "xyz"));
  SendText(session, "fg; echo rc-$?\n");
  ScreenWhere("the main screen over the shell's lines", [](const CapturedScreen& s) {
    return IsMainScreen(s) && !ScreenContains(s, "xyz") && !ScreenContains(s, "Stopped");
  });
  // Raw again: a single key without Enter opens General Setup.
  SendText(session, "G");
  SetupScreenWith("[1] BBS Name  : Old Name BBS", "[2] BBS SysOp : Test SysOp");
  SendText(session, "Q");
  MainScreen();
  SendText(session, "Q");
  ScreenWith("rc-0");
  SendText(session, "stty -g > " + ShellQuote(after) + "; echo done\n");
  ScreenWith("done");
  EXPECT_FALSE(ReadFileBytes(before).empty());
  EXPECT_EQ(ReadFileBytes(stopped), ReadFileBytes(before));
  EXPECT_EQ(ReadFileBytes(after), ReadFileBytes(before));
  EXPECT_EQ(DirectoryEntries(dir.path()), (std::vector<std::string>{"TARV.CFG", "TARVLOG.LOG"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalInTerminal,
                         testing::Values(StopCase{"Tstp", SIGTSTP}, StopCase{"Ttin", SIGTTIN},
                                         StopCase{"Ttou", SIGTTOU}),
                         [](const testing::TestParamInfo<StopCase>& shown) {
                           return shown.param.name;
                         });

// In an interactive shell with job control, as a user works: a start with &
// waits stopped without using the processor, fg brings the screen; a stop
// from outside gives the shell its prompt, and fg again repaints over it.
TEST_F(SignalsInTerminal, BackgroundStartWaitsThenPaintsInTheForeground) {
  WriteConfigFile();
  StartTmuxSession(session, InDirectory({"bash", "--norc", "--noprofile", "-i"}, dir.path()));
  // The shell's own record of the modes, kept with the harness's files.
  const std::string beforeFile = session.stateDir + "/inner-before";
  const std::string afterFile = session.stateDir + "/inner-after";
  SendText(session, "PS1='$ '; stty -g > " + ShellQuote(beforeFile) + "\n");
  SendText(session, "clear; " + ShellQuote(kProgramPath) + " /C &\n");
  pid = ProgramPid(session, kProgramPath);
  ASSERT_GT(pid, 0);
  WaitForState('T');
  usleep(300 * 1000);
  EXPECT_EQ(ProcessState(pid), 'T');
  EXPECT_FALSE(ScreenContains(CaptureScreen(session), "Main Menu"));

  SendText(session, "fg\n");
  MainScreen();
  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  ScreenWith("Stopped");
  SendText(session, "fg\n");
  ScreenWhere("the main screen over the shell's lines", [](const CapturedScreen& s) {
    return IsMainScreen(s) && !ScreenContains(s, "Stopped") && !ScreenContains(s, "$ fg");
  });
  SendText(session, "G");
  SetupScreenWith("[1] BBS Name  : Harbour Light BBS", "[2] BBS SysOp : Test SysOp");
  SendText(session, "Q");
  MainScreen();
  SendText(session, "Q");
  // Typed only once the program is gone: it drops what was typed ahead when
  // it gives the terminal back.
  WaitForEnd();
  SendText(session, "stty -g > " + ShellQuote(afterFile) + "; echo done-$?\n");
  ScreenWith("done-0");
  const std::string before = ReadFileBytes(beforeFile);
  const std::string after = ReadFileBytes(afterFile);
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(after, before);
  EXPECT_EQ(DirectoryEntries(dir.path()), (std::vector<std::string>{"TARV.CFG", "TARVLOG.LOG"}));
}

// Over a file-size limit the write fails as on a full disk: runtime error
// 101, the prompt file as it was, and the terminal in its normal modes.
TEST_F(SignalsInTerminal, FileSizeLimitIsRuntimeError101WithThePromptFileUnchanged) {
  WriteConfigFile();
  MakePromptFile("WCTEXT.DAT", 300, 4);
  const std::string prompt = ReadFileBytes("WCTEXT.DAT");
  // 16 blocks of 512 bytes (sh counts the limit so): far less than the file.
  Launch(WithoutCore("ulimit -f 16;", {"WCTEXT.DAT", "@0E@", "@07@"}));
  EXPECT_EQ(ExitCodeOrFail(), 101);
  ScreenWith("Runtime error 101 at ");
  ExpectTerminalGivenBack();
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), prompt);
  // The log was created; its two lines were still in the buffer.
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), "");
}

}  // namespace
