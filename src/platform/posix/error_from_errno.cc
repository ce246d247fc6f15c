// The DOS error number of a failed POSIX call.
#include "platform/posix/error_from_errno.h"

#include <cerrno>

#include "platform/error_numbers.h"

// The mapping looks at errno alone. A missing file and a missing directory
// both come back as ENOENT, so the callers that know the path turn 2 into 3
// when the directory part is what is missing.
int DosErrorFromErrno(int err) {
  switch (err) {
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR:
    // A name that loops through links or is too long for the system is a
    // fault of the path, not of the device.
    case ELOOP:
    case ENAMETOOLONG: return kErrorPathNotFound;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY: return kErrorAccessDenied;
    case EBADF: return kErrorInvalidHandle;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kErrorDiskWrite;
    case EROFS: return kErrorWriteProtected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return kErrorDriveNotReady;
    default: return kErrorHardwareFailure;
  }
}
