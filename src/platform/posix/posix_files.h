// What the POSIX file calls share among themselves: paths' directories, the
// read-only mark as the permission bits show it, the DOS number of a failed
// call on a path, and syncing a directory.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

// The directory part of a path ("." when it names none).
std::string DirectoryOf(const std::string& path);

// A regular file without any write permission bit carries the DOS read-only
// mark: it cannot be opened for writing nor created over, whoever asks.
bool HasReadOnlyMark(const struct stat& st);

// The DOS number of err from a call on path: a missing directory part makes
// a missing file a missing path.
int DosErrorOfPath(int err, const std::string& path);

// Opens, with flags, the very file that probe is (a descriptor opened with
// O_PATH and found to be a regular file), through /proc's entry for the
// descriptor, so that nothing that stands at a name by now is opened, not
// even for a moment. There is no other way to do that: without /proc (or
// with something else mounted there) it is -1 with errno EACCES. Otherwise
// the descriptor, or -1 with errno.
int ReopenRegularFile(int probe, int flags);

// Flushes a directory's entries to the disk; 0 or the DOS error.
int SyncDirectory(const std::string& directory);

// The calls of the table that live in files of their own.
int PosixMatchModeAndOwner(int fd, const std::string& name, const std::string& model);
int PosixMatchModeAndOwnerOf(int fd, const std::string& name, int modelFd,
                             const std::string& modelName);
int PosixReplace(int fd, const std::string& temporary, const std::string& target,
                 const std::string& oldSpelling);
int PosixClaimDirectory(const std::string& path, int waitMs);
int PosixRequireDirectoryClaim();
void PosixReleaseDirectory();
// The directory search (platform/directory_search.h) and the case-blind
// name lookup (platform/file_names.h).
bool PosixFileExists(std::string_view name);
std::string PosixResolveFileName(const std::string& typed);
