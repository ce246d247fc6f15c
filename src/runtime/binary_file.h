// DOS binary files: open an existing file for reading and writing, create a
// temporary file, read and write byte counts, end-of-file test, sync, close,
// and the replacement of a file by a finished temporary one, over the
// system's file calls (platform/file_calls.h). Every failure is the
// runtime-error stop at the caller's place.
//
// Each open file reads and writes through a buffer of its own, so a pass of
// 161-byte records costs one system call per 256 KiB rather than one per
// record. What a write hands over counts as written: it reaches the file at
// the latest when the file is synced, closed, read or tested for its end, and
// at every stop of the program (runtime error, break key, a signal that ends
// it), as DOS writes a program's files out when it ends.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/file_calls.h"
#include "runtime/runtime_error.h"

// The build says how large (TARV_BUFFER_KIB): on DOS under what one call
// moves (64 KiB less a little), and small enough for the program to run in
// 3 MiB, the eight files' buffers taking 768 KiB.
#ifndef TARV_BUFFER_KIB
#error "TARV_BUFFER_KIB: the build names the size of a file's buffer"
#endif
inline constexpr std::size_t kBinaryBufferSize = std::size_t{TARV_BUFFER_KIB} * 1024;
// Files open at once; one more is runtime error 4, too many open files.
inline constexpr std::size_t kBinaryFilesOpenAtOnce = 8;

// Buffered bytes remember which write call handed them over, so a failure
// is reported where it was asked for: runs of bytes, one call place each.
struct PendingRun {
  std::size_t begin;
  ErrorPlace place;
};
inline constexpr std::size_t kPendingRuns = 8;

// One open file's buffer, one of a fixed set, while the file is open.
// Reading: data[next, filled) are the file's bytes from the position on.
// Writing: data[0, pending) go to the file from offset start on. Never both
// at once. What the stop flush reads from a signal handler is atomic, and
// pending grows only after the bytes are in (the handler runs on the same
// thread, so release order is all it needs). Only this module touches it;
// it is shown here so that the calls made once per record are inline.
struct BinaryBuffer {
  std::atomic<bool> inUse{false};
  std::atomic<int> fd{-1};
  std::size_t next = 0;
  std::size_t filled = 0;
  // The last fill came back short: these bytes reach the end that the file
  // had then, and the end-of-file test asks the system again.
  bool holdsEnd = false;
  std::atomic<std::int64_t> start{0};
  std::atomic<std::size_t> pending{0};
  std::array<PendingRun, kPendingRuns> runs{};
  std::size_t runCount = 0;
  // Whole blocks sent out one after the other, in [outFrom, outEnd), that
  // the disk has not yet been asked to take.
  std::int64_t outFrom = 0;
  std::int64_t outEnd = -1;
  // Writes gather here until a whole block of kBinaryBufferSize can go out;
  // the room beyond it takes the write that completes the block.
  unsigned char data[2 * kBinaryBufferSize];
};

// A file variable, as a module-level record of its owner.
struct BinaryFile {
  int fd = -1;
  std::string name;  // the name the file was opened under, as resolved on disk
  // The position of the next read or write, and the size last seen, kept
  // here so the end-of-file test before every record costs no system call
  // while the position is short of that size. A short read, or buffered
  // bytes that reach the end the file had when they were read, ask the
  // system again, so a file that changes meanwhile is still seen right.
  std::int64_t position = 0;
  std::int64_t knownSize = -1;  // -1: not known
  BinaryBuffer* buffer = nullptr;
};

// Opens an existing file for reading and writing at offset 0. A read-only
// file (no write permission bit at all, which is how the DOS read-only mark
// shows here) cannot be opened this way: error 5, even for root.
void OpenBinary(BinaryFile& file, const std::string& name, ErrorPlace place);
// Opens one of the program's own files for reading and writing at offset 0:
// never through a symbolic link, never anything but a regular file (error 5).
void OpenOwnBinary(BinaryFile& file, const std::string& name, ErrorPlace place);
// Creates a temporary file as a new regular file of this run's own, open to
// its owner only: whatever else stands at the name, except a directory or a
// read-only file (error 5), is removed first, never opened. The caller holds
// the directory's claim (FileCalls::ClaimDirectory), so no other run shares
// it.
void CreateTemporaryBinary(BinaryFile& file, const std::string& name, ErrorPlace place);
// A temporary file is removed again at any stop of the program before its
// replacement (runtime error, break key, a signal that ends it) when its
// name still holds the very file this run created, so a run that filled
// the disk leaves it as it found it. KeepTemporaryAtStop(file, true) keeps
// it from then on, (file, false) again not; closing it keeps it.
void KeepTemporaryAtStop(const BinaryFile& file, bool keep);
// Reads up to count bytes; returns the count transferred (0 at end of file).
// A read of a whole buffer or more, with nothing held, goes straight into
// the caller's bytes.
inline std::size_t ReadBinary(BinaryFile& file, void* buffer, std::size_t count, ErrorPlace place);
// Writes count bytes; returns the count transferred. A write of a whole
// buffer or more, or of a quarter of one with nothing held, goes straight to
// the file. Bytes the disk does not
// take whole when they go out (full disk) are runtime error 101. A failure
// of buffered bytes is reported at the place of the write call that handed
// over the first byte that failed, whichever call sent them out, so a full
// disk stops the program at the same call as without the buffer.
inline std::size_t WriteBinary(BinaryFile& file, const void* buffer, std::size_t count,
                               ErrorPlace place);
// True when the read position is at or past the file's size.
inline bool AtEndOfFile(BinaryFile& file, ErrorPlace place);

// The same three for whatever the inline calls do not serve from the buffer.
std::size_t ReadThroughBuffer(BinaryFile& file, void* buffer, std::size_t count, ErrorPlace place);
std::size_t WriteThroughBuffer(BinaryFile& file, const void* buffer, std::size_t count,
                               ErrorPlace place);
bool AtEndThroughBuffer(BinaryFile& file, ErrorPlace place);

// Reserves the disk's room for the file's first size bytes before they are
// written (FileCalls::Reserve): a disk too small for them is error 101 now.
// The file may be size bytes long afterwards; CutBinaryAtPosition cuts it
// back to what was written.
void ReserveBinary(BinaryFile& file, std::int64_t size, ErrorPlace place);
void CutBinaryAtPosition(BinaryFile& file, ErrorPlace place);

// Sends out what is buffered and flushes the file's data to the disk.
void SyncBinary(BinaryFile& file, ErrorPlace place);
// Sends out what is buffered and closes the file.
void CloseBinary(BinaryFile& file, ErrorPlace place);
// An operation on a closed file variable is runtime error 103.

// Sends out what is buffered for every open file, ignoring failures: run at
// every stop of the program (a stop hook, also from the handlers of signals
// that end it). Async-signal-safe; safe to run more than once.
void FlushBinaryFilesAtStop();

// Claims the directory that holds path, a temporary file's name, waiting up
// to waitMs for another run to give it up (FileCalls::ClaimDirectory); a
// refusal is runtime error 5 at place. ReleaseDirectory gives it up.
void ClaimDirectoryOf(const std::string& path, int waitMs, ErrorPlace place);
// Error 5 at place unless the claim still holds (on POSIX systems: the lock
// file's name still holds the very file that is locked), made just before a
// temporary file takes its target's place.
void RequireDirectoryClaim(ErrorPlace place);
void ReleaseDirectory();

// Gives the open file the permission bits of the file named model (and its
// owner, where the system allows), through the descriptor; when model does not
// exist under any spelling, the bits a newly created file would have.
void MatchModeAndOwner(BinaryFile& file, const std::string& model, ErrorPlace place);
// The same from the open file model itself (its descriptor), never by name:
// the new file takes the mode and owner of the very file whose bytes it holds.
void MatchModeAndOwnerOf(BinaryFile& file, const BinaryFile& model, ErrorPlace place);
// A file system that keeps no modes or owners (FAT) is not an error for
// either: the file keeps what the mount gives it.

// Puts the finished temporary file, still open, in the place of target in one
// atomic step: it is renamed over target and the directory is synced; the
// caller closes it afterwards. If the temporary file's name no longer holds
// the very file that is open, the rename is refused with error 5 and target
// stays (the open descriptor keeps the file's identity from being reused).
// When target existed only under another spelling of its name, that old
// entry is removed afterwards, so one file remains, named as typed.
void ReplaceFileAtomically(BinaryFile& temporary, const std::string& target, ErrorPlace place);

// The three calls of a pass over a file, made once per record: what most of
// them come to is done here, inline, the rest by the calls through the
// buffer.
inline std::size_t ReadBinary(BinaryFile& file, void* buffer, std::size_t count, ErrorPlace place) {
  // Served from the buffer whole: the file is open, nothing written waits,
  // and the bytes are there.
  BinaryBuffer* held = file.buffer;
  if (held != nullptr && file.fd >= 0 && held->pending.load(std::memory_order_relaxed) == 0 &&
      held->filled - held->next >= count) {
    std::memcpy(buffer, held->data + held->next, count);
    held->next += count;
    file.position += static_cast<std::int64_t>(count);
    return count;
  }
  return ReadThroughBuffer(file, buffer, count, place);
}

inline std::size_t WriteBinary(BinaryFile& file, const void* buffer, std::size_t count,
                               ErrorPlace place) {
  // Behind the last write, from the same call, leaving the block unfilled.
  BinaryBuffer* held = file.buffer;
  if (held != nullptr && file.fd >= 0 && held->filled == 0) {
    const std::size_t pending = held->pending.load(std::memory_order_relaxed);
    if (pending != 0 && pending + count < kBinaryBufferSize &&
        SamePlace(held->runs[held->runCount - 1].place, place)) {
      std::memcpy(held->data + pending, buffer, count);
      held->pending.store(pending + count, std::memory_order_release);
      file.position += static_cast<std::int64_t>(count);
      if (file.knownSize >= 0 && file.position > file.knownSize) file.knownSize = file.position;
      return count;
    }
  }
  return WriteThroughBuffer(file, buffer, count, place);
}

inline bool AtEndOfFile(BinaryFile& file, ErrorPlace place) {
  // Buffered bytes ahead, which do not reach the end the file had.
  const BinaryBuffer* held = file.buffer;
  if (held != nullptr && file.fd >= 0 && held->pending.load(std::memory_order_relaxed) == 0 &&
      held->next < held->filled && !held->holdsEnd) {
    return false;
  }
  return AtEndThroughBuffer(file, place);
}
