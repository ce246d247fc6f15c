// The directory's claim on POSIX systems: flock(2) on a lock file of the
// program's own in the directory, TARVPRO.LCK, that only the running user
// can open.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/error_numbers.h"
#include "platform/posix/error_from_errno.h"
#include "platform/posix/posix_files.h"

// Why a lock file, and why this one. A lock on the directory itself needs no
// name, but any account that can merely read the directory can open it and
// take the lock, and every run would stop. So the lock is on a file that
// the run makes itself, exclusively, without following links, open to its
// owner only (mode 0600): an account that can only read the directory
// cannot open it, so cannot lock it. The file stays once made; removing it
// at the end would let a run that had opened it just before lock a file no
// one else can find any more.
//
// What stands at the name is trusted only when it is a regular file of the
// running user's own, with one link, that others cannot open; anything else
// (a link, a FIFO, another owner's file, a second name of some other file,
// a file opened up to others) was put there by someone else, and is removed
// and made anew. Someone who can write the directory can still rename the
// file away or replace it; that cannot make two runs go at once unnoticed:
// after the lock is taken the name must still hold the locked file (else the
// claim starts over), and before a run puts its file in place it looks again
// (RequireDirectoryClaim), stopping with error 5 when the name holds another
// file by then. A second run that finds the file locked stops (or waits),
// having changed nothing. The lock goes with the open descriptor, so the
// system drops it when the process ends, whatever ends it: a killed run
// leaves no stale claim. Two names for one directory (a link, a bind mount)
// meet at one lock file.
//
// On a file system that keeps no modes (FAT) every file shows the mount's
// mode and owner; a file whose mode cannot be changed is trusted as it is,
// since no account can be kept out there anyway.

namespace {

constexpr const char* kLockName = "TARVPRO.LCK";

int gDirectoryFd = -1;
int gClaimFd = -1;
dev_t gClaimDevice = 0;
ino_t gClaimInode = 0;
struct stat gLockFile {};

constexpr long kRetryStepMs = 20;
// Rounds of finding the name swapped under the claim before it is a refusal.
constexpr int kAttempts = 16;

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

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool KeepsNoModes(int err) {
  return err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP || err == EPERM;
}

// Opens the regular file found at the name without opening anything else
// there even for a moment (O_PATH reaches no driver and no FIFO), or -1;
// unsafe when the system offers no way to.
int OpenExistingLock(int directory, const struct stat& seen, bool& unsafe) {
  unsafe = false;
  int probe;
  do {
    probe = openat(directory, kLockName, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  } while (probe < 0 && errno == EINTR);
  if (probe < 0) return -1;
  struct stat st;
  if (fstat(probe, &st) != 0 || !S_ISREG(st.st_mode) || !SameFile(st, seen)) {
    close(probe);
    return -1;
  }
  // Without /proc there is no safe way to open it, and the claim is refused
  // rather than the file removed (another run may hold its lock).
  const int fd = ReopenRegularFile(probe, O_RDONLY | O_NONBLOCK);
  unsafe = fd < 0 && errno == EACCES;
  close(probe);
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !SameFile(st, seen)) {
    close(fd);
    return -1;
  }
  return fd;
}

// The lock file at the name, opened, when it can be trusted; -1 when
// whatever is there must go.
int TrustedLock(int directory, const struct stat& seen, bool& unsafe) {
  unsafe = false;
  if (!S_ISREG(seen.st_mode) || seen.st_uid != geteuid() || seen.st_nlink != 1) return -1;
  const int fd = OpenExistingLock(directory, seen, unsafe);
  if (fd < 0 || (seen.st_mode & 077) == 0) return fd;
  // Opened up to others: on a file system with modes someone did that (and
  // may hold it open), so it is made anew; on one without, it is as good as
  // any file there.
  if (fchmod(fd, 0600) != 0 && KeepsNoModes(errno)) return fd;
  close(fd);
  return -1;
}

// Opens the lock file into fd, making it anew when the name holds nothing
// trustworthy. Someone who keeps putting things at the name through every
// attempt gets a refusal (error 5), never a success without a descriptor.
int OpenLockFile(int directory, const std::string& path, int& fd) {
  fd = -1;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    struct stat seen;
    if (fstatat(directory, kLockName, &seen, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISDIR(seen.st_mode)) return kErrorAccessDenied;
      bool unsafe = false;
      fd = TrustedLock(directory, seen, unsafe);
      if (fd >= 0) return 0;
      if (unsafe) return kErrorAccessDenied;
      // Unlinking a link, a FIFO or a file of someone else's removes only
      // the name: nothing it leads to is opened or changed.
      if (unlinkat(directory, kLockName, 0) != 0 && errno != ENOENT)
        return DosErrorOfPath(errno, path);
    } else if (errno != ENOENT) {
      return DosErrorOfPath(errno, path);
    }
    do {
      fd = openat(directory, kLockName,
                  O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return 0;
    if (errno != EEXIST) return DosErrorOfPath(errno, path);
  }
  return kErrorAccessDenied;
}

// True when the name still holds the file whose lock fd holds.
bool NameHoldsLock(int directory, int fd, struct stat& lockFile) {
  struct stat atName;
  return fstat(fd, &lockFile) == 0 &&
         fstatat(directory, kLockName, &atName, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(atName.st_mode) && SameFile(atName, lockFile);
}

}  // namespace

int PosixClaimDirectory(const std::string& path, int waitMs) {
  const std::string directoryName = DirectoryOf(path);
  int directory;
  do {
    directory = open(directoryName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  } while (directory < 0 && errno == EINTR);
  if (directory < 0) return DosErrorOfPath(errno, path);
  struct stat st;
  if (fstat(directory, &st) != 0) {
    int err = errno;
    close(directory);
    return DosErrorOfPath(err, path);
  }
  if (gClaimFd >= 0) {
    if (st.st_dev == gClaimDevice && st.st_ino == gClaimInode) {
      close(directory);
      return 0;
    }
    PosixReleaseDirectory();
  }

  const long long deadline = NowMs() + (waitMs > 0 ? waitMs : 0);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    int fd = -1;
    if (const int err = OpenLockFile(directory, path, fd)) {
      close(directory);
      return err;
    }
    bool locked = false;
    for (;;) {
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        locked = true;
        break;
      }
      const int err = errno;
      if (err == EINTR) continue;
      // A file system that cannot lock is no reason to go on unprotected.
      if (err != EWOULDBLOCK || NowMs() >= deadline) break;
      PauseMs(kRetryStepMs);
    }
    struct stat lockFile;
    if (locked && NameHoldsLock(directory, fd, lockFile)) {
      gDirectoryFd = directory;
      gClaimFd = fd;
      gClaimDevice = st.st_dev;
      gClaimInode = st.st_ino;
      gLockFile = lockFile;
      return 0;
    }
    close(fd);
    // Not locked: held by another run (or no locks here). Locked, but the
    // name moved on meanwhile: the claim starts over on what is there now.
    if (!locked) break;
  }
  close(directory);
  return kErrorAccessDenied;
}

int PosixRequireDirectoryClaim() {
  if (gClaimFd < 0) return kErrorAccessDenied;
  struct stat atName;
  if (fstatat(gDirectoryFd, kLockName, &atName, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameFile(atName, gLockFile)) {
    return kErrorAccessDenied;
  }
  return 0;
}

void PosixReleaseDirectory() {
  if (gClaimFd < 0) return;
  // Closing the only descriptor of the lock drops it; a failed close cannot
  // keep it.
  close(gClaimFd);
  close(gDirectoryFd);
  gClaimFd = -1;
  gDirectoryFd = -1;
}
