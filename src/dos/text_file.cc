// DOS text files: the line buffer, the end-of-file mark and the cut back
// after a torn write, over the system's file calls (platform/file_calls.h).
#include "dos/text_file.h"

#include <cstring>
#include <string_view>

#include "platform/file_calls.h"
#include "platform/file_names.h"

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
  const FileCalls& calls = Files();
  std::int64_t sizeBefore = 0;
  StopOnError(calls.Size(file.fd, sizeBefore), place);
  if (sizeBefore != file.wholeLinesEnd + file.partLineBytes) {
    // Someone else wrote after this run's last bytes; the file now ends
    // with theirs.
    file.wholeLinesEnd = sizeBefore;
    file.partLineBytes = 0;
  }
  std::size_t stored = 0;
  const int err = calls.Write(file.fd, file.buffer, file.used, stored);
  if (err != 0) {
    // On the way to the stop: a cut that fails is left, the write's error
    // is the one reported.
    std::int64_t sizeAfter = 0;
    if (file.partLineBytes + static_cast<std::int64_t>(stored) > 0 &&
        calls.Size(file.fd, sizeAfter) == 0 &&
        sizeAfter == sizeBefore + static_cast<std::int64_t>(stored)) {
      calls.Cut(file.fd, file.wholeLinesEnd);
    }
    RunError(err, place);
  }
  const std::size_t lastLineEnd = std::string_view(file.buffer, file.used).rfind('\n');
  if (lastLineEnd != std::string_view::npos) {
    const auto through = static_cast<std::int64_t>(lastLineEnd) + 1;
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
  OpenedFile opened;
  StopOnError(Files().OpenOwn(path, OwnFileUse::kAppend, opened), place);
  const int fd = opened.fd;
  file.fd = fd;
  file.name = path;
  file.used = 0;
  file.partLineBytes = 0;

  const std::int64_t size = opened.size;
  const std::int64_t limit = static_cast<std::int64_t>(kTextBufferSize);
  const std::int64_t start = size > limit ? size - limit : 0;
  char tail[kTextBufferSize];
  std::size_t got = 0;
  StopOnError(Files().ReadAt(fd, tail, static_cast<std::size_t>(size - start), start, got), place);
  const void* mark = std::memchr(tail, kEndOfFileMark, got);
  file.wholeLinesEnd = static_cast<std::int64_t>(size);
  if (mark != nullptr) {
    const std::int64_t cut = start + (static_cast<const char*>(mark) - tail);
    StopOnError(Files().Cut(fd, cut), place);
    file.wholeLinesEnd = cut;
  }
}

void RewriteText(TextFile& file, const std::string& name, ErrorPlace place) {
  if (file.fd >= 0) CloseText(file, place);
  std::string path = ResolveFileName(name);
  OpenedFile opened;
  StopOnError(Files().OpenOwn(path, OwnFileUse::kRewrite, opened), place);
  file.fd = opened.fd;
  file.name = path;
  file.used = 0;
  file.wholeLinesEnd = 0;
  file.partLineBytes = 0;
}

void WriteTextLine(TextFile& file, std::string_view line, ErrorPlace place) {
  if (file.fd < 0) RunError(kErrorFileNotOpen, place);
  PutBytes(file, line, place);
  PutBytes(file, "\r\n", place);
}

void CloseText(TextFile& file, ErrorPlace place) {
  if (file.fd < 0) RunError(kErrorFileNotOpen, place);
  if (file.used > 0) WriteOutBuffer(file, place);
  int fd = file.fd;
  file.fd = -1;
  StopOnError(Files().Close(fd), place);
}
