// DOS text files: the line buffer, the end-of-file mark and the cut back
// after a torn write, over the system's file calls (platform/file_calls.h).
#include "runtime/text_file.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "platform/file_calls.h"
#include "platform/file_names.h"

namespace {

constexpr char kEndOfFileMark = 26;

// Cuts the file at the first end-of-file mark among its last 128 bytes, as
// DOS's append does when it opens the file, before anything is added: the
// cut stays even when nothing is written afterwards.
void CutEndOfFileMark(TextFile& file, ErrorPlace place) {
  std::int64_t size = 0;
  StopOnError(Files().Size(file.fd, size), place);
  const std::int64_t limit = static_cast<std::int64_t>(kTextBufferSize);
  const std::int64_t start = size > limit ? size - limit : 0;
  char tail[kTextBufferSize];
  std::size_t got = 0;
  StopOnError(Files().ReadAt(file.fd, tail, static_cast<std::size_t>(size - start), start, got),
              place);
  const void* mark = std::memchr(tail, kEndOfFileMark, got);
  if (mark != nullptr) {
    StopOnError(Files().Cut(file.fd, start + (static_cast<const char*>(mark) - tail)), place);
  }
}

// Every write goes to the file's end as it is at that moment (the file is
// open in append mode), so lines that another process added meanwhile stay,
// and each write is whole lines given to one write call, which the system
// puts at the end in one piece: lines of runs writing at the same time
// never interleave. A write the disk does not take whole is taken back: the
// bytes it stored are cut off, when the file shows that they are the last
// ones (nothing another process added is cut away), so it never ends in a
// torn line.
void WriteOut(TextFile& file, const char* bytes, std::size_t count, ErrorPlace place) {
  if (count == 0) return;
  const FileCalls& calls = Files();
  std::int64_t sizeBefore = 0;
  StopOnError(calls.Size(file.fd, sizeBefore), place);
  std::size_t stored = 0;
  const int err = calls.Write(file.fd, bytes, count, stored);
  if (err != 0) {
    // On the way to the stop: a cut that fails is left, the write's error
    // is the one reported.
    std::int64_t sizeAfter = 0;
    if (stored > 0 && calls.Size(file.fd, sizeAfter) == 0 &&
        sizeAfter == sizeBefore + static_cast<std::int64_t>(stored)) {
      calls.Cut(file.fd, sizeBefore);
    }
    RunError(err, place);
  }
}

// The buffer goes out up to its last line end, together with the start of
// the line an earlier flush held back; what follows that line end is held
// back in turn. At the close everything goes.
void WriteOutBuffer(TextFile& file, bool everything, ErrorPlace place) {
  file.carried.append(file.buffer, file.used);
  file.used = 0;
  std::size_t through = file.carried.size();
  if (!everything) {
    const std::size_t lastLineEnd = file.carried.rfind('\n');
    through = lastLineEnd == std::string::npos ? 0 : lastLineEnd + 1;
  }
  std::string rest = file.carried.substr(through);
  // Held as it was before, so a failure leaves nothing half-counted.
  const std::string whole = file.carried.substr(0, through);
  file.carried = std::move(rest);
  WriteOut(file, whole.data(), whole.size(), place);
}

void PutBytes(TextFile& file, std::string_view bytes, ErrorPlace place) {
  while (!bytes.empty()) {
    std::size_t room = kTextBufferSize - file.used;
    std::size_t take = bytes.size() < room ? bytes.size() : room;
    std::memcpy(file.buffer + file.used, bytes.data(), take);
    file.used += take;
    bytes.remove_prefix(take);
    if (file.used == kTextBufferSize) WriteOutBuffer(file, false, place);
  }
}

// Opens the file variable on name as one of the program's own files. Opening
// a file variable that is still open closes it first, as DOS does. The log's
// name lies in a directory that others may write: a link of someone else's,
// a second name of another file, or anything but a regular file there is
// refused, never written through.
OpenedFile OpenOwnText(TextFile& file, const std::string& name, OwnFileUse use, ErrorPlace place) {
  if (file.fd >= 0) CloseText(file, place);
  std::string path = ResolveFileName(name);
  OpenedFile opened;
  StopOnError(Files().OpenOwn(path, use, opened), place);
  file.fd = opened.fd;
  file.name = path;
  file.used = 0;
  file.carried.clear();
  return opened;
}

}  // namespace

void AppendText(TextFile& file, const std::string& name, ErrorPlace place) {
  // Reading and writing: the tail is looked at before anything is added.
  OpenOwnText(file, name, OwnFileUse::kAppend, place);
  CutEndOfFileMark(file, place);
}

void RewriteText(TextFile& file, const std::string& name, ErrorPlace place) {
  // Never a truncating create: a file someone made meanwhile, a run beside
  // this one, is added to as an existing log is.
  const OpenedFile opened = OpenOwnText(file, name, OwnFileUse::kRewrite, place);
  if (opened.size > 0) CutEndOfFileMark(file, place);
}

void WriteTextLine(TextFile& file, std::string_view line, ErrorPlace place) {
  if (file.fd < 0) RunError(kErrorFileNotOpen, place);
  PutBytes(file, line, place);
  PutBytes(file, "\r\n", place);
}

void CloseText(TextFile& file, ErrorPlace place) {
  if (file.fd < 0) RunError(kErrorFileNotOpen, place);
  if (file.used > 0 || !file.carried.empty()) WriteOutBuffer(file, true, place);
  int fd = file.fd;
  file.fd = -1;
  StopOnError(Files().Close(fd), place);
}
