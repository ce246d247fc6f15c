// The counts of the break key, of resizes and of continues, and the hooks
// the layers above register, kept once for every system: a system's
// handlers (platform/<system>/device_signals.cc) only note the events and
// run the hooks through these.
#include <atomic>

#include "platform/device_signals.h"

namespace {

// Bumped and read inside signal handlers, and on Windows on the control
// handler's thread: lock-free, so async-signal-safe.
static_assert(std::atomic<unsigned>::is_always_lock_free,
              "the counts are bumped in signal handlers");
static_assert(std::atomic<void (*)()>::is_always_lock_free,
              "the hooks are read in signal handlers");

std::atomic<unsigned> gBreakSignals{0};
std::atomic<unsigned> gResizeSignals{0};
std::atomic<unsigned> gContinueSignals{0};

std::atomic<void (*)()> gBreakHook{nullptr};
std::atomic<void (*)()> gEndingHook{nullptr};

void RunHook(const std::atomic<void (*)()>& slot) {
  void (*hook)() = slot.load();
  if (hook != nullptr) hook();
}

}  // namespace

void NoteBreakSignal() { gBreakSignals.fetch_add(1); }
void NoteTerminalResized() { gResizeSignals.fetch_add(1); }
void NoteContinued() { gContinueSignals.fetch_add(1); }
unsigned BreakSignalCount() { return gBreakSignals.load(); }
unsigned ResizeSignalCount() { return gResizeSignals.load(); }
unsigned ContinueSignalCount() { return gContinueSignals.load(); }

void SetBreakHook(void (*hook)()) { gBreakHook.store(hook); }
void SetEndingHook(void (*hook)()) { gEndingHook.store(hook); }
void RunBreakHook() { RunHook(gBreakHook); }
void RunEndingHook() { RunHook(gEndingHook); }
