// A layer over the file calls that records what a run does to the disk, and
// tells how the directory may look after the power went off at any point of
// it. Every create, write, cut, reserve that lengthens the file, sync,
// rename, removal and directory sync is an event. The layer keeps, for each
// file, what is on the disk for sure (what its last sync made durable) and
// what the run has written since, and for the directory the entries its last
// sync made durable and those made since. A cut after an event drops what was not yet durable, as
// ext4 or NTFS may leave it after a reboot: unsynced data lost, torn at a 4 KiB or 64 KiB boundary,
// or a random subset of it kept (seeded; the seed is in the description of the way, and
// TARV_POWER_LOSS_SEED gives it again), an unsynced create, rename or removal undone. Syncs,
// renames and directory syncs count only as the system layer reports taking them
// (platform/disk_steps.h): a call that returns 0 without the system's sync
// makes nothing durable.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

// A directory's files and their contents.
using DirectoryImage = std::map<std::string, std::string>;

// One way the directory may be found after the reboot.
struct RebootedDirectory {
  std::string how;
  DirectoryImage files;
};

// Records from its construction on, over whatever calls are in use, in the
// current directory; the files there at the start count as on the disk.
class PowerLossRecorder {
 public:
  PowerLossRecorder();
  ~PowerLossRecorder();
  PowerLossRecorder(const PowerLossRecorder&) = delete;
  PowerLossRecorder& operator=(const PowerLossRecorder&) = delete;

  // Events recorded so far, and what the nth (from 1) was.
  std::size_t Events() const;
  std::string Event(std::size_t n) const;
  // The ways a reboot may find the directory when the power went off right
  // after event n (0: before the first).
  std::vector<RebootedDirectory> AfterCut(std::size_t n) const;
  // The directory as the run left it, nothing lost: what the real directory
  // must hold, which shows that the record follows the run.
  DirectoryImage AsLeft() const;
  // Puts the calls below back, so that later runs (after the reboot) are
  // not recorded; what was recorded stays to be asked.
  void StopRecording();
};
