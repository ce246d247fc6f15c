#include "dos/binary_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dos/file_calls.h"
#include "dos/file_names.h"

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool SameIgnoringLetterCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace

void OpenBinary(BinaryFile& file, const std::string& name, ErrorPlace place) {
  // Opening a file variable that is still open closes it first, as DOS does.
  if (file.fd >= 0) CloseBinary(file, place);
  std::string path = ResolveFileName(name);
  struct stat st;
  file.fd = OpenExistingForWriting(path, st, place);
  file.name = path;
  file.position = 0;
  file.knownSize = static_cast<std::int64_t>(st.st_size);
}

void CreateBinary(BinaryFile& file, const std::string& name, ErrorPlace place) {
  if (file.fd >= 0) CloseBinary(file, place);
  std::string path = ResolveFileName(name);
  file.fd = CreateEmptied(path, O_RDWR, place);
  file.name = path;
  file.position = 0;
  file.knownSize = 0;
}

std::size_t ReadBinary(BinaryFile& file, void* buffer, std::size_t count, ErrorPlace place) {
  RequireOpen(file.fd, place);
  char* into = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t got = read(file.fd, into + done, count - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      FailFileCall(errno, file.name, place);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  file.position += static_cast<std::int64_t>(done);
  if (done < count) file.knownSize = -1;
  return done;
}

std::size_t WriteBinary(BinaryFile& file, const void* buffer, std::size_t count, ErrorPlace place) {
  RequireOpen(file.fd, place);
  WriteWhole(file.fd, buffer, count, file.name, place);
  file.position += static_cast<std::int64_t>(count);
  if (file.knownSize >= 0 && file.position > file.knownSize) file.knownSize = file.position;
  return count;
}

bool AtEndOfFile(BinaryFile& file, ErrorPlace place) {
  RequireOpen(file.fd, place);
  if (file.knownSize >= 0 && file.position < file.knownSize) return false;
  struct stat st;
  if (fstat(file.fd, &st) != 0) FailFileCall(errno, file.name, place);
  file.knownSize = static_cast<std::int64_t>(st.st_size);
  return file.position >= file.knownSize;
}

void SyncBinary(BinaryFile& file, ErrorPlace place) {
  RequireOpen(file.fd, place);
  while (fsync(file.fd) != 0) {
    if (errno != EINTR) FailFileCall(errno, file.name, place);
  }
}

void CloseBinary(BinaryFile& file, ErrorPlace place) {
  RequireOpen(file.fd, place);
  int fd = file.fd;
  file.fd = -1;
  // After EINTR the descriptor is gone all the same on this system.
  if (close(fd) != 0 && errno != EINTR) FailFileCall(errno, file.name, place);
}

void EraseFile(const std::string& name, ErrorPlace place) {
  std::string path = ResolveFileName(name);
  struct stat st;
  // DOS refuses to erase a read-only file; root would not be stopped here.
  if (lstat(path.c_str(), &st) == 0 && HasReadOnlyMark(st)) RunError(kErrorAccessDenied, place);
  if (unlink(path.c_str()) != 0) FailFileCall(errno, path, place);
}

void RenameFile(const std::string& from, const std::string& to, ErrorPlace place) {
  std::string source = ResolveFileName(from);
  std::string target = ResolveFileName(to);
  struct stat targetStat;
  bool caseChangeOnly = false;
  if (lstat(target.c_str(), &targetStat) == 0) {
    // A name that is taken under any spelling is an existing target, unless
    // it is the very file being renamed and only its letter case changes.
    struct stat sourceStat;
    caseChangeOnly = lstat(source.c_str(), &sourceStat) == 0 && SameFile(sourceStat, targetStat) &&
                     SameIgnoringLetterCase(source, to);
    if (!caseChangeOnly) RunError(kErrorAccessDenied, place);
  }
  int result;
  if (caseChangeOnly) {
    result = rename(source.c_str(), to.c_str());
  } else {
    // Refuses to replace a file that appeared since the look above.
    result = renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) result = rename(source.c_str(), to.c_str());
  }
  if (result != 0) {
    int err = errno;
    struct stat st;
    std::string toDirectory = DirectoryOf(to);
    if (err == ENOENT && (stat(toDirectory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
      RunError(kErrorPathNotFound, place);
    }
    FailFileCall(err, source, place);
  }
}

void ReplaceFileAtomically(const std::string& temporary, const std::string& target, ErrorPlace place) {
  std::string source = ResolveFileName(temporary);
  std::string oldSpelling = ResolveFileName(target);

  struct stat old;
  if (stat(oldSpelling.c_str(), &old) == 0) {
    // Owner first: a change of owner may clear mode bits that chmod then sets.
    if (chown(source.c_str(), old.st_uid, old.st_gid) != 0 && errno != EPERM) {
      FailFileCall(errno, source, place);
    }
    if (chmod(source.c_str(), old.st_mode & 07777) != 0) FailFileCall(errno, source, place);
  } else if (errno != ENOENT) {
    FailFileCall(errno, oldSpelling, place);
  }

  // One rename over the name as typed: the prompt file is the old one or the
  // new one at every moment, never missing.
  if (rename(source.c_str(), target.c_str()) != 0) FailFileCall(errno, source, place);
  std::string targetDirectory = DirectoryOf(target);
  SyncDirectory(targetDirectory, place);
  std::string sourceDirectory = DirectoryOf(source);
  if (sourceDirectory != targetDirectory) SyncDirectory(sourceDirectory, place);

  if (oldSpelling == target) return;
  struct stat now;
  struct stat stale;
  if (stat(target.c_str(), &now) != 0) FailFileCall(errno, target, place);
  if (lstat(oldSpelling.c_str(), &stale) != 0) {
    if (errno == ENOENT) return;
    FailFileCall(errno, oldSpelling, place);
  }
  // On a file system that ignores case the two spellings are one entry,
  // which now holds the new file.
  if (SameFile(now, stale)) return;
  if (unlink(oldSpelling.c_str()) != 0) FailFileCall(errno, oldSpelling, place);
  SyncDirectory(targetDirectory, place);
}
