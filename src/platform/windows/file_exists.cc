// The directory search behind FileExists on Windows: FindFirstFileW and
// FindNextFileW, which know DOS's drives, backslashes and wildcards ("*.*"
// included) and report the hidden and system marks.
#include <windows.h>

#include "platform/windows/wide_text.h"
#include "platform/windows/windows_files.h"

namespace {

// The directory search looks at this many characters of the name.
constexpr std::size_t kSearchNameLimit = 79;

// The files a DOS search with the archive attribute finds: ordinary files,
// read-only or archived or not, never hidden or system files, directories
// or devices.
bool IsOrdinaryFile(DWORD attributes) {
  constexpr DWORD kNever = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
  return (attributes & kNever) == 0;
}

}  // namespace

bool WindowsFileExists(std::string_view name) {
  name = name.substr(0, kSearchNameLimit < name.size() ? kSearchNameLimit : name.size());
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  const std::wstring pattern = WideFromCp437(name);

  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;  // no match, no such folder, no drive
  bool found = false;
  // The search runs to its last entry before it answers, whatever it found.
  do {
    if (IsOrdinaryFile(entry.dwFileAttributes)) found = true;
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return found;
}
