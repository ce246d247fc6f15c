// The fuzz targets' shared check, and their scratch directory.
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "support/temp_dir.h"

std::string gFuzzInputLabel;

void FuzzCheckFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s%s%s\n", file, line, condition,
               gFuzzInputLabel.empty() ? "" : ", input ", gFuzzInputLabel.c_str());
  std::fflush(stderr);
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
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch->path(), error)) {
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(entry.path(), error);
    FUZZ_CHECK(!error);
  }
  FUZZ_CHECK(!error);
}
