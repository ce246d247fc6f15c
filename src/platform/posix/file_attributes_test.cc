// The access lists and extended attributes of a replacing file, in-process:
// the lists are written here in the kernel's own form, byte by byte, so the
// code's reading of that form is checked against an independent one.
#include "platform/posix/file_attributes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

struct Entry {
  std::uint16_t tag;
  std::uint16_t permissions;
  std::uint32_t id;
};

constexpr std::uint32_t kNoId = 0xFFFFFFFFu;

// A list as the kernel keeps it: version 2, then little-endian entries.
std::string ListBytes(const std::vector<Entry>& entries) {
  std::string bytes = {2, 0, 0, 0};
  for (const Entry& e : entries) {
    for (int i = 0; i < 2; ++i) bytes += static_cast<char>((e.tag >> (8 * i)) & 0xFF);
    for (int i = 0; i < 2; ++i) bytes += static_cast<char>((e.permissions >> (8 * i)) & 0xFF);
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((e.id >> (8 * i)) & 0xFF);
  }
  return bytes;
}

std::string ValueOf(int fd, const char* name) {
  char value[512];
  const ssize_t got = fgetxattr(fd, name, value, sizeof value);
  return got < 0 ? std::string() : std::string(value, static_cast<std::size_t>(got));
}

// A directory whose default list names the account 1234, and a file made
// in it with mode 0600, as the temporary files are.
struct ListedDirectory : testing::Test {
  ScopedTempDir dir;
  const std::string defaultList = ListBytes(
      {{0x01, 7, kNoId}, {0x02, 6, 1234}, {0x04, 5, kNoId}, {0x10, 7, kNoId}, {0x20, 5, kNoId}});
  int fd = -1;

  void SetUp() override {
    if (setxattr(dir.path().c_str(), "system.posix_acl_default", defaultList.data(),
                 defaultList.size(), 0) != 0) {
      GTEST_SKIP() << "the file system here keeps no access lists";
    }
    fd = open("TARVPRO.TMP", O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
  }
  void TearDown() override {
    if (fd >= 0) close(fd);
  }
};

TEST_F(ListedDirectory, TheInheritedListIsTakenOffTheNewFile) {
  ASSERT_NE(ValueOf(fd, "system.posix_acl_access"), "") << "the directory gave the file no list";
  EXPECT_EQ(TakeOffInheritedList(fd, "TARVPRO.TMP"), 0);
  EXPECT_EQ(fgetxattr(fd, "system.posix_acl_access", nullptr, 0), -1);
  EXPECT_EQ(errno, ENODATA);
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // A file without one is no error.
  EXPECT_EQ(TakeOffInheritedList(fd, "TARVPRO.TMP"), 0);
}

// A file that replaces nothing gets what a file created there with 0666
// would: each class no wider than the mode, the umask not applied.
TEST_F(ListedDirectory, AFileThatReplacesNothingGetsTheDirectorysDefault) {
  ASSERT_EQ(TakeOffInheritedList(fd, "TARVPRO.TMP"), 0);
  bool given = false;
  ASSERT_EQ(GiveDirectoryDefault(fd, "TARVPRO.TMP", 0666, given), 0);
  EXPECT_TRUE(given);
  EXPECT_EQ(ValueOf(fd, "system.posix_acl_access"), ListBytes({{0x01, 6, kNoId},
                                                               {0x02, 6, 1234},
                                                               {0x04, 5, kNoId},
                                                               {0x10, 6, kNoId},
                                                               {0x20, 4, kNoId}}));
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
}

// The old file's list and attributes go over whole, the list setting the
// permission bits with it; the inherited entries are gone.
TEST_F(ListedDirectory, TheOldFilesListAndAttributesGoOver) {
  const int old = open("old", O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(old, 0);
  const std::string oldList = ListBytes(
      {{0x01, 6, kNoId}, {0x02, 4, 5678}, {0x04, 0, kNoId}, {0x10, 4, kNoId}, {0x20, 0, kNoId}});
  ASSERT_EQ(fsetxattr(old, "system.posix_acl_access", oldList.data(), oldList.size(), 0), 0);
  const std::string origin = "Harbour Light BBS";
  ASSERT_EQ(fsetxattr(old, "user.origin", origin.data(), origin.size(), 0), 0);
  ASSERT_EQ(fsetxattr(old, "user.empty", "", 0, 0), 0);

  OldAttributes attributes;
  ASSERT_EQ(ReadAttributes(old, "old", attributes), 0);
  EXPECT_TRUE(attributes.hasList);
  EXPECT_EQ(attributes.list, oldList);
  EXPECT_EQ(attributes.named.size(), 2u);

  ASSERT_EQ(TakeOffInheritedList(fd, "TARVPRO.TMP"), 0);
  ASSERT_EQ(GiveAttributes(fd, "TARVPRO.TMP", attributes), 0);
  ASSERT_EQ(GiveAccessList(fd, "TARVPRO.TMP", attributes), 0);
  EXPECT_EQ(ValueOf(fd, "system.posix_acl_access"), oldList);
  EXPECT_EQ(ValueOf(fd, "user.origin"), origin);
  EXPECT_EQ(fgetxattr(fd, "user.empty", nullptr, 0), 0);
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  close(old);
}

}  // namespace
