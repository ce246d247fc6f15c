#include "platform/windows/error_from_last_error.h"

#include <windows.h>

#include "platform/error_numbers.h"

namespace {

// Windows' number for a full disk quota (MinGW's headers lack its name).
constexpr unsigned long kErrorDiskQuotaExceeded = 1295;

}  // namespace

int DosErrorFromWindows(unsigned long error) {
  switch (error) {
    // Open, create, erase and rename report these as DOS does.
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_HANDLE:
    case ERROR_INVALID_ACCESS:
    case ERROR_INVALID_DRIVE:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_NOT_SAME_DEVICE:
    case ERROR_NO_MORE_FILES: return static_cast<int>(error);
    // A name the file system cannot hold, or a network path that is not
    // there, is a path DOS cannot find.
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    // A link whose target cannot be reached is a path that is not there.
    case ERROR_CANT_RESOLVE_FILENAME: return kErrorPathNotFound;
    // A file that another program holds in a conflicting way: DOS refuses
    // the open (or the locked region) as access denied.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
    // The server refuses this user: DOS's network redirector says access
    // denied.
    case ERROR_NETWORK_ACCESS_DENIED: return kErrorAccessDenied;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case kErrorDiskQuotaExceeded:
    case ERROR_FILE_TOO_LARGE: return kErrorDiskWrite;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_NO_MEDIA_IN_DRIVE:
    // The share went away under an open file: as a drive that stopped
    // answering.
    case ERROR_NETNAME_DELETED: return kErrorDriveNotReady;
    default: break;
  }
  // The disk device's errors, write protection (19) to general failure
  // (31), are DOS's critical errors 0 to 12, reported as 150 to 162.
  if (error >= ERROR_WRITE_PROTECT && error <= ERROR_GEN_FAILURE) {
    return static_cast<int>(error - ERROR_WRITE_PROTECT) + kErrorWriteProtected;
  }
  return kErrorHardwareFailure;
}
