// DOS text files as the activity log uses them: open for appending (cutting
// an end-of-file mark near the end), create, buffered line writing, close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/runtime_error.h"

inline constexpr std::size_t kTextBufferSize = 128;

struct TextFile {
  int fd = -1;
  std::string name;
  char buffer[kTextBufferSize] = {};
  std::size_t used = 0;
  // The start of a line that an earlier flush of the buffer held back, so
  // that every write to the file carries whole lines only.
  std::string carried;
};

// Both opens refuse, with error 5, anything at the name but a regular file
// with one link, or a symbolic link of the running user's own that leads to
// one; every write goes to the file's end at that moment.
// Opens an existing file for appending: when its last 128 bytes (the whole
// file if shorter) hold a byte 26, the file is cut at the first such byte
// there and then, before anything is written.
void AppendText(TextFile& file, const std::string& name, ErrorPlace place);
// Creates the file new, exclusively, for writing; if another process made it
// meanwhile, it is opened for appending as AppendText does instead, its
// end-of-file mark cut likewise (on Windows an existing file is emptied).
void RewriteText(TextFile& file, const std::string& name, ErrorPlace place);
// Puts the bytes and a carriage return and line feed into the buffer. A full
// buffer is written out up to its last line end, in one write, so lines that
// other processes add at the same time never come between the parts of one
// of this file's lines; the rest waits for the next flush. A write the disk
// does not take whole is error 101, after the bytes it stored are cut off
// again, so the file never ends in a torn line.
void WriteTextLine(TextFile& file, std::string_view line, ErrorPlace place);
// Writes out what the buffer holds and closes the file.
void CloseText(TextFile& file, ErrorPlace place);
