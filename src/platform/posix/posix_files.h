// What the POSIX file calls share among themselves: paths' directories, the
// read-only mark as the permission bits show it, and syncing a directory.
#pragma once

#include <sys/stat.h>

#include <string>

#include "dos/runtime_error.h"

// The directory part of a path ("." when it names none).
std::string DirectoryOf(const std::string& path);

// A regular file without any write permission bit carries the DOS read-only
// mark: it cannot be opened for writing nor created over, whoever asks.
bool HasReadOnlyMark(const struct stat& st);

// Flushes a directory's entries to the disk; a failure is the runtime error.
void SyncDirectory(const std::string& directory, ErrorPlace place);
