// The atomic replacement on POSIX systems, and the mode and owner a
// replacing file takes from the one it replaces.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/disk_steps.h"

#ifdef TARV_HAVE_ACL
#include <acl/libacl.h>
#include <sys/acl.h>
#endif

#include "platform/error_numbers.h"
#include "platform/posix/dos_errors.h"
#include "platform/posix/posix_files.h"

namespace {

// The old file's access list as it was read: the list, or the error that
// came instead.
struct OldList {
#ifdef TARV_HAVE_ACL
  acl_t list = nullptr;
#endif
  int err = 0;
};

OldList ListOfFile(int modelFd) {
  OldList old;
#ifdef TARV_HAVE_ACL
  old.list = acl_get_fd(modelFd);
  if (old.list == nullptr) old.err = errno;
#else
  (void)modelFd;
#endif
  return old;
}

OldList ListOfName(const std::string& model) {
  OldList old;
#ifdef TARV_HAVE_ACL
  old.list = acl_get_file(model.c_str(), ACL_TYPE_ACCESS);
  if (old.list == nullptr) old.err = errno;
#else
  (void)model;
#endif
  return old;
}

void FreeList(OldList& old) {
#ifdef TARV_HAVE_ACL
  if (old.list != nullptr) acl_free(old.list);
  old.list = nullptr;
#else
  (void)old;
#endif
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A file system that keeps no mode or owner of its own (FAT through fusefat
// answers ENOSYS, others EOPNOTSUPP, and some refuse every change with
// EPERM even to root) is no reason to stop by itself: what counts is the
// mode and owner the new file ends up with (see GiveModeAndOwner).
bool KeepsNoModes(int err) { return err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP || err == EPERM; }

#ifdef TARV_HAVE_ACL
// Whether the file has an access list beyond its mode bits; a file system
// without access lists has none.
bool HasExtendedList(int fd) { return acl_extended_fd(fd) == 1; }

// Gives the new file the access list of the old one (a list no wider than
// the mode when the old file has none), so that one the directory's default
// list gave it lets no one in whom the old file kept out. err is the call
// refused, 0 when the new file's list is the old one's.
int GiveAccessList(int fd, const struct stat& old, const OldList& oldList, int& err) {
  err = 0;
  acl_t model = oldList.list;
  acl_t fromMode = nullptr;
  if (model == nullptr) {
    if (oldList.err != ENOTSUP && oldList.err != ENOSYS) return err = oldList.err, -1;
    // The old file's file system keeps no lists: the mode is all it had.
    model = fromMode = acl_from_mode(old.st_mode);
    if (model == nullptr) return err = errno, -1;
  }
  const bool modelPlain = acl_equiv_mode(model, nullptr) == 0;
  const int set = acl_set_fd(fd, model);
  if (set != 0) err = errno;
  if (fromMode != nullptr) acl_free(fromMode);
  if (set == 0) return 0;
  // A list that cannot be set where neither file has one beyond its mode
  // leaves the mode to say it all.
  if (modelPlain && !HasExtendedList(fd) && (err == ENOTSUP || err == ENOSYS || err == EPERM)) {
    err = 0;
    return 0;
  }
  return -1;
}
#endif

// The new file takes the old one's owner, mode and access list. Where a
// change is refused the new file may still end up right (FAT gives every
// file the same mode and owner); if not, it would be narrower or wider than
// the old one, and the refused call's error stops the replacement. The
// owner counts only for root: another account cannot give a file away, and
// its new file is its own, as with any editor's.
int GiveModeAndOwner(int fd, const std::string& name, const struct stat& old, const OldList& list) {
  int refused = 0;
  // Owner first: a change of owner may clear mode bits that chmod then sets.
  if (fchown(fd, old.st_uid, old.st_gid) != 0) {
    if (!KeepsNoModes(errno)) return DosErrorOfPath(errno, name);
    refused = errno;
  }
  if (fchmod(fd, old.st_mode & 07777) != 0) {
    if (!KeepsNoModes(errno)) return DosErrorOfPath(errno, name);
    if (refused == 0) refused = errno;
  }
#ifdef TARV_HAVE_ACL
  int listErr = 0;
  if (GiveAccessList(fd, old, list, listErr) != 0) return DosErrorOfPath(listErr, name);
#else
  (void)list;
#endif
  struct stat now;
  if (fstat(fd, &now) != 0) return DosErrorOfPath(errno, name);
  const bool modeRight = (now.st_mode & 07777) == (old.st_mode & 07777);
  const bool ownerRight = geteuid() != 0 || (now.st_uid == old.st_uid && now.st_gid == old.st_gid);
  if (modeRight && ownerRight) return 0;
  return DosErrorOfPath(refused != 0 ? refused : EPERM, name);
}

}  // namespace

int PosixMatchModeAndOwnerOf(int fd, const std::string& name, int modelFd, const std::string& modelName) {
  if (fd < 0 || modelFd < 0) return kErrorFileNotOpen;
  // The very file whose bytes were read, through its descriptor: whatever
  // its name holds by now (another file renamed over it, a link to a file
  // only root may read) gives the new file nothing.
  struct stat old;
  if (fstat(modelFd, &old) != 0) return DosErrorOfPath(errno, modelName);
  OldList list = ListOfFile(modelFd);
  const int err = GiveModeAndOwner(fd, name, old, list);
  FreeList(list);
  return err;
}

int PosixMatchModeAndOwner(int fd, const std::string& name, const std::string& model) {
  if (fd < 0) return kErrorFileNotOpen;
  struct stat old;
  // Not through a link: the caller has made sure the name holds a regular
  // file of its own (or nothing).
  if (lstat(model.c_str(), &old) == 0) {
    if (!S_ISREG(old.st_mode)) return kErrorAccessDenied;
    // The list is read by name; it must be the list of the file looked at.
    OldList list = ListOfName(model);
    struct stat after;
    const bool same = lstat(model.c_str(), &after) == 0 && SameFile(old, after);
    const int err = same ? GiveModeAndOwner(fd, name, old, list) : kErrorAccessDenied;
    FreeList(list);
    return err;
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
