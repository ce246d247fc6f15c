// The signal handlers of the console devices on POSIX systems.
#include "platform/device_signals.h"

#include <errno.h>
#include <signal.h>

#include <array>

#include "platform/posix/terminal_device.h"

namespace {

// Signals whose default action ends the process; what was written to files
// goes out and the terminal is given back first. All apart from SIGINT (the
// break key), SIGKILL (cannot be caught), and SIGPIPE and SIGXFSZ (ignored,
// so the write fails instead). The real-time signals are added at install.
constexpr int kEndingSignals[] = {
    SIGTERM,   SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS,    SIGFPE,  SIGILL,
    SIGTRAP,   SIGSYS, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// Room for every signal number; what each ending signal did before, so it
// can take its course afterwards.
constexpr int kSignalSlots = 128;
std::array<struct sigaction, kSignalSlots> gPrevious{};

void OnBreak(int) {
  NoteBreakSignal();
  RunBreakHook();
}

void OnResize(int) { NoteTerminalResized(); }

// A fault raised by the processor comes back by itself when the handler
// returns and the instruction runs again, this time into the previous action
// with its true details; any other signal is raised anew.
bool RaisedByFault(int signal, const siginfo_t* info) {
  bool faultSignal = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
  return faultSignal && info != nullptr && info->si_code > 0;
}

void OnEnding(int signal, siginfo_t* info, void*) {
  RunEndingHook();
  RestoreTerminalAfterSignal();
  if (signal > 0 && signal < kSignalSlots)
    sigaction(signal, &gPrevious[static_cast<std::size_t>(signal)], nullptr);
  if (!RaisedByFault(signal, info)) raise(signal);
}

// The terminal is given back, then the process stops as it would have
// without the handler. Once continued (or when the system discards the stop,
// as it does for a group without a shell to continue it), the terminal is
// taken again here as well as in OnContinue, whichever comes first.
void OnStop(int signal) {
  const int savedErrno = errno;
  ReleaseTerminalForStop();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction mine {};
  sigaction(signal, &stop, &mine);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  raise(signal);  // pending while the handler blocks it
  sigset_t before;
  sigprocmask(SIG_UNBLOCK, &only, &before);  // the process stops here
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(signal, &mine, nullptr);
  RetakeTerminalAfterSignal();
  NoteContinued();
  errno = savedErrno;
}

void OnContinue(int) {
  const int savedErrno = errno;
  RetakeTerminalAfterSignal();
  NoteContinued();
  errno = savedErrno;
}

void Install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

// A signal the parent chose to ignore (nohup) stays ignored.
bool IgnoredByParent(int signal) {
  struct sigaction previous {};
  sigaction(signal, nullptr, &previous);
  return previous.sa_handler == SIG_IGN && (previous.sa_flags & SA_SIGINFO) == 0;
}

void InstallEnding(int signal) {
  if (signal <= 0 || signal >= kSignalSlots || IgnoredByParent(signal)) return;
  sigaction(signal, nullptr, &gPrevious[static_cast<std::size_t>(signal)]);
  struct sigaction action {};
  action.sa_sigaction = OnEnding;
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_RESETHAND;
  sigaction(signal, &action, nullptr);
}

void InstallStop(int signal) {
  if (IgnoredByParent(signal)) return;
  struct sigaction action {};
  action.sa_handler = OnStop;
  // Nothing else may touch the terminal while it is being given back.
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

}  // namespace

void InstallConsoleSignalHandlers(bool terminal) {
  // Once each: installed twice, the ending handler would take itself for the
  // action to pass the signal on to.
  static bool endingInstalled = false;
  static bool terminalInstalled = false;
  if (!endingInstalled) {
    endingInstalled = true;
    Install(SIGINT, OnBreak);
    for (int signal : kEndingSignals) InstallEnding(signal);
#ifdef SIGRTMIN
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) InstallEnding(signal);
#endif
  }
  if (!terminal || terminalInstalled) return;
  terminalInstalled = true;
  Install(SIGWINCH, OnResize);
  for (int signal : kStopSignals) InstallStop(signal);
  Install(SIGCONT, OnContinue);
}
