// DOS text files as the activity log uses them: open for appending (cutting
// an end-of-file mark near the end), create, buffered line writing, close.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "dos/runtime_error.h"

inline constexpr std::size_t kTextBufferSize = 128;

struct TextFile {
  int fd = -1;
  std::string name;
  char buffer[kTextBufferSize] = {};
  std::size_t used = 0;
};

// Opens an existing file for appending: when its last 128 bytes (the whole
// file if shorter) hold a byte 26, the file is cut at the first such byte.
void AppendText(TextFile& file, const std::string& name, ErrorPlace place);
// Creates the file empty (emptying an existing one) for writing.
void RewriteText(TextFile& file, const std::string& name, ErrorPlace place);
// Puts the bytes and a carriage return and line feed into the buffer; a full
// buffer is written out. A write the disk does not take whole is error 101.
void WriteTextLine(TextFile& file, std::string_view line, ErrorPlace place);
// Writes out what the buffer holds and closes the file.
void CloseText(TextFile& file, ErrorPlace place);
