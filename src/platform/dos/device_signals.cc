// The signals of a DJGPP program: Ctrl-C raises SIGINT, the break key, where
// the DPMI host delivers it; Ctrl-Break is counted, and the screen device
// looks for both itself (platform/dos/bios.h). A fault (SIGSEGV, SIGFPE,
// SIGILL, SIGABRT) first sends out what was written to files, then ends the
// program as DJGPP does, with its report.
// DOS has no window to resize and no stop and continue; the screen needs no
// giving back (the last screen stays, as a DOS program leaves it).
#include "platform/device_signals.h"

#include <signal.h>

#include "platform/dos/bios.h"
#include "platform/dos/dos_files.h"

namespace {

void OnBreak(int) { RaiseBreakSignal(); }

void OnFault(int signalNumber) {
  // A fault while a file buffer is rearranged sends nothing out: what the
  // buffer holds then is not to be trusted.
  if (!StopsHeld()) RunEndingHook();
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

}  // namespace

void RaiseBreakSignal() {
  NoteBreakSignal();
  RunBreakHook();
}

void InstallConsoleSignalHandlers(bool) {
  static bool installed = false;
  if (installed) return;
  installed = true;
  signal(SIGINT, OnBreak);
  CountCtrlBreak();
  for (int fault : {SIGSEGV, SIGFPE, SIGILL, SIGABRT}) signal(fault, OnFault);
}
