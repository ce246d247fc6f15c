// The replacement of a file on DOS, as DOS allows it: the new file is
// committed and closed, the old one erased, and the new one renamed into its
// place, then every buffer written out and the new file opened again under
// its handle's number. DOS's rename refuses an existing
// target and an open file where SHARE is loaded, so no one step does it all.
// What a power cut leaves at each step:
//   - before the erase: the old file whole, and the new one whole beside it
//     under its temporary name;
//   - after the erase, before the rename: no file at the name, and the new
//     one whole under its temporary name (renaming it by hand finishes the
//     job);
//   - after the rename: the new file in place.
// The hidden and system marks of the replaced file go over to the new one
// after the rename (DOS sets marks by name only); the archive mark is set, as
// on every file DOS writes.
#include <array>
#include <cstdint>

#include "platform/disk_steps.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_files.h"
#include "platform/error_numbers.h"

namespace {

constexpr unsigned kKeptMarks = kDosAttributeHidden | kDosAttributeSystem;

// The marks each open file is to take once in place (by handle).
constexpr int kSlots = 256;
std::array<unsigned, kSlots> gMarks{};

bool InRange(int fd) { return fd >= 0 && fd < kSlots; }

int NoteMarksOf(int fd, const std::string& model) {
  if (!InRange(fd)) return kErrorInvalidHandle;
  unsigned attributes = 0;
  const int err = DosGetAttributes(model, attributes);
  if (err == kErrorFileNotFound) {
    gMarks[static_cast<std::size_t>(fd)] = 0;
    return 0;
  }
  if (err != 0) return err;
  gMarks[static_cast<std::size_t>(fd)] = attributes & kKeptMarks;
  return 0;
}

}  // namespace

void ForgetMarks(int fd) {
  if (InRange(fd)) gMarks[static_cast<std::size_t>(fd)] = 0;
}

int DosMatchModeAndOwner(int fd, const std::string&, const std::string& model) {
  if (fd < 0) return kErrorFileNotOpen;
  return NoteMarksOf(fd, model);
}

int DosMatchModeAndOwnerOf(int fd, const std::string&, int modelFd, const std::string& modelName) {
  if (fd < 0 || modelFd < 0) return kErrorFileNotOpen;
  return NoteMarksOf(fd, modelName);
}

// DOS ignores letter case, so the old spelling is the target itself.
int DosReplace(int fd, const std::string& temporary, const std::string& target,
               const std::string&) {
  if (!InRange(fd)) return kErrorFileNotOpen;
  const unsigned marks = gMarks[static_cast<std::size_t>(fd)];
  gMarks[static_cast<std::size_t>(fd)] = 0;
  std::int64_t position = 0;
  if (const int err = DosSeek(fd, 1, 0, position)) return err;
  // The caller has synced the file already; the commit here only keeps a
  // caller that did not from renaming unwritten data, and is no step of its
  // own.
  if (const int err = DosCommit(fd)) return err;
  if (const int err = DosClose(fd)) return err;
  const int erased = DosDelete(target);
  if (erased != 0 && erased != kErrorFileNotFound) return erased;
  DosFlushAllBuffers();
  if (const int err = DosRename(temporary, target)) return err;
  NoteDiskStep(DiskStep::kRename, fd, temporary, target);
  // Set always: a DOS that leaves the mark off a renamed file (DOSBox's
  // drives do) would otherwise hide the new file from a backup by marks.
  if (const int err = DosSetAttributes(target, marks | kDosAttributeArchive)) return err;
  // The directory's sector goes to the disk with DOS's buffers.
  DosFlushAllBuffers();
  NoteDiskStep(DiskStep::kDirectorySync, -1, std::string(), ".");
  // The handle goes on as the file in its new place, as on systems that
  // rename an open file: it is opened again under the same number.
  int reopened = -1;
  if (const int err = DosOpen(target, kDosReadWrite | kDosDenyWrite, reopened)) return err;
  if (reopened != fd) {
    const int err = DosForceDuplicate(reopened, fd);
    DosClose(reopened);
    if (err != 0) return err;
  }
  std::int64_t back = 0;
  return DosSeek(fd, 0, position, back);
}
