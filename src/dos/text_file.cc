#include "dos/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dos/file_calls.h"
#include "dos/file_names.h"

namespace {

constexpr char kEndOfFileMark = 26;

// Every write goes to the file's end as it is at that moment (the file is
// open in append mode), so lines that another process added meanwhile stay.
// A write the disk does not take whole is taken back, with the part of a
// line that earlier writes of the buffer left: the file is cut to where it
// last ended at a line end (or where it ended when opened), so it never ends
// in a torn line. The cut is made only when the bytes after that point are
// all this run's, so nothing another process added is cut away.
void WriteOutBuffer(TextFile& file, ErrorPlace place) {
  struct stat before;
  if (fstat(file.fd, &before) != 0) FailFileCall(errno, file.name, place);
  const std::int64_t sizeBefore = static_cast<std::int64_t>(before.st_size);
  if (sizeBefore != file.wholeLinesEnd + file.partLineBytes) {
    // Someone else wrote after this run's last bytes; the file now ends
    // with theirs.
    file.wholeLinesEnd = sizeBefore;
    file.partLineBytes = 0;
  }
  std::size_t stored = 0;
  const int err = WriteAll(file.fd, file.buffer, file.used, stored);
  if (err != 0) {
    struct stat after;
    if (file.partLineBytes + static_cast<std::int64_t>(stored) > 0 && fstat(file.fd, &after) == 0 &&
        static_cast<std::int64_t>(after.st_size) == sizeBefore + static_cast<std::int64_t>(stored)) {
      while (ftruncate(file.fd, static_cast<off_t>(file.wholeLinesEnd)) != 0 && errno == EINTR) {
      }
    }
    FailFileCall(err, file.name, place);
  }
  const void* lastLineEnd = memrchr(file.buffer, '\n', file.used);
  if (lastLineEnd != nullptr) {
    const auto through = static_cast<std::int64_t>(static_cast<const char*>(lastLineEnd) - file.buffer) + 1;
    file.wholeLinesEnd = sizeBefore + through;
    file.partLineBytes = static_cast<std::int64_t>(file.used) - through;
  } else {
    file.partLineBytes += static_cast<std::int64_t>(file.used);
  }
  file.used = 0;
}

void PutBytes(TextFile& file, std::string_view bytes, ErrorPlace place) {
  while (!bytes.empty()) {
    std::size_t room = kTextBufferSize - file.used;
    std::size_t take = bytes.size() < room ? bytes.size() : room;
    std::memcpy(file.buffer + file.used, bytes.data(), take);
    file.used += take;
    bytes.remove_prefix(take);
    if (file.used == kTextBufferSize) WriteOutBuffer(file, place);
  }
}

}  // namespace

void AppendText(TextFile& file, const std::string& name, ErrorPlace place) {
  // Opening a file variable that is still open closes it first, as DOS does.
  if (file.fd >= 0) CloseText(file, place);
  std::string path = ResolveFileName(name);
  // Reading and writing: the tail is looked at before anything is added.
  // The log's name lies in a directory that others may write: a link or
  // anything but a regular file there is refused, never written through.
  struct stat st;
  const int fd = OpenOwnFile(path, O_RDWR | O_APPEND, st, place);
  file.fd = fd;
  file.name = path;
  file.used = 0;
  file.partLineBytes = 0;

  off_t size = st.st_size;
  off_t start = size > static_cast<off_t>(kTextBufferSize) ? size - static_cast<off_t>(kTextBufferSize) : 0;
  char tail[kTextBufferSize];
  std::size_t got = 0;
  while (got < static_cast<std::size_t>(size - start)) {
    ssize_t n = pread(fd, tail + got, static_cast<std::size_t>(size - start) - got,
                      start + static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      FailFileCall(errno, path, place);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  const void* mark = std::memchr(tail, kEndOfFileMark, got);
  file.wholeLinesEnd = static_cast<std::int64_t>(size);
  if (mark != nullptr) {
    off_t cut = start + (static_cast<const char*>(mark) - tail);
    while (ftruncate(fd, cut) != 0) {
      if (errno != EINTR) FailFileCall(errno, path, place);
    }
    file.wholeLinesEnd = static_cast<std::int64_t>(cut);
  }
}

void RewriteText(TextFile& file, const std::string& name, ErrorPlace place) {
  if (file.fd >= 0) CloseText(file, place);
  std::string path = ResolveFileName(name);
  struct stat st;
  file.fd = OpenOwnFile(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, st, place);
  file.name = path;
  file.used = 0;
  file.wholeLinesEnd = 0;
  file.partLineBytes = 0;
}

void WriteTextLine(TextFile& file, std::string_view line, ErrorPlace place) {
  RequireOpen(file.fd, place);
  PutBytes(file, line, place);
  PutBytes(file, "\r\n", place);
}

void CloseText(TextFile& file, ErrorPlace place) {
  RequireOpen(file.fd, place);
  if (file.used > 0) WriteOutBuffer(file, place);
  int fd = file.fd;
  file.fd = -1;
  // After EINTR the descriptor is gone all the same on this system.
  if (close(fd) != 0 && errno != EINTR) FailFileCall(errno, file.name, place);
}
