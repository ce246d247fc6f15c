// The file calls on Windows: CreateFileW handles behind C run-time file
// numbers, Windows' errors as DOS's numbers, the read-only mark as the file
// attribute it has always been, the program's own files never opened through
// a link, and the atomic replacement through one MoveFileExW that is on the
// disk before it returns.
#include "platform/file_calls.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <array>
#include <atomic>

#include "platform/disk_steps.h"
#include "platform/windows/end_locks.h"
#include "platform/windows/error_from_last_error.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_files.h"
#include "screen/cp437.h"

namespace {

// ReadFile and WriteFile take at most this much at once.
constexpr std::size_t kLargestTransfer = 1u << 30;

// Other programs may read a file while it is open here, never write it: a
// prompt file that Wildcat is writing cannot be opened meanwhile (the
// sharing violation is DOS's "access denied"). Deleting and renaming stay
// allowed, so the temporary file can take the prompt file's place while open.
constexpr DWORD kShareMode = FILE_SHARE_READ | FILE_SHARE_DELETE;

// Descriptors whose every write goes to the file's end (the C run-time's
// numbers are small).
constexpr int kAppendSlots = 512;
std::array<std::atomic<bool>, kAppendSlots> gAppends{};

void MarkAppend(int fd, bool append) {
  if (fd >= 0 && fd < kAppendSlots) gAppends[static_cast<std::size_t>(fd)].store(append);
}

bool Appends(int fd) {
  return fd >= 0 && fd < kAppendSlots && gAppends[static_cast<std::size_t>(fd)].load();
}

int LastError() { return DosErrorFromWindows(GetLastError()); }

// The C run-time's file number for a handle just opened; with none left the
// handle is closed again: "too many open files".
int AdoptHandle(HANDLE handle, int& fd) {
  fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return kErrorTooManyOpenFiles;
  }
  MarkAppend(fd, false);
  return 0;
}

// What is at a name that is not a plain file: a folder, a link (any
// reparse point) or a device.
bool IsNoPlainFile(DWORD attributes) {
  return (attributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0;
}

// After the open: only a plain disk file without the read-only mark will do.
// (Windows refuses write access to a read-only file by itself; where an
// administrator's access gets past it, Wine run by root, the mark must still
// hold.)
int AcceptOpened(HANDLE handle, OpenedFile& opened) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information) ||
      IsNoPlainFile(information.dwFileAttributes) ||
      HasReadOnlyMark(information.dwFileAttributes)) {
    CloseHandle(handle);
    return kErrorAccessDenied;
  }
  opened.size =
      (static_cast<std::int64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  return AdoptHandle(handle, opened.fd);
}

int WriteAll(int fd, const void* data, std::size_t count, std::size_t& done) {
  HANDLE handle = HandleOf(fd);
  const char* bytes = static_cast<const char*>(data);
  done = 0;
  while (done < count) {
    NoteWriteCall();
    DWORD written = 0;
    DWORD ask = static_cast<DWORD>(std::min(count - done, kLargestTransfer));
    // Offsets of all ones write at the file's end, whoever else appends.
    OVERLAPPED atEnd{};
    atEnd.Offset = 0xFFFFFFFF;
    atEnd.OffsetHigh = 0xFFFFFFFF;
    if (!WriteFile(handle, bytes + done, ask, &written, Appends(fd) ? &atEnd : nullptr)) {
      return LastError();
    }
    if (written == 0) return kErrorDiskWrite;
    done += written;
  }
  return 0;
}

int ReadSome(int fd, void* data, std::size_t count, std::size_t& got) {
  NoteReadCall();
  got = 0;
  DWORD read = 0;
  DWORD ask = static_cast<DWORD>(std::min(count, kLargestTransfer));
  if (!ReadFile(HandleOf(fd), data, ask, &read, nullptr)) {
    DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
    return DosErrorFromWindows(error);
  }
  got = read;
  return 0;
}

int ReadFullyAt(int fd, void* buffer, std::size_t count, std::int64_t offset, std::size_t& done) {
  HANDLE handle = HandleOf(fd);
  LARGE_INTEGER here{};
  LARGE_INTEGER zero{};
  LARGE_INTEGER start{};
  start.QuadPart = offset;
  done = 0;
  if (!SetFilePointerEx(handle, zero, &here, FILE_CURRENT)) return LastError();
  if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN)) return LastError();
  char* into = static_cast<char*>(buffer);
  while (done < count) {
    std::size_t got = 0;
    if (const int err = ReadSome(fd, into + done, count - done, got)) return err;
    if (got == 0) break;
    done += got;
  }
  if (!SetFilePointerEx(handle, here, nullptr, FILE_BEGIN)) return LastError();
  return 0;
}

int FileSizeOf(int fd, std::int64_t& size) {
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(HandleOf(fd), &length)) return LastError();
  size = length.QuadPart;
  return 0;
}

int SeekFileTo(int fd, std::int64_t offset) {
  LARGE_INTEGER at{};
  at.QuadPart = offset;
  if (!SetFilePointerEx(HandleOf(fd), at, nullptr, FILE_BEGIN)) return LastError();
  return 0;
}

int CutFileAt(int fd, std::int64_t size) {
  HANDLE handle = HandleOf(fd);
  LARGE_INTEGER at{};
  at.QuadPart = size;
  if (!SetFilePointerEx(handle, at, nullptr, FILE_BEGIN)) return LastError();
  if (!SetEndOfFile(handle)) return LastError();
  return 0;
}

// The room is given to the file without moving its end; a file system that
// keeps no such reservation ignores it or refuses it, and the writes then
// find out as before.
int ReserveRoom(int fd, std::int64_t size) {
  if (size <= 0) return 0;
  FILE_ALLOCATION_INFO room{};
  room.AllocationSize.QuadPart = size;
  if (SetFileInformationByHandle(HandleOf(fd), FileAllocationInfo, &room, sizeof room)) return 0;
  const DWORD err = GetLastError();
  if (err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL) return LastError();
  return 0;
}

int SyncFileData(int fd) {
  if (!FlushFileBuffers(HandleOf(fd))) return LastError();
  NoteDiskStep(DiskStep::kDataSync, fd);
  return 0;
}

// Windows writes a file's cached data out by itself soon enough; the sync
// waits for the rest.
int StartWritingOut(int, std::int64_t, std::int64_t) { return 0; }

int CloseFileDescriptor(int fd) {
  MarkAppend(fd, false);
  // Closes the handle too.
  if (_close(fd) != 0) return kErrorInvalidHandle;
  return 0;
}

std::int64_t OffsetAtStop(int fd) {
  LARGE_INTEGER zero{};
  LARGE_INTEGER here{};
  if (!SetFilePointerEx(HandleOf(fd), zero, &here, FILE_CURRENT)) return -1;
  return here.QuadPart;
}

bool WriteAtStop(int fd, const void* data, std::size_t count) {
  std::size_t done = 0;
  return WriteAll(fd, data, count, done) == 0;
}

int OpenExistingForWriting(const std::string& path, OpenedFile& opened) {
  const std::wstring name = WideFromCp437(path);
  HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShareMode, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  // The replacement at the end needs the right to delete the file: a
  // program that holds it open without letting it be deleted refuses that
  // right, and is found now, before the pass, rather than by the
  // replacement after a whole pass. The very file opened is asked, through
  // its handle, and the right is given back at once, so that programs
  // reading the file meanwhile (a BBS node) are not kept out by it.
  HANDLE deleting =
      ReOpenFile(handle, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (deleting == INVALID_HANDLE_VALUE) {
    const int err = LastError();
    CloseHandle(handle);
    return err;
  }
  CloseHandle(deleting);
  return AcceptOpened(handle, opened);
}

int RequireOwnFileOrNothing(const std::string& path) {
  const std::wstring name = WideFromCp437(path);
  DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return 0;
    return LastError();
  }
  if (IsNoPlainFile(attributes) || HasReadOnlyMark(attributes)) return kErrorAccessDenied;
  return 0;
}

bool IdentityOf(int fd, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(HandleOf(fd), &information)) return false;
  identity.device = information.dwVolumeSerialNumber;
  identity.inode =
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  return true;
}

void RemoveIfStillThereAtStop(const char* path, const FileIdentity& identity) {
  // The break key's stop and a closed window's run on a thread of their
  // own, while the main thread may hold the heap: the name is converted
  // into a buffer of its own, and nothing is allocated.
  static wchar_t name[4096];
  std::size_t length = 0;
  for (; path[length] != '\0' && length + 1 < sizeof name / sizeof name[0]; ++length) {
    const auto byte = static_cast<unsigned char>(path[length]);
    name[length] =
        byte < 0x80 ? static_cast<wchar_t>(byte) : static_cast<wchar_t>(Cp437CodePoint(byte));
  }
  name[length] = L'\0';
  // The run's own handle, still open, lets others read and delete the file;
  // this one asks for no more than that, opens a link itself rather than
  // what it leads to, and marks the file for deletion only when it is the
  // very file the run made. Windows deletes it when the last handle goes,
  // at the process's end a moment later.
  HANDLE handle = CreateFileW(name, DELETE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool same = GetFileInformationByHandle(handle, &information) &&
                    information.dwVolumeSerialNumber == identity.device &&
                    ((static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
                     information.nFileIndexLow) == identity.inode;
  if (same) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
  }
  CloseHandle(handle);
}

// A hidden or system file at the name, which the directory search does not
// find: what takes the name anew (a new TARV.CFG, a new log) must not
// replace or empty it, as Windows' own create refuses to.
bool HasHiddenOrSystemMark(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WideFromCp437(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

int OwnFilePath(const std::string& path, std::string& target) {
  // Links are refused here whoever made them: a reparse point's owner is not
  // what a folder's permissions let through. A hidden or system TARV.CFG is
  // the SysOp's settings, not to be replaced.
  target = path;
  if (const int refused = RequireOwnFileOrNothing(path)) return refused;
  return HasHiddenOrSystemMark(path) ? kErrorAccessDenied : 0;
}

int OpenOwnFile(const std::string& path, OwnFileUse use, OpenedFile& opened) {
  if (const int refused = RequireOwnFileOrNothing(path)) return refused;
  if (use == OwnFileUse::kRewrite && HasHiddenOrSystemMark(path)) return kErrorAccessDenied;
  const std::wstring name = WideFromCp437(path);
  // The look above keeps a planted name from being opened at all; opening
  // the reparse point itself holds if it is swapped meanwhile: a link is
  // then what is opened, and refused, never what it leads to.
  const DWORD access = use == OwnFileUse::kRewrite ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE;
  const DWORD disposition = use == OwnFileUse::kRewrite ? OPEN_ALWAYS : OPEN_EXISTING;
  // A file that is only ever added to (the log) is shared with other runs
  // that add to it at the same time; each write goes to its end.
  const DWORD share = use == OwnFileUse::kReadWrite ? kShareMode : kShareMode | FILE_SHARE_WRITE;
  HANDLE handle = CreateFileW(name.c_str(), access, share, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  if (const int refused = AcceptOpened(handle, opened)) return refused;
  if (use == OwnFileUse::kRewrite) {
    // Emptied only now that it is known to be a plain file of its own.
    if (const int err = CutFileAt(opened.fd, 0)) return err;
    opened.size = 0;
  }
  MarkAppend(opened.fd, use != OwnFileUse::kReadWrite);
  return 0;
}

int CreateFreshFile(const std::string& path, OpenedFile& opened) {
  const std::wstring name = WideFromCp437(path);
  // Only someone set on it can put a new entry at the name between the
  // removal and the exclusive create, over and over; after a few rounds
  // that is a refusal.
  constexpr int kAttempts = 8;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || HasReadOnlyMark(attributes)) {
        return kErrorAccessDenied;
      }
      // Deleting a link removes only the link: nothing it leads to is
      // opened or changed.
      if (!DeleteFileW(name.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) return LastError();
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
      return LastError();
    }
    // CREATE_NEW fails on anything at the name, a link included.
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, kShareMode,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      opened.size = 0;
      return AdoptHandle(handle, opened.fd);
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
      return DosErrorFromWindows(error);
  }
  return kErrorAccessDenied;
}

constexpr FileCalls kSystemCalls{
    .OpenExisting = OpenExistingForWriting,
    .OpenOwn = OpenOwnFile,
    .CreateFresh = CreateFreshFile,
    .OwnFilePath = OwnFilePath,
    .FileExists = WindowsFileExists,
    .ResolveFileName = WindowsResolveFileName,
    .Read = ReadSome,
    .Write = WriteAll,
    .ReadAt = ReadFullyAt,
    .Size = FileSizeOf,
    .Seek = SeekFileTo,
    .Cut = CutFileAt,
    .Reserve = ReserveRoom,
    .Sync = SyncFileData,
    .StartWritingOut = StartWritingOut,
    .Close = CloseFileDescriptor,
    .MatchModeAndOwner = WindowsMatchModeAndOwner,
    .MatchModeAndOwnerOf = WindowsMatchModeAndOwnerOf,
    .Replace = WindowsReplace,
    .ClaimDirectory = WindowsClaimDirectory,
    .RequireDirectoryClaim = WindowsRequireDirectoryClaim,
    .ReleaseDirectory = WindowsReleaseDirectory,
    .OffsetAtStop = OffsetAtStop,
    .WriteAtStop = WriteAtStop,
    .IdentityOf = IdentityOf,
    .RemoveIfStillThereAtStop = RemoveIfStillThereAtStop,
};

}  // namespace

const FileCalls& SystemFileCalls() { return kSystemCalls; }

void HoldStops() { EnterCriticalSection(&StopLock()); }

void ReleaseStops() { LeaveCriticalSection(&StopLock()); }
