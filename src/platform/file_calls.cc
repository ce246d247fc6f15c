// The table of file calls in use: the system's own, or a test's layer over
// them; and the directory search and the name lookup, asked through it.
#include "platform/file_calls.h"

#include <atomic>

#include "platform/directory_search.h"
#include "platform/file_names.h"

namespace {

std::atomic<const FileCalls*> gInUse{nullptr};

}  // namespace

const FileCalls& Files() {
  const FileCalls* calls = gInUse.load(std::memory_order_acquire);
  return calls != nullptr ? *calls : SystemFileCalls();
}

void UseFileCalls(const FileCalls* calls) { gInUse.store(calls, std::memory_order_release); }

// The program asks by these names; the table answers, so a test's layer
// over it sees the search and the lookup like any other file call.
bool FileExists(std::string_view name) { return Files().FileExists(name); }

std::string ResolveFileName(const std::string& typed) { return Files().ResolveFileName(typed); }
