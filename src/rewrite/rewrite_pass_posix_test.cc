#include "rewrite/rewrite_pass.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>

#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/file_calls.h"
#include "rewrite/prompt_record.h"
#include "runtime/command_line.h"
#include "support/directory_holder.h"
#include "support/disk_limit.h"
#include "support/halt_capture.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"

namespace {

constexpr ProgressCadence kWcftextCadence{8, 2};
constexpr ProgressCadence kTctextCadence{8, 7};
constexpr ProgressCadence kWctextCadence{14, 14};

// One record: the length byte, the text, and what follows it (stale bytes),
// padded with zeros to 161 bytes.
std::string Record(const std::string& text, const std::string& after = "", int lengthByte = -1) {
  std::string bytes(
      1, static_cast<char>(lengthByte >= 0 ? lengthByte : static_cast<int>(text.size())));
  bytes += text;
  bytes += after;
  bytes.resize(kPromptRecordSize, '\0');
  return bytes;
}

std::string Records(std::size_t count, const std::string& record) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes += record;
  return bytes;
}

mode_t PermissionBits(const std::string& name) {
  struct stat st {};
  if (stat(name.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

class RewritePassTest : public testing::Test {
 protected:
  void SetUp() override {
    device_ = &StartScriptedConsole();
    SetCommandLineText("WCTEXT.DAT @0E@ @07@");
  }

  HaltOutcome Pass(const ProgressCadence& cadence = kWctextCadence) {
    return RunUntilHalt([&] { RewritePromptFile(cadence); });
  }

  ScopedTempDir dir_;
  ScriptedConsoleDevice* device_ = nullptr;
};

// Three records before and after the pass; the last has stale bytes that
// hold symbol 1, which stay.
const std::string kBefore = Record("@0E@Main Menu@07@") + Record("Command? ", "@0E@ stale") +
                            Record("@0e@Press [ENTER] @0E@");
const std::string kAfter = Record("@07@Main Menu@07@") + Record("Command? ", "@0E@ stale") +
                           Record("@07@Press [ENTER] @07@");

TEST_F(RewritePassTest, RewritesEveryRecordInOrderAndLeavesOneFile) {
  WriteFileBytes("WCTEXT.DAT", kBefore);
  HaltOutcome outcome = Pass();
  EXPECT_FALSE(outcome.exitCode.has_value()) << outcome.standardOutput;
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), kAfter);
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"WCTEXT.DAT"});
}

TEST_F(RewritePassTest, CopiesRecordsWithoutSymbolOneByteForByte) {
  std::string before;
  for (int i = 0; i < 40; ++i) {
    std::string stale(static_cast<std::size_t>(i), static_cast<char>(0x80 + i));
    before += Record("@1F@ Record " + std::to_string(i) + " @07@", stale);
  }
  before += Record("", std::string(160, '\xDB'));  // empty text, a full stale tail
  WriteFileBytes("WCTEXT.DAT", before);
  Pass();
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), before);
}

struct SizeCase {
  const char* label;
  std::string before;
  std::string after;
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.label; }

class RewritePassSizes : public RewritePassTest, public testing::WithParamInterface<SizeCase> {};

// A file whose size is not a multiple of 161 keeps its size: the last,
// short record is rewritten within the bytes read, and nothing of the record
// before it is added.
TEST_P(RewritePassSizes, KeepsTheFileSizeAndRewritesOnlyWhatWasRead) {
  const SizeCase& c = GetParam();
  WriteFileBytes("WCTEXT.DAT", c.before);
  HaltOutcome outcome = Pass();
  EXPECT_FALSE(outcome.exitCode.has_value()) << outcome.standardOutput;
  const std::string result = ReadFileBytes("WCTEXT.DAT");
  EXPECT_EQ(result.size(), c.before.size());
  EXPECT_EQ(result, c.after);
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"WCTEXT.DAT"});
}

const std::string kLast = Record("@0E@Goodbye @0E@ and thanks", "@0E@");
const std::string kLastAfter = Record("@07@Goodbye @07@ and thanks", "@0E@");

INSTANTIATE_TEST_SUITE_P(
    Sizes, RewritePassSizes,
    testing::Values(
        SizeCase{"empty file", "", ""}, SizeCase{"one record", kLast, kLastAfter},
        SizeCase{"whole records", kBefore, kAfter},
        SizeCase{"whole records and the length byte of one more", kBefore + kLast.substr(0, 1),
                 kAfter + kLastAfter.substr(0, 1)},
        SizeCase{"last record cut inside its first occurrence", kBefore + kLast.substr(0, 4),
                 kAfter + kLast.substr(0, 4)},
        SizeCase{"last record cut just after its first occurrence", kBefore + kLast.substr(0, 5),
                 kAfter + kLastAfter.substr(0, 5)},
        SizeCase{"last record cut inside its text", kBefore + kLast.substr(0, 20),
                 kAfter + kLastAfter.substr(0, 20)},
        SizeCase{"last record cut in its stale bytes", kBefore + kLast.substr(0, 30),
                 kAfter + kLastAfter.substr(0, 30)},
        SizeCase{"last record missing its final byte", kBefore + kLast.substr(0, 160),
                 kAfter + kLastAfter.substr(0, 160)},
        SizeCase{"file shorter than one record", kLast.substr(0, 12), kLastAfter.substr(0, 12)},
        SizeCase{"file of a single byte", std::string(1, '\x05'), std::string(1, '\x05')},
        // A length byte above 160 goes back as 160, also in a cut record.
        SizeCase{"cut record with length byte 200", Record("@0E@x", "", 200).substr(0, 9),
                 Record("@07@x", "", 160).substr(0, 9)}));

TEST_F(RewritePassTest, SearchesARecordWithLengthByte200OverItsWholeTextAndWritesBack160) {
  const std::string text = std::string(156, 'x') + "@0E@";
  WriteFileBytes("WCTEXT.DAT", Record(text, "", 200));
  Pass();
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), Record(std::string(156, 'x') + "@07@", "", 160));
}

TEST_F(RewritePassTest, LeavesSymbolOneAfterTheTextAlone) {
  // Length 4: the occurrence in bytes 5 to 8 lies after the text.
  const std::string record = Record("Menu", "@0E@");
  WriteFileBytes("WCTEXT.DAT", record);
  Pass();
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), record);
}

TEST_F(RewritePassTest, EmptySymbolOneLeavesTheFileAsItWas) {
  SetCommandLineText("WCTEXT.DAT");  // arguments 2 and 3 are empty
  WriteFileBytes("WCTEXT.DAT", kBefore);
  Pass();
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), kBefore);
}

struct MarkCase {
  const char* module;
  ProgressCadence cadence;
  std::size_t records;
  int markColumn;  // 0: no mark drawn
};

void PrintTo(const MarkCase& c, std::ostream* out) {
  *out << c.module << " after " << c.records << " records";
}

class RewritePassMark : public RewritePassTest, public testing::WithParamInterface<MarkCase> {};

// After k records the mark stands on column 17 plus the advances among the
// first k steps; the cells it left are blank and black, the cursor is just
// right of it, and nothing beyond it is touched.
TEST_P(RewritePassMark, StandsWhereTheCadencePutsIt) {
  const MarkCase& c = GetParam();
  WriteFileBytes("WCTEXT.DAT", Records(c.records, Record("@0E@")));
  Pass(c.cadence);
  const int mark = c.markColumn;
  for (int column = 17; column < mark; ++column) {
    EXPECT_EQ(CellAt(ConsoleScreen(), column, 9).character, ' ') << "column " << column;
    EXPECT_EQ(ScreenAttribute(column, 9), 0x08) << "column " << column;
  }
  if (mark != 0) {
    EXPECT_EQ(CellAt(ConsoleScreen(), mark, 9).character, 0xDB);
    EXPECT_EQ(ScreenAttribute(mark, 9), 0x08);
  }
  const int after = mark != 0 ? mark + 1 : 17;
  for (int column = after; column <= 80; ++column) {
    EXPECT_EQ(CellAt(ConsoleScreen(), column, 9).character, ' ') << "column " << column;
    EXPECT_EQ(ScreenAttribute(column, 9), 0x07) << "column " << column;
  }
  EXPECT_EQ(CursorColumn(), mark != 0 ? mark + 1 : 18);
  EXPECT_EQ(CursorRow(), 9);
  EXPECT_EQ(ConsoleScreen().attribute, 0x08);  // the caller sets its own colours
}

INSTANTIATE_TEST_SUITE_P(
    Cadences, RewritePassMark,
    testing::Values(
        MarkCase{"Wctext", kWctextCadence, 0, 0}, MarkCase{"Wcftext", kWcftextCadence, 1, 17},
        MarkCase{"Wcftext", kWcftextCadence, 2, 18}, MarkCase{"Wcftext", kWcftextCadence, 3, 19},
        MarkCase{"Wcftext", kWcftextCadence, 8, 24}, MarkCase{"Wcftext", kWcftextCadence, 9, 24},
        MarkCase{"Wcftext", kWcftextCadence, 10, 25}, MarkCase{"Tctext", kTctextCadence, 6, 17},
        MarkCase{"Tctext", kTctextCadence, 7, 18}, MarkCase{"Tctext", kTctextCadence, 8, 19},
        MarkCase{"Tctext", kTctextCadence, 14, 19}, MarkCase{"Tctext", kTctextCadence, 16, 21},
        MarkCase{"Wctext", kWctextCadence, 1, 17}, MarkCase{"Wctext", kWctextCadence, 13, 17},
        MarkCase{"Wctext", kWctextCadence, 14, 18}, MarkCase{"Wctext", kWctextCadence, 27, 18},
        MarkCase{"Wctext", kWctextCadence, 28, 19}));

TEST_F(RewritePassTest, TheMarkCoversTheBarsBlocksFromTheLeft) {
  // A File bar of white blocks on blue, as the status screen draws it.
  MoveCursor(17, 9);
  SetTextBackground(1);
  SetTextColor(15);
  WriteText(std::string(52, '\xDB'));
  WriteFileBytes("WCTEXT.DAT", Records(3, Record("x")));
  Pass(kWcftextCadence);
  EXPECT_EQ(ScreenAttribute(17, 9), 0x08);
  EXPECT_EQ(CellAt(ConsoleScreen(), 17, 9).character, ' ');
  EXPECT_EQ(ScreenAttribute(19, 9), 0x08);
  EXPECT_EQ(CellAt(ConsoleScreen(), 19, 9).character, 0xDB);
  EXPECT_EQ(ScreenAttribute(20, 9), 0x1F);
  EXPECT_EQ(CellAt(ConsoleScreen(), 20, 9).character, 0xDB);
}

TEST_F(RewritePassTest, TheBreakKeyAtAStepOfTheMarkLeavesThePromptFileAlone) {
  WriteFileBytes("WCTEXT.DAT", kBefore);
  RequestBreak();
  HaltOutcome outcome = Pass();
  EXPECT_EQ(outcome.exitCode, 255);
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), kBefore);
  // The run removes the temporary file it made.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(kTemporaryFileName)));
}

// A device that presses the break key while the step of the given record
// draws the mark.
class BreakAtStepDevice : public ScriptedConsoleDevice {
 public:
  void Glyph(std::uint8_t ch, std::uint8_t) override {
    if (ch == 0xDB && ++blocks_ == breakAtStep) RequestBreak();
  }
  std::size_t breakAtStep = 0;

 private:
  std::size_t blocks_ = 0;
};

// The break at the mark of record k ends the run with the prompt file as it
// was and no TARVPRO.TMP, wherever the pass was.
TEST_F(RewritePassTest, TheBreakKeyRemovesTheTemporaryFileWhereverThePassWas) {
  const std::size_t records = 1200;  // three buffers and more
  const std::string before = Records(records, kLast);
  for (std::size_t step : {std::size_t{2}, std::size_t{408}, std::size_t{1000}, records}) {
    SCOPED_TRACE(step);
    WriteFileBytes("WCTEXT.DAT", before);
    static BreakAtStepDevice device;  // outlives the console's use of it
    device = BreakAtStepDevice{};
    device.breakAtStep = step;
    ShutdownConsole();
    InitConsole(&device);
    HaltOutcome outcome = Pass();
    EXPECT_EQ(outcome.exitCode, 255);
    EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), before);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(kTemporaryFileName)));
  }
  StartScriptedConsole();
}

// The files are read and written a buffer at a time, not a record at a
// time: a regression guard that counts the system calls, not the time.
TEST_F(RewritePassTest, APassMakesAboutOneReadAndOneWriteForEachBufferOfRecords) {
  const std::size_t records = 20000;
  WriteFileBytes("WCTEXT.DAT", Records(records, kLast));
  const FileCallCounts before = FileCallsMade();
  HaltOutcome outcome = Pass();
  const FileCallCounts after = FileCallsMade();
  ASSERT_FALSE(outcome.exitCode.has_value()) << outcome.standardOutput;
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), Records(records, kLastAfter));
  const unsigned long long calls = (after.reads - before.reads) + (after.writes - before.writes);
  EXPECT_LE(calls, records / 100) << (after.reads - before.reads) << " reads, "
                                  << (after.writes - before.writes) << " writes";
  EXPECT_GT(after.reads - before.reads, 0u);
  EXPECT_GT(after.writes - before.writes, 0u);
}

TEST_F(RewritePassTest, OverwritesAnExistingTemporaryFile) {
  WriteFileBytes("WCTEXT.DAT", kBefore);
  WriteFileBytes(kTemporaryFileName, std::string(5000, 'J'));
  Pass();
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), kAfter);
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"WCTEXT.DAT"});
}

// A second run in a directory whose temporary file another run owns stops at
// the temporary file's place and touches nothing: not the other run's
// temporary file, not the prompt file. Once the other run is gone, killed or
// not, the directory is free again.
TEST_F(RewritePassTest, ARunStopsWithError5WhileAnotherOwnsTheTemporaryFile) {
  WriteFileBytes("WCTEXT.DAT", kBefore);
  WriteFileBytes(kTemporaryFileName, "the other run's records");
  DirectoryHolder other;
  ASSERT_TRUE(other.Start(kTemporaryFileName));
  HaltOutcome outcome = Pass();
  EXPECT_EQ(outcome.exitCode, 5);
  EXPECT_EQ(outcome.standardOutput, "Runtime error 005 at 0002:0002.\n");
  EXPECT_EQ(ReadFileBytes(kTemporaryFileName), "the other run's records");
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), kBefore);

  other.Kill();
  outcome = Pass();
  EXPECT_EQ(outcome.exitCode, std::nullopt) << outcome.standardOutput;
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), kAfter);
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"WCTEXT.DAT"});
}

// A symbolic link at the temporary file's name is removed, not followed: the
// file it leads to keeps its contents, mode and owner.
TEST_F(RewritePassTest, ALinkAtTheTemporaryFilesNameIsNotFollowed) {
  mkdir("elsewhere", 0755);
  WriteFileBytes("elsewhere/victim", "precious");
  ASSERT_EQ(chmod("elsewhere/victim", 0600), 0);
  WriteFileBytes("WCTEXT.DAT", kBefore);
  ASSERT_EQ(chmod("WCTEXT.DAT", 0664), 0);
  ASSERT_EQ(symlink("elsewhere/victim", kTemporaryFileName), 0);
  Pass();
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), kAfter);
  EXPECT_EQ(PermissionBits("WCTEXT.DAT"), 0664u);
  EXPECT_EQ(ReadFileBytes("elsewhere/victim"), "precious");
  EXPECT_EQ(PermissionBits("elsewhere/victim"), 0600u);
  EXPECT_EQ(DirectoryEntries(), (std::vector<std::string>{"WCTEXT.DAT", "elsewhere"}));
}

TEST_F(RewritePassTest, AReadOnlyPromptFileStopsTheRunBeforeAnythingChanges) {
  WriteFileBytes("WCTEXT.DAT", kBefore);
  ASSERT_EQ(chmod("WCTEXT.DAT", 0444), 0);
  HaltOutcome outcome = Pass();
  EXPECT_EQ(outcome.exitCode, 5);
  EXPECT_EQ(outcome.standardOutput, "Runtime error 005 at 0002:0001.\n");
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), kBefore);
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"WCTEXT.DAT"});
}

// A disk that fills up during the pass: the write that is not taken whole
// stops the run, and the prompt file is left as it was. The failing bytes
// are reported at the write of the record they belong to, whether they went
// out when the buffer filled or at the sync at the end. The run removes the
// temporary file it made, so the disk it filled is free again.
TEST_F(RewritePassTest, AFullDiskStopsTheRunWithError101AndKeepsThePromptFile) {
  const std::size_t records = 1000;  // more than two buffers
  const std::string before = Records(records, kLast);
  for (std::size_t limit : {std::size_t{1000}, 6 * kPromptRecordSize, std::size_t{0},
                            std::size_t{100000}, 999 * kPromptRecordSize + 1}) {
    SCOPED_TRACE(limit);
    WriteFileBytes("WCTEXT.DAT", before);
    std::remove(kTemporaryFileName);
    HaltOutcome outcome = RunWithFileSizeLimit(limit, [] { RewritePromptFile(kWctextCadence); });
    EXPECT_EQ(outcome.exitCode, 101);
    EXPECT_EQ(outcome.standardOutput, "Runtime error 101 at 0002:0005.\n");
    EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), before);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(kTemporaryFileName)));
  }
}

TEST_F(RewritePassTest, AMissingPromptFileStopsTheRunWithoutATemporaryFile) {
  HaltOutcome outcome = Pass();
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_TRUE(DirectoryEntries().empty());
}

TEST_F(RewritePassTest, FindsTheFileWhateverTheCaseAndLeavesItNamedAsTyped) {
  SetCommandLineText("wcText.dat @0E@ @07@");
  WriteFileBytes("WCTEXT.DAT", kBefore);
  Pass();
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"wcText.dat"});
  EXPECT_EQ(ReadFileBytes("wcText.dat"), kAfter);
}

TEST_F(RewritePassTest, KeepsThePromptFilesPermissionBits) {
  for (mode_t mode : {0600, 0640, 0664, 0604}) {
    WriteFileBytes("WCTEXT.DAT", kBefore);
    ASSERT_EQ(chmod("WCTEXT.DAT", mode), 0);
    Pass();
    EXPECT_EQ(PermissionBits("WCTEXT.DAT"), mode) << std::oct << mode;
    EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), kAfter);
  }
}

TEST_F(RewritePassTest, UsesTheSymbolsExactlyAsTyped) {
  SetCommandLineText("WCTEXT.DAT @0E@ @0f@ ignored");
  WriteFileBytes("WCTEXT.DAT", Record("@0e@a@0E@"));
  Pass();
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), Record("@0f@a@0f@"));
}

}  // namespace
