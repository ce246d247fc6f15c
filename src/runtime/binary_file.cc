// DOS binary files: the file variable's buffer and bookkeeping over the
// system's file calls (platform/file_calls.h), which return what went wrong;
// the stops are made here, at the caller's place.
#include "runtime/binary_file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "platform/file_calls.h"
#include "platform/file_names.h"
#include "runtime/halt.h"

namespace {

static_assert(std::atomic<std::size_t>::is_always_lock_free &&
                  std::atomic<std::int64_t>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the stop flush reads these in signal handlers");

// Static, so that a signal handler finds them without a lock and the pages
// of a buffer never used are never touched.
BinaryBuffer gBuffers[kBinaryFilesOpenAtOnce];

// The temporary files this run created and removes again at a stop: read
// by a signal handler, so fixed in size and set before they are armed.
struct TemporaryAtStop {
  std::atomic<bool> armed{false};
  int fd = -1;
  FileIdentity identity;
  char path[4096] = {};
};
TemporaryAtStop gTemporaries[2];

void RemoveTemporariesAtStop() {
  const FileCalls& calls = Files();
  for (TemporaryAtStop& temporary : gTemporaries) {
    if (!temporary.armed.load()) continue;
    temporary.armed.store(false);
    calls.RemoveIfStillThereAtStop(temporary.path, temporary.identity);
  }
}

// Arms the removal of the temporary file just created at fd, named path.
// Called with stops held: a stop that came between the create and this
// would leave the file behind.
void ArmTemporary(int fd, const std::string& path) {
  static bool hookAdded = false;
  if (!hookAdded) {
    AddSignalSafeStopHook(RemoveTemporariesAtStop);
    hookAdded = true;
  }
  FileIdentity identity;
  if (!Files().IdentityOf(fd, identity) || path.size() >= sizeof gTemporaries[0].path) return;
  for (TemporaryAtStop& temporary : gTemporaries) {
    if (temporary.armed.load() && temporary.fd != fd) continue;
    temporary.armed.store(false);
    temporary.fd = fd;
    temporary.identity = identity;
    std::memcpy(temporary.path, path.c_str(), path.size() + 1);
    temporary.armed.store(true);
    return;
  }
}

void AttachBuffer(BinaryFile& file, int fd, ErrorPlace place) {
  static bool hookAdded = false;
  if (!hookAdded) {
    AddSignalSafeStopHook(FlushBinaryFilesAtStop);
    hookAdded = true;
  }
  for (BinaryBuffer& held : gBuffers) {
    if (held.inUse.load()) continue;
    held.next = 0;
    held.filled = 0;
    held.holdsEnd = false;
    held.pending.store(0);
    held.start.store(0);
    held.runCount = 0;
    held.outFrom = 0;
    held.outEnd = -1;
    held.fd.store(fd);
    held.inUse.store(true);
    file.buffer = &held;
    return;
  }
  Files().Close(fd);
  RunError(kErrorTooManyOpenFiles, place);
}

void ReleaseBuffer(BinaryFile& file) {
  if (file.buffer == nullptr) return;
  file.buffer->inUse.store(false);
  file.buffer->fd.store(-1);
  file.buffer = nullptr;
}

// Runtime error 103 unless the file variable holds an open file.
BinaryBuffer& OpenBuffer(BinaryFile& file, ErrorPlace place) {
  if (file.fd < 0 || file.buffer == nullptr) RunError(kErrorFileNotOpen, place);
  return *file.buffer;
}

ErrorPlace PlaceOfByte(const BinaryBuffer& held, std::size_t offset) {
  ErrorPlace place = held.runs[0].place;
  for (std::size_t i = 0; i < held.runCount && held.runs[i].begin <= offset; ++i)
    place = held.runs[i].place;
  return place;
}

// Sends the buffered writes out. A failure stops the program at the place
// of the write that handed over the first byte that did not go out.
void SendPendingBytes(BinaryFile& file) {
  BinaryBuffer& held = *file.buffer;
  const std::size_t pending = held.pending.load(std::memory_order_relaxed);
  std::size_t done = 0;
  const int err = Files().Write(file.fd, held.data, pending, done);
  // Emptied before any stop, which would otherwise send the bytes again;
  // pending first, so a stop in between sees nothing left to send.
  held.pending.store(0, std::memory_order_release);
  held.start.store(held.start.load(std::memory_order_relaxed) + static_cast<std::int64_t>(done),
                   std::memory_order_release);
  StopOnError(err, PlaceOfByte(held, done));
}

// Drops the runs of the first shift bytes, which went out.
void ShiftRuns(BinaryBuffer& held, std::size_t shift, std::size_t pending) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < held.runCount; ++i) {
    const std::size_t end = i + 1 < held.runCount ? held.runs[i + 1].begin : pending;
    if (end <= shift) continue;
    held.runs[kept++] =
        PendingRun{held.runs[i].begin > shift ? held.runs[i].begin - shift : 0, held.runs[i].place};
  }
  held.runCount = kept;
}

// A file written in one long run of blocks, such as the rewritten prompt
// file, goes to the disk as it is written rather than all at the sync: the
// disk works while the program goes on, and the sync at the end has little
// left to wait for. A failure there is that of the bytes just sent out.
constexpr std::int64_t kWritingOutStep = 16 * static_cast<std::int64_t>(kBinaryBufferSize);

void AskForWritingOut(BinaryFile& file, std::int64_t blockStart, std::int64_t blockEnd,
                      ErrorPlace place) {
  BinaryBuffer& held = *file.buffer;
  if (held.outEnd != blockStart) held.outFrom = blockStart;
  held.outEnd = blockEnd;
  if (blockEnd - held.outFrom < kWritingOutStep) return;
  const int err = Files().StartWritingOut(file.fd, held.outFrom, blockEnd - held.outFrom);
  held.outFrom = blockEnd;
  StopOnError(err, place);
}

// Sends out the first kBinaryBufferSize buffered bytes and keeps the rest.
// The blocks follow each other from where the writes began, so on a file
// written from its start each one covers whole pages of the system's cache,
// which costs it much less than blocks that end inside a page.
void SendFullBlock(BinaryFile& file) {
  BinaryBuffer& held = *file.buffer;
  const std::size_t pending = held.pending.load(std::memory_order_relaxed);
  const std::int64_t start = held.start.load(std::memory_order_relaxed);
  const ErrorPlace lastPlace = PlaceOfByte(held, kBinaryBufferSize - 1);
  std::size_t done = 0;
  const int err = Files().Write(file.fd, held.data, kBinaryBufferSize, done);
  if (err != 0) {
    held.pending.store(0, std::memory_order_release);
    held.start.store(start + static_cast<std::int64_t>(done), std::memory_order_release);
    RunError(err, PlaceOfByte(held, done));
  }
  // The rest moves to the front with stops held back, so that a stop finds
  // the buffer as it was or as it is after the move, never between.
  HoldStops();
  const std::size_t rest = pending - kBinaryBufferSize;
  std::memcpy(held.data, held.data + kBinaryBufferSize, rest);
  held.start.store(start + static_cast<std::int64_t>(kBinaryBufferSize), std::memory_order_release);
  held.pending.store(rest, std::memory_order_release);
  ShiftRuns(held, kBinaryBufferSize, pending);
  ReleaseStops();
  AskForWritingOut(file, start, start + static_cast<std::int64_t>(kBinaryBufferSize), lastPlace);
}

inline void SendPending(BinaryFile& file) {
  if (file.buffer->pending.load(std::memory_order_relaxed) != 0) SendPendingBytes(file);
}

// Bytes read ahead are given back, so that the next read or write works at
// the position.
void DropReadAhead(BinaryFile& file, ErrorPlace place) {
  BinaryBuffer& held = *file.buffer;
  if (held.filled == 0) return;
  if (held.next < held.filled) StopOnError(Files().Seek(file.fd, file.position), place);
  held.next = 0;
  held.filled = 0;
  held.holdsEnd = false;
}

void Remember(BinaryFile& file, const std::string& path, const OpenedFile& opened) {
  file.fd = opened.fd;
  file.name = path;
  file.position = 0;
  file.knownSize = opened.size;
}

// Opens through open, which reports what it opened, and gives the file its
// buffer. Opening a file variable that is still open closes it first, as
// DOS does.
template <typename OpenCall>
void OpenWith(BinaryFile& file, const std::string& name, ErrorPlace place, OpenCall open) {
  if (file.fd >= 0) CloseBinary(file, place);
  std::string path = ResolveFileName(name);
  OpenedFile opened;
  StopOnError(open(path, opened), place);
  AttachBuffer(file, opened.fd, place);
  Remember(file, path, opened);
}

}  // namespace

void OpenBinary(BinaryFile& file, const std::string& name, ErrorPlace place) {
  OpenWith(file, name, place, [](const std::string& path, OpenedFile& opened) {
    return Files().OpenExisting(path, opened);
  });
}

void OpenOwnBinary(BinaryFile& file, const std::string& name, ErrorPlace place) {
  OpenWith(file, name, place, [](const std::string& path, OpenedFile& opened) {
    return Files().OpenOwn(path, OwnFileUse::kReadWrite, opened);
  });
}

void CreateTemporaryBinary(BinaryFile& file, const std::string& name, ErrorPlace place) {
  OpenWith(file, name, place, [](const std::string& path, OpenedFile& opened) {
    // Created and armed for removal with stops held, so that a signal or a
    // control event finds either no file yet or one that its stop removes.
    HoldStops();
    const int err = Files().CreateFresh(path, opened);
    if (err == 0) ArmTemporary(opened.fd, path);
    ReleaseStops();
    return err;
  });
}

void KeepTemporaryAtStop(const BinaryFile& file, bool keep) {
  for (TemporaryAtStop& temporary : gTemporaries) {
    if (temporary.fd != file.fd || file.fd < 0) continue;
    if (keep) {
      temporary.armed.store(false);
    } else if (temporary.path[0] != '\0') {
      temporary.armed.store(true);
    }
  }
}

std::size_t ReadThroughBuffer(BinaryFile& file, void* buffer, const std::size_t asked,
                              ErrorPlace place) {
  BinaryBuffer& held = OpenBuffer(file, place);
  std::size_t count = asked;
  SendPending(file);
  auto* into = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  if (held.next == held.filled && count >= kBinaryBufferSize) {
    // Nothing is held and the bytes would fill the buffer anyway: they go
    // straight to the caller, as a large write goes straight to the file.
    held.next = 0;
    held.filled = 0;
    held.holdsEnd = false;
    while (done < count) {
      std::size_t got = 0;
      StopOnError(Files().Read(file.fd, into + done, count - done, got), place);
      if (got == 0) break;
      done += got;
    }
    count = done;
  }
  while (done < count) {
    if (held.next == held.filled) {
      std::size_t got = 0;
      StopOnError(Files().Read(file.fd, held.data, kBinaryBufferSize, got), place);
      held.next = 0;
      held.filled = got;
      held.holdsEnd = held.filled < kBinaryBufferSize;
      if (got == 0) break;
    }
    const std::size_t take = std::min(count - done, held.filled - held.next);
    std::memcpy(into + done, held.data + held.next, take);
    held.next += take;
    done += take;
  }
  file.position += static_cast<std::int64_t>(done);
  if (done < asked) file.knownSize = -1;
  return done;
}

std::size_t WriteThroughBuffer(BinaryFile& file, const void* buffer, std::size_t count,
                               ErrorPlace place) {
  BinaryBuffer& held = OpenBuffer(file, place);
  DropReadAhead(file, place);
  std::size_t pending = held.pending.load(std::memory_order_relaxed);
  bool newRun = pending == 0 || !SamePlace(held.runs[held.runCount - 1].place, place);
  // A write of a whole block or more goes straight to the file; so does one
  // of a quarter block or more when nothing is held, which holding would
  // only copy (the last block of a pass).
  const bool straight =
      count >= kBinaryBufferSize || (pending == 0 && count >= kBinaryBufferSize / 4);
  if (straight || (newRun && held.runCount == kPendingRuns)) {
    SendPending(file);
    pending = 0;
    newRun = true;
  }
  if (straight) {
    // Nothing is held: straight to the file, and to the disk as the
    // buffered blocks go.
    std::size_t done = 0;
    StopOnError(Files().Write(file.fd, buffer, count, done), place);
    AskForWritingOut(file, file.position, file.position + static_cast<std::int64_t>(count), place);
  } else {
    // Less than a block is held, so the write fits behind it.
    if (pending == 0) {
      held.start.store(file.position, std::memory_order_release);
      held.runCount = 0;
    }
    if (newRun) held.runs[held.runCount++] = PendingRun{pending, place};
    std::memcpy(held.data + pending, buffer, count);
    // Counted only once copied, so a stop sends out whole writes only.
    held.pending.store(pending + count, std::memory_order_release);
    if (pending + count >= kBinaryBufferSize) SendFullBlock(file);
  }
  file.position += static_cast<std::int64_t>(count);
  if (file.knownSize >= 0 && file.position > file.knownSize) file.knownSize = file.position;
  return count;
}

bool AtEndThroughBuffer(BinaryFile& file, ErrorPlace place) {
  BinaryBuffer& held = OpenBuffer(file, place);
  SendPending(file);
  const bool buffered = held.next < held.filled;
  if (buffered && !held.holdsEnd) return false;
  if (!buffered && file.knownSize >= 0 && file.position < file.knownSize) return false;
  std::int64_t size = 0;
  StopOnError(Files().Size(file.fd, size), place);
  file.knownSize = size;
  const auto bufferedEnd = file.position + static_cast<std::int64_t>(held.filled - held.next);
  // The file was cut or lengthened since its last bytes were read: they are
  // read again from the position, as they are now.
  if (buffered && bufferedEnd != file.knownSize) DropReadAhead(file, place);
  return file.position >= file.knownSize;
}

void ReserveBinary(BinaryFile& file, std::int64_t size, ErrorPlace place) {
  OpenBuffer(file, place);
  StopOnError(Files().Reserve(file.fd, size), place);
}

void CutBinaryAtPosition(BinaryFile& file, ErrorPlace place) {
  OpenBuffer(file, place);
  SendPending(file);
  StopOnError(Files().Cut(file.fd, file.position), place);
  file.knownSize = file.position;
}

void SyncBinary(BinaryFile& file, ErrorPlace place) {
  OpenBuffer(file, place);
  SendPending(file);
  StopOnError(Files().Sync(file.fd), place);
}

void CloseBinary(BinaryFile& file, ErrorPlace place) {
  OpenBuffer(file, place);
  SendPending(file);
  int fd = file.fd;
  KeepTemporaryAtStop(file, true);
  for (TemporaryAtStop& temporary : gTemporaries) {
    if (temporary.fd == fd) temporary.fd = -1;
  }
  file.fd = -1;
  ReleaseBuffer(file);
  StopOnError(Files().Close(fd), place);
}

void FlushBinaryFilesAtStop() {
  for (BinaryBuffer& held : gBuffers) {
    if (!held.inUse.load()) continue;
    const std::size_t pending = held.pending.load(std::memory_order_acquire);
    if (pending == 0) continue;
    // Whatever a flush cut short by this stop already sent has moved the
    // file's offset; only the rest goes out.
    const int fd = held.fd.load();
    const std::int64_t start = held.start.load();
    const FileCalls& calls = Files();
    const std::int64_t at = calls.OffsetAtStop(fd);
    if (at < start || at - start > static_cast<std::int64_t>(pending)) continue;
    const auto done = static_cast<std::size_t>(at - start);
    // Whatever fails, nothing more can be done at a stop.
    calls.WriteAtStop(fd, held.data + done, pending - done);
    held.pending.store(0);
    held.start.store(start + static_cast<std::int64_t>(pending));
  }
}

void ClaimDirectoryOf(const std::string& path, int waitMs, ErrorPlace place) {
  StopOnError(Files().ClaimDirectory(path, waitMs), place);
}

void RequireDirectoryClaim(ErrorPlace place) {
  StopOnError(Files().RequireDirectoryClaim(), place);
}

void ReleaseDirectory() { Files().ReleaseDirectory(); }

void MatchModeAndOwner(BinaryFile& file, const std::string& model, ErrorPlace place) {
  OpenBuffer(file, place);
  StopOnError(Files().MatchModeAndOwner(file.fd, file.name, ResolveFileName(model)), place);
}

void MatchModeAndOwnerOf(BinaryFile& file, const BinaryFile& model, ErrorPlace place) {
  if (file.fd < 0 || model.fd < 0) RunError(kErrorFileNotOpen, place);
  StopOnError(Files().MatchModeAndOwnerOf(file.fd, file.name, model.fd, model.name), place);
}

void ReplaceFileAtomically(BinaryFile& temporary, const std::string& target, ErrorPlace place) {
  OpenBuffer(temporary, place);
  const std::string oldSpelling = ResolveFileName(target);
  StopOnError(Files().Replace(temporary.fd, temporary.name, target, oldSpelling), place);
}
