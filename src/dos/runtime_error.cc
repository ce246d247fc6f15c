#include "dos/runtime_error.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "dos/halt.h"

namespace {

constexpr int kErrorInvalidHandle = 6;

}  // namespace

// The mapping looks at errno alone. A missing file and a missing directory
// both come back as ENOENT, so the callers that know the path turn 2 into 3
// when the directory part is what is missing.
int DosErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
    // A name that loops through links or is too long for the system is a
    // fault of the path, not of the device.
    case ELOOP:
    case ENAMETOOLONG:
      return kErrorPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
      return kErrorAccessDenied;
    case EBADF:
      return kErrorInvalidHandle;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrorDiskWrite;
    case EROFS:
      return kErrorWriteProtected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return kErrorDriveNotReady;
    default:
      return kErrorHardwareFailure;
  }
}

std::string RuntimeErrorText(int code, ErrorPlace place) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.", code,
                static_cast<unsigned>(place.segment), static_cast<unsigned>(place.offset));
  return text;
}

void RunError(int code, ErrorPlace place) {
  // The console shows its last screen and gives the terminal back first, so
  // the message lands below that screen in the terminal's normal mode rather
  // than being painted over. Then straight to the descriptor: nothing of the
  // program's own buffers is flushed on the way out.
  RunStopHooks();
  std::string line = RuntimeErrorText(code, place);
  line.push_back('\n');
  const char* next = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t written = write(STDOUT_FILENO, next, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;  // nowhere to report it; the exit code still tells
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  HaltProgram(code);
}
