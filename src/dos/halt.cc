#include "dos/halt.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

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

}  // namespace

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
  RunStopHooks();
  if (TestHalt()) {
    std::function<void(int)> halt = TestHalt();
    halt(exitCode);  // throws ProgramHalted
    std::abort();    // a test halt that returns would break the promise of no return
  }
  _exit(exitCode);
}
