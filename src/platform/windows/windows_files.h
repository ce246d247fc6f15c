// What the Windows file calls share among themselves: the handle behind a C
// run-time file number, the read-only mark as the file attribute it has
// always been, and the calls of the table that live in files of their own.
#pragma once

#include <windows.h>

#include <io.h>

#include <string>
#include <string_view>

inline HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

inline bool HasReadOnlyMark(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

int WindowsMatchModeAndOwner(int fd, const std::string& name, const std::string& model);
int WindowsReplace(int fd, const std::string& temporary, const std::string& target,
                   const std::string& oldSpelling);
int WindowsMatchModeAndOwnerOf(int fd, const std::string& name, int modelFd,
                               const std::string& modelName);
int WindowsClaimDirectory(const std::string& path, int waitMs);
int WindowsRequireDirectoryClaim();
void WindowsReleaseDirectory();
// The directory search (platform/directory_search.h) and the name lookup
// (platform/file_names.h), which on Windows keeps the name as typed.
bool WindowsFileExists(std::string_view name);
std::string WindowsResolveFileName(const std::string& typed);
