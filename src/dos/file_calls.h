// What the binary and the text file layers share: turning a failed system
// call into the runtime-error stop, the DOS read-only mark, and writing a
// block whole.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "dos/runtime_error.h"

// The directory part of a path ("." when it names none).
std::string DirectoryOf(const std::string& path);

// Stops with the DOS number for err. A missing entry (ENOENT) is "path not
// found" rather than "file not found" when the directory part of path is what
// is missing.
[[noreturn]] void FailFileCall(int err, const std::string& path, ErrorPlace place);

// Runtime error 103 unless the file variable holds an open file.
void RequireOpen(int fd, ErrorPlace place);

// A regular file without any write permission bit carries the DOS read-only
// mark: it cannot be opened for writing nor created over, whoever asks.
bool HasReadOnlyMark(const struct stat& st);

// Writes all count bytes, retrying interrupted calls and continuing after a
// partial write. A write the disk does not take (full, over a size limit, or
// storing nothing) is runtime error 101; other failures take their number.
void WriteWhole(int fd, const void* data, std::size_t count, const std::string& path,
                ErrorPlace place);

// The same without the stop: returns 0 when all went out, otherwise the
// errno of the failed call (ENOSPC for a write that stored nothing), with
// done set to the bytes that did go out.
int WriteAll(int fd, const void* data, std::size_t count, std::size_t& done);
// Reads up to count bytes, retrying interrupted calls; returns the count read
// (0 at the end) or -1 with errno set.
long ReadSome(int fd, void* data, std::size_t count);

// How many read and write system calls the file layer has made since the
// process started: what the buffering of files is held to.
struct FileCallCounts {
  unsigned long long reads = 0;
  unsigned long long writes = 0;
};
FileCallCounts FileCallsMade();

// Opens an existing file for reading and writing and fills st; a failure,
// or the read-only mark, is the runtime error.
int OpenExistingForWriting(const std::string& path, struct stat& st, ErrorPlace place);
// Creates path, emptying an existing file, for the given access (O_RDWR or
// O_WRONLY); an existing file with the read-only mark is error 5.
int CreateEmptied(const std::string& path, int access, ErrorPlace place);

// Error 5 unless path names nothing or a regular file without the read-only
// mark; a link is not followed but refused.
void RequireOwnFileOrNothing(const std::string& path, ErrorPlace place);

// Opens one of the program's own files (the log, the configuration), whose
// names someone else may have taken in a shared directory: never through a
// symbolic link and never anything but a regular file. Anything else at the
// name (a link, a FIFO, a socket, a device, a directory), or the read-only
// mark, is error 5 before the file is opened, truncated or created. flags
// holds the access and may add O_CREAT, O_TRUNC and O_APPEND; st is filled.
int OpenOwnFile(const std::string& path, int flags, struct stat& st, ErrorPlace place);

// Makes a new, empty regular file at path for reading and writing, which no
// one but this process has opened: whatever stands at the name, unless it is
// a directory or a file with the read-only mark (error 5, nothing changed),
// is removed first without being opened, then the file is created
// exclusively without following links, readable and writable by its owner
// only. st is filled.
int CreateFreshFile(const std::string& path, struct stat& st, ErrorPlace place);

// Flushes a directory's entries to the disk; a failure is the runtime error.
void SyncDirectory(const std::string& directory, ErrorPlace place);
