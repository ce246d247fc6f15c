#include "support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

ScopedTempDir::ScopedTempDir() {
  previous_ = fs::current_path().string();
  // A name nobody else has: create_directory refuses one that exists.
  std::random_device entropy;
  std::mt19937_64 pick(entropy());
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0;; ++attempt) {
    if (attempt == 100) throw std::runtime_error("cannot make a temporary directory");
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
#ifdef __DJGPP__
    // DOS keeps eight characters of a name (and drops the rest unasked).
    std::string name = "tv";
    for (int i = 0; i < 6; ++i) name += kLetters[pick() % (sizeof kLetters - 1)];
#else
    std::string name = "tarv-test-";
    for (int i = 0; i < 10; ++i) name += kLetters[pick() % (sizeof kLetters - 1)];
#endif
    std::error_code error;
    if (fs::create_directory(base / name, error)) {
      path_ = (base / name).string();
      break;
    }
    if (error) throw std::runtime_error("cannot make a temporary directory: " + error.message());
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::replace);
  fs::current_path(path_);
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
  if (ignored) std::abort();
  // Read-only files and folders must not keep the tree from going away.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

void WriteFileBytes(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write fixture " + name);
}

std::string ReadFileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + name);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool PathExists(const std::string& name) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(name, ignored));
}

std::vector<std::string> DirectoryEntries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    // The claim's lock file stays in every directory a run has claimed, as
    // the README says; the tests of the claim look at it themselves.
    if (entry.path().filename() == "TARVPRO.LCK") continue;
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}
