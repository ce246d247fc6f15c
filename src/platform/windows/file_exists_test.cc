// FileExists over FindFirstFileW: DOS's wildcards, drives and folders, and
// only ordinary files.
#include "platform/directory_search.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace {

struct WindowsFileExists : testing::Test {
  ScopedTempDir dir;
};

void MakeFile(const std::string& name, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
  WriteFileBytes(name, "x");
  ASSERT_TRUE(SetFileAttributesA(name.c_str(), attributes)) << name;
}

TEST_F(WindowsFileExists, StarDotStarFindsOrdinaryFilesOnly) {
  // Even an empty folder lists "." and ".." for this pattern. Both are directories, so neither
  // counts.
  EXPECT_FALSE(FileExists("*.*"));
  MakeFile("HIDDEN.DAT", FILE_ATTRIBUTE_HIDDEN);
  MakeFile("SYSTEM.DAT", FILE_ATTRIBUTE_SYSTEM);
  ASSERT_TRUE(CreateDirectoryA("FOLDER.DAT", nullptr));
  EXPECT_FALSE(FileExists("*.*"));
  EXPECT_FALSE(FileExists("HIDDEN.DAT"));
  EXPECT_FALSE(FileExists("SYSTEM.DAT"));
  EXPECT_FALSE(FileExists("FOLDER.DAT"));
  MakeFile("NOEXT", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_TRUE(FileExists("*.*"));  // "*.*" matches a name without a dot, as on DOS
  EXPECT_TRUE(FileExists("NOEXT"));
  // The read-only mark would keep the file from being deleted.
  SetFileAttributesA("NOEXT", FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WindowsFileExists, WildcardsLetterCaseFoldersAndDrives) {
  ASSERT_TRUE(CreateDirectoryA("BBS", nullptr));
  MakeFile("BBS\\WCTEXT.DAT");
  // In the rows that fail, "W?TEXT.DA" must match the whole extension, a name ending in a
  // backslash matches no entry, and the empty name is turned down before any search.
  const struct {
    const char* name;
    bool found;
  } cases[] = {
      {"BBS\\WCTEXT.DAT", true},
      {"bbs/wctext.dat", true},
      {"BBS\\W?TEXT.DAT", true},
      {"BBS\\*.DAT", true},
      {"BBS\\*", true},
      {"BBS\\W?TEXT.DA", false},
      {"BBS\\*.TXT", false},
      {"WCTEXT.DAT", false},
      {"NODIR\\*.*", false},
      {"BBS\\", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(FileExists(c.name), c.found) << c.name;

  char full[MAX_PATH];
  // The call returns the length of the path, or 0 on failure. More than 2 means that full[1] was
  // written and something follows the drive.
  ASSERT_GT(GetFullPathNameA("BBS", MAX_PATH, full, nullptr), 2u);
  ASSERT_EQ(full[1], ':');  // a drive letter
  EXPECT_TRUE(FileExists(std::string(full) + "\\WCTEXT.DAT"));
  EXPECT_FALSE(FileExists(std::string(full) + "\\TCTEXT.DAT"));
}

TEST_F(WindowsFileExists, OnlyTheFirst79CharactersCount) {
  // With 78 letters the star is character 79, the last one kept, and it matches "B.DAT".
  const std::string stem(78, 'A');
  MakeFile(stem + "B.DAT");
  EXPECT_TRUE(FileExists(stem + "*QQQ"));  // cut to stem + "*"
  // One letter fewer keeps one Q: the pattern becomes 77 letters and "*Q", and the file's name
  // does not end in Q.
  EXPECT_FALSE(FileExists(stem.substr(0, 77) + "*QQQ"));
}

}  // namespace
