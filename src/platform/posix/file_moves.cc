// The atomic replacement on POSIX systems, and the mode and owner a
// replacing file takes from the one it replaces.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/disk_steps.h"
#include "platform/error_numbers.h"
#include "platform/posix/dos_errors.h"
#include "platform/posix/posix_files.h"

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A file system that keeps no mode or owner of its own (FAT through fusefat
// answers ENOSYS, others EOPNOTSUPP, and some refuse every change with
// EPERM even to root) is no reason to stop: the file there has whatever the
// mount gives every file. The new file is made readable and writable by its
// owner only, so a mode that cannot be given leaves it closed, never open.
bool KeepsNoModes(int err) { return err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP || err == EPERM; }

int GiveModeAndOwner(int fd, const std::string& name, const struct stat& old) {
  // Owner first: a change of owner may clear mode bits that chmod then sets.
  // EPERM: an account that is not root cannot give a file away.
  if (fchown(fd, old.st_uid, old.st_gid) != 0 && !KeepsNoModes(errno)) return DosErrorOfPath(errno, name);
  if (fchmod(fd, old.st_mode & 07777) != 0 && !KeepsNoModes(errno)) return DosErrorOfPath(errno, name);
  return 0;
}

}  // namespace

int PosixMatchModeAndOwnerOf(int fd, const std::string& name, int modelFd, const std::string& modelName) {
  if (fd < 0 || modelFd < 0) return kErrorFileNotOpen;
  // The very file whose bytes were read, through its descriptor: whatever
  // its name holds by now (another file renamed over it, a link to a file
  // only root may read) gives the new file nothing.
  struct stat old;
  if (fstat(modelFd, &old) != 0) return DosErrorOfPath(errno, modelName);
  return GiveModeAndOwner(fd, name, old);
}

int PosixMatchModeAndOwner(int fd, const std::string& name, const std::string& model) {
  if (fd < 0) return kErrorFileNotOpen;
  struct stat old;
  // Not through a link: the caller has made sure the name holds a regular
  // file of its own (or nothing).
  if (lstat(model.c_str(), &old) == 0) {
    if (!S_ISREG(old.st_mode)) return kErrorAccessDenied;
    return GiveModeAndOwner(fd, name, old);
  }
  if (errno != ENOENT) return DosErrorOfPath(errno, model);
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd, 0666 & ~mask) != 0 && !KeepsNoModes(errno)) return DosErrorOfPath(errno, name);
  return 0;
}

int PosixReplace(int fd, const std::string& source, const std::string& target,
                 const std::string& oldSpelling) {
  if (fd < 0) return kErrorFileNotOpen;
  // Someone who may write the directory could have put another file at the
  // temporary file's name; that one must not become the target.
  struct stat current;
  struct stat own;
  if (lstat(source.c_str(), &current) != 0) return DosErrorOfPath(errno, source);
  if (fstat(fd, &own) != 0) return DosErrorOfPath(errno, source);
  if (!S_ISREG(current.st_mode) || !SameFile(current, own)) return kErrorAccessDenied;

  // One rename over the name as typed: the prompt file is the old one or the
  // new one at every moment, never missing.
  if (rename(source.c_str(), target.c_str()) != 0) return DosErrorOfPath(errno, source);
  NoteDiskStep(DiskStep::kRename, fd, source, target);
  std::string targetDirectory = DirectoryOf(target);
  if (const int err = SyncDirectory(targetDirectory)) return err;
  std::string sourceDirectory = DirectoryOf(source);
  if (sourceDirectory != targetDirectory) {
    if (const int err = SyncDirectory(sourceDirectory)) return err;
  }

  if (oldSpelling == target) return 0;
  struct stat now;
  struct stat stale;
  if (stat(target.c_str(), &now) != 0) return DosErrorOfPath(errno, target);
  if (lstat(oldSpelling.c_str(), &stale) != 0) {
    if (errno == ENOENT) return 0;
    return DosErrorOfPath(errno, oldSpelling);
  }
  // On a file system that ignores case the two spellings are one entry,
  // which now holds the new file.
  if (SameFile(now, stale)) return 0;
  if (unlink(oldSpelling.c_str()) != 0) return DosErrorOfPath(errno, oldSpelling);
  return SyncDirectory(targetDirectory);
}
