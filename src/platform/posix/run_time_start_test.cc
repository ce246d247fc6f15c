#include "platform/run_time_start.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace {

bool Ignored(int signal) {
  struct sigaction action {};
  sigaction(signal, nullptr, &action);
  return action.sa_handler == SIG_IGN;
}

// In a child, whose descriptors and signals may be changed at will: the exit
// code tells which check failed (0 none).
int InChild(const std::function<int()>& body) {
  pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(RunTimeStart, ClosedStandardDescriptorsAreTakenByNullBeforeAnyFile) {
  for (int closed : {0, 1, 2}) {
    SCOPED_TRACE(closed);
    EXPECT_EQ(InChild([closed] {
                close(closed);
                if (closed != 1) close(1);  // two at once as well
                StartRunTime();
                for (int fd = 0; fd <= 2; ++fd) {
                  if (fcntl(fd, F_GETFD) < 0) return 1;
                }
                // What the program opens next lands above the three.
                int file = open("/dev/zero", O_RDONLY);
                if (file <= 2) return 2;
                char byte = 'x';
                // Output to the closed one goes nowhere, without a fault.
                if (write(1, &byte, 1) != 1) return 3;
                return 0;
              }),
              0);
  }
}

TEST(RunTimeStart, FileSizeAndBrokenPipeSignalsAreIgnored) {
  EXPECT_EQ(InChild([] {
              signal(SIGXFSZ, SIG_DFL);
              signal(SIGPIPE, SIG_DFL);
              StartRunTime();
              if (!Ignored(SIGXFSZ)) return 1;
              if (!Ignored(SIGPIPE)) return 2;
              int fds[2];
              if (pipe(fds) != 0) return 3;
              close(fds[0]);
              // Without the reader: EPIPE instead of death by the signal.
              if (write(fds[1], "x", 1) != -1 || errno != EPIPE) return 4;
              return 0;
            }),
            0);
}

}  // namespace
