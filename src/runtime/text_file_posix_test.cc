#include "runtime/text_file.h"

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

// The mark is cut when the file is opened, before anything is written: a
// run that stops before its first line reaches the file leaves the cut log.
TEST_F(TextFileTest, AppendCutsAtTheFirstMarkInTheLast128Bytes) {
  const std::string head(200, 'h');
  const struct {
    const char* what;
    std::string before;
    std::string after;  // what the opening leaves
  } cases[] = {
      {"mark at the very end", "line\r\n\x1a", "line\r\n"},
      {"first of two marks wins",
       "ab\x1a"
       "cd\x1a"
       "ef",
       "ab"},
      {"no line end before the mark", "half a line\x1a", "half a line"},
      {"no mark", "plain\r\n", "plain\r\n"},
      {"empty file", "", ""},
      {"mark inside the last 128", head + std::string("\x1a").append(127, 't'), head},
      {"whole file of 128 is looked at", std::string("\x1a").append(127, 't'), ""},
      {"129th byte from the end is not", std::string("\x1a").append(128, 't'),
       std::string("\x1a").append(128, 't')},
      {"mark just before them stays", head + std::string("\x1a").append(128, 't'),
       head + std::string("\x1a").append(128, 't')},
      {"early mark stays, late one cuts",
       "a\x1a" + head +
           "b\x1a"
           "c",
       "a\x1a" + head + "b"},
  };
  for (const auto& c : cases) {
    WriteFileBytes("TARVLOG.LOG", c.before);
    AppendText(gLog, "TARVLOG.LOG", kPlace);
    EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), c.after) << c.what << ": cut by the opening";
    CloseText(gLog, kPlace);
    EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), c.after) << c.what << ": nothing written";
    AppendText(gLog, "TARVLOG.LOG", kPlace);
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
  WriteTextLine(gLog, line, kPlace);  // fills the buffer: its whole lines go out
  expected += line + "\r\n";
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), expected.substr(0, 126));
  CloseText(gLog, kPlace);
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), expected);
  EXPECT_EQ(gLog.fd, -1);
}

// Only whole lines go out, so a line longer than the buffer waits whole.
TEST_F(TextFileTest, LineLongerThanTheBufferGoesOutWhole) {
  RewriteText(gLog, "TARVLOG.LOG", kPlace);
  const std::string line(300, 'L');
  WriteTextLine(gLog, line, kPlace);
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), "");
  WriteTextLine(gLog, "next", kPlace);
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), "");
  CloseText(gLog, kPlace);
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), line + "\r\nnext\r\n");
}

// The log is created exclusively: a file that another run made between the
// look and the create is added to, never emptied, and its mark cut as an
// append's opening cuts it.
TEST_F(TextFileTest, RewriteAddsToAFileMadeMeanwhile) {
  WriteFileBytes("TARVLOG.LOG", "old lines\r\n\x1a");
  RewriteText(gLog, "tarvlog.log", kPlace);
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), "old lines\r\n");
  WriteTextLine(gLog, "fresh", kPlace);
  CloseText(gLog, kPlace);
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"TARVLOG.LOG"});
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), "old lines\r\nfresh\r\n");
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
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"),
            std::string(60, 'z') + "\r\n" + std::string(60, 'z') + "\r\n");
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
    CloseText(gLog, kPlace);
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
  // The long line went out whole, after their second line, never torn.
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"),
            "first\r\ntheirs 1\r\ntheirs 2\r\n" + std::string(130, 'm') + "\r\nmine\r\n");
}

// A failed write after another program's line does not cut that line away.
TEST_F(TextFileTest, FailedWriteNeverCutsWhatAnotherProgramAdded) {
  HaltOutcome outcome = RunWithFileSizeLimit(10 + 60, [] {
    RewriteText(gLog, "TARVLOG.LOG", kPlace);
    WriteTextLine(gLog, std::string(130, 'm'), kPlace);  // a full buffer, no line end: held
    const int other = open("TARVLOG.LOG", O_WRONLY | O_APPEND);
    if (other < 0 || write(other, "theirs\r\n\r\n", 10) != 10) _exit(90);
    close(other);
    WriteTextLine(gLog, std::string(200, 'n'), kPlace);  // 132 go out, 60 fit
  });
  EXPECT_EQ(outcome.exitCode, 101);
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), "theirs\r\n\r\n");
}

// A link made by another account; as root, the test can make one.
void ForeignLink(const char* target) {
  ASSERT_EQ(symlink(target, "TARVLOG.LOG"), 0);
  ASSERT_EQ(lchown("TARVLOG.LOG", 1234, 1234), 0);
}

// The log's name lies in a directory that others may write: a link there is
// never written through (unless it is the running user's own, and leads to
// a regular file), nor a second name of another file, nor anything else
// that is not a regular file.
TEST_F(TextFileTest, LinkOrSpecialFileAtTheLogsNameIsError5AndNothingIsWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "links of another account are made as root";
  mkdir("elsewhere", 0755);
  WriteFileBytes("elsewhere/victim", "precious\x1a");
  WriteFileBytes("elsewhere/mine", "mine\r\n");
  const struct {
    const char* what;
    std::function<void()> plant;
  } plants[] = {
      {"another account's link", [] { ForeignLink("elsewhere/victim"); }},
      {"another account's dangling link", [] { ForeignLink("elsewhere/made-by-root"); }},
      {"a dangling link of our own",
       [] { ASSERT_EQ(symlink("elsewhere/made-by-root", "TARVLOG.LOG"), 0); }},
      {"our own link to another account's link",
       [] {
         ASSERT_EQ(symlink("victim", "elsewhere/relay"), 0);
         ASSERT_EQ(lchown("elsewhere/relay", 1234, 1234), 0);
         ASSERT_EQ(symlink("elsewhere/relay", "TARVLOG.LOG"), 0);
       }},
      {"a hard link", [] { ASSERT_EQ(link("elsewhere/victim", "TARVLOG.LOG"), 0); }},
      {"our own link to a hard link",
       [] {
         ASSERT_EQ(link("elsewhere/victim", "elsewhere/second"), 0);
         ASSERT_EQ(symlink("elsewhere/second", "TARVLOG.LOG"), 0);
       }},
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
    std::filesystem::remove("TARVLOG.LOG");
    std::filesystem::remove("elsewhere/relay");
    std::filesystem::remove("elsewhere/second");
    EXPECT_EQ(DirectoryEntries("elsewhere"), (std::vector<std::string>{"mine", "victim"}))
        << planted.what;
  }
  // A link of the running user's own to a regular file is followed: one log
  // kept for several directories.
  ASSERT_EQ(symlink("elsewhere/mine", "TARVLOG.LOG"), 0);
  AppendText(gLog, "TARVLOG.LOG", kPlace);
  WriteTextLine(gLog, "through the link", kPlace);
  CloseText(gLog, kPlace);
  EXPECT_EQ(ReadFileBytes("elsewhere/mine"), "mine\r\nthrough the link\r\n");
  struct stat st;
  ASSERT_EQ(lstat("TARVLOG.LOG", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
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
