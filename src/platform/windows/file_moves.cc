// Erasing, renaming and the atomic replacement on Windows, and the marks a
// replacing file takes from the one it replaces.
#include <windows.h>

#include <io.h>

#include "dos/binary_file.h"
#include "dos/file_names.h"
#include "platform/file_calls.h"
#include "platform/windows/dos_errors.h"
#include "platform/windows/wide_text.h"

namespace {

[[noreturn]] void FailLastCall(ErrorPlace place) { RunError(DosErrorFromWindows(GetLastError()), place); }

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool HasReadOnlyMark(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The marks of a file that a file taking its place keeps. The archive mark
// is not one of them: the new file is a changed file, and a backup that goes
// by the mark (xcopy /m, robocopy /m) must take it, so it is always set, as
// DOS sets it on every file it writes.
constexpr DWORD kKeptMarks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

}  // namespace

void EraseFile(const std::string& name, ErrorPlace place) {
  // DOS refuses to erase a read-only file; an administrator would not be
  // stopped by Windows here under Wine.
  const std::wstring wide = WideFromCp437(ResolveFileName(name));
  if (HasReadOnlyMark(GetFileAttributesW(wide.c_str()))) RunError(kErrorAccessDenied, place);
  if (!DeleteFileW(wide.c_str())) FailLastCall(place);
}

void RenameFile(const std::string& from, const std::string& to, ErrorPlace place) {
  // Without MOVEFILE_REPLACE_EXISTING a taken name is refused, as on DOS; a
  // change of letter case alone renames the one file.
  const std::wstring source = WideFromCp437(ResolveFileName(from));
  const std::wstring target = WideFromCp437(to);
  if (!MoveFileExW(source.c_str(), target.c_str(), 0)) FailLastCall(place);
}

void MatchModeAndOwner(BinaryFile& file, const std::string& model, ErrorPlace place) {
  RequireOpen(file.fd, place);
  // The marks go over through the open handle. Who may read and write the
  // file is its folder's to say: the new file has the folder's permissions,
  // as every file made there has.
  DWORD old = GetFileAttributesW(WideFromCp437(ResolveFileName(model)).c_str());
  if (old == INVALID_FILE_ATTRIBUTES) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return;
    FailLastCall(place);
  }
  FILE_BASIC_INFO basic{};  // times of zero stay as they are
  basic.FileAttributes = (old & kKeptMarks) | FILE_ATTRIBUTE_ARCHIVE;
  if (!SetFileInformationByHandle(HandleOf(file.fd), FileBasicInfo, &basic, sizeof basic)) {
    FailLastCall(place);
  }
}

void MatchModeAndOwnerOf(BinaryFile& file, const BinaryFile& model, ErrorPlace place) {
  RequireOpen(file.fd, place);
  RequireOpen(model.fd, place);
  // The marks of the very file that was read, through its handle.
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(HandleOf(model.fd), &info)) FailLastCall(place);
  FILE_BASIC_INFO basic{};
  const DWORD old = info.dwFileAttributes;
  basic.FileAttributes = (old & kKeptMarks) != 0 ? (old & kKeptMarks) : FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(HandleOf(file.fd), FileBasicInfo, &basic, sizeof basic)) {
    FailLastCall(place);
  }
}

void ReplaceFileAtomically(BinaryFile& temporary, const std::string& target, ErrorPlace place) {
  RequireOpen(temporary.fd, place);
  const std::wstring source = WideFromCp437(temporary.name);
  const std::wstring destination = WideFromCp437(target);

  // Someone who may write the folder could have put another file at the
  // temporary file's name; that one must not become the prompt file. The
  // name must still lead to the very file that is open here.
  BY_HANDLE_FILE_INFORMATION own{};
  if (!GetFileInformationByHandle(HandleOf(temporary.fd), &own)) FailLastCall(place);
  HANDLE current = CreateFileW(source.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (current == INVALID_HANDLE_VALUE) FailLastCall(place);
  BY_HANDLE_FILE_INFORMATION named{};
  const bool known = GetFileInformationByHandle(current, &named) != 0;
  CloseHandle(current);
  if (!known || named.dwVolumeSerialNumber != own.dwVolumeSerialNumber ||
      named.nFileIndexHigh != own.nFileIndexHigh || named.nFileIndexLow != own.nFileIndexLow ||
      (named.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    RunError(kErrorAccessDenied, place);
  }
  // One rename over the name as typed, written through to the disk before
  // it returns: the prompt file is the old one or the new one at every
  // moment, never missing.
  if (!MoveFileExW(source.c_str(), destination.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    FailLastCall(place);
  }
}
