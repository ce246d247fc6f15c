// The fuzz targets' shared check, and their scratch directory.
#include "fuzz/fuzz_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "support/temp_dir.h"

std::string gFuzzInputLabel;

void FuzzCheckFailed(const char* condition, const char* file, int line) {
  // To both streams: a DOS test run shows only its standard output.
  for (std::FILE* stream : {stdout, stderr}) {
    std::fprintf(stream, "%s:%d: check failed: %s%s%s\n", file, line, condition,
                 gFuzzInputLabel.empty() ? "" : ", input ", gFuzzInputLabel.c_str());
    std::fflush(stream);
  }
  std::abort();
}

void EnterEmptyScratchDirectory() {
  // Made once and kept for the process: a fuzz run calls the target a
  // million times.
  static std::unique_ptr<ScopedTempDir> scratch;
  if (!scratch) scratch = std::make_unique<ScopedTempDir>();
  namespace fs = std::filesystem;
  std::error_code error;
  fs::current_path(scratch->path(), error);
  FUZZ_CHECK(!error);
  // The names first, then the removals: a directory is not changed while
  // it is read.
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(scratch->path(), error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    entries.push_back(it->path());
  }
  FUZZ_CHECK(!error);
  // A file goes with remove(): DJGPP's std::filesystem refuses to remove
  // one (EACCES) that DOS deletes.
  for (const fs::path& entry : entries) {
    const bool directory = fs::is_directory(fs::symlink_status(entry, error));
    if (directory) {
      fs::permissions(entry, fs::perms::owner_all, fs::perm_options::add, error);
      fs::remove_all(entry, error);
    } else if (std::remove(entry.string().c_str()) != 0) {
      std::printf("cannot remove %s: %s\n", entry.string().c_str(), std::strerror(errno));
      FUZZ_CHECK(false);
    }
    FUZZ_CHECK(!error);
  }
}
