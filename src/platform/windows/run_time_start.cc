// The run time's start on Windows: standard input, output and error that the
// process was started without (a service, a program that closed them) get
// the NUL device, so no file the program opens later takes their C run-time
// numbers and receives the screen or the error message. Windows has no
// signals for a broken pipe or a file-size limit: such writes fail by
// themselves.
#include "platform/run_time_start.h"

#include <fcntl.h>
#include <io.h>

void StartRunTime() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) != -1) continue;
    const int opened = _open("NUL", _O_RDWR | _O_BINARY);
    if (opened < 0) continue;  // nothing better to put there
    if (opened == fd) continue;
    _dup2(opened, fd);
    _close(opened);
  }
}
