// Erasing, renaming and the atomic replacement on POSIX systems, and the
// mode and owner a replacing file takes from the one it replaces.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dos/binary_file.h"
#include "dos/file_names.h"
#include "platform/file_calls.h"
#include "platform/posix/posix_files.h"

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

namespace {

// A file system that keeps no mode or owner of its own (FAT through fusefat
// answers ENOSYS, others EOPNOTSUPP, and some refuse every change with
// EPERM even to root) is no reason to stop: the file there has whatever the
// mount gives every file. The new file is made readable and writable by its
// owner only, so a mode that cannot be given leaves it closed, never open.
bool KeepsNoModes(int err) { return err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP || err == EPERM; }

void GiveModeAndOwner(BinaryFile& file, const struct stat& old, ErrorPlace place) {
  // Owner first: a change of owner may clear mode bits that chmod then sets.
  // EPERM: an account that is not root cannot give a file away.
  if (fchown(file.fd, old.st_uid, old.st_gid) != 0 && !KeepsNoModes(errno)) {
    FailFileCall(errno, file.name, place);
  }
  if (fchmod(file.fd, old.st_mode & 07777) != 0 && !KeepsNoModes(errno)) FailFileCall(errno, file.name, place);
}

}  // namespace

void MatchModeAndOwnerOf(BinaryFile& file, const BinaryFile& model, ErrorPlace place) {
  RequireOpen(file.fd, place);
  RequireOpen(model.fd, place);
  // The very file whose bytes were read, through its descriptor: whatever
  // its name holds by now (another file renamed over it, a link to a file
  // only root may read) gives the new file nothing.
  struct stat old;
  if (fstat(model.fd, &old) != 0) FailFileCall(errno, model.name, place);
  GiveModeAndOwner(file, old, place);
}

void MatchModeAndOwner(BinaryFile& file, const std::string& model, ErrorPlace place) {
  RequireOpen(file.fd, place);
  const std::string modelPath = ResolveFileName(model);
  struct stat old;
  // Not through a link: the caller has made sure the name holds a regular
  // file of its own (or nothing).
  if (lstat(modelPath.c_str(), &old) == 0) {
    if (!S_ISREG(old.st_mode)) RunError(kErrorAccessDenied, place);
    GiveModeAndOwner(file, old, place);
    return;
  }
  if (errno != ENOENT) FailFileCall(errno, modelPath, place);
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(file.fd, 0666 & ~mask) != 0 && !KeepsNoModes(errno)) FailFileCall(errno, file.name, place);
}

void ReplaceFileAtomically(BinaryFile& temporary, const std::string& target, ErrorPlace place) {
  RequireOpen(temporary.fd, place);
  const std::string& source = temporary.name;
  std::string oldSpelling = ResolveFileName(target);

  // Someone who may write the directory could have put another file at the
  // temporary file's name; that one must not become the target.
  struct stat current;
  struct stat own;
  if (lstat(source.c_str(), &current) != 0) FailFileCall(errno, source, place);
  if (fstat(temporary.fd, &own) != 0) FailFileCall(errno, source, place);
  if (!S_ISREG(current.st_mode) || !SameFile(current, own)) RunError(kErrorAccessDenied, place);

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
