// The directory search behind FileExists on POSIX systems: the directory is
// read entry by entry and the DOS wildcards are matched here as DOS matches
// them, ignoring case.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <utility>

#include "platform/posix/posix_files.h"
#include "screen/cp437.h"

namespace {

// The directory search looks at this many characters of the name.
constexpr std::size_t kSearchNameLimit = 79;

bool SameLetter(char a, char b) {
  return FoldLetter(static_cast<unsigned char>(a)) == FoldLetter(static_cast<unsigned char>(b));
}

// One part of a name (the name before its last dot, or the extension) as a
// DOS search matches it: "?" is one character, or none once the part has
// ended, and "*" takes the rest of the part, so whatever follows it in the
// pattern's part is never looked at. A part may be longer than DOS's 8 or 3
// characters; it is then matched whole by the same rules.
bool MatchesPart(std::string_view pattern, std::string_view part) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '*') return true;
    if (i >= part.size()) {
      if (pattern[i] != '?') return false;
      continue;
    }
    if (pattern[i] != '?' && !SameLetter(pattern[i], part[i])) return false;
  }
  return pattern.size() >= part.size();
}

// The name before its last dot and the extension after it (empty without a
// dot). A pattern without a dot has an empty extension, which only a name
// without one matches: "*.*" is the pattern for every file.
std::pair<std::string_view, std::string_view> SplitAtLastDot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

bool MatchesPattern(std::string_view pattern, std::string_view name) {
  if (pattern.find_first_of("*?") == std::string_view::npos) {
    // No wildcard: the whole name, of any length, in either case.
    if (pattern.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (!SameLetter(pattern[i], name[i])) return false;
    }
    return true;
  }
  const auto [patternName, patternExtension] = SplitAtLastDot(pattern);
  const auto [entryName, entryExtension] = SplitAtLastDot(name);
  return MatchesPart(patternName, entryName) && MatchesPart(patternExtension, entryExtension);
}

}  // namespace

bool PosixFileExists(std::string_view name) {
  name = name.substr(0, kSearchNameLimit < name.size() ? kSearchNameLimit : name.size());
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;

  std::size_t slash = name.rfind('/');
  std::string_view pattern = name.substr(slash == std::string_view::npos ? 0 : slash + 1);
  std::string_view directoryPart = slash == std::string_view::npos ? std::string_view(".")
                                   : slash == 0                    ? name.substr(0, 1)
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
