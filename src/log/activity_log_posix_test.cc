#include "log/activity_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "runtime/halt.h"
#include "support/disk_limit.h"
#include "support/halt_capture.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"

namespace {

class ActivityLogTest : public testing::Test {
 protected:
  void SetUp() override { StartScriptedConsole(); }

  ScopedTempDir dir_;
};

TEST_F(ActivityLogTest, CreatesTheLogWithLinesEndedByCarriageReturnAndLineFeed) {
  OpenLog();
  WriteLogLine("-----");
  WriteLogLine("! Processing Prompt File: wctext.dat");
  CloseLog();
  EXPECT_EQ(ReadFileBytes(kLogFileName), "-----\r\n! Processing Prompt File: wctext.dat\r\n");
}

TEST_F(ActivityLogTest, AppendsToAnExistingLog) {
  WriteFileBytes(kLogFileName, "first run\r\n");
  OpenLog();
  WriteLogLine("second run");
  CloseLog();
  OpenLog();
  WriteLogLine("third run");
  CloseLog();
  EXPECT_EQ(ReadFileBytes(kLogFileName), "first run\r\nsecond run\r\nthird run\r\n");
}

struct EndMarkCase {
  const char* label;
  std::string existing;
  std::string expected;  // after one line "new" is appended
};

void PrintTo(const EndMarkCase& c, std::ostream* out) { *out << c.label; }

class ActivityLogEndMark : public testing::TestWithParam<EndMarkCase> {
 protected:
  void SetUp() override { StartScriptedConsole(); }

  ScopedTempDir dir_;
};

TEST_P(ActivityLogEndMark, CutsOnlyAMarkNearTheEnd) {
  const EndMarkCase& c = GetParam();
  WriteFileBytes(kLogFileName, c.existing);
  OpenLog();
  WriteLogLine("new");
  CloseLog();
  EXPECT_EQ(ReadFileBytes(kLogFileName), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Append, ActivityLogEndMark,
    testing::Values(
        EndMarkCase{"mark after a line end", "old\r\n\x1A", "old\r\nnew\r\n"},
        // The first new line continues a last line without a line end.
        EndMarkCase{"mark after an open line", "old\x1A", "oldnew\r\n"},
        // The file is cut at the first mark of the last 128 bytes.
        EndMarkCase{"two marks near the end", "old\r\n\x1Ajunk\x1A", "old\r\nnew\r\n"},
        EndMarkCase{"mark 128 bytes before the end",
                    std::string("a\r\n") + '\x1A' + std::string(127, 'x'), "a\r\nnew\r\n"},
        // A mark that lies before the last 128 bytes stays where it is.
        EndMarkCase{"mark 129 bytes before the end",
                    std::string("a\r\n") + '\x1A' + std::string(128, 'x'),
                    std::string("a\r\n") + '\x1A' + std::string(128, 'x') + "new\r\n"}));

TEST_F(ActivityLogTest, KeepsLinesInTheBufferUntilItIsFullOrClosed) {
  OpenLog();
  // 60 characters and the line end: 62 bytes, twice, is 124; nothing yet.
  const std::string line(60, 'a');
  WriteLogLine(line);
  WriteLogLine(line);
  EXPECT_EQ(ReadFileBytes(kLogFileName), "");
  // The third line fills the 128 bytes: the whole lines among them reach
  // the file, the start of the third waits.
  WriteLogLine(line);
  const std::string all = line + "\r\n" + line + "\r\n" + line + "\r\n";
  EXPECT_EQ(ReadFileBytes(kLogFileName), all.substr(0, 124));
  CloseLog();
  EXPECT_EQ(ReadFileBytes(kLogFileName), all);
}

TEST_F(ActivityLogTest, ClipsALineToItsFirst255Characters) {
  std::string text(255, 'x');
  text += "never logged";
  OpenLog();
  WriteLogLine(text);
  CloseLog();
  EXPECT_EQ(ReadFileBytes(kLogFileName), std::string(255, 'x') + "\r\n");
}

TEST_F(ActivityLogTest, LosesTheBufferedLinesWhenTheProgramStops) {
  WriteFileBytes(kLogFileName, "earlier run\r\n\x1A");
  HaltOutcome outcome = RunUntilHalt([] {
    OpenLog();
    WriteLogLine(std::string(66, '-'));
    WriteLogLine("! Processing Prompt File: TCTEXT.DAT");
    HaltProgram(5);
  });
  EXPECT_EQ(outcome.exitCode, 5);
  // The run's lines are gone; what the opening did stays: the mark is cut.
  EXPECT_EQ(ReadFileBytes(kLogFileName), "earlier run\r\n");

  // The next run of the log starts clean: nothing of the lost buffer.
  OpenLog();
  WriteLogLine("next");
  CloseLog();
  EXPECT_EQ(ReadFileBytes(kLogFileName), "earlier run\r\nnext\r\n");
}

TEST_F(ActivityLogTest, CreatesAnEmptyLogEvenWhenTheRunStopsBeforeALineReachesIt) {
  HaltOutcome outcome = RunUntilHalt([] {
    OpenLog();
    WriteLogLine("lost");
    HaltProgram(2);
  });
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_TRUE(PathExists(kLogFileName));
  EXPECT_EQ(ReadFileBytes(kLogFileName), "");
}

struct LogFailureCase {
  const char* label;
  std::size_t sizeLimit;  // 0: no limit
  bool readOnly;
  int exitCode;
  const char* message;
};

void PrintTo(const LogFailureCase& c, std::ostream* out) { *out << c.label; }

class ActivityLogFailure : public testing::TestWithParam<LogFailureCase> {
 protected:
  void SetUp() override { StartScriptedConsole(); }

  ScopedTempDir dir_;
};

TEST_P(ActivityLogFailure, StopsTheProgramAtTheFailingCall) {
  const LogFailureCase& c = GetParam();
  WriteFileBytes(kLogFileName, "earlier\r\n");
  if (c.readOnly) {
    ASSERT_EQ(chmod(kLogFileName, 0444), 0);
  }
  const auto body = [] {
    OpenLog();
    for (int i = 0; i < 3; ++i) WriteLogLine(std::string(60, 'a'));
    CloseLog();
  };
  HaltOutcome outcome =
      c.sizeLimit != 0 ? RunWithFileSizeLimit(c.sizeLimit, body) : RunUntilHalt(body);
  EXPECT_EQ(outcome.exitCode, c.exitCode);
  EXPECT_EQ(outcome.standardOutput, c.message);
  EXPECT_EQ(ReadFileBytes(kLogFileName).substr(0, 9), "earlier\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Stops, ActivityLogFailure,
    testing::Values(LogFailureCase{"read-only log", 0, true, 5,
                                   "Runtime error 005 at 0005:0001.\n"},
                    // The full buffer of the third line does not fit on the disk.
                    LogFailureCase{"disk full at the buffer", 100, false, 101,
                                   "Runtime error 101 at 0005:0003.\n"},
                    // The 128 bytes fit; what CloseLog writes out does not.
                    LogFailureCase{"disk full at the close", 150, false, 101,
                                   "Runtime error 101 at 0005:0004.\n"}));

}  // namespace
