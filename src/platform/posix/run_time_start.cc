// The run time's start on POSIX systems: the standard descriptors and the
// signals that would end the program in the middle of a write.
#include "platform/run_time_start.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool IsClosed(int fd) { return fcntl(fd, F_GETFD) < 0 && errno == EBADF; }

// Puts /dev/null on fd. open takes the lowest free number, which is fd itself
// when every lower one is open; otherwise the copy lands on it.
void OpenOnNull(int fd) {
  int opened = open("/dev/null", O_RDWR);
  if (opened < 0) return;  // no /dev/null: nothing better to put there
  if (opened == fd) return;
  dup2(opened, fd);
  close(opened);
}

}  // namespace

void StartRunTime() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (IsClosed(fd)) OpenOnNull(fd);
  }
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}
