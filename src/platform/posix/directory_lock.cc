// The directory's claim on POSIX systems: flock(2) on the directory itself.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_numbers.h"
#include "platform/posix/dos_errors.h"
#include "platform/posix/posix_files.h"

// Why a lock on the directory itself: it needs no name that someone could
// plant, and it is taken before anything at the temporary file's name is
// looked at, removed or created, so a second run stops before it can touch
// what the first one owns. A lock on the temporary file would have to be
// tested on a file that is already there, which is the very thing a
// stranger may have put in its place, and between one run's creation of the
// file and its lock a second run could take the file for a stale one. The
// lock goes with the open descriptor, so the system drops it when the
// process ends, whatever ends it, and a killed run leaves nothing behind.
// Two names for one directory (a link, a bind mount) meet at one lock.

namespace {

int gClaimFd = -1;
dev_t gClaimDevice = 0;
ino_t gClaimInode = 0;

constexpr long kRetryStepMs = 20;

long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void PauseMs(long milliseconds) {
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

}  // namespace

int PosixClaimDirectory(const std::string& path, int waitMs) {
  const std::string directory = DirectoryOf(path);
  int fd;
  do {
    fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return DosErrorOfPath(errno, path);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int err = errno;
    close(fd);
    return DosErrorOfPath(err, path);
  }
  if (gClaimFd >= 0) {
    if (st.st_dev == gClaimDevice && st.st_ino == gClaimInode) {
      close(fd);
      return 0;
    }
    PosixReleaseDirectory();
  }

  const long long deadline = NowMs() + (waitMs > 0 ? waitMs : 0);
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    if (err == EINTR) continue;
    // A file system that cannot lock is no reason to go on unprotected.
    if (err != EWOULDBLOCK || NowMs() >= deadline) {
      close(fd);
      return kErrorAccessDenied;
    }
    PauseMs(kRetryStepMs);
  }
  gClaimFd = fd;
  gClaimDevice = st.st_dev;
  gClaimInode = st.st_ino;
  return 0;
}

void PosixReleaseDirectory() {
  if (gClaimFd < 0) return;
  // Closing the only descriptor of the lock drops it; a failed close cannot
  // keep it.
  close(gClaimFd);
  gClaimFd = -1;
}
