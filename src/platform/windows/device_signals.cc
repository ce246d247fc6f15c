// The console's control events on Windows: Ctrl-C and Ctrl-Break are the
// break key; closing the window, logging off and shutting down send out what
// was written to files, give the console back and end the program at once,
// as a hang-up does on a terminal. A crash gives the console back before
// Windows reports it. Windows has no stop and continue of a console program.
#include "platform/device_signals.h"

#include <windows.h>

#include "platform/windows/console_device.h"
#include "platform/windows/end_locks.h"

namespace {

// Control events arrive on a thread of their own, which freezes this one
// before the process ends after a closed window.
HANDLE gMainThread = nullptr;

// What a process that was closed with its console ends with.
constexpr UINT kClosedExitCode = 0xC000013AU;  // STATUS_CONTROL_C_EXIT

// The end after a closed window, on the control handler's thread. The main
// thread is frozen where it stands first, but never inside a console write
// nor while a file buffer is rearranged (platform/windows/end_locks.h): the
// stop hooks then find everything as a signal handler would on POSIX.
// Neither lock is let go: the process ends before the main thread could go on.
[[noreturn]] void EndAfterClose() {
  EnterCriticalSection(&StopLock());
  EnterCriticalSection(&ConsoleLock());
  if (gMainThread != nullptr) SuspendThread(gMainThread);
  RunEndingHook();
  RestoreConsoleAfterEvent();
  TerminateProcess(GetCurrentProcess(), kClosedExitCode);
  ExitProcess(kClosedExitCode);  // not reached
}

BOOL WINAPI OnControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      NoteBreakSignal();
      RunBreakHook();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: EndAfterClose();
    default: return FALSE;
  }
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  RestoreConsoleAfterEvent();
  return EXCEPTION_CONTINUE_SEARCH;  // Windows goes on to report and end it
}

}  // namespace

void InstallConsoleSignalHandlers(bool terminal) {
  static bool controlInstalled = false;
  static bool crashInstalled = false;
  if (!controlInstalled) {
    // Made now, not first on the handler's thread.
    ConsoleLock();
    StopLock();
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &gMainThread,
                    THREAD_SUSPEND_RESUME, FALSE, 0);
    SetConsoleCtrlHandler(OnControlEvent, TRUE);
  }
  controlInstalled = true;
  if (!terminal || crashInstalled) return;
  crashInstalled = true;
  SetUnhandledExceptionFilter(OnCrash);
}
