#include "dos/binary_file.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "dos/file_calls.h"
#include "dos/file_names.h"
#include "dos/halt.h"

namespace {

// Buffered bytes remember which write call handed them over, so a failure
// is reported where it was asked for: runs of bytes, one call place each.
struct PendingRun {
  std::size_t begin;
  ErrorPlace place;
};
constexpr std::size_t kPendingRuns = 8;

}  // namespace

// One open file's buffer. Reading: data[next, filled) are the file's bytes
// from the position on. Writing: data[0, pending) go to the file from offset
// start on. Never both at once. What the stop flush reads from a signal
// handler is atomic, and pending grows only after the bytes are in (the
// handler runs on the same thread, so release order is all it needs).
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
  // Writes gather here until a whole block of kBinaryBufferSize can go out;
  // the room beyond it takes the write that completes the block.
  unsigned char data[2 * kBinaryBufferSize];
};

namespace {

static_assert(std::atomic<std::size_t>::is_always_lock_free && std::atomic<std::int64_t>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the stop flush reads these in signal handlers");

// Static, so that a signal handler finds them without a lock and the pages
// of a buffer never used are never touched.
BinaryBuffer gBuffers[kBinaryFilesOpenAtOnce];

bool SamePlace(ErrorPlace a, ErrorPlace b) { return a.segment == b.segment && a.offset == b.offset; }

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
    held.fd.store(fd);
    held.inUse.store(true);
    file.buffer = &held;
    return;
  }
  close(fd);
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
  RequireOpen(file.fd, place);
  if (file.buffer == nullptr) RunError(kErrorFileNotOpen, place);
  return *file.buffer;
}

ErrorPlace PlaceOfByte(const BinaryBuffer& held, std::size_t offset) {
  ErrorPlace place = held.runs[0].place;
  for (std::size_t i = 0; i < held.runCount && held.runs[i].begin <= offset; ++i) place = held.runs[i].place;
  return place;
}

// Sends the buffered writes out. A failure stops the program at the place
// of the write that handed over the first byte that did not go out.
void SendPendingBytes(BinaryFile& file) {
  BinaryBuffer& held = *file.buffer;
  const std::size_t pending = held.pending.load(std::memory_order_relaxed);
  std::size_t done = 0;
  const int err = WriteAll(file.fd, held.data, pending, done);
  // Emptied before any stop, which would otherwise send the bytes again;
  // pending first, so a stop in between sees nothing left to send.
  held.pending.store(0, std::memory_order_release);
  held.start.store(held.start.load(std::memory_order_relaxed) + static_cast<std::int64_t>(done),
                   std::memory_order_release);
  if (err != 0) FailFileCall(err, file.name, PlaceOfByte(held, done));
}

// Drops the runs of the first shift bytes, which went out.
void ShiftRuns(BinaryBuffer& held, std::size_t shift, std::size_t pending) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < held.runCount; ++i) {
    const std::size_t end = i + 1 < held.runCount ? held.runs[i + 1].begin : pending;
    if (end <= shift) continue;
    held.runs[kept++] = PendingRun{held.runs[i].begin > shift ? held.runs[i].begin - shift : 0, held.runs[i].place};
  }
  held.runCount = kept;
}

// Sends out the first kBinaryBufferSize buffered bytes and keeps the rest.
// The blocks follow each other from where the writes began, so on a file
// written from its start each one covers whole pages of the system's cache,
// which costs it much less than blocks that end inside a page.
void SendFullBlock(BinaryFile& file) {
  BinaryBuffer& held = *file.buffer;
  const std::size_t pending = held.pending.load(std::memory_order_relaxed);
  const std::int64_t start = held.start.load(std::memory_order_relaxed);
  std::size_t done = 0;
  const int err = WriteAll(file.fd, held.data, kBinaryBufferSize, done);
  if (err != 0) {
    held.pending.store(0, std::memory_order_release);
    held.start.store(start + static_cast<std::int64_t>(done), std::memory_order_release);
    FailFileCall(err, file.name, PlaceOfByte(held, done));
  }
  // The rest moves to the front with signals held back, so that a stop
  // finds the buffer as it was or as it is after the move, never between.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  const std::size_t rest = pending - kBinaryBufferSize;
  std::memcpy(held.data, held.data + kBinaryBufferSize, rest);
  held.start.store(start + static_cast<std::int64_t>(kBinaryBufferSize), std::memory_order_release);
  held.pending.store(rest, std::memory_order_release);
  ShiftRuns(held, kBinaryBufferSize, pending);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

inline void SendPending(BinaryFile& file) {
  if (file.buffer->pending.load(std::memory_order_relaxed) != 0) SendPendingBytes(file);
}

// Bytes read ahead are given back, so that the next read or write works at
// the position.
void DropReadAhead(BinaryFile& file, ErrorPlace place) {
  BinaryBuffer& held = *file.buffer;
  if (held.filled == 0) return;
  if (held.next < held.filled && lseek(file.fd, static_cast<off_t>(file.position), SEEK_SET) < 0) {
    FailFileCall(errno, file.name, place);
  }
  held.next = 0;
  held.filled = 0;
  held.holdsEnd = false;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void Remember(BinaryFile& file, const std::string& path, const struct stat& st) {
  file.name = path;
  file.position = 0;
  file.knownSize = static_cast<std::int64_t>(st.st_size);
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
  const int fd = OpenExistingForWriting(path, st, place);
  AttachBuffer(file, fd, place);
  file.fd = fd;
  file.name = path;
  file.position = 0;
  file.knownSize = static_cast<std::int64_t>(st.st_size);
}

void CreateBinary(BinaryFile& file, const std::string& name, ErrorPlace place) {
  if (file.fd >= 0) CloseBinary(file, place);
  std::string path = ResolveFileName(name);
  const int fd = CreateEmptied(path, O_RDWR, place);
  AttachBuffer(file, fd, place);
  file.fd = fd;
  file.name = path;
  file.position = 0;
  file.knownSize = 0;
}

void OpenOwnBinary(BinaryFile& file, const std::string& name, ErrorPlace place) {
  if (file.fd >= 0) CloseBinary(file, place);
  std::string path = ResolveFileName(name);
  struct stat st;
  const int fd = OpenOwnFile(path, O_RDWR, st, place);
  AttachBuffer(file, fd, place);
  file.fd = fd;
  Remember(file, path, st);
}

void CreateTemporaryBinary(BinaryFile& file, const std::string& name, ErrorPlace place) {
  if (file.fd >= 0) CloseBinary(file, place);
  std::string path = ResolveFileName(name);
  struct stat st;
  const int fd = CreateFreshFile(path, st, place);
  AttachBuffer(file, fd, place);
  file.fd = fd;
  Remember(file, path, st);
}

std::size_t ReadBinary(BinaryFile& file, void* buffer, std::size_t count, ErrorPlace place) {
  BinaryBuffer& held = OpenBuffer(file, place);
  SendPending(file);
  auto* into = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    if (held.next == held.filled) {
      const long got = ReadSome(file.fd, held.data, kBinaryBufferSize);
      if (got < 0) FailFileCall(errno, file.name, place);
      held.next = 0;
      held.filled = static_cast<std::size_t>(got);
      held.holdsEnd = held.filled < kBinaryBufferSize;
      if (got == 0) break;
    }
    const std::size_t take = std::min(count - done, held.filled - held.next);
    std::memcpy(into + done, held.data + held.next, take);
    held.next += take;
    done += take;
  }
  file.position += static_cast<std::int64_t>(done);
  if (done < count) file.knownSize = -1;
  return done;
}

std::size_t WriteBinary(BinaryFile& file, const void* buffer, std::size_t count, ErrorPlace place) {
  BinaryBuffer& held = OpenBuffer(file, place);
  DropReadAhead(file, place);
  std::size_t pending = held.pending.load(std::memory_order_relaxed);
  bool newRun = pending == 0 || !SamePlace(held.runs[held.runCount - 1].place, place);
  if (count >= kBinaryBufferSize || (newRun && held.runCount == kPendingRuns)) {
    SendPending(file);
    pending = 0;
    newRun = true;
  }
  if (count >= kBinaryBufferSize) {
    // Too large for the buffer, and nothing is held: straight to the file.
    WriteWhole(file.fd, buffer, count, file.name, place);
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

bool AtEndOfFile(BinaryFile& file, ErrorPlace place) {
  BinaryBuffer& held = OpenBuffer(file, place);
  SendPending(file);
  const bool buffered = held.next < held.filled;
  if (buffered && !held.holdsEnd) return false;
  if (!buffered && file.knownSize >= 0 && file.position < file.knownSize) return false;
  struct stat st;
  if (fstat(file.fd, &st) != 0) FailFileCall(errno, file.name, place);
  file.knownSize = static_cast<std::int64_t>(st.st_size);
  const auto bufferedEnd = file.position + static_cast<std::int64_t>(held.filled - held.next);
  // The file was cut or lengthened since its last bytes were read: they are
  // read again from the position, as they are now.
  if (buffered && bufferedEnd != file.knownSize) DropReadAhead(file, place);
  return file.position >= file.knownSize;
}

void SyncBinary(BinaryFile& file, ErrorPlace place) {
  OpenBuffer(file, place);
  SendPending(file);
  while (fsync(file.fd) != 0) {
    if (errno != EINTR) FailFileCall(errno, file.name, place);
  }
}

void CloseBinary(BinaryFile& file, ErrorPlace place) {
  OpenBuffer(file, place);
  SendPending(file);
  int fd = file.fd;
  file.fd = -1;
  ReleaseBuffer(file);
  // After EINTR the descriptor is gone all the same on this system.
  if (close(fd) != 0 && errno != EINTR) FailFileCall(errno, file.name, place);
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
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < start || at - start > static_cast<std::int64_t>(pending)) continue;
    std::size_t done = static_cast<std::size_t>(at - start);
    while (done < pending) {
      const ssize_t written = write(fd, held.data + done, pending - done);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) break;  // nothing more can be done at a stop
      done += static_cast<std::size_t>(written);
    }
    held.pending.store(0);
    held.start.store(start + static_cast<std::int64_t>(pending));
  }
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

void MatchModeAndOwner(BinaryFile& file, const std::string& model, ErrorPlace place) {
  RequireOpen(file.fd, place);
  const std::string modelPath = ResolveFileName(model);
  struct stat old;
  if (stat(modelPath.c_str(), &old) == 0) {
    // Owner first: a change of owner may clear mode bits that chmod then sets.
    if (fchown(file.fd, old.st_uid, old.st_gid) != 0 && errno != EPERM) {
      FailFileCall(errno, file.name, place);
    }
    if (fchmod(file.fd, old.st_mode & 07777) != 0) FailFileCall(errno, file.name, place);
    return;
  }
  if (errno != ENOENT) FailFileCall(errno, modelPath, place);
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(file.fd, 0666 & ~mask) != 0) FailFileCall(errno, file.name, place);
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
