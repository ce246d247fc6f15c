// The system's side of the DOS file layer: the calls that open, create, read,
// write, sync and close files by descriptor (the C run-time's file numbers on
// every system), and what a failed one stops with. A system error number is
// errno on POSIX systems and GetLastError's on Windows; only these calls and
// FailFileCall know which. The binary and text files are built on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dos/runtime_error.h"

// What an open tells of the file it opened.
struct OpenedFile {
  int fd = -1;
  std::int64_t size = 0;
};

// Stops with the DOS number of the system's error err for a call on path.
[[noreturn]] void FailFileCall(int err, const std::string& path, ErrorPlace place);

// Runtime error 103 unless the file variable holds an open file.
void RequireOpen(int fd, ErrorPlace place);

// Writes all count bytes, continuing after a partial write. Returns 0 when
// all went out, otherwise the system's error (that of a full disk for a write
// that stored nothing), with done set to the bytes that did go out.
int WriteAll(int fd, const void* data, std::size_t count, std::size_t& done);
// The same with the stop: a write the disk does not take whole is runtime
// error 101, other failures take their number.
void WriteWhole(int fd, const void* data, std::size_t count, const std::string& path,
                ErrorPlace place);
// Reads up to count bytes; returns the count read (0 at the end) or -1 with
// err set to the system's error.
long ReadSome(int fd, void* data, std::size_t count, int& err);
// Reads until count bytes have come or the file ends, at offset, leaving the
// file position alone.
std::size_t ReadFullyAt(int fd, void* buffer, std::size_t count, std::int64_t offset,
                        const std::string& path, ErrorPlace place);

// How many read and write calls the file layer has made since the process
// started: what the buffering of files is held to.
struct FileCallCounts {
  unsigned long long reads = 0;
  unsigned long long writes = 0;
};
FileCallCounts FileCallsMade();

std::int64_t FileSizeOf(int fd, const std::string& path, ErrorPlace place);
void SeekFileTo(int fd, std::int64_t offset, const std::string& path, ErrorPlace place);
// Cuts the file at size bytes.
void CutFileAt(int fd, std::int64_t size, const std::string& path, ErrorPlace place);
// The same two without the stop, on the way to one: false when the size
// cannot be told; a cut that fails is left.
bool FileSizeWithoutStop(int fd, std::int64_t& size);
void CutFileWithoutStop(int fd, std::int64_t size);
// Flushes the file's data to the disk.
void SyncFileData(int fd, const std::string& path, ErrorPlace place);
// Asks the system to start writing count bytes from offset, already written
// to the file, out to the disk now, without waiting for them, so that a long
// run of writes is mostly on the disk by the time the file is synced. Returns
// 0, or the system's error when bytes could not go out; a system or file
// that has no such request is not an error.
int StartWritingOut(int fd, std::int64_t offset, std::int64_t count);
void CloseFileDescriptor(int fd, const std::string& path, ErrorPlace place);
// Closes a descriptor the caller gives up on anyway (on the way to a stop).
void CloseQuietly(int fd);

// Keeps a stop (a signal, or a control event, that ends the process) from
// running the stop flush until ReleaseStops, while a buffer is rearranged.
// Not nested.
void HoldStops();
void ReleaseStops();

// For the flush at a stop, from a signal handler or a control handler:
// async-signal-safe. The file's offset (-1 when it cannot be told), and a
// write of what is left (false when nothing more can go out).
std::int64_t OffsetAtStop(int fd);
bool WriteAtStop(int fd, const void* data, std::size_t count);

// Which file an open descriptor is (POSIX: its device and inode), so that a
// stop can tell whether a name still holds it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};
// False when the system cannot tell (then nothing is removed at a stop).
bool IdentityOf(int fd, FileIdentity& identity);
// Removes the name path when it still holds the very file of that identity,
// ignoring failures: for a stop, from a signal handler too.
// Async-signal-safe.
void RemoveIfStillThereAtStop(const char* path, const FileIdentity& identity);

// Opens an existing file for reading and writing. A file with the DOS
// read-only mark cannot be opened this way (error 5), whoever asks; nor can
// anything but a regular file, which is not opened even for a moment.
OpenedFile OpenExistingForWriting(const std::string& path, ErrorPlace place);
enum class CreateAccess { kReadWrite, kWriteOnly };
// Creates path, emptying an existing file; an existing file with the
// read-only mark is error 5.
int CreateEmptied(const std::string& path, CreateAccess access, ErrorPlace place);

// Error 5 unless path names nothing or a regular file without the read-only
// mark; a link is refused, unless it belongs to the user running the program
// and names a regular file (which then must be no link itself).
void RequireOwnFileOrNothing(const std::string& path, ErrorPlace place);
// The same check, returning the path to work on: path itself, or the file
// that such a link of the user's own names (on Windows always path).
std::string OwnFilePath(const std::string& path, ErrorPlace place);

// How one of the program's own files is opened.
enum class OwnFileUse {
  kReadWrite,  // an existing file, read and written at the position
  kAppend,     // an existing file, read anywhere, every write at its end
  kRewrite,    // created new (POSIX: exclusively; a file made meanwhile is
               // opened as kAppend), every write at its end
};
// Opens one of the program's own files (the log, the configuration), whose
// names someone else may have taken in a shared directory: never through a
// link but one of the user's own as above, and never anything but a regular
// file; a file that is added to (kAppend, kRewrite) must have no second
// name (hard link). Anything else at the name, or the read-only mark, is
// error 5 before the file is opened, emptied or created.
OpenedFile OpenOwnFile(const std::string& path, OwnFileUse use, ErrorPlace place);

// Makes a new, empty regular file at path for reading and writing, which no
// one but this process has opened: whatever stands at the name, unless it is
// a directory or a file with the read-only mark (error 5, nothing changed),
// is removed first without being opened, then the file is created
// exclusively without following links.
OpenedFile CreateFreshFile(const std::string& path, ErrorPlace place);
