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

void WriteOutBuffer(TextFile& file, ErrorPlace place) {
  WriteWhole(file.fd, file.buffer, file.used, file.name, place);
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
  struct stat st;
  const int fd = OpenExistingForWriting(path, st, place);
  file.fd = fd;
  file.name = path;
  file.used = 0;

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
  if (mark != nullptr) {
    off_t cut = start + (static_cast<const char*>(mark) - tail);
    while (ftruncate(fd, cut) != 0) {
      if (errno != EINTR) FailFileCall(errno, path, place);
    }
  }
  if (lseek(fd, 0, SEEK_END) < 0) FailFileCall(errno, path, place);
}

void RewriteText(TextFile& file, const std::string& name, ErrorPlace place) {
  if (file.fd >= 0) CloseText(file, place);
  std::string path = ResolveFileName(name);
  file.fd = CreateEmptied(path, O_WRONLY, place);
  file.name = path;
  file.used = 0;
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
