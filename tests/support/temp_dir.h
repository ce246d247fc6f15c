// A fresh temporary directory that a test works in: made and entered on
// construction, left and removed with everything in it on destruction.
#pragma once

#include <string>
#include <vector>

class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

// Small file helpers for fixtures.
void WriteFileBytes(const std::string& name, const std::string& bytes);
std::string ReadFileBytes(const std::string& name);
bool PathExists(const std::string& name);
// Names in the current directory, sorted, without "." and "..".
// (TARVPRO.LCK, the lock file of the directory claim, left out.)
std::vector<std::string> DirectoryEntries(const std::string& dir = ".");
