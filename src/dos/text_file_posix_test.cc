#include "dos/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/disk_limit.h"
#include "support/halt_capture.h"
#include "support/temp_dir.h"

namespace {

constexpr ErrorPlace kPlace{kSegmentLog, 0x0002};

TextFile gLog;

class TextFileTest : public testing::Test {
 protected:
  void SetUp() override { gLog = TextFile{}; }
  void TearDown() override {
    if (gLog.fd >= 0) close(gLog.fd);
    gLog = TextFile{};
  }
  ScopedTempDir dir_;
};

TEST_F(TextFileTest, AppendCutsAtTheFirstMarkInTheLast128Bytes) {
  const std::string head(200, 'h');
  const struct {
    const char* what;
    std::string before;
    std::string after;  // what is left once the file is opened
  } cases[] = {
      {"mark at the very end", "line\r\n\x1a", "line\r\n"},
      {"first of two marks wins", "ab\x1a" "cd\x1a" "ef", "ab"},
      {"no line end before the mark", "half a line\x1a", "half a line"},
      {"no mark", "plain\r\n", "plain\r\n"},
      {"empty file", "", ""},
      {"mark inside the last 128", head + std::string("\x1a").append(127, 't'), head},
      {"whole file of 128 is looked at", std::string("\x1a").append(127, 't'), ""},
      {"129th byte from the end is not", std::string("\x1a").append(128, 't'), std::string("\x1a").append(128, 't')},
      {"mark just before them stays", head + std::string("\x1a").append(128, 't'),
       head + std::string("\x1a").append(128, 't')},
      {"early mark stays, late one cuts", "a\x1a" + head + "b\x1a" "c", "a\x1a" + head + "b"},
  };
  for (const auto& c : cases) {
    WriteFileBytes("TARVLOG.LOG", c.before);
    AppendText(gLog, "TARVLOG.LOG", kPlace);
    EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), c.after) << c.what;
    WriteTextLine(gLog, "new", kPlace);
    CloseText(gLog, kPlace);
    EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), c.after + "new\r\n") << c.what;
  }
}

TEST_F(TextFileTest, AppendFindsTheLogUnderAnotherSpelling) {
  WriteFileBytes("TARVLOG.LOG", "first\r\n");
  AppendText(gLog, "tarvlog.log", kPlace);
  WriteTextLine(gLog, "second", kPlace);
  CloseText(gLog, kPlace);
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"TARVLOG.LOG"});
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), "first\r\nsecond\r\n");
}

TEST_F(TextFileTest, LinesWaitInTheBufferUntilItIsFullOrClosed) {
  RewriteText(gLog, "TARVLOG.LOG", kPlace);
  std::string expected;
  // 61 + 2 bytes per line: two lines are 126 bytes, still under 128.
  const std::string line(61, 'x');
  for (int i = 0; i < 2; ++i) {
    WriteTextLine(gLog, line, kPlace);
    expected += line + "\r\n";
  }
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), "");
  WriteTextLine(gLog, line, kPlace);  // fills the buffer: 128 bytes go out
  expected += line + "\r\n";
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), expected.substr(0, 128));
  CloseText(gLog, kPlace);
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), expected);
  EXPECT_EQ(gLog.fd, -1);
}

TEST_F(TextFileTest, LineLongerThanTheBufferGoesOutInPieces) {
  RewriteText(gLog, "TARVLOG.LOG", kPlace);
  const std::string line(300, 'L');
  WriteTextLine(gLog, line, kPlace);
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), std::string(256, 'L'));
  CloseText(gLog, kPlace);
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), line + "\r\n");
}

TEST_F(TextFileTest, RewriteEmptiesAnExistingFile) {
  WriteFileBytes("TARVLOG.LOG", "old lines\r\n");
  RewriteText(gLog, "tarvlog.log", kPlace);
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), "");
  WriteTextLine(gLog, "fresh", kPlace);
  CloseText(gLog, kPlace);
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"TARVLOG.LOG"});
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), "fresh\r\n");
}

TEST_F(TextFileTest, OpeningAnOpenFileVariableWritesOutAndClosesItFirst) {
  RewriteText(gLog, "FIRST.LOG", kPlace);
  WriteTextLine(gLog, "held", kPlace);
  WriteFileBytes("SECOND.LOG", "");
  AppendText(gLog, "SECOND.LOG", kPlace);
  EXPECT_EQ(ReadFileBytes("FIRST.LOG"), "held\r\n");
  WriteTextLine(gLog, "next", kPlace);
  CloseText(gLog, kPlace);
  EXPECT_EQ(ReadFileBytes("SECOND.LOG"), "next\r\n");
}

TEST_F(TextFileTest, ReadOnlyLogIsError5AndKeepsItsMark) {
  WriteFileBytes("TARVLOG.LOG", "kept\x1a");
  chmod("TARVLOG.LOG", 0444);
  for (bool append : {true, false}) {
    HaltOutcome outcome = RunUntilHalt([&] {
      if (append) {
        AppendText(gLog, "TARVLOG.LOG", kPlace);
      } else {
        RewriteText(gLog, "TARVLOG.LOG", kPlace);
      }
    });
    EXPECT_EQ(outcome.exitCode, 5) << (append ? "append" : "rewrite");
    EXPECT_EQ(outcome.standardOutput, "Runtime error 005 at 0005:0002.\n");
  }
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), "kept\x1a");
}

TEST_F(TextFileTest, MissingLogAndClosedLogAreErrors) {
  EXPECT_EQ(RunUntilHalt([] { AppendText(gLog, "TARVLOG.LOG", kPlace); }).exitCode, 2);
  EXPECT_EQ(RunUntilHalt([] { RewriteText(gLog, "nodir/TARVLOG.LOG", kPlace); }).exitCode, 3);
  EXPECT_EQ(RunUntilHalt([] { WriteTextLine(gLog, "x", kPlace); }).exitCode, 103);
  EXPECT_EQ(RunUntilHalt([] { CloseText(gLog, kPlace); }).exitCode, 103);
}

TEST_F(TextFileTest, FullDiskWhenTheBufferGoesOutIsError101) {
  // The first 128 bytes fit, the second buffer does not.
  HaltOutcome outcome = RunWithFileSizeLimit(200, [] {
    RewriteText(gLog, "TARVLOG.LOG", kPlace);
    for (int i = 0; i < 5; ++i) WriteTextLine(gLog, std::string(60, 'z'), kPlace);
    CloseText(gLog, kPlace);
  });
  EXPECT_EQ(outcome.exitCode, 101);
  EXPECT_EQ(outcome.standardOutput, "Runtime error 101 at 0005:0002.\n");
  // The 72 bytes of the second buffer that fitted are taken back, and with
  // them the start of the line that the first buffer ended in: the log ends
  // at its last whole line.
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), std::string(60, 'z') + "\r\n" + std::string(60, 'z') + "\r\n");
}

// Two lines of 100 and the closing write that does not fit: the log keeps
// its first whole line only, never the start of the second.
TEST_F(TextFileTest, FailedWriteCutsBackToTheLastWholeLineOfAnExistingLog) {
  WriteFileBytes("TARVLOG.LOG", "earlier run\r\n");
  HaltOutcome outcome = RunWithFileSizeLimit(13 + 150, [] {
    AppendText(gLog, "TARVLOG.LOG", kPlace);
    WriteTextLine(gLog, std::string(98, 'a'), kPlace);
    WriteTextLine(gLog, std::string(98, 'b'), kPlace);
    CloseText(gLog, kPlace);
  });
  EXPECT_EQ(outcome.exitCode, 101);
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), "earlier run\r\n" + std::string(98, 'a') + "\r\n");

  // Without any whole line of the run stored, the log ends where it ended
  // before, even without a line end there.
  WriteFileBytes("TARVLOG.LOG", "no line end");
  outcome = RunWithFileSizeLimit(11 + 50, [] {
    AppendText(gLog, "TARVLOG.LOG", kPlace);
    WriteTextLine(gLog, std::string(200, 'c'), kPlace);
  });
  EXPECT_EQ(outcome.exitCode, 101);
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), "no line end");
}

// Another program appends to the log while this one has it open: its lines
// stay, and every write of this one goes after them.
TEST_F(TextFileTest, WritesGoToTheCurrentEndSoOtherAppendersKeepTheirLines) {
  WriteFileBytes("TARVLOG.LOG", "first\r\n");
  AppendText(gLog, "TARVLOG.LOG", kPlace);
  const int other = open("TARVLOG.LOG", O_WRONLY | O_APPEND);
  ASSERT_GE(other, 0);
  ASSERT_EQ(write(other, "theirs 1\r\n", 10), 10);
  WriteTextLine(gLog, std::string(130, 'm'), kPlace);  // the buffer goes out
  ASSERT_EQ(write(other, "theirs 2\r\n", 10), 10);
  WriteTextLine(gLog, "mine", kPlace);
  CloseText(gLog, kPlace);
  close(other);
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), "first\r\ntheirs 1\r\n" + std::string(128, 'm') + "theirs 2\r\n" +
                                              "mm\r\nmine\r\n");
}

// A failed write after another program's line does not cut that line away.
TEST_F(TextFileTest, FailedWriteNeverCutsWhatAnotherProgramAdded) {
  HaltOutcome outcome = RunWithFileSizeLimit(128 + 10 + 20, [] {
    RewriteText(gLog, "TARVLOG.LOG", kPlace);
    WriteTextLine(gLog, std::string(130, 'm'), kPlace);  // 128 go out, mid-line
    const int other = open("TARVLOG.LOG", O_WRONLY | O_APPEND);
    if (other < 0 || write(other, "theirs\r\n\r\n", 10) != 10) _exit(90);
    close(other);
    WriteTextLine(gLog, std::string(200, 'n'), kPlace);
  });
  EXPECT_EQ(outcome.exitCode, 101);
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), std::string(128, 'm') + "theirs\r\n\r\n");
}

// The log's name lies in a directory that others may write: a link there is
// never written through, nor anything else that is not a regular file.
TEST_F(TextFileTest, LinkOrSpecialFileAtTheLogsNameIsError5AndNothingIsWritten) {
  mkdir("elsewhere", 0755);
  WriteFileBytes("elsewhere/victim", "precious\x1a");
  const struct {
    const char* what;
    std::function<void()> plant;
  } plants[] = {
      {"a symbolic link", [] { ASSERT_EQ(symlink("elsewhere/victim", "TARVLOG.LOG"), 0); }},
      {"a dangling link", [] { ASSERT_EQ(symlink("elsewhere/made-by-root", "TARVLOG.LOG"), 0); }},
      {"a FIFO", [] { ASSERT_EQ(mkfifo("TARVLOG.LOG", 0666), 0); }},
      {"a directory", [] { ASSERT_EQ(mkdir("TARVLOG.LOG", 0755), 0); }},
  };
  for (const auto& planted : plants) {
    planted.plant();
    for (bool append : {true, false}) {
      HaltOutcome outcome = RunUntilHalt([&] {
        if (append) {
          AppendText(gLog, "TARVLOG.LOG", kPlace);
        } else {
          RewriteText(gLog, "TARVLOG.LOG", kPlace);
        }
      });
      EXPECT_EQ(outcome.exitCode, 5) << planted.what << (append ? ", append" : ", create");
      EXPECT_EQ(outcome.standardOutput, "Runtime error 005 at 0005:0002.\n") << planted.what;
      EXPECT_EQ(gLog.fd, -1) << planted.what;
    }
    EXPECT_EQ(ReadFileBytes("elsewhere/victim"), "precious\x1a") << planted.what;
    EXPECT_EQ(DirectoryEntries("elsewhere"), std::vector<std::string>{"victim"}) << planted.what;
    std::filesystem::remove("TARVLOG.LOG");
  }
}

TEST_F(TextFileTest, StopLeavesWhatTheBufferHolds) {
  HaltOutcome outcome = RunUntilHalt([] {
    RewriteText(gLog, "TARVLOG.LOG", kPlace);
    WriteTextLine(gLog, "held back", kPlace);
    RunError(2, {kSegmentRewrite, 0x0001});
  });
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), "");
}

}  // namespace
