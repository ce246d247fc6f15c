// The disk's room the pass takes for the new file, and what it gives back:
// the reserve asks for exactly the prompt file's size in bytes, and a prompt
// file that shrinks during the pass leaves a new file of the bytes read, cut
// back from the room taken, never ending in the reserve's zeros.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "rewrite/prompt_record.h"
#include "rewrite/record_by_record_test_support.h"
#include "rewrite/rewrite_pass.h"
#include "runtime/binary_file.h"
#include "runtime/command_line.h"
#include "support/file_faults.h"
#include "support/halt_capture.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"

namespace {

constexpr ProgressCadence kCadence{8, 2};
constexpr std::size_t kBlock = kRewritePassBlock;

class RewritePassRoomTest : public testing::Test {
 protected:
  void SetUp() override { StartScriptedConsole(); }
  void TearDown() override { StartScriptedConsole(); }

  ScopedTempDir dir_;
};

// Sizes that are no whole number of records or of blocks, so that room
// counted in records or rounded to blocks shows.
TEST_F(RewritePassRoomTest, ReservesExactlyThePromptFilesSizeInBytes) {
  for (const std::size_t size : {std::size_t{1}, std::size_t{160}, 5 * kPromptRecordSize + 4,
                                 kBlock + 1, 3 * kBlock + 100}) {
    SCOPED_TRACE(testing::Message() << size << " bytes");
    const std::string before = GeneratedRecords(size, "@0E@", 3);
    WriteFileBytes("WCTEXT.DAT", before);
    SetCommandLineText("WCTEXT.DAT @0E@ @07@");
    StartScriptedConsole();
    FaultyFileCalls layer({});
    const HaltOutcome outcome = RunUntilHalt([] { RewritePromptFile(kCadence); });
    ASSERT_FALSE(outcome.exitCode.has_value()) << outcome.standardOutput;
    EXPECT_EQ(layer.ReservedSizes(kTemporaryFileName),
              std::vector<std::int64_t>{static_cast<std::int64_t>(size)});
    EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), FileAsBefore(before, "@0E@", "@07@"));
  }
}

// The file shrinks after the first block was read: by more than a block, by
// less than a record, and to just what the first read took.
TEST_F(RewritePassRoomTest, AFileThatShrinksDuringThePassGivesANewFileOfTheBytesRead) {
  const std::size_t firstRead = kBlock + kPromptRecordSize - 1;
  const std::string whole = GeneratedRecords(3 * kBlock + 100, "@0E@", 5);
  for (const std::size_t shrunk : {2 * kBlock + 1000, 3 * kBlock, firstRead}) {
    SCOPED_TRACE(testing::Message() << "shrunk to " << shrunk << " bytes");
    WriteFileBytes("WCTEXT.DAT", whole);
    SetCommandLineText("WCTEXT.DAT @0E@ @07@");
    StartScriptedConsole();
    HaltOutcome outcome;
    {
      FaultyFileCalls layer({});
      layer.ShrinkBeforeRead("WCTEXT.DAT", 2, static_cast<std::int64_t>(shrunk));
      outcome = RunUntilHalt([] { RewritePromptFile(kCadence); });
    }
    ASSERT_FALSE(outcome.exitCode.has_value()) << outcome.standardOutput;
    const std::string after = ReadFileBytes("WCTEXT.DAT");
    ASSERT_EQ(after.size(), shrunk);
    EXPECT_TRUE(after == FileAsBefore(whole.substr(0, shrunk), "@0E@", "@07@"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(kTemporaryFileName)));
  }
}

}  // namespace
