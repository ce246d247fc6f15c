// The atomic replacement on POSIX systems, and the mode, owner, access list
// and extended attributes a replacing file takes from the one it replaces.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/disk_steps.h"
#include "platform/error_numbers.h"
#include "platform/posix/error_from_errno.h"
#include "platform/posix/file_attributes.h"
#include "platform/posix/posix_files.h"

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A file system that keeps no mode or owner of its own (FAT through fusefat
// answers ENOSYS, others EOPNOTSUPP, and some refuse every change with
// EPERM even to root) is no reason to stop by itself: what counts is the
// mode and owner the new file ends up with (see GiveModeAndOwner).
bool KeepsNoModes(int err) {
  return err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP || err == EPERM;
}

// The new file takes the old one's owner, extended attributes, access list
// and mode, in an order that never lets anyone in whom the old file kept
// out: it starts as its owner's alone (0600, the directory's inherited list
// taken off when it was made); the owner comes first, as a change of owner
// may clear set-id bits and drops some attributes; then the attributes;
// then the access list, which sets the permission bits with it in one step;
// the mode last, which then changes only the set-id and sticky bits. Where a
// change is refused the new file may still end up right (FAT gives every
// file the same mode and owner); if not, it would be narrower or wider than
// the old one, and the refused call's error stops the replacement. The
// owner counts only for root: another account cannot give a file away, and
// its new file is its own, as with any editor's.
int GiveModeAndOwner(int fd, const std::string& name, const struct stat& old,
                     const OldAttributes& attributes) {
  int refused = 0;
  if (fchown(fd, old.st_uid, old.st_gid) != 0) {
    if (!KeepsNoModes(errno)) return DosErrorOfPath(errno, name);
    refused = errno;
  }
  if (const int err = GiveAttributes(fd, name, attributes)) return err;
  if (const int err = GiveAccessList(fd, name, attributes)) return err;
  if (fchmod(fd, old.st_mode & 07777) != 0) {
    if (!KeepsNoModes(errno)) return DosErrorOfPath(errno, name);
    if (refused == 0) refused = errno;
  }
  struct stat now;
  if (fstat(fd, &now) != 0) return DosErrorOfPath(errno, name);
  const bool modeRight = (now.st_mode & 07777) == (old.st_mode & 07777);
  const bool ownerRight = geteuid() != 0 || (now.st_uid == old.st_uid && now.st_gid == old.st_gid);
  if (modeRight && ownerRight) return 0;
  return DosErrorOfPath(refused != 0 ? refused : EPERM, name);
}

int MatchTheOpenFile(int fd, const std::string& name, int modelFd, const std::string& modelName) {
  struct stat old;
  if (fstat(modelFd, &old) != 0) return DosErrorOfPath(errno, modelName);
  OldAttributes attributes;
  if (const int err = ReadAttributes(modelFd, modelName, attributes)) return err;
  return GiveModeAndOwner(fd, name, old, attributes);
}

}  // namespace

int PosixMatchModeAndOwnerOf(int fd, const std::string& name, int modelFd,
                             const std::string& modelName) {
  if (fd < 0 || modelFd < 0) return kErrorFileNotOpen;
  // The very file whose bytes were read, through its descriptor: whatever
  // its name holds by now (another file renamed over it, a link to a file
  // only root may read) gives the new file nothing.
  return MatchTheOpenFile(fd, name, modelFd, modelName);
}

int PosixMatchModeAndOwner(int fd, const std::string& name, const std::string& model) {
  if (fd < 0) return kErrorFileNotOpen;
  // Not through a link: the caller has made sure the name holds a regular
  // file of its own (or nothing). Only a look is taken at what is there
  // (no driver or FIFO reached), and the regular file looked at is opened
  // through that look, to read its attributes from the very file.
  int probe;
  do {
    probe = open(model.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  } while (probe < 0 && errno == EINTR);
  if (probe >= 0) {
    struct stat seen;
    if (fstat(probe, &seen) != 0 || !S_ISREG(seen.st_mode)) {
      close(probe);
      return kErrorAccessDenied;
    }
    const int modelFd = ReopenRegularFile(probe, O_RDONLY | O_NONBLOCK);
    const int openErr = errno;
    close(probe);
    if (modelFd < 0) return DosErrorOfPath(openErr, model);
    const int err = MatchTheOpenFile(fd, name, modelFd, model);
    close(modelFd);
    return err;
  }
  if (errno == ELOOP) return kErrorAccessDenied;
  if (errno != ENOENT) return DosErrorOfPath(errno, model);
  // A file that replaces nothing is made as any new file there would be.
  const mode_t mask = umask(0);
  umask(mask);
  bool given = false;
  if (const int err = GiveDirectoryDefault(fd, name, 0666, given)) return err;
  if (given) return 0;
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
