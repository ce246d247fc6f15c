// The directory search behind FileExists on DOS: find-first and find-next
// with the archive attribute, as DOS's own programs search for a file. DOS
// then finds ordinary files, read-only or archived or not; an entry with the
// hidden, system, directory or label mark never counts, whatever a DOS (or
// a network redirector) hands back. The search runs to its last entry.
#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_files.h"

namespace {

constexpr std::size_t kSearchNameLimit = 79;

bool IsOrdinaryFile(unsigned attributes) {
  constexpr unsigned kNever =
      kDosAttributeHidden | kDosAttributeSystem | kDosAttributeDirectory | kDosAttributeLabel;
  return (attributes & kNever) == 0;
}

}  // namespace

bool DosFileExists(std::string_view name) {
  name = name.substr(0, kSearchNameLimit < name.size() ? kSearchNameLimit : name.size());
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  DosSearch search;
  DosFoundEntry entry;
  if (DosFindFirst(std::string(name), kDosAttributeArchive, search, entry) != 0) return false;
  bool found = false;
  do {
    if (IsOrdinaryFile(entry.attributes)) found = true;
  } while (DosFindNext(search, entry) == 0);
  return found;
}
