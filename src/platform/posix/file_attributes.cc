// Extended attributes and access lists of a replacing file, through the
// descriptors: read from the old file, set on the new one, the directory's
// inherited list taken off a new temporary file at once.
#include "platform/posix/file_attributes.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/error_numbers.h"
#include "platform/posix/posix_files.h"

namespace {

constexpr const char* kAccessList = "system.posix_acl_access";
constexpr const char* kDefaultList = "system.posix_acl_default";
constexpr const char* kListPrefix = "system.posix_acl_";

// The kernel's form of an access list: a 4-byte version, then entries of a
// 2-byte tag, 2-byte permissions and 4-byte id, all little-endian.
constexpr std::size_t kListHeader = 4;
constexpr std::size_t kListEntry = 8;
constexpr std::uint16_t kTagUserObject = 0x01;
constexpr std::uint16_t kTagUser = 0x02;
constexpr std::uint16_t kTagGroupObject = 0x04;
constexpr std::uint16_t kTagGroup = 0x08;
constexpr std::uint16_t kTagMask = 0x10;
constexpr std::uint16_t kTagOther = 0x20;

// A file system, or a mount, that keeps no extended attributes (or none of
// that name).
bool NoAttributesHere(int err) {
  return err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS || err == ENODATA;
}

// An attribute the file system will not set: the run stops on it with 5.
int RefusedAttribute(int err, const std::string& name) {
  if (err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS || err == EPERM)
    return kErrorAccessDenied;
  return DosErrorOfPath(err, name);
}

std::uint16_t TagAt(const std::string& list, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(list[at]) |
                                    static_cast<unsigned char>(list[at + 1]) << 8);
}

// Whether the list says no more than the mode bits do (no named entry, no
// mask); a list that cannot be read is taken as saying more.
bool SaysNoMoreThanTheMode(const std::string& list) {
  if (list.size() < kListHeader || (list.size() - kListHeader) % kListEntry != 0) return false;
  for (std::size_t at = kListHeader; at < list.size(); at += kListEntry) {
    const std::uint16_t tag = TagAt(list, at);
    if (tag == kTagUser || tag == kTagGroup || tag == kTagMask) return false;
  }
  return true;
}

// The value of one attribute of fd; false with errno when there is none.
bool ValueOf(int fd, const char* attribute, std::string& value) {
  for (;;) {
    const ssize_t size = fgetxattr(fd, attribute, nullptr, 0);
    if (size < 0) return false;
    value.assign(static_cast<std::size_t>(size), '\0');
    const ssize_t got = fgetxattr(fd, attribute, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;  // grew meanwhile: asked again
  }
}

// The names of fd's attributes; false with errno.
bool NamesOf(int fd, std::vector<std::string>& names) {
  std::string all;
  for (;;) {
    const ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0) return false;
    all.assign(static_cast<std::size_t>(size), '\0');
    const ssize_t got = flistxattr(fd, all.data(), all.size());
    if (got >= 0) {
      all.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return false;
  }
  for (std::size_t at = 0; at < all.size();) {
    std::size_t end = all.find('\0', at);
    if (end == std::string::npos) end = all.size();
    if (end > at) names.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return true;
}

// Whether fd has the attribute with that value (the kernel gave it, or an
// earlier call).
bool HasValue(int fd, const std::string& attribute, const std::string& value) {
  std::string now;
  return ValueOf(fd, attribute.c_str(), now) && now == value;
}

}  // namespace

int TakeOffInheritedList(int fd, const std::string& name) {
  if (fremovexattr(fd, kAccessList) == 0) return 0;
  const int err = errno;
  if (NoAttributesHere(err)) return 0;
  // Refused, yet the file may have no list all the same.
  std::string list;
  if (!ValueOf(fd, kAccessList, list) && NoAttributesHere(errno)) return 0;
  return RefusedAttribute(err, name);
}

int ReadAttributes(int modelFd, const std::string& modelName, OldAttributes& old) {
  std::vector<std::string> names;
  if (!NamesOf(modelFd, names)) {
    if (NoAttributesHere(errno)) return 0;
    return DosErrorOfPath(errno, modelName);
  }
  for (const std::string& attribute : names) {
    std::string value;
    if (!ValueOf(modelFd, attribute.c_str(), value)) {
      if (errno == ENODATA) continue;  // taken off meanwhile
      return DosErrorOfPath(errno, modelName);
    }
    if (attribute == kAccessList) {
      old.hasList = true;
      old.list = std::move(value);
    } else if (attribute.rfind(kListPrefix, 0) != 0) {
      old.named.emplace_back(attribute, std::move(value));
    }
  }
  return 0;
}

int GiveAttributes(int fd, const std::string& name, const OldAttributes& old) {
  for (const auto& [attribute, value] : old.named) {
    if (fsetxattr(fd, attribute.c_str(), value.data(), value.size(), 0) == 0) continue;
    const int err = errno;
    if (HasValue(fd, attribute, value)) continue;
    return RefusedAttribute(err, name);
  }
  return 0;
}

int GiveAccessList(int fd, const std::string& name, const OldAttributes& old) {
  if (!old.hasList) return 0;
  if (fsetxattr(fd, kAccessList, old.list.data(), old.list.size(), 0) == 0) return 0;
  const int err = errno;
  // A list that says no more than the mode leaves the mode to say it all.
  if (SaysNoMoreThanTheMode(old.list) || HasValue(fd, kAccessList, old.list)) return 0;
  return RefusedAttribute(err, name);
}

int GiveDirectoryDefault(int fd, const std::string& name, mode_t mode, bool& given) {
  given = false;
  std::string list;
  for (;;) {
    const std::string directory = DirectoryOf(name);
    const ssize_t size = getxattr(directory.c_str(), kDefaultList, nullptr, 0);
    if (size < 0) {
      if (NoAttributesHere(errno)) return 0;
      return DosErrorOfPath(errno, directory);
    }
    list.assign(static_cast<std::size_t>(size), '\0');
    const ssize_t got = getxattr(directory.c_str(), kDefaultList, list.data(), list.size());
    if (got >= 0) {
      list.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return DosErrorOfPath(errno, directory);
  }
  if (list.size() < kListHeader || (list.size() - kListHeader) % kListEntry != 0)
    return kErrorAccessDenied;
  // As the kernel gives it to a file created with mode: the owner's, the
  // group class's (the mask, or the owning group without one) and others'
  // permissions no wider than the mode's; the umask does not apply.
  bool hasMask = false;
  for (std::size_t at = kListHeader; at < list.size(); at += kListEntry) {
    if (TagAt(list, at) == kTagMask) hasMask = true;
  }
  for (std::size_t at = kListHeader; at < list.size(); at += kListEntry) {
    const std::uint16_t tag = TagAt(list, at);
    unsigned allowed = 7;
    if (tag == kTagUserObject) allowed = (mode >> 6) & 7;
    if (tag == kTagOther) allowed = mode & 7;
    if (tag == kTagMask || (tag == kTagGroupObject && !hasMask)) allowed = (mode >> 3) & 7;
    list[at + 2] = static_cast<char>(static_cast<unsigned char>(list[at + 2]) & allowed);
  }
  if (fsetxattr(fd, kAccessList, list.data(), list.size(), 0) != 0)
    return RefusedAttribute(errno, name);
  given = true;
  return 0;
}
