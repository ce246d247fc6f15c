// The file calls on POSIX systems: descriptors of open(2), errno mapped to
// the DOS numbers, the read-only mark as a file without any write permission
// bit, the program's own files never opened through a link.
#include "platform/file_calls.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/disk_steps.h"
#include "platform/posix/error_from_errno.h"
#include "platform/posix/file_attributes.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/user_links.h"

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int DosErrorOfPath(int err, const std::string& path) {
  int code = DosErrorFromErrno(err);
  if (err == ENOENT) {
    struct stat st;
    std::string directory = DirectoryOf(path);
    if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) code = kErrorPathNotFound;
  }
  return code;
}

bool HasReadOnlyMark(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

int ReopenRegularFile(int probe, int flags) {
  int entries;
  do {
    entries = open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC);
  } while (entries < 0 && errno == EINTR);
  struct statfs fs;
  if (entries < 0 || fstatfs(entries, &fs) != 0 || fs.f_type != PROC_SUPER_MAGIC) {
    if (entries >= 0) close(entries);
    errno = EACCES;
    return -1;
  }
  char name[24];
  std::snprintf(name, sizeof name, "%d", probe);
  int fd;
  do {
    fd = openat(entries, name, flags | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  const int err = errno;
  close(entries);
  errno = err;
  return fd;
}

namespace {

int WriteAll(int fd, const void* data, std::size_t count, std::size_t& done) {
  const char* bytes = static_cast<const char*>(data);
  done = 0;
  while (done < count) {
    NoteWriteCall();
    ssize_t written = write(fd, bytes + done, count - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno);
    }
    if (written == 0) return kErrorDiskWrite;
    done += static_cast<std::size_t>(written);
  }
  return 0;
}

int ReadSome(int fd, void* data, std::size_t count, std::size_t& got) {
  got = 0;
  for (;;) {
    NoteReadCall();
    ssize_t read_ = read(fd, data, count);
    if (read_ >= 0) {
      got = static_cast<std::size_t>(read_);
      return 0;
    }
    if (errno != EINTR) return DosErrorFromErrno(errno);
  }
}

int ReadFullyAt(int fd, void* buffer, std::size_t count, std::int64_t offset, std::size_t& done) {
  char* into = static_cast<char*>(buffer);
  done = 0;
  while (done < count) {
    ssize_t got =
        pread(fd, into + done, count - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return 0;
}

int FileSizeOf(int fd, std::int64_t& size) {
  struct stat st;
  if (fstat(fd, &st) != 0) return DosErrorFromErrno(errno);
  size = static_cast<std::int64_t>(st.st_size);
  return 0;
}

int SeekFileTo(int fd, std::int64_t offset) {
  if (lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) return DosErrorFromErrno(errno);
  return 0;
}

int CutFileAt(int fd, std::int64_t size) {
  while (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return DosErrorFromErrno(errno);
  }
  return 0;
}

int ReserveRoom(int fd, std::int64_t size) {
#ifdef __linux__
  if (size <= 0) return 0;
  while (fallocate(fd, 0, 0, static_cast<off_t>(size)) != 0) {
    if (errno == EINTR) continue;
    // A file system that cannot reserve (FAT reserves only past the end).
    if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) return 0;
    return DosErrorFromErrno(errno);
  }
#else
  (void)fd;
  (void)size;
#endif
  return 0;
}

int SyncFileData(int fd) {
  while (fsync(fd) != 0) {
    if (errno != EINTR) return DosErrorFromErrno(errno);
  }
  NoteDiskStep(DiskStep::kDataSync, fd);
  return 0;
}

int StartWritingOut(int fd, std::int64_t offset, std::int64_t count) {
#ifdef SYNC_FILE_RANGE_WRITE
  while (sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(count),
                         SYNC_FILE_RANGE_WRITE) != 0) {
    if (errno == EINTR) continue;
    // A file system, or a kind of file, that takes no such request.
    if (errno == ENOSYS || errno == EINVAL || errno == ESPIPE || errno == EOPNOTSUPP) return 0;
    return DosErrorFromErrno(errno);
  }
#else
  (void)fd;
  (void)offset;
  (void)count;
#endif
  return 0;
}

int CloseFileDescriptor(int fd) {
  // After EINTR the descriptor is gone all the same on this system.
  if (close(fd) != 0 && errno != EINTR) return DosErrorFromErrno(errno);
  return 0;
}

std::int64_t OffsetAtStop(int fd) { return static_cast<std::int64_t>(lseek(fd, 0, SEEK_CUR)); }

bool WriteAtStop(int fd, const void* data, std::size_t count) {
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t written = write(fd, bytes + done, count - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

int OpenRetrying(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// After the open: only a regular file without the read-only mark will do,
// and the descriptor goes back to blocking reads and writes. On a refusal
// the descriptor is closed.
int AcceptOpened(int fd, const std::string& path, OpenedFile& opened) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int err = errno;
    close(fd);
    return DosErrorOfPath(err, path);
  }
  // Root may open anything for writing; the read-only mark must still hold.
  if (!S_ISREG(st.st_mode) || HasReadOnlyMark(st)) {
    close(fd);
    return kErrorAccessDenied;
  }
  int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    int err = errno;
    close(fd);
    return DosErrorOfPath(err, path);
  }
  opened = OpenedFile{fd, static_cast<std::int64_t>(st.st_size)};
  return 0;
}

int OpenExistingForWriting(const std::string& path, OpenedFile& opened) {
  // The name is the user's, so a link of the user's own there is followed
  // (one of another account's is refused); but what it leads to is only
  // looked at, not opened (O_PATH reaches no driver and no FIFO), until it
  // is known to be a regular file: opening a serial port that was swapped
  // in, even for a moment, could drop a BBS node's modem line.
  int probe = -1;
  if (const int err = LookThroughOwnLinks(path, probe)) return err;
  struct stat seen;
  if (fstat(probe, &seen) != 0) {
    int err = errno;
    close(probe);
    return DosErrorOfPath(err, path);
  }
  if (!S_ISREG(seen.st_mode) || HasReadOnlyMark(seen)) {
    close(probe);
    return kErrorAccessDenied;
  }
  // The very file looked at is opened through the descriptor's own entry,
  // whatever the name holds by now; without /proc there is no safe way, and
  // the run stops there.
  const int fd = ReopenRegularFile(probe, O_RDWR | O_NONBLOCK);
  const int openErr = errno;
  close(probe);
  if (fd < 0) return DosErrorOfPath(openErr, path);
  if (const int refused = AcceptOpened(fd, path, opened)) return refused;
  struct stat st;
  if (fstat(opened.fd, &st) != 0 || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino) {
    close(opened.fd);
    opened.fd = -1;
    return kErrorAccessDenied;
  }
  return 0;
}

// Where one of the program's own names leads, and what is there: the name
// itself, or the file named by a symbolic link there that belongs to the
// user running the program (a SysOp who keeps one log for several
// directories); that file must not be a link itself. The link is read
// through a descriptor of its own, so the link whose owner was checked is
// the one whose text is followed. there is false when nothing is at the
// name; a link of anyone else's, or a dangling one, is error 5.
int FindOwnFile(const std::string& path, std::string& target, struct stat& st, bool& there) {
  target = path;
  there = false;
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return 0;
    return DosErrorOfPath(errno, path);
  }
  there = true;
  if (!S_ISLNK(st.st_mode)) return 0;
  if (st.st_uid != geteuid()) return kErrorAccessDenied;
  const int link = OpenRetrying(path, O_PATH | O_NOFOLLOW);
  if (link < 0) return DosErrorOfPath(errno, path);
  struct stat linkSt;
  char text[4096];
  ssize_t length = -1;
  if (fstat(link, &linkSt) == 0 && S_ISLNK(linkSt.st_mode) && linkSt.st_uid == geteuid()) {
    length = readlinkat(link, "", text, sizeof text - 1);
  }
  close(link);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text - 1) return kErrorAccessDenied;
  const std::string named(text, static_cast<std::size_t>(length));
  const std::string directory = DirectoryOf(path);
  target = named[0] == '/' || directory == "." ? named : directory + "/" + named;
  if (lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kErrorAccessDenied;
  return 0;
}

// A file that is only ever added to (the log) is refused when it has a
// second name: lines must not go into whatever file someone linked there.
bool AddedTo(OwnFileUse use) { return use != OwnFileUse::kReadWrite; }

int OwnFilePath(const std::string& path, std::string& target) {
  struct stat st;
  bool there = false;
  if (const int err = FindOwnFile(path, target, st, there)) return err;
  if (!there) return 0;
  if (!S_ISREG(st.st_mode) || HasReadOnlyMark(st)) return kErrorAccessDenied;
  return 0;
}

int OpenOwnFile(const std::string& path, OwnFileUse use, OpenedFile& opened) {
  std::string target;
  struct stat seen;
  bool there = false;
  if (const int err = FindOwnFile(path, target, seen, there)) return err;
  if (there &&
      (!S_ISREG(seen.st_mode) || HasReadOnlyMark(seen) || (AddedTo(use) && seen.st_nlink > 1))) {
    return kErrorAccessDenied;
  }
  int fd = -1;
  if (use == OwnFileUse::kRewrite && !there) {
    // Created exclusively, never through a link; a file that another run
    // made meanwhile is opened as an existing one below.
    fd = OpenRetrying(path, O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0 && errno != EEXIST) return DosErrorOfPath(errno, path);
    if (fd < 0) return OpenOwnFile(path, OwnFileUse::kAppend, opened);
  } else {
    const int flags = use == OwnFileUse::kReadWrite ? O_RDWR : O_RDWR | O_APPEND;
    // The look above keeps a planted name from being opened at all; if it
    // is swapped meanwhile, only a look is taken at what is there now (no
    // link followed, no driver or FIFO reached), and only the regular file
    // looked at before is opened, through that look.
    int probe;
    do {
      probe = open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    } while (probe < 0 && errno == EINTR);
    if (probe < 0) return errno == ELOOP ? kErrorAccessDenied : DosErrorOfPath(errno, path);
    struct stat now;
    if (fstat(probe, &now) != 0 || !S_ISREG(now.st_mode) ||
        (there && (now.st_dev != seen.st_dev || now.st_ino != seen.st_ino))) {
      close(probe);
      return kErrorAccessDenied;
    }
    fd = ReopenRegularFile(probe, flags | O_NONBLOCK);
    const int err = errno;
    close(probe);
    if (fd < 0) return DosErrorOfPath(err, path);
  }
  if (const int refused = AcceptOpened(fd, path, opened)) return refused;
  // The file opened must be the one looked at, and still have one name.
  struct stat st;
  if (fstat(opened.fd, &st) != 0 ||
      (there && (st.st_dev != seen.st_dev || st.st_ino != seen.st_ino)) ||
      (AddedTo(use) && st.st_nlink > 1)) {
    close(opened.fd);
    opened.fd = -1;
    return kErrorAccessDenied;
  }
  return 0;
}

bool IdentityOf(int fd, FileIdentity& identity) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  identity.device = static_cast<std::uint64_t>(st.st_dev);
  identity.inode = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

void RemoveIfStillThereAtStop(const char* path, const FileIdentity& identity) {
  // lstat and unlink are both async-signal-safe. Another file at the name
  // (someone's, or another run's) is left alone.
  struct stat st;
  if (lstat(path, &st) != 0) return;
  if (static_cast<std::uint64_t>(st.st_dev) != identity.device ||
      static_cast<std::uint64_t>(st.st_ino) != identity.inode) {
    return;
  }
  unlink(path);
}

int CreateFreshFile(const std::string& path, OpenedFile& opened) {
  // Only someone set on it can put a new entry at the name between the
  // removal and the exclusive create, over and over; after a few rounds
  // that is a refusal.
  constexpr int kAttempts = 8;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    struct stat old;
    if (lstat(path.c_str(), &old) == 0) {
      if (S_ISDIR(old.st_mode) || HasReadOnlyMark(old)) return kErrorAccessDenied;
      // Unlinking a link, a FIFO or a socket removes only the name: nothing
      // it leads to is opened or changed.
      if (unlink(path.c_str()) != 0 && errno != ENOENT) return DosErrorOfPath(errno, path);
    } else if (errno != ENOENT) {
      return DosErrorOfPath(errno, path);
    }
    // With O_EXCL a link at the name is not followed but makes the create fail.
    int fd = OpenRetrying(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      struct stat st;
      if (fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        return DosErrorOfPath(err, path);
      }
      // A directory's default list gives the new file its entries, held
      // back only by the mode's 0600 until a wider mode lets them through:
      // they go before anything is written. A file that cannot lose them
      // goes again.
      if (const int err = TakeOffInheritedList(fd, path)) {
        close(fd);
        RemoveIfStillThereAtStop(path.c_str(), FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                                                            static_cast<std::uint64_t>(st.st_ino)});
        return err;
      }
      opened = OpenedFile{fd, static_cast<std::int64_t>(st.st_size)};
      return 0;
    }
    if (errno != EEXIST) return DosErrorOfPath(errno, path);
  }
  return kErrorAccessDenied;
}

constexpr FileCalls kSystemCalls{
    .OpenExisting = OpenExistingForWriting,
    .OpenOwn = OpenOwnFile,
    .CreateFresh = CreateFreshFile,
    .OwnFilePath = OwnFilePath,
    .FileExists = PosixFileExists,
    .ResolveFileName = PosixResolveFileName,
    .Read = ReadSome,
    .Write = WriteAll,
    .ReadAt = ReadFullyAt,
    .Size = FileSizeOf,
    .Seek = SeekFileTo,
    .Cut = CutFileAt,
    .Reserve = ReserveRoom,
    .Sync = SyncFileData,
    .StartWritingOut = StartWritingOut,
    .Close = CloseFileDescriptor,
    .MatchModeAndOwner = PosixMatchModeAndOwner,
    .MatchModeAndOwnerOf = PosixMatchModeAndOwnerOf,
    .Replace = PosixReplace,
    .ClaimDirectory = PosixClaimDirectory,
    .RequireDirectoryClaim = PosixRequireDirectoryClaim,
    .ReleaseDirectory = PosixReleaseDirectory,
    .OffsetAtStop = OffsetAtStop,
    .WriteAtStop = WriteAtStop,
    .IdentityOf = IdentityOf,
    .RemoveIfStillThereAtStop = RemoveIfStillThereAtStop,
};

sigset_t gMaskBeforeHold;

}  // namespace

const FileCalls& SystemFileCalls() { return kSystemCalls; }

void HoldStops() {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &gMaskBeforeHold);
}

void ReleaseStops() { sigprocmask(SIG_SETMASK, &gMaskBeforeHold, nullptr); }

int SyncDirectory(const std::string& directory) {
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DosErrorOfPath(errno, directory);
  while (fsync(fd) != 0) {
    if (errno == EINTR) continue;
    int err = errno;
    close(fd);
    return DosErrorOfPath(err, directory);
  }
  NoteDiskStep(DiskStep::kDirectorySync, -1, std::string(), directory);
  if (close(fd) != 0 && errno != EINTR) return DosErrorOfPath(errno, directory);
  return 0;
}
