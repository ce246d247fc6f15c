// The count of durable steps each system's file calls take, and the test's
// watcher of them.
#include "platform/disk_steps.h"

#include <atomic>

namespace {

DiskStepCounts gCounts;
std::atomic<DiskStepWatcher> gWatcher{nullptr};

}  // namespace

DiskStepCounts DiskStepsTaken() { return gCounts; }

void WatchDiskSteps(DiskStepWatcher watcher) { gWatcher.store(watcher); }

void NoteDiskStep(DiskStep step, int fd, const std::string& from, const std::string& to) {
  switch (step) {
    case DiskStep::kDataSync: ++gCounts.dataSyncs; break;
    case DiskStep::kRename: ++gCounts.renames; break;
    case DiskStep::kDirectorySync: ++gCounts.directorySyncs; break;
  }
  if (const DiskStepWatcher watcher = gWatcher.load()) watcher(step, fd, from, to);
}
