// The directory search behind FileExists on POSIX systems: the directory is
// read entry by entry and the DOS wildcards are matched here, ignoring case.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "platform/directory_search.h"
#include "screen/cp437.h"

namespace {

// The directory search looks at this many characters of the name.
constexpr std::size_t kSearchNameLimit = 79;

bool SameLetter(char a, char b) {
  return FoldLetter(static_cast<unsigned char>(a)) == FoldLetter(static_cast<unsigned char>(b));
}

// "*" takes any run of characters, "?" exactly one; letters match in either
// case. Going back to the last "*" seen is enough for patterns of * and ?.
bool MatchesPattern(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t starAt = std::string_view::npos, resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || SameLetter(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool FileExists(std::string_view name) {
  name = name.substr(0, kSearchNameLimit < name.size() ? kSearchNameLimit : name.size());
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;

  std::size_t slash = name.rfind('/');
  std::string_view pattern = name.substr(slash == std::string_view::npos ? 0 : slash + 1);
  std::string_view directoryPart = slash == std::string_view::npos ? std::string_view(".")
                                   : slash == 0                   ? name.substr(0, 1)
                                                                  : name.substr(0, slash);
  const std::string directory(directoryPart);
  if (pattern.empty()) return false;

  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return false;
  int dirFd = dirfd(dir);
  bool found = false;
  // The search runs to its last entry before it answers, whatever it found.
  for (;;) {
    dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    std::string_view entryName = entry->d_name;
    if (entryName.empty() || entryName[0] == '.') continue;  // hidden, "." and ".."
    if (found || !MatchesPattern(pattern, entryName)) continue;
    struct stat st;
    // Follows links: a link to an ordinary file counts, a dangling one not.
    if (fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) found = true;
  }
  closedir(dir);
  return found;
}
