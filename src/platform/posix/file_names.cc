// Case-blind file names on POSIX systems: a name that does not exist as typed
// is looked up among its directory's entries ignoring the case of a-z.
#include "platform/posix/posix_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstddef>

#include "screen/cp437.h"

namespace {

bool SameIgnoringLetterCase(const char* entry, const std::string& base) {
  std::size_t i = 0;
  for (; entry[i] != '\0'; ++i) {
    if (i >= base.size()) return false;
    if (FoldLetter(static_cast<unsigned char>(entry[i])) !=
        FoldLetter(static_cast<unsigned char>(base[i]))) {
      return false;
    }
  }
  return i == base.size();
}

}  // namespace

std::string PosixResolveFileName(const std::string& typed) {
  struct stat st;
  if (typed.empty() || lstat(typed.c_str(), &st) == 0) return typed;

  std::size_t slash = typed.rfind('/');
  std::string prefix = slash == std::string::npos ? std::string() : typed.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? typed : typed.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") return typed;

  DIR* dir = opendir(prefix.empty() ? "." : prefix.c_str());
  if (dir == nullptr) return typed;
  std::string best;
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    if (!SameIgnoringLetterCase(entry->d_name, base)) continue;
    // std::string compares as unsigned bytes, which is the order asked for.
    if (!found || best.compare(entry->d_name) > 0) {
      best = entry->d_name;
      found = true;
    }
  }
  closedir(dir);
  return found ? prefix + best : typed;
}
