/*
 * Checks that the generator repeats itself, that its records come in the expected mix, and that
 * the configuration bytes sit at their offsets. The seeds are fixed, so counts and comparisons
 * come out the same on each run; only the first test writes to disk, in a temporary directory.
 */
#include "tools/prompt_file_generator.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace {

TEST(PromptFileGenerator, GivesTheSameFileForTheSameSeed) {
  EXPECT_EQ(PromptFileBytes(200, 42), PromptFileBytes(200, 42));
  EXPECT_NE(PromptFileBytes(200, 42), PromptFileBytes(200, 43));
  // The first records do not depend on how many follow.
  EXPECT_EQ(PromptFileBytes(300, 42).substr(0, 200 * kPromptRecordSize), PromptFileBytes(200, 42));

  ScopedTempDir dir;
  // The relative name lands in the temporary directory because dir has already made it the current
  // one.
  ASSERT_TRUE(WritePromptFile("WCTEXT.DAT", 200, 42));
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), PromptFileBytes(200, 42));
}

// The tests and the benchmark rely on a file that holds every kind of record.
TEST(PromptFileGenerator, MakesRecordsOfEveryKind) {
  const std::string bytes = PromptFileBytes(1000, 1);
  ASSERT_EQ(bytes.size(), 1000 * kPromptRecordSize);
  int empty = 0, full = 0, stale = 0, withCode = 0;
  for (std::size_t at = 0; at < bytes.size(); at += kPromptRecordSize) {
    const std::string record = bytes.substr(at, kPromptRecordSize);
    // Goes through uint8_t because plain char may be signed: a length of 160 would then read as
    // -96.
    const auto length = static_cast<std::uint8_t>(record[0]);
    ASSERT_LE(length, kPromptTextCapacity) << "record " << at / kPromptRecordSize;
    const std::string text = record.substr(1, length);
    const std::string after = record.substr(1 + length);
    empty += length == 0;
    full += length == kPromptTextCapacity;
    // Generated texts hold no zero bytes, so a nonzero byte past the length is left over from an
    // earlier text.
    stale += after.find_first_not_of('\0') != std::string::npos;
    withCode += text.find("@0E@") != std::string::npos;
  }
  EXPECT_GT(empty, 20);
  EXPECT_GT(full, 10);
  EXPECT_GT(stale, 100);
  EXPECT_GT(withCode, 100);
}

TEST(PromptFileGenerator, LaysOutAConfigurationFile) {
  const std::string bytes =
      ConfigFileBytes("Lantern Hill BBS", std::string(40, 'S'), "UNREGISTERED", 0x01020304);
  ASSERT_EQ(bytes.size(), 83u);
  // Each field takes a length byte plus its capacity, so they start at 0, 33 and 66, and the value
  // at 79.
  EXPECT_EQ(bytes[0], 16);
  EXPECT_EQ(bytes.substr(1, 16), "Lantern Hill BBS");
  EXPECT_EQ(bytes.substr(17, 16), std::string(16, '\0'));
  EXPECT_EQ(bytes[33], 32);  // clipped to the field
  EXPECT_EQ(bytes.substr(34, 32), std::string(32, 'S'));
  EXPECT_EQ(bytes[66], 12);
  EXPECT_EQ(bytes.substr(67, 12), "UNREGISTERED");
  EXPECT_EQ(bytes.substr(79), "\x04\x03\x02\x01");
}

}  // namespace
