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

volatile sig_atomic_t gBreakSignals = 0;
volatile sig_atomic_t gResizeSignals = 0;
volatile sig_atomic_t gContinueSignals = 0;

void (*volatile gBreakHook)() = nullptr;
void (*volatile gEndingHook)() = nullptr;

void OnBreak(int) { RaiseBreakSignal(); }

void OnFault(int signalNumber) {
  // A fault while a file buffer is rearranged sends nothing out: what the
  // buffer holds then is not to be trusted.
  void (*hook)() = gEndingHook;
  if (hook != nullptr && !StopsHeld()) hook();
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

}  // namespace

void SetBreakHook(void (*hook)()) { gBreakHook = hook; }

void RaiseBreakSignal() {
  NoteBreakSignal();
  void (*hook)() = gBreakHook;
  if (hook != nullptr) hook();
}
void SetEndingHook(void (*hook)()) { gEndingHook = hook; }

void NoteBreakSignal() { gBreakSignals = gBreakSignals + 1; }
void NoteTerminalResized() { gResizeSignals = gResizeSignals + 1; }
void NoteContinued() { gContinueSignals = gContinueSignals + 1; }
unsigned BreakSignalCount() { return static_cast<unsigned>(gBreakSignals); }
unsigned ResizeSignalCount() { return static_cast<unsigned>(gResizeSignals); }
unsigned ContinueSignalCount() { return static_cast<unsigned>(gContinueSignals); }

void InstallConsoleSignalHandlers(bool) {
  static bool installed = false;
  if (installed) return;
  installed = true;
  signal(SIGINT, OnBreak);
  CountCtrlBreak();
  for (int fault : {SIGSEGV, SIGFPE, SIGILL, SIGABRT}) signal(fault, OnFault);
}
