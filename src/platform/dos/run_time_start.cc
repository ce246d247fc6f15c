// The run time's start on DOS: the critical-error handler goes in first, so
// that no call of the program ever asks "Abort, Retry, Fail?" (a drive not
// ready, a write-protected disk fail the call instead, and the run stops with
// the device's error). A standard handle that the program was started
// without gets the NUL device, so no file the program opens later takes its
// number. DOS has no signals for a broken pipe or a file-size limit.
// Memory that runs out (a machine or DOS box with less than the program
// needs) stops the program with a line saying so and DOS's own number for
// it, 8, rather than the C++ run time's abort, which ended it with 255, the
// break key's code, and no word.
#include "platform/run_time_start.h"

#include <cstdlib>

#include <new>

#include "platform/device_io.h"
#include "platform/dos/dos_calls.h"

namespace {

constexpr int kExitNoMemory = 8;  // DOS's "insufficient memory"

[[noreturn]] void NoMemoryLeft() {
  WriteMessage(1, "\nNot enough memory: TARV PRO needs 3 MB.\n");
  std::_Exit(kExitNoMemory);
}

}  // namespace

void StartRunTime() {
  InstallCriticalErrorHandler();
  std::set_new_handler(NoMemoryLeft);
  for (int handle = 0; handle <= 2; ++handle) {
    unsigned information = 0;
    if (DosDeviceInformation(handle, information) == 0) continue;
    int nul = -1;
    if (DosOpen("NUL", kDosReadWrite, nul) != 0) continue;  // nothing better to put there
    if (nul == handle) continue;
    DosForceDuplicate(nul, handle);
    DosClose(nul);
  }
}
