// The files a system must provide: open, create, read, write, size, cut,
// reserve, sync and close by descriptor (the C run-time's file numbers on every
// system), the directory search and the case-blind lookup of a name, the
// modes a replacing file takes over, the replacement itself and the
// directory's claim. Every call returns 0 or the DOS number of what went
// wrong (platform/error_numbers.h), but the search and the lookup, whose
// failure is an answer (no file; the name as typed); none of them stops the
// program, which is the run time's to do at its own place.
//
// The calls are reached through one table, Files(), so that a test can put
// a layer over them that fails a chosen call or records what reaches the
// disk. A pass calls them once per buffer of 256 KiB, not once per record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error_numbers.h"

// What an open tells of the file it opened.
struct OpenedFile {
  int fd = -1;
  std::int64_t size = 0;
};

// How one of the program's own files is opened.
enum class OwnFileUse {
  kReadWrite,  // an existing file, read and written at the position
  kAppend,     // an existing file, read anywhere, every write at its end
  kRewrite,    // created new (POSIX: exclusively; a file made meanwhile is
               // opened as kAppend), every write at its end
};

// Which file an open descriptor is (POSIX: its device and inode), so that a
// stop can tell whether a name still holds it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// No waiting: a directory that another run holds is refused at once.
inline constexpr int kClaimAtOnce = 0;

struct FileCalls {
  // Opens an existing file for reading and writing. A file with the DOS
  // read-only mark cannot be opened this way (error 5), whoever asks; nor
  // can anything but a regular file, which is not opened even for a moment:
  // where the system offers no way to make sure of that (Linux without
  // /proc), error 5. A symbolic link is followed only when it belongs to
  // the user running the program (error 5 otherwise). On Windows a file
  // another program holds open without letting it be deleted is error 5
  // too: it could not be replaced.
  int (*OpenExisting)(const std::string& path, OpenedFile& opened);
  // Opens one of the program's own files (the log, the configuration),
  // whose names someone else may have taken in a shared directory: never
  // through a link but one of the user's own as below, and never anything
  // but a regular file; a file that is added to (kAppend, kRewrite) must
  // have no second name (hard link). Anything else at the name, or the
  // read-only mark, is error 5 before the file is opened, emptied or
  // created; so is, for kRewrite, a file with the hidden or system mark
  // (where the system has them), which the directory search does not find.
  // Where the system offers no way to open only the regular file looked at
  // (Linux without /proc), error 5 too.
  int (*OpenOwn)(const std::string& path, OwnFileUse use, OpenedFile& opened);
  // Makes a new, empty regular file at path for reading and writing, which
  // no one but this process has opened: whatever stands at the name, unless
  // it is a directory or a file with the read-only mark (error 5, nothing
  // changed), is removed first without being opened, then the file is
  // created exclusively without following links, open to its owner alone
  // (POSIX: 0600, without the entries a directory's default access list
  // gives it).
  int (*CreateFresh)(const std::string& path, OpenedFile& opened);
  // Error 5 unless path names nothing or a regular file without the
  // read-only mark (nor the hidden or system mark, where the system has
  // them); a link is refused, unless it belongs to the user running the
  // program and names a regular file (which then must be no link itself). target is the path to
  // work on: path itself, or the file that such a link of the user's own names (on Windows always
  // path).
  int (*OwnFilePath)(const std::string& path, std::string& target);

  // The directory search behind FileExists (platform/directory_search.h):
  // true when it finds at least one ordinary file for the name. Any failure
  // of the search is false, never an error.
  bool (*FileExists)(std::string_view name);
  // The name under which a typed name exists on disk, found without regard
  // to letter case (platform/file_names.h). Any failure of the lookup gives
  // the name as typed, never an error.
  std::string (*ResolveFileName)(const std::string& typed);

  // Reads up to count bytes at the position; got is 0 at the end.
  int (*Read)(int fd, void* data, std::size_t count, std::size_t& got);
  // Writes all count bytes at the position (at the end for a file opened to
  // append), continuing after a partial write; done is what went out. A
  // write the disk does not take whole is error 101.
  int (*Write)(int fd, const void* data, std::size_t count, std::size_t& done);
  // Reads until count bytes have come or the file ends, at offset, leaving
  // the position alone.
  int (*ReadAt)(int fd, void* data, std::size_t count, std::int64_t offset, std::size_t& got);
  int (*Size)(int fd, std::int64_t& size);
  int (*Seek)(int fd, std::int64_t offset);
  // Cuts the file at size bytes.
  int (*Cut)(int fd, std::int64_t size);
  // Reserves the disk's room for the file's first size bytes before they
  // are written, so that a disk too small for them says so now (error 101,
  // nothing written) rather than partway through. The file's size may become
  // size, its bytes past what is written then zeros, or stay as it is; the
  // caller cuts the file back when it writes less. A file system or a
  // system that cannot reserve (FAT, DOS) returns 0 and changes nothing.
  int (*Reserve)(int fd, std::int64_t size);
  // Flushes the file's data to the disk.
  int (*Sync)(int fd);
  // Asks the system to start writing count bytes from offset, already
  // written, out to the disk now without waiting for them, so that a long
  // run of writes is mostly on the disk by the time the file is synced. A
  // system or file that has no such request is not an error.
  int (*StartWritingOut)(int fd, std::int64_t offset, std::int64_t count);
  // Closes the descriptor; it is gone even when the close reports an error.
  int (*Close)(int fd);

  // Gives the open file fd (named name) the permission bits of the file
  // named model (and its owner, where the system allows), through the
  // descriptor, and its access list and extended attributes where the
  // system has them, never wider on the way than either file; when model
  // does not exist, what a newly created file would have.
  int (*MatchModeAndOwner)(int fd, const std::string& name, const std::string& model);
  // The same from the open file modelFd itself, never by name: the new file
  // takes the mode and owner of the very file whose bytes it holds. A
  // change the file system refuses is an error (that of the refused call)
  // only when the new file's mode or, for root, owner then differs from the
  // old one's: where every file has what the mount gives it (FAT), it does
  // not. An extended attribute the new file cannot be given is error 5
  // unless it has it with that value all the same.
  int (*MatchModeAndOwnerOf)(int fd, const std::string& name, int modelFd,
                             const std::string& modelName);
  // Puts the finished file fd, named temporary and still open, in the place
  // of target in one atomic step that is on the disk when the call returns:
  // renamed over target, the directory synced. If temporary no longer names
  // the very file that is open, error 5 and target stays. When target
  // existed only under another spelling of its name (oldSpelling), that
  // entry is removed afterwards, so one file remains, named as typed.
  int (*Replace)(int fd, const std::string& temporary, const std::string& target,
                 const std::string& oldSpelling);

  // The claim a run lays on the directory that holds path while it makes,
  // fills and renames a temporary file there, so two runs never share one.
  // While another process holds it, checks again now and then for up to
  // waitMs, then error 5, having changed nothing. The claim lasts until
  // ReleaseDirectory or the end of the process (the system drops it however
  // the process ends); claiming the directory already held is no change,
  // claiming another gives up the first.
  int (*ClaimDirectory)(const std::string& path, int waitMs);
  // Error 5 unless the claim still holds (on POSIX systems: the lock file's
  // name still holds the very file that is locked), asked just before a
  // temporary file takes its target's place.
  int (*RequireDirectoryClaim)();
  // Gives the claim up; nothing happens when none is held.
  void (*ReleaseDirectory)();

  // For the flush at a stop, from a signal handler or a control handler:
  // async-signal-safe. The file's offset (-1 when it cannot be told), and a
  // write of what is left (false when nothing more can go out).
  std::int64_t (*OffsetAtStop)(int fd);
  bool (*WriteAtStop)(int fd, const void* data, std::size_t count);
  // Which file fd is; false when the system cannot tell (then nothing is
  // removed at a stop).
  bool (*IdentityOf)(int fd, FileIdentity& identity);
  // Removes the name path when it still holds the very file of that
  // identity, ignoring failures.
  void (*RemoveIfStillThereAtStop)(const char* path, const FileIdentity& identity);
};

// The system's own calls (platform/<system>/file_calls.cc).
const FileCalls& SystemFileCalls();
// The calls in use: the system's, unless a test has put a layer over them.
const FileCalls& Files();
// Puts calls in use (nullptr: the system's again). For tests.
void UseFileCalls(const FileCalls* calls);

// How many read and write calls the system's file calls have made since the
// process started (counted in a machine word: on a 32-bit system modulo
// 2^32): what the buffering of files is held to.
struct FileCallCounts {
  unsigned long long reads = 0;
  unsigned long long writes = 0;
};
FileCallCounts FileCallsMade();
// For the system layer (platform/call_counts.cc keeps the counts): a read or
// a write call it is about to make. Async-signal-safe.
void NoteReadCall();
void NoteWriteCall();

// Keeps a stop (a signal, or a control event, that ends the process) from
// running the stop flush until ReleaseStops, while a buffer is rearranged.
// Not nested.
void HoldStops();
void ReleaseStops();
