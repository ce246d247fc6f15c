#include "console/device_signals.h"

#include <signal.h>

#include <array>

#include "console/console.h"
#include "console/terminal_device.h"
#include "dos/halt.h"

namespace {

volatile sig_atomic_t gBreakSignals = 0;
volatile sig_atomic_t gResizeSignals = 0;

// Signals after which the process ends; what was written to files goes out
// and the terminal is given back first.
constexpr std::array<int, 8> kFatalSignals = {SIGTERM, SIGHUP,  SIGQUIT, SIGABRT,
                                              SIGSEGV, SIGBUS,  SIGFPE,  SIGILL};
// What each fatal signal did before, so it can take its course afterwards.
std::array<struct sigaction, kFatalSignals.size()> gPrevious{};

void OnBreak(int) {
  NoteBreakSignal();
  RequestBreak();
}

void OnResize(int) { NoteTerminalResized(); }

// A fault raised by the processor comes back by itself when the handler
// returns and the instruction runs again, this time into the previous action
// with its true details; any other signal is raised anew.
bool RaisedByFault(int signal, const siginfo_t* info) {
  bool faultSignal = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
  return faultSignal && info != nullptr && info->si_code > 0;
}

void OnFatal(int signal, siginfo_t* info, void*) {
  RunSignalSafeStopHooks();
  RestoreTerminalAfterSignal();
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    if (kFatalSignals[i] == signal) sigaction(signal, &gPrevious[i], nullptr);
  }
  if (!RaisedByFault(signal, info)) raise(signal);
}

void Install(int signal, void (*handler)(int)) {
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

}  // namespace

void NoteBreakSignal() { gBreakSignals = gBreakSignals + 1; }
void NoteTerminalResized() { gResizeSignals = gResizeSignals + 1; }
unsigned BreakSignalCount() { return static_cast<unsigned>(gBreakSignals); }
unsigned ResizeSignalCount() { return static_cast<unsigned>(gResizeSignals); }

void InstallConsoleSignalHandlers(bool terminal) {
  // Once each: installed twice, the fatal handler would take itself for the
  // action to pass the signal on to.
  static bool breakInstalled = false;
  static bool fatalInstalled = false;
  static bool resizeInstalled = false;
  if (!breakInstalled) Install(SIGINT, OnBreak);
  breakInstalled = true;
  if (terminal && !resizeInstalled) Install(SIGWINCH, OnResize);
  resizeInstalled = resizeInstalled || terminal;
  if (fatalInstalled) return;
  fatalInstalled = true;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    int signal = kFatalSignals[i];
    struct sigaction previous{};
    sigaction(signal, nullptr, &previous);
    // A signal the parent chose to ignore (nohup) stays ignored.
    if (previous.sa_handler == SIG_IGN && (previous.sa_flags & SA_SIGINFO) == 0) continue;
    gPrevious[i] = previous;
    struct sigaction action{};
    action.sa_sigaction = OnFatal;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigaction(signal, &action, nullptr);
  }
}
