/*
 * Checks loading and saving of the configuration record byte by byte against 83-byte file images.
 * Tests write an image under kConfigFileName, load it, and compare the fields of TheConfig() or
 * the bytes saved afterwards. The record in memory outlives a load, so the tests of short files
 * call LoadKnownRecord first to fix what the unreached bytes hold. Calls expected to end in a
 * runtime error go through RunUntilHalt, which hands back exit code and output.
 */
#include "config/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "console/house_texts.h"
#include "support/halt_capture.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"

// An 83-byte file image: each text with its length byte and whatever fills
// its field behind the meaningful characters, then the value.
static std::string Field(const std::string& text, std::size_t capacity, char filler) {
  std::string field(1, static_cast<char>(text.size()));
  field += text;
  // The text must not be longer than the capacity: the subtraction is unsigned and would wrap to a
  // huge count. "Jane Doe" in 32 gives the byte 8, its 8 characters and 24 fillers.
  field.append(capacity - text.size(), filler);
  return field;
}

static std::string Record(const std::string& bbs, const std::string& sysOp,
                          const std::string& reserved, const std::string& value, char filler) {
  // The fields take 33 + 33 + 13 bytes, which puts the length bytes at offsets 0, 33 and 66 and
  // the value at 79. The value is not padded, so it takes four bytes to reach 83.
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

// The explicit length 4 keeps the zero bytes of the value, which would otherwise end the literal
// after its first character.
static const std::string kEarlier =
    Record("Earlier Board", "Earlier SysOp", "OLDRESERVED", std::string("\x4d\x00\x00\x00", 4), '#');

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
  const std::string original = Record("Night Owl BBS", "Jane Doe", "ABC",
                                      std::string("\xfe\xff\xff\xff", 4), 'z');
  WriteFileBytes(kConfigFileName, original);
  LoadOrCreateConfig();
  EXPECT_EQ(TheConfig().BbsName, "Night Owl BBS");
  EXPECT_EQ(TheConfig().SysOpName, "Jane Doe");
  EXPECT_EQ(TheConfig().ReservedText, "ABC");
  // The bytes fe ff ff ff are read lowest first as a signed 32-bit number: 0xFFFFFFFE is -2.
  EXPECT_EQ(TheConfig().ReservedValue, -2);
  SaveConfig();
  EXPECT_EQ(ReadFileBytes(kConfigFileName), original);
}

TEST_F(ConfigFileTest, ShorterNameLeavesTheOldCharactersBehindItsLength) {
  WriteFileBytes(kConfigFileName, Record("The Longest Board Name", "Op", "", std::string(4, '\0'), ' '));
  LoadOrCreateConfig();
  TheConfig().BbsName = "Tiny";
  SaveConfig();
  std::string bytes = ReadFileBytes(kConfigFileName);
  ASSERT_EQ(bytes.size(), 83u);
  EXPECT_EQ(bytes[0], 4);
  // "Tiny" covers "The " and the other 18 of the 22 old characters stay; the length byte 4 hides
  // them from the next load.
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
  // 40 ends six characters into the SysOp name, 79 just before the value, 81 halfway through it.
  // At 81 the value is saved as 01 02 from the new file and 00 00 from the earlier record.
  for (std::size_t size : std::vector<std::size_t>{0, 40, 79, 81, 83, 100}) {
    SCOPED_TRACE(testing::Message() << size << " bytes");
    // Needed in each round, because the record still holds what the round before loaded.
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
  WriteFileBytes(kConfigFileName, Record("Later Board", "Later SysOp", "NEW", "", '=').substr(0, 79));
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
  // 33 is one past the capacity; 200 and 255 are negative in a signed char, so the load has to
  // take the length byte as unsigned to cut them to 32 and 12.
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

TEST_F(ConfigFileTest, FullDiskStopsTheSaveWithError101) {
  LoadKnownRecord(kEarlier);
  ASSERT_EQ(std::remove(kConfigFileName), 0);
  // Writes to /dev/full fail for lack of space. The regular file has to be removed first, since
  // symlink does not replace an existing name.
  ASSERT_EQ(symlink("/dev/full", kConfigFileName), 0);
  HaltOutcome outcome = RunUntilHalt([] { SaveConfig(); });
  EXPECT_EQ(outcome.exitCode, 101);
  EXPECT_EQ(outcome.standardOutput, "Runtime error 101 at 0003:000A.\n");
}
