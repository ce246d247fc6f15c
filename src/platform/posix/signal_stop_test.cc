#include "platform/device_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "runtime/binary_file.h"
#include "runtime/halt.h"
#include "support/temp_dir.h"

namespace {

constexpr ErrorPlace kPlace{kSegmentRewrite, 0x0001};

BinaryFile gFile;

// A signal that ends the program, with or without a terminal, first sends
// out what was written to binary files but still sat in their buffers, as
// DOS would write a program's files out when it ends; then the signal takes
// its usual course.
TEST(DeviceSignals, ASignalThatEndsTheProgramSendsOutWhatWasWritten) {
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    ScopedTempDir dir;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      InstallConsoleSignalHandlers(false);
      WriteFileBytes("OUT.DAT", "");
      OpenBinary(gFile, "OUT.DAT", kPlace);
      WriteBinary(gFile, "record 1,", 9, kPlace);
      WriteBinary(gFile, "record 2", 8, kPlace);
      raise(signal);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    EXPECT_EQ(ReadFileBytes("OUT.DAT"), "record 1,record 2");
  }
}

int gHookFd = -1;

void WriteHookMark() {
  ssize_t ignored = write(gHookFd, "H", 1);
  (void)ignored;
}

// A signal that ends the process runs the signal stop hooks first, then the
// process dies of that signal; one the parent ignored stays ignored.
TEST(DeviceSignals, EndingSignalsRunTheStopHooksThenEndTheProcessBySignal) {
  struct Case {
    const char* what;
    int signal;
    bool ignoredBefore;
  };
  const Case cases[] = {
      {"SIGUSR1", SIGUSR1, false}, {"SIGALRM", SIGALRM, false},
      {"SIGTERM", SIGTERM, false}, {"SIGRTMAX", SIGRTMAX, false},
      {"SIGPROF", SIGPROF, false}, {"SIGUSR2 ignored by the parent", SIGUSR2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      gHookFd = fds[1];
      if (c.ignoredBefore) signal(c.signal, SIG_IGN);
      InstallConsoleSignalHandlers(false);
      AddSignalSafeStopHook(WriteHookMark);
      raise(c.signal);
      _exit(7);
    }
    close(fds[1]);
    char mark = 0;
    const ssize_t got = read(fds[0], &mark, 1);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (c.ignoredBefore) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << "status " << status;
      EXPECT_EQ(got, 0);
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
      EXPECT_EQ(got, 1);
      EXPECT_EQ(mark, 'H');
    }
  }
}

}  // namespace
