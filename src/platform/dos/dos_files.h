// What the DOS file calls share among themselves: the calls of the table
// that live in files of their own.
#pragma once

#include <string>
#include <string_view>

int DosMatchModeAndOwner(int fd, const std::string& name, const std::string& model);
int DosMatchModeAndOwnerOf(int fd, const std::string& name, int modelFd,
                           const std::string& modelName);
// The marks noted for fd are dropped (its file is closed).
void ForgetMarks(int fd);
int DosReplace(int fd, const std::string& temporary, const std::string& target,
               const std::string& oldSpelling);
int DosClaimDirectory(const std::string& path, int waitMs);
int DosRequireDirectoryClaim();
void DosReleaseDirectory();
// The directory search (platform/directory_search.h) and the name lookup
// (platform/file_names.h), which on DOS keeps the name as typed.
bool DosFileExists(std::string_view name);
std::string DosResolveFileName(const std::string& typed);
// Whether HoldStops holds the stop flush back (a fault's handler then
// leaves it out). Async-signal-safe.
bool StopsHeld();
// The part of path before its file name: "" for the current directory,
// else up to and including the last "\", "/" or the drive's ":".
std::string DirectoryPrefix(const std::string& path);
