// DOS binary files: open an existing file for reading and writing, create
// (emptying), read and write byte counts, end-of-file test, close, erase,
// rename. Every failure is the runtime-error stop at the caller's place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dos/runtime_error.h"

// A file variable, as a module-level record of its owner.
struct BinaryFile {
  int fd = -1;
  std::string name;  // the name the file was opened under, as resolved on disk
  // The read position and the size last seen, kept here so the end-of-file
  // test before every record costs no system call while the position is
  // short of that size. A short read or a position at the size asks the
  // system again, so a file that changes meanwhile is still seen right.
  std::int64_t position = 0;
  std::int64_t knownSize = -1;  // -1: not known
};

// Opens an existing file for reading and writing at offset 0. A read-only
// file (no write permission bit at all, which is how the DOS read-only mark
// shows here) cannot be opened this way: error 5, even for root.
void OpenBinary(BinaryFile& file, const std::string& name, ErrorPlace place);
// Creates the file, emptying an existing one.
void CreateBinary(BinaryFile& file, const std::string& name, ErrorPlace place);
// Reads up to count bytes; returns the count transferred (0 at end of file).
std::size_t ReadBinary(BinaryFile& file, void* buffer, std::size_t count, ErrorPlace place);
// Writes count bytes; returns the count transferred. A write that stores
// fewer bytes than asked because the disk is full is runtime error 101.
std::size_t WriteBinary(BinaryFile& file, const void* buffer, std::size_t count, ErrorPlace place);
// True when the read position is at or past the file's size.
bool AtEndOfFile(BinaryFile& file, ErrorPlace place);
// Flushes the file's data to the disk.
void SyncBinary(BinaryFile& file, ErrorPlace place);
void CloseBinary(BinaryFile& file, ErrorPlace place);
// An operation on a closed file variable is runtime error 103.

// Erases a closed file by name.
void EraseFile(const std::string& name, ErrorPlace place);
// Renames a closed file; an existing target is an error, as on DOS.
void RenameFile(const std::string& from, const std::string& to, ErrorPlace place);

// Puts the finished temporary file in the place of target in one atomic step:
// the temporary file takes target's permission bits (and owner, where the
// system allows), is renamed over it, and the directory is synced. When
// target existed only under another spelling of its name, that old entry is
// removed afterwards, so one file remains, named as typed.
void ReplaceFileAtomically(const std::string& temporary, const std::string& target, ErrorPlace place);
