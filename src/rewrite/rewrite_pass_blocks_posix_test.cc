// The pass over whole files, block by block, against the same files changed
// record by record as the pass did before: every byte alike, for files that
// end at and around the edges of the blocks it reads and writes, with a last
// record cut short at many places, and the mark stepping once per record.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

constexpr ProgressCadence kWcftextCadence{8, 2};

// Counts the mark's blocks as they are drawn.
class CountingDevice : public ScriptedConsoleDevice {
 public:
  void Glyph(std::uint8_t ch, std::uint8_t) override {
    if (ch == 0xDB) ++marks;
  }
  std::size_t marks = 0;
};

class RewritePassBlocksTest : public testing::Test {
 protected:
  void SetUp() override { StartScriptedConsole(); }
  void TearDown() override { StartScriptedConsole(); }

  ScopedTempDir dir_;
};

TEST_F(RewritePassBlocksTest, GivesEveryByteTheRecordByRecordPassGave) {
  constexpr std::size_t kBlock = kRewritePassBlock;
  constexpr std::size_t kRecord = kPromptRecordSize;
  // Sizes at the edges of the first blocks (a block, and a block and the
  // start of the record past it, are what the pass reads and writes), and
  // sizes that cut the last record short at many places.
  std::vector<std::size_t> sizes = {0, 1, 2, 160, 161, 162, 321, 322, 5 * kRecord + 4};
  for (const std::size_t edge :
       {kBlock, kBlock + kRecord - 1, 2 * kBlock, 2 * kBlock + kRecord - 1}) {
    for (const std::size_t near : {std::size_t{0}, std::size_t{1}, std::size_t{36},
                                   std::size_t{160}, std::size_t{161}, std::size_t{200}}) {
      sizes.push_back(edge - near);
      sizes.push_back(edge + near);
    }
  }
  for (std::size_t cut = 0; cut < kRecord; cut += 23)
    sizes.push_back(3 * kBlock / kRecord * kRecord + cut);
  const struct {
    const char* symbol1;
    const char* symbol2;
  } symbols[] = {
      {"@0E@", "@07@"}, {"@", "#"}, {"ABAC", "ABAD"}, {"@0E@", "@0f"}, {"@@0E@@", "@@07@@XY"}};
  unsigned seed = 0;
  for (const auto& s : symbols) {
    for (const std::size_t size : sizes) {
      SCOPED_TRACE(testing::Message() << size << " bytes, symbol 1 \"" << s.symbol1 << "\"");
      const std::string before = GeneratedRecords(size, s.symbol1, ++seed);
      WriteFileBytes("WCTEXT.DAT", before);
      SetCommandLineText(std::string("WCTEXT.DAT ") + s.symbol1 + " " + s.symbol2);
      static CountingDevice device;  // outlives the console's use of it
      device = CountingDevice{};
      ShutdownConsole();
      InitConsole(&device);
      HaltOutcome outcome = RunUntilHalt([] { RewritePromptFile(kWcftextCadence); });
      ASSERT_FALSE(outcome.exitCode.has_value()) << outcome.standardOutput;
      ASSERT_EQ(ReadFileBytes("WCTEXT.DAT"), FileAsBefore(before, s.symbol1, s.symbol2));
      EXPECT_EQ(device.marks, (size + kRecord - 1) / kRecord);
    }
  }
}

// The whole new file's room is taken before the first write: a disk too
// small for it stops the run there with the full disk's error, at the
// records' write, with nothing written, no step of the mark drawn, the
// prompt file as it was and the temporary file gone.
TEST_F(RewritePassBlocksTest, ADiskTooSmallForTheNewFileStopsTheRunBeforeAnythingIsWritten) {
  const std::string before = GeneratedRecords(3 * kBinaryBufferSize + 100, "@0E@", 1);
  WriteFileBytes("WCTEXT.DAT", before);
  SetCommandLineText("WCTEXT.DAT @0E@ @07@");
  static CountingDevice device;
  device = CountingDevice{};
  ShutdownConsole();
  InitConsole(&device);
  HaltOutcome outcome;
  {
    // A write that reached the temporary file would stop with 162 instead.
    FaultyFileCalls faults({{FileCallKind::kReserve, 1, 101, "TARVPRO.TMP"},
                            {FileCallKind::kWrite, 1, 162, "TARVPRO.TMP", 0, true}});
    outcome = RunUntilHalt([] { RewritePromptFile(kWcftextCadence); });
  }
  EXPECT_EQ(outcome.exitCode, 101);
  EXPECT_EQ(outcome.standardOutput, "Runtime error 101 at 0002:0005.\n");
  EXPECT_EQ(device.marks, 0u);
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), before);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(kTemporaryFileName)));
}

}  // namespace
