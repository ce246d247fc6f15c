// DOS text files as the activity log uses them: open for appending (cutting
// an end-of-file mark near the end), create, buffered line writing, close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dos/runtime_error.h"

inline constexpr std::size_t kTextBufferSize = 128;

struct TextFile {
  int fd = -1;
  std::string name;
  char buffer[kTextBufferSize] = {};
  std::size_t used = 0;
  // Where the file last ended at a line end of this run's (or where it ended
  // when opened), and how many bytes of a line this run wrote out after it.
  std::int64_t wholeLinesEnd = 0;
  std::int64_t partLineBytes = 0;
};

// Both opens refuse a symbolic link, or anything but a regular file, at the
// name with error 5, and every write goes to the file's end at that moment.
// Opens an existing file for appending: when its last 128 bytes (the whole
// file if shorter) hold a byte 26, the file is cut at the first such byte.
void AppendText(TextFile& file, const std::string& name, ErrorPlace place);
// Creates the file empty (emptying an existing one) for writing.
void RewriteText(TextFile& file, const std::string& name, ErrorPlace place);
// Puts the bytes and a carriage return and line feed into the buffer; a full
// buffer is written out. A write the disk does not take whole is error 101,
// after the file is cut back to its last line end (or to where it ended when
// opened), so it never ends in a torn line.
void WriteTextLine(TextFile& file, std::string_view line, ErrorPlace place);
// Writes out what the buffer holds and closes the file.
void CloseText(TextFile& file, ErrorPlace place);
