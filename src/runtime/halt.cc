#include "runtime/halt.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/device_signals.h"

namespace {

// Function-local so that a hook added during static initialisation finds
// the list already built.
std::vector<void (*)()>& StopHooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}

std::function<void(int)>& TestHalt() {
  static std::function<void(int)> halt;
  return halt;
}

static_assert(std::atomic<void (*)()>::is_always_lock_free, "the table is read in signal handlers");

// A fixed table, so that a signal handler can walk it without a lock.
std::array<std::atomic<void (*)()>, 4> gSignalSafeHooks{};

}  // namespace

void AddSignalSafeStopHook(void (*hook)()) {
  if (hook == nullptr) return;
  // The handlers of signals that end the process run them first.
  SetEndingHook(RunSignalSafeStopHooks);
  for (auto& slot : gSignalSafeHooks) {
    void (*held)() = slot.load();
    if (held == hook) return;
    if (held == nullptr) {
      slot.store(hook);
      return;
    }
  }
  std::abort();  // more hooks than the table holds: a fault of the program itself
}

void RunSignalSafeStopHooks() {
  for (auto& slot : gSignalSafeHooks) {
    void (*hook)() = slot.load();
    if (hook != nullptr) hook();
  }
}

void AddStopHook(void (*hook)()) {
  std::vector<void (*)()>& hooks = StopHooks();
  if (hook == nullptr || std::find(hooks.begin(), hooks.end(), hook) != hooks.end()) return;
  hooks.push_back(hook);
}

void RunStopHooks() {
  // A copy, so that a hook that registers another one cannot upset the walk.
  std::vector<void (*)()> hooks = StopHooks();
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (*it)();
}

void SetHaltForTests(std::function<void(int)> halt) { TestHalt() = std::move(halt); }

void HaltProgram(int exitCode) {
  RunSignalSafeStopHooks();
  RunStopHooks();
  if (TestHalt()) {
    std::function<void(int)> halt = TestHalt();
    halt(exitCode);  // throws ProgramHalted
    std::abort();    // a test halt that returns would break the promise of no return
  }
  std::_Exit(exitCode);
}
