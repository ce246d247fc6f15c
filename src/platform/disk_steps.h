// The steps that make a run's work durable, as each system's file calls
// take them: a file's data synced, a name renamed over another, a directory
// synced. The system layer notes each one right where it makes the system
// call, so what is seen here is what the disk was asked for, not what a
// caller believes it asked for (in the manner of SQLite's sync counts).
#pragma once

#include <string>

enum class DiskStep {
  kDataSync,       // a file's data and size on the disk (fd)
  kRename,         // from renamed over to, on the disk's directory
  kDirectorySync,  // a directory's entries on the disk (to: the directory)
};

// How many steps of each kind the system's calls have taken since the
// process started.
struct DiskStepCounts {
  unsigned long long dataSyncs = 0;
  unsigned long long renames = 0;
  unsigned long long directorySyncs = 0;
};
DiskStepCounts DiskStepsTaken();

// A test's watcher, told of every step as it is taken; nullptr for none.
// fd is the file's descriptor for a data sync (otherwise -1).
using DiskStepWatcher = void (*)(DiskStep step, int fd, const std::string& from,
                                 const std::string& to);
void WatchDiskSteps(DiskStepWatcher watcher);

// For the system layer: a step the system has just taken, and that
// succeeded.
void NoteDiskStep(DiskStep step, int fd, const std::string& from = std::string(),
                  const std::string& to = std::string());
