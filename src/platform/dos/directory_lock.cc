// The directory's claim on DOS: where SHARE is loaded (and on a network
// drive, whose server keeps sharing itself), a lock file of the program's
// own, TARVPRO.LCK, held open with all sharing denied, so a second run (on
// another node of the BBS, over the network) cannot open it and gives way.
// DOS closes it when the program ends, however it ends. Without SHARE, DOS
// runs one program at a time and keeps no sharing: there is no claim, and
// every claim is granted. The lock file stays once made.
#include "platform/device_io.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_files.h"
#include "platform/error_numbers.h"

namespace {

constexpr const char* kLockName = "TARVPRO.LCK";
constexpr int kRetryStepMs = 55;  // one tick of the PC's clock

bool gClaimed = false;
int gLockHandle = -1;
std::string gClaimedDirectory;

// Upper case for comparing two spellings of one directory.
std::string Folded(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '/') c = '\\';
  }
  return text;
}

int OpenLock(const std::string& name, int& handle) {
  int err = DosOpen(name, kDosReadWrite | kDosDenyAll, handle);
  if (err != kErrorFileNotFound) return err;
  int made = -1;
  err = DosCreateNew(name, made);
  if (err == 0) {
    DosClose(made);
  } else if (err != kErrorAccessDenied) {
    return err;
  }
  return DosOpen(name, kDosReadWrite | kDosDenyAll, handle);
}

}  // namespace

std::string DirectoryPrefix(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

int DosClaimDirectory(const std::string& path, int waitMs) {
  const std::string directory = Folded(DirectoryPrefix(path));
  if (gClaimed && directory == gClaimedDirectory) return 0;
  DosReleaseDirectory();
  if (!ShareInstalled()) {
    gClaimed = true;
    gClaimedDirectory = directory;
    return 0;
  }
  const std::uint64_t deadline =
      MonotonicMs() + static_cast<std::uint64_t>(waitMs > 0 ? waitMs : 0);
  for (;;) {
    int handle = -1;
    const int err = OpenLock(DirectoryPrefix(path) + kLockName, handle);
    if (err == 0) {
      gLockHandle = handle;
      gClaimed = true;
      gClaimedDirectory = directory;
      return 0;
    }
    if (err != kErrorAccessDenied) return err;
    if (MonotonicMs() >= deadline) return kErrorAccessDenied;
    SleepWholeMs(kRetryStepMs);
  }
}

int DosRequireDirectoryClaim() { return gClaimed ? 0 : kErrorAccessDenied; }

void DosReleaseDirectory() {
  if (gLockHandle >= 0) DosClose(gLockHandle);
  gLockHandle = -1;
  gClaimed = false;
  gClaimedDirectory.clear();
}
