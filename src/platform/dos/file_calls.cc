// The file calls on DOS: DOS handles are the C library's file numbers, DOS
// reports its own error numbers, the read-only mark is the file attribute,
// and DOS has no links, so the program's own files need no more care than
// any other. A file being rewritten is opened denying others write access,
// which holds where SHARE is loaded.
#include "platform/file_calls.h"

#include <array>
#include <atomic>

#include "platform/disk_steps.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_files.h"

namespace {

std::atomic<bool> gStopsHeld{false};

// Handles whose every write goes to the file's end (DOS's handles are
// small numbers).
constexpr int kAppendSlots = 256;
std::array<std::atomic<bool>, kAppendSlots> gAppends{};

void MarkAppend(int fd, bool append) {
  if (fd >= 0 && fd < kAppendSlots) gAppends[static_cast<std::size_t>(fd)].store(append);
}

bool Appends(int fd) {
  return fd >= 0 && fd < kAppendSlots && gAppends[static_cast<std::size_t>(fd)].load();
}

// What stands at a name: nothing (false), or its attributes.
int LookAt(const std::string& path, bool& exists, unsigned& attributes) {
  exists = false;
  attributes = 0;
  const int err = DosGetAttributes(path, attributes);
  if (err == kErrorFileNotFound) return 0;
  if (err != 0) return err;
  exists = true;
  return 0;
}

// Only an ordinary file without the read-only mark may be written.
bool Writable(unsigned attributes) {
  return (attributes & (kDosAttributeReadOnly | kDosAttributeDirectory | kDosAttributeLabel)) == 0;
}

int SizeOf(int fd, std::int64_t& size) {
  std::int64_t here = 0;
  if (const int err = DosSeek(fd, 1, 0, here)) return err;
  if (const int err = DosSeek(fd, 2, 0, size)) return err;
  std::int64_t back = 0;
  return DosSeek(fd, 0, here, back);
}

// After the open: a character device (CON, NUL, PRN and the like, which DOS
// opens by name in any directory) is no file.
int AcceptOpened(int fd, OpenedFile& opened) {
  unsigned information = 0;
  if (DosDeviceInformation(fd, information) != 0 ||
      (information & kDosDeviceIsCharacterDevice) != 0) {
    DosClose(fd);
    return kErrorAccessDenied;
  }
  if (const int err = SizeOf(fd, opened.size)) {
    DosClose(fd);
    return err;
  }
  opened.fd = fd;
  MarkAppend(fd, false);
  return 0;
}

int OpenExisting(const std::string& path, OpenedFile& opened) {
  bool exists = false;
  unsigned attributes = 0;
  if (const int err = LookAt(path, exists, attributes)) return err;
  if (exists && !Writable(attributes)) return kErrorAccessDenied;
  int fd = -1;
  if (const int err = DosOpen(path, kDosReadWrite | kDosDenyWrite, fd)) return err;
  return AcceptOpened(fd, opened);
}

int RequireOwnFileOrNothing(const std::string& path) {
  bool exists = false;
  unsigned attributes = 0;
  if (const int err = LookAt(path, exists, attributes)) return err;
  if (exists && !Writable(attributes)) return kErrorAccessDenied;
  return 0;
}

// A hidden or system file at the name, which the directory search does not
// find: what takes the name anew (a new TARV.CFG, a new log) must not
// replace or empty it; it is the SysOp's, as on Windows, whose own create
// refuses such a file.
bool HasHiddenOrSystemMark(const std::string& path) {
  unsigned attributes = 0;
  return DosGetAttributes(path, attributes) == 0 &&
         (attributes & (kDosAttributeHidden | kDosAttributeSystem)) != 0;
}

int OwnFilePath(const std::string& path, std::string& target) {
  target = path;
  if (const int refused = RequireOwnFileOrNothing(path)) return refused;
  return HasHiddenOrSystemMark(path) ? kErrorAccessDenied : 0;
}

int CutAt(int fd, std::int64_t size) {
  std::int64_t at = 0;
  if (const int err = DosSeek(fd, 0, size, at)) return err;
  std::size_t none = 0;
  return DosWrite(fd, nullptr, 0, none);
}

int OpenOwn(const std::string& path, OwnFileUse use, OpenedFile& opened) {
  if (const int refused = RequireOwnFileOrNothing(path)) return refused;
  if (use == OwnFileUse::kRewrite && HasHiddenOrSystemMark(path)) return kErrorAccessDenied;
  // A file only ever added to (the log) is shared with other runs that add
  // to it, each write going to its end.
  const unsigned mode =
      use == OwnFileUse::kReadWrite ? kDosReadWrite | kDosDenyWrite : kDosReadWrite;
  int fd = -1;
  int err = DosOpen(path, mode, fd);
  if (err == kErrorFileNotFound && use == OwnFileUse::kRewrite) {
    err = DosCreateNew(path, fd);
    if (err == kErrorAccessDenied) err = DosOpen(path, mode, fd);  // made meanwhile
  }
  if (err != 0) return err;
  if (const int refused = AcceptOpened(fd, opened)) return refused;
  if (use == OwnFileUse::kRewrite) {
    if (const int cut = CutAt(opened.fd, 0)) {
      DosClose(opened.fd);
      opened.fd = -1;
      return cut;
    }
    opened.size = 0;
  }
  MarkAppend(opened.fd, use != OwnFileUse::kReadWrite);
  return 0;
}

int CreateFresh(const std::string& path, OpenedFile& opened) {
  // Only another node of the network set on it can put a new file at the
  // name between the erase and the create, over and over; after a few
  // rounds that is a refusal.
  constexpr int kAttempts = 8;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    bool exists = false;
    unsigned attributes = 0;
    if (const int err = LookAt(path, exists, attributes)) return err;
    if (exists) {
      if (!Writable(attributes)) return kErrorAccessDenied;
      const int err = DosDelete(path);
      if (err != 0 && err != kErrorFileNotFound) return err;
    }
    int fd = -1;
    const int err = DosCreateNew(path, fd);
    if (err == 0) {
      opened.fd = fd;
      opened.size = 0;
      MarkAppend(fd, false);
      return 0;
    }
    if (err != kErrorAccessDenied) return err;
  }
  return kErrorAccessDenied;
}

int Read(int fd, void* data, std::size_t count, std::size_t& got) {
  NoteReadCall();
  return DosRead(fd, data, count, got);
}

int WriteAll(int fd, const void* data, std::size_t count, std::size_t& done) {
  done = 0;
  if (count == 0) return 0;  // a write of nothing would cut the file
  if (Appends(fd)) {
    std::int64_t end = 0;
    if (const int err = DosSeek(fd, 2, 0, end)) return err;
  }
  const char* bytes = static_cast<const char*>(data);
  while (done < count) {
    NoteWriteCall();
    std::size_t wrote = 0;
    if (const int err = DosWrite(fd, bytes + done, count - done, wrote)) return err;
    if (wrote == 0) return kErrorDiskWrite;
    done += wrote;
  }
  return 0;
}

int ReadAt(int fd, void* data, std::size_t count, std::int64_t offset, std::size_t& got) {
  got = 0;
  std::int64_t here = 0;
  std::int64_t at = 0;
  if (const int err = DosSeek(fd, 1, 0, here)) return err;
  if (const int err = DosSeek(fd, 0, offset, at)) return err;
  char* into = static_cast<char*>(data);
  while (got < count) {
    std::size_t some = 0;
    if (const int err = Read(fd, into + got, count - got, some)) return err;
    if (some == 0) break;
    got += some;
  }
  return DosSeek(fd, 0, here, at);
}

int Seek(int fd, std::int64_t offset) {
  std::int64_t at = 0;
  return DosSeek(fd, 0, offset, at);
}

int Sync(int fd) {
  if (const int err = DosCommit(fd)) return err;
  NoteDiskStep(DiskStep::kDataSync, fd);
  return 0;
}

// FAT has no way to set clusters aside without writing them (extending a
// file hands it the clusters as they lie, old bytes and all): the room is
// found as the pass writes, and a full disk is told then.
int Reserve(int, std::int64_t) { return 0; }

// DOS writes a file's buffers when they are needed for something else, and
// at the commit; nothing can be asked to start sooner.
int StartWritingOut(int, std::int64_t, std::int64_t) { return 0; }

int Close(int fd) {
  MarkAppend(fd, false);
  ForgetMarks(fd);
  return DosClose(fd);
}

std::int64_t OffsetAtStop(int fd) {
  std::int64_t here = 0;
  if (DosSeek(fd, 1, 0, here) != 0) return -1;
  return here;
}

bool WriteAtStop(int fd, const void* data, std::size_t count) {
  std::size_t done = 0;
  return WriteAll(fd, data, count, done) == 0;
}

// FAT keeps no file numbers: an open file cannot be told by name, so a
// stop leaves a temporary file in place.
bool IdentityOf(int, FileIdentity&) { return false; }

void RemoveIfStillThereAtStop(const char*, const FileIdentity&) {}

constexpr FileCalls kSystemCalls{
    .OpenExisting = OpenExisting,
    .OpenOwn = OpenOwn,
    .CreateFresh = CreateFresh,
    .OwnFilePath = OwnFilePath,
    .FileExists = DosFileExists,
    .ResolveFileName = DosResolveFileName,
    .Read = Read,
    .Write = WriteAll,
    .ReadAt = ReadAt,
    .Size = SizeOf,
    .Seek = Seek,
    .Cut = CutAt,
    .Reserve = Reserve,
    .Sync = Sync,
    .StartWritingOut = StartWritingOut,
    .Close = Close,
    .MatchModeAndOwner = DosMatchModeAndOwner,
    .MatchModeAndOwnerOf = DosMatchModeAndOwnerOf,
    .Replace = DosReplace,
    .ClaimDirectory = DosClaimDirectory,
    .RequireDirectoryClaim = DosRequireDirectoryClaim,
    .ReleaseDirectory = DosReleaseDirectory,
    .OffsetAtStop = OffsetAtStop,
    .WriteAtStop = WriteAtStop,
    .IdentityOf = IdentityOf,
    .RemoveIfStillThereAtStop = RemoveIfStillThereAtStop,
};

}  // namespace

const FileCalls& SystemFileCalls() { return kSystemCalls; }

// DOS runs one program: the only stops that come between two statements are
// the signals DJGPP raises for a fault, whose handler leaves the flush out
// while stops are held.
void HoldStops() { gStopsHeld.store(true); }

void ReleaseStops() { gStopsHeld.store(false); }

bool StopsHeld() { return gStopsHeld.load(); }
