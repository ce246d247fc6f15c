#include "config/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "support/disk_limit.h"
#include "support/halt_capture.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"
#include "texts/house_texts.h"

// An 83-byte file image: each text with its length byte and whatever fills
// its field behind the meaningful characters, then the value.
static std::string Field(const std::string& text, std::size_t capacity, char filler) {
  std::string field(1, static_cast<char>(text.size()));
  field += text;
  field.append(capacity - text.size(), filler);
  return field;
}

static std::string Record(const std::string& bbs, const std::string& sysOp,
                          const std::string& reserved, const std::string& value, char filler) {
  return Field(bbs, 32, filler) + Field(sysOp, 32, filler) + Field(reserved, 12, filler) + value;
}

class ConfigFileTest : public testing::Test {
 protected:
  void SetUp() override { StartScriptedConsole(); }

  // Loads a complete file first, so that every byte the record holds before
  // the load under test is known.
  void LoadKnownRecord(const std::string& bytes) {
    WriteFileBytes(kConfigFileName, bytes);
    LoadOrCreateConfig();
  }

  ScopedTempDir dir_;
};

static const std::string kEarlier = Record("Earlier Board", "Earlier SysOp", "OLDRESERVED",
                                           std::string("\x4d\x00\x00\x00", 4), '#');

TEST_F(ConfigFileTest, MissingFileIsCreatedWithTheDefaults) {
  LoadOrCreateConfig();
  std::string bytes = ReadFileBytes(kConfigFileName);
  ASSERT_EQ(bytes.size(), 83u);
  const std::string placeholder = kPlaceholderBbsName;
  const std::string reserved = kDefaultReservedText;
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), placeholder.size());
  EXPECT_EQ(bytes.substr(1, placeholder.size()), placeholder);
  EXPECT_EQ(bytes[33], 9);
  EXPECT_EQ(bytes.substr(34, 9), "The SysOp");
  EXPECT_EQ(static_cast<unsigned char>(bytes[66]), reserved.size());
  EXPECT_EQ(bytes.substr(67, reserved.size()), reserved);
  EXPECT_EQ(bytes.substr(79), std::string(4, '\0'));

  EXPECT_EQ(TheConfig().BbsName, placeholder);
  EXPECT_EQ(TheConfig().SysOpName, "The SysOp");
  EXPECT_EQ(TheConfig().ReservedText, reserved);
  EXPECT_EQ(TheConfig().ReservedValue, 0);
}

TEST_F(ConfigFileTest, LoadThenSaveGivesBackTheSameBytes) {
  // Stale characters behind the lengths go back as they came.
  const std::string original =
      Record("Night Owl BBS", "Jane Doe", "ABC", std::string("\xfe\xff\xff\xff", 4), 'z');
  WriteFileBytes(kConfigFileName, original);
  LoadOrCreateConfig();
  EXPECT_EQ(TheConfig().BbsName, "Night Owl BBS");
  EXPECT_EQ(TheConfig().SysOpName, "Jane Doe");
  EXPECT_EQ(TheConfig().ReservedText, "ABC");
  EXPECT_EQ(TheConfig().ReservedValue, -2);
  SaveConfig();
  EXPECT_EQ(ReadFileBytes(kConfigFileName), original);
}

TEST_F(ConfigFileTest, ShorterNameLeavesTheOldCharactersBehindItsLength) {
  WriteFileBytes(kConfigFileName,
                 Record("The Longest Board Name", "Op", "", std::string(4, '\0'), ' '));
  LoadOrCreateConfig();
  TheConfig().BbsName = "Tiny";
  SaveConfig();
  std::string bytes = ReadFileBytes(kConfigFileName);
  ASSERT_EQ(bytes.size(), 83u);
  EXPECT_EQ(bytes[0], 4);
  EXPECT_EQ(bytes.substr(1, 22), "TinyLongest Board Name");
  LoadOrCreateConfig();
  EXPECT_EQ(TheConfig().BbsName, "Tiny");
}

// A file shorter than the record fills what it reaches and leaves the rest as
// it was; a longer one is read and saved as its first 83 bytes only.
TEST_F(ConfigFileTest, FilesOfOtherSizes) {
  const std::string later =
      Record("Later Board", "Later SysOp", "NEW", std::string("\x01\x02\x03\x04", 4), '=') +
      std::string(17, 'X');  // 100 bytes
  for (std::size_t size : std::vector<std::size_t>{0, 40, 79, 81, 83, 100}) {
    SCOPED_TRACE(testing::Message() << size << " bytes");
    LoadKnownRecord(kEarlier);
    WriteFileBytes(kConfigFileName, later.substr(0, size));
    LoadOrCreateConfig();
    SaveConfig();
    std::size_t reached = size < 83 ? size : 83;
    EXPECT_EQ(ReadFileBytes(kConfigFileName), later.substr(0, reached) + kEarlier.substr(reached));
  }
}

TEST_F(ConfigFileTest, FileOf79BytesLoadsTheTextsAndKeepsTheValue) {
  LoadKnownRecord(kEarlier);
  WriteFileBytes(kConfigFileName,
                 Record("Later Board", "Later SysOp", "NEW", "", '=').substr(0, 79));
  LoadOrCreateConfig();
  EXPECT_EQ(TheConfig().BbsName, "Later Board");
  EXPECT_EQ(TheConfig().SysOpName, "Later SysOp");
  EXPECT_EQ(TheConfig().ReservedText, "NEW");
  EXPECT_EQ(TheConfig().ReservedValue, 0x4d);
}

TEST_F(ConfigFileTest, EmptyFileLoadsNothing) {
  LoadKnownRecord(kEarlier);
  WriteFileBytes(kConfigFileName, "");
  LoadOrCreateConfig();
  EXPECT_EQ(TheConfig().BbsName, "Earlier Board");
  EXPECT_EQ(TheConfig().SysOpName, "Earlier SysOp");
  EXPECT_EQ(TheConfig().ReservedValue, 0x4d);
  EXPECT_EQ(ReadFileBytes(kConfigFileName), "") << "a load never writes an existing file";
}

TEST_F(ConfigFileTest, LengthBeyondTheCapacityIsCutToTheField) {
  std::string damaged = Record(std::string(32, 'B'), std::string(32, 'S'), std::string(12, 'R'),
                               std::string(4, '\0'), ' ');
  damaged[0] = static_cast<char>(200);
  damaged[33] = 33;
  damaged[66] = static_cast<char>(255);
  WriteFileBytes(kConfigFileName, damaged);
  LoadOrCreateConfig();
  EXPECT_EQ(TheConfig().BbsName, std::string(32, 'B'));
  EXPECT_EQ(TheConfig().SysOpName, std::string(32, 'S'));
  EXPECT_EQ(TheConfig().ReservedText, std::string(12, 'R'));
  SaveConfig();
  std::string saved = ReadFileBytes(kConfigFileName);
  ASSERT_EQ(saved.size(), 83u);
  EXPECT_EQ(saved[0], 32);
  EXPECT_EQ(saved[33], 32);
  EXPECT_EQ(saved[66], 12);
}

TEST_F(ConfigFileTest, ReadOnlyFileStopsTheLoadWithError5) {
  WriteFileBytes(kConfigFileName, kEarlier);
  ASSERT_EQ(chmod(kConfigFileName, 0444), 0);
  HaltOutcome outcome = RunUntilHalt([] { LoadOrCreateConfig(); });
  EXPECT_EQ(outcome.exitCode, 5);
  EXPECT_EQ(outcome.standardOutput, "Runtime error 005 at 0003:0001.\n");
}

// The save writes a new file beside the old one and renames it into place:
// a disk that fills up (here: a file-size limit) at either block leaves the
// old file whole, names and all.
TEST_F(ConfigFileTest, FullDiskStopsTheSaveWithError101AndKeepsTheOldFile) {
  LoadKnownRecord(kEarlier);
  TheConfig().BbsName = "Changed Board";
  const struct {
    std::size_t limit;
    const char* message;
  } cases[] = {{40, "Runtime error 101 at 0003:000A.\n"},
               {80, "Runtime error 101 at 0003:000B.\n"}};
  for (const auto& c : cases) {
    HaltOutcome outcome = RunWithFileSizeLimit(c.limit, [] { SaveConfig(); });
    EXPECT_EQ(outcome.exitCode, 101) << c.limit;
    EXPECT_EQ(outcome.standardOutput, c.message) << c.limit;
    EXPECT_EQ(ReadFileBytes(kConfigFileName), kEarlier) << c.limit;
  }
  // Once there is room, the save goes through and leaves no temporary file.
  SaveConfig();
  EXPECT_EQ(ReadFileBytes(kConfigFileName).size(), 83u);
  EXPECT_EQ(ReadFileBytes(kConfigFileName).substr(0, 14), std::string("\x0d") + "Changed Board");
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{kConfigFileName});
}

TEST_F(ConfigFileTest, SaveKeepsTheFilesModeOwnerAndSpelling) {
  WriteFileBytes("tarv.cfg", kEarlier);
  ASSERT_EQ(chmod("tarv.cfg", 0640), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown("tarv.cfg", 1234, 5678), 0);
  }
  LoadOrCreateConfig();
  SaveConfig();
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"tarv.cfg"});
  struct stat st;
  ASSERT_EQ(stat("tarv.cfg", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (geteuid() == 0) {
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
  }
  EXPECT_EQ(ReadFileBytes("tarv.cfg"), kEarlier);
}

// A link of another account's at the file's name is never followed, whether
// it leads to a file, a device or nowhere (where the load would otherwise
// create a file): error 5 at the call, and nothing is written anywhere.
TEST_F(ConfigFileTest, LinkAtTheNameIsError5AndNothingIsWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "links of another account are made as root";
  mkdir("elsewhere", 0755);
  WriteFileBytes("elsewhere/victim", "precious");
  const struct {
    const char* what;
    const char* target;
    bool save;  // planted between the load and the save
    const char* message;
  } cases[] = {
      {"link to a file at the load", "elsewhere/victim", false,
       "Runtime error 005 at 0003:0001.\n"},
      {"dangling link at the load", "elsewhere/made-by-root", false,
       "Runtime error 005 at 0003:0005.\n"},
      {"link to a file at the save", "elsewhere/victim", true, "Runtime error 005 at 0003:0009.\n"},
      {"link to a device at the save", "/dev/full", true, "Runtime error 005 at 0003:0009.\n"},
  };
  for (const auto& c : cases) {
    if (c.save) {
      LoadKnownRecord(kEarlier);
      ASSERT_EQ(std::remove(kConfigFileName), 0);
    }
    ASSERT_EQ(symlink(c.target, kConfigFileName), 0);
    ASSERT_EQ(lchown(kConfigFileName, 1234, 1234), 0);
    HaltOutcome outcome = RunUntilHalt([&] {
      if (c.save) {
        SaveConfig();
      } else {
        LoadOrCreateConfig();
      }
    });
    EXPECT_EQ(outcome.exitCode, 5) << c.what;
    EXPECT_EQ(outcome.standardOutput, c.message) << c.what;
    EXPECT_EQ(ReadFileBytes("elsewhere/victim"), "precious") << c.what;
    EXPECT_EQ(DirectoryEntries("elsewhere"), std::vector<std::string>{"victim"}) << c.what;
    EXPECT_EQ(DirectoryEntries(), (std::vector<std::string>{kConfigFileName, "elsewhere"}))
        << c.what;
    ASSERT_EQ(std::remove(kConfigFileName), 0);
  }
}

// A link of the running user's own to a regular file is followed: the load
// reads the file it names, and the save replaces that file, through a
// temporary file beside it, and leaves the link in place. A dangling link of
// one's own is still refused.
TEST_F(ConfigFileTest, TheUsersOwnLinkIsFollowedAndKept) {
  mkdir("shared", 0755);
  WriteFileBytes("shared/TARV.CFG", kEarlier);
  ASSERT_EQ(chmod("shared/TARV.CFG", 0640), 0);
  ASSERT_EQ(symlink("shared/TARV.CFG", kConfigFileName), 0);
  LoadOrCreateConfig();
  EXPECT_EQ(TheConfig().BbsName, "Earlier Board");
  TheConfig().BbsName = "Through The Link";
  SaveConfig();
  struct stat st;
  ASSERT_EQ(lstat(kConfigFileName, &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat("shared/TARV.CFG", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  LoadOrCreateConfig();
  EXPECT_EQ(TheConfig().BbsName, "Through The Link");
  EXPECT_EQ(DirectoryEntries(), (std::vector<std::string>{kConfigFileName, "shared"}));
  EXPECT_EQ(DirectoryEntries("shared"), std::vector<std::string>{"TARV.CFG"});

  ASSERT_EQ(std::remove(kConfigFileName), 0);
  ASSERT_EQ(symlink("shared/NOTHING.CFG", kConfigFileName), 0);
  EXPECT_EQ(RunUntilHalt([] { LoadOrCreateConfig(); }).exitCode, 5);
  EXPECT_EQ(DirectoryEntries("shared"), std::vector<std::string>{"TARV.CFG"});
}

// The save's own temporary file is made fresh like the prompt file's: a link
// planted at its name is removed, and the file behind it stays as it was.
TEST_F(ConfigFileTest, LinkPlantedAtTheSavesTemporaryFileIsRemovedNotFollowed) {
  WriteFileBytes("victim", "precious");
  LoadKnownRecord(kEarlier);
  ASSERT_EQ(symlink("victim", "TARVCFG.TMP"), 0);
  SaveConfig();
  EXPECT_EQ(ReadFileBytes("victim"), "precious");
  EXPECT_EQ(ReadFileBytes(kConfigFileName), kEarlier);
  EXPECT_EQ(DirectoryEntries(), (std::vector<std::string>{kConfigFileName, "victim"}));
}
