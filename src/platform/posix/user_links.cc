// Following a typed name through the user's own symbolic links only. Each
// link is looked at through a descriptor of its own, so the link whose owner
// was checked is the very one whose text is followed.
#include "platform/posix/user_links.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_numbers.h"
#include "platform/posix/posix_files.h"

namespace {

// As many links as the system itself follows in one name.
constexpr int kMostLinks = 40;

}  // namespace

int LookThroughOwnLinks(const std::string& path, int& probe) {
  probe = -1;
  std::string at = path;
  for (int links = 0;; ++links) {
    int look;
    do {
      look = open(at.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    } while (look < 0 && errno == EINTR);
    if (look < 0) return DosErrorOfPath(errno, at);
    struct stat st;
    if (fstat(look, &st) != 0) {
      const int err = errno;
      close(look);
      return DosErrorOfPath(err, at);
    }
    if (!S_ISLNK(st.st_mode)) {
      probe = look;
      return 0;
    }
    char text[4096];
    ssize_t length = -1;
    if (st.st_uid == geteuid() && links < kMostLinks)
      length = readlinkat(look, "", text, sizeof text - 1);
    close(look);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text - 1)
      return kErrorAccessDenied;
    const std::string named(text, static_cast<std::size_t>(length));
    const std::string directory = DirectoryOf(at);
    at = named[0] == '/' || directory == "." ? named : directory + "/" + named;
  }
}
