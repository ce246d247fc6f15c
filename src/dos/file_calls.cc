/*
 * Wraps the system's file calls so that a failure ends in a DOS runtime error at the caller's
 * place. Interrupted opens, reads, writes and syncs are repeated. WriteAll and ReadSome hand
 * failures back to the caller, while the functions that take a place stop through RunError, and
 * their code relies on that call not returning.
 */
#include "dos/file_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void FailFileCall(int err, const std::string& path, ErrorPlace place) {
  int code = DosErrorFromErrno(err);
  // ENOENT does not tell a missing file from a missing directory, but DOS does: "nodir/file.dat"
  // becomes path not found, while "missing.dat" keeps the mapped code.
  if (err == ENOENT) {
    struct stat st;
    std::string directory = DirectoryOf(path);
    if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) code = kErrorPathNotFound;
  }
  RunError(code, place);
}

void RequireOpen(int fd, ErrorPlace place) {
  if (fd < 0) RunError(kErrorFileNotOpen, place);
}

bool HasReadOnlyMark(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

namespace {

FileCallCounts gCalls;

}  // namespace

FileCallCounts FileCallsMade() { return gCalls; }

// Returns 0 or an errno value; done holds the bytes stored even when the write fails partway.
int WriteAll(int fd, const void* data, std::size_t count, std::size_t& done) {
  const char* bytes = static_cast<const char*>(data);
  done = 0;
  while (done < count) {
    ++gCalls.writes;
    ssize_t written = write(fd, bytes + done, count - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Without this, a write that takes nothing would repeat forever.
    if (written == 0) return ENOSPC;
    done += static_cast<std::size_t>(written);
  }
  return 0;
}

long ReadSome(int fd, void* data, std::size_t count) {
  for (;;) {
    ++gCalls.reads;
    ssize_t got = read(fd, data, count);
    if (got >= 0 || errno != EINTR) return static_cast<long>(got);
  }
}

void WriteWhole(int fd, const void* data, std::size_t count, const std::string& path,
                ErrorPlace place) {
  std::size_t done = 0;
  const int err = WriteAll(fd, data, count, done);
  if (err != 0) FailFileCall(err, path, place);
}

namespace {

int OpenRetrying(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

int OpenExistingForWriting(const std::string& path, struct stat& st, ErrorPlace place) {
  int fd = OpenRetrying(path, O_RDWR);
  if (fd < 0) FailFileCall(errno, path, place);
  if (fstat(fd, &st) != 0) {
    // Saved first because close may change errno.
    int err = errno;
    close(fd);
    FailFileCall(err, path, place);
  }
  // Root may open anything for writing; the read-only mark must still hold.
  if (HasReadOnlyMark(st)) {
    close(fd);
    RunError(kErrorAccessDenied, place);
  }
  return fd;
}

int CreateEmptied(const std::string& path, int access, ErrorPlace place) {
  struct stat st;
  // Must come before the open, since O_TRUNC would already have emptied a marked file that root
  // can write.
  if (stat(path.c_str(), &st) == 0 && HasReadOnlyMark(st)) RunError(kErrorAccessDenied, place);
  int fd = OpenRetrying(path, access | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) FailFileCall(errno, path, place);
  return fd;
}

// Syncing a file does not cover its directory entry, so a new or renamed name needs this as well.
void SyncDirectory(const std::string& directory, ErrorPlace place) {
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) FailFileCall(errno, directory, place);
  while (fsync(fd) != 0) {
    if (errno == EINTR) continue;
    int err = errno;
    close(fd);
    FailFileCall(err, directory, place);
  }
  if (close(fd) != 0 && errno != EINTR) FailFileCall(errno, directory, place);
}
