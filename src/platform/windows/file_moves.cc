// The atomic replacement on Windows, and the marks a replacing file takes
// from the one it replaces.
#include <windows.h>

#include "platform/disk_steps.h"
#include "platform/error_numbers.h"
#include "platform/windows/error_from_last_error.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_files.h"

namespace {

int LastError() { return DosErrorFromWindows(GetLastError()); }

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The marks of a file that a file taking its place keeps. The archive mark
// is not one of them: the new file is a changed file, and a backup that goes
// by the mark (xcopy /m, robocopy /m) must take it, so it is always set, as
// DOS sets it on every file it writes.
constexpr DWORD kKeptMarks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

}  // namespace

int WindowsMatchModeAndOwner(int fd, const std::string&, const std::string& model) {
  if (fd < 0) return kErrorFileNotOpen;
  // The marks go over through the open handle. Who may read and write the
  // file is its folder's to say: the new file has the folder's permissions,
  // as every file made there has.
  DWORD old = GetFileAttributesW(WideFromCp437(model).c_str());
  if (old == INVALID_FILE_ATTRIBUTES) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return 0;
    return LastError();
  }
  FILE_BASIC_INFO basic{};  // times of zero stay as they are
  basic.FileAttributes = (old & kKeptMarks) | FILE_ATTRIBUTE_ARCHIVE;
  if (!SetFileInformationByHandle(HandleOf(fd), FileBasicInfo, &basic, sizeof basic))
    return LastError();
  return 0;
}

int WindowsMatchModeAndOwnerOf(int fd, const std::string&, int modelFd, const std::string&) {
  if (fd < 0 || modelFd < 0) return kErrorFileNotOpen;
  // The marks of the very file that was read, through its handle.
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(HandleOf(modelFd), &info)) return LastError();
  FILE_BASIC_INFO basic{};
  const DWORD old = info.dwFileAttributes;
  basic.FileAttributes = (old & kKeptMarks) | FILE_ATTRIBUTE_ARCHIVE;
  if (!SetFileInformationByHandle(HandleOf(fd), FileBasicInfo, &basic, sizeof basic))
    return LastError();
  return 0;
}

// The file system ignores letter case, so the old spelling is the same
// entry as the target and goes with the rename.
int WindowsReplace(int fd, const std::string& temporary, const std::string& target,
                   const std::string&) {
  if (fd < 0) return kErrorFileNotOpen;
  const std::wstring source = WideFromCp437(temporary);
  const std::wstring destination = WideFromCp437(target);

  // Someone who may write the folder could have put another file at the
  // temporary file's name; that one must not become the prompt file. The
  // name must still lead to the very file that is open here.
  BY_HANDLE_FILE_INFORMATION own{};
  if (!GetFileInformationByHandle(HandleOf(fd), &own)) return LastError();
  HANDLE current = CreateFileW(source.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (current == INVALID_HANDLE_VALUE) return LastError();
  BY_HANDLE_FILE_INFORMATION named{};
  const bool known = GetFileInformationByHandle(current, &named) != 0;
  CloseHandle(current);
  if (!known || named.dwVolumeSerialNumber != own.dwVolumeSerialNumber ||
      named.nFileIndexHigh != own.nFileIndexHigh || named.nFileIndexLow != own.nFileIndexLow ||
      (named.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return kErrorAccessDenied;
  }
  // One rename over the name as typed, written through to the disk before
  // it returns: the prompt file is the old one or the new one at every
  // moment, never missing. The write-through is this system's sync of the
  // folder.
  const DWORD how = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  if (!MoveFileExW(source.c_str(), destination.c_str(), how)) {
    // The prompt file is whole, and the temporary file would only fill the
    // disk: it goes when its handle closes, as the run ends (where it cannot
    // be marked so, it stays, as it did before; the stop is the rename's).
    const int err = LastError();
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(HandleOf(fd), FileDispositionInfo, &disposition, sizeof disposition);
    return err;
  }
  NoteDiskStep(DiskStep::kRename, fd, temporary, target);
  if ((how & MOVEFILE_WRITE_THROUGH) != 0) {
    NoteDiskStep(DiskStep::kDirectorySync, -1, std::string(), FolderOf(target));
  }
  return 0;
}
