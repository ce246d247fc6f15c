// The run time's start on DOS: the critical-error handler goes in first, so
// that no call of the program ever asks "Abort, Retry, Fail?" (a drive not
// ready, a write-protected disk fail the call instead, and the run stops with
// the device's error). A standard handle that the program was started
// without gets the NUL device, so no file the program opens later takes its
// number. DOS has no signals for a broken pipe or a file-size limit.
#include "platform/run_time_start.h"

#include "platform/dos/dos_calls.h"

void StartRunTime() {
  InstallCriticalErrorHandler();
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
