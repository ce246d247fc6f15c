// The directory's claim on Windows: a named mutex that stands for the
// folder itself, found by its volume and file number, so it needs no name in
// the folder that someone could plant, and two paths to one folder meet at
// one claim. Windows gives the mutex up when the process ends, however it
// ends; the next run then takes it over. The name lies in the session's own
// namespace, so runs of one Windows session exclude each other.
#include <windows.h>

#include <cstdio>

#include "platform/error_numbers.h"
#include "platform/windows/error_from_last_error.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_files.h"

namespace {

HANDLE gClaim = nullptr;
DWORD gClaimVolume = 0;
DWORD gClaimIndexHigh = 0;
DWORD gClaimIndexLow = 0;

std::string DirectoryPart(const std::string& path) {
  std::size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos)
    return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) + "." : ".";
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

}  // namespace

int WindowsClaimDirectory(const std::string& path, int waitMs) {
  const std::wstring directory = WideFromCp437(DirectoryPart(path));
  HANDLE folder = CreateFileW(directory.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return DosErrorFromWindows(GetLastError());
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(folder, &information) != 0;
  const DWORD error = GetLastError();
  CloseHandle(folder);
  if (!known) return DosErrorFromWindows(error);
  if (gClaim != nullptr) {
    if (information.dwVolumeSerialNumber == gClaimVolume &&
        information.nFileIndexHigh == gClaimIndexHigh &&
        information.nFileIndexLow == gClaimIndexLow) {
      return 0;
    }
    WindowsReleaseDirectory();
  }
  wchar_t name[96];
  std::swprintf(name, sizeof name / sizeof name[0], L"Local\\TARV PRO folder %08lX-%08lX%08lX",
                information.dwVolumeSerialNumber, information.nFileIndexHigh,
                information.nFileIndexLow);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  if (mutex == nullptr) return kErrorAccessDenied;
  // An abandoned claim (its run ended without giving it up) is taken over.
  const DWORD got = WaitForSingleObject(mutex, static_cast<DWORD>(waitMs > 0 ? waitMs : 0));
  if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return kErrorAccessDenied;
  }
  gClaim = mutex;
  gClaimVolume = information.dwVolumeSerialNumber;
  gClaimIndexHigh = information.nFileIndexHigh;
  gClaimIndexLow = information.nFileIndexLow;
  return 0;
}

int WindowsRequireDirectoryClaim() {
  // A mutex has no name in the folder that someone could swap.
  return gClaim == nullptr ? kErrorAccessDenied : 0;
}

void WindowsReleaseDirectory() {
  if (gClaim == nullptr) return;
  ReleaseMutex(gClaim);
  CloseHandle(gClaim);
  gClaim = nullptr;
}
