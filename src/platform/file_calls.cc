// The table of file calls in use: the system's own, or a test's layer over
// them.
#include "platform/file_calls.h"

#include <atomic>

namespace {

std::atomic<const FileCalls*> gInUse{nullptr};

}  // namespace

const FileCalls& Files() {
  const FileCalls* calls = gInUse.load(std::memory_order_acquire);
  return calls != nullptr ? *calls : SystemFileCalls();
}

void UseFileCalls(const FileCalls* calls) { gInUse.store(calls, std::memory_order_release); }
