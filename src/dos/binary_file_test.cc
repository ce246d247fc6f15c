/*
 * Drives the binary file calls against real files and checks three things: the bytes on disk, the
 * name the file variable records, and the error a failing call stops with. One file variable,
 * gFile, serves all the tests, and the fixture resets it before and after each so that no open
 * descriptor carries over. Calls expected to fail run inside RunUntilHalt, which hands back the
 * exit code and the printed text; the others run directly. File names are relative, so everything
 * depends on the current directory.
 */
#include "dos/binary_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/disk_limit.h"
#include "support/halt_capture.h"
#include "support/temp_dir.h"

namespace {

// The literal messages below spell this place as 0002:0001, so a change to either half must be
// made in those texts too.
constexpr ErrorPlace kPlace{kSegmentRewrite, 0x0001};

// At namespace scope so that lambdas without a capture can reach it.
BinaryFile gFile;

class BinaryFileTest : public testing::Test {
 protected:
  void SetUp() override { gFile = BinaryFile{}; }
  void TearDown() override {
    // A failed ASSERT leaves a test before its own CloseBinary, so the descriptor is closed here.
    // CloseBinary would not do, since it stops with error 103 on a file that is already closed.
    if (gFile.fd >= 0) close(gFile.fd);
    gFile = BinaryFile{};
  }
  ScopedTempDir dir_;
};

mode_t ModeOf(const std::string& name) {
  struct stat st;
  EXPECT_EQ(stat(name.c_str(), &st), 0) << name;
  // The mask drops the file type bits, so a regular file with mode 0640 compares equal to plain
  // 0640.
  return st.st_mode & 07777;
}

TEST_F(BinaryFileTest, ReadOnlyFileCannotBeOpenedNorCreatedOverEvenByRoot) {
  WriteFileBytes("WCTEXT.DAT", "prompts");
  chmod("WCTEXT.DAT", 0444);
  // The lower-case name must lead to the same marked file, and create and erase must be refused
  // just as open is.
  const std::function<void()> attempts[] = {
      [] { OpenBinary(gFile, "WCTEXT.DAT", kPlace); },
      [] { OpenBinary(gFile, "wctext.dat", kPlace); },
      [] { CreateBinary(gFile, "WCTEXT.DAT", kPlace); },
      [] { EraseFile("WCTEXT.DAT", kPlace); },
  };
  for (std::size_t i = 0; i < std::size(attempts); ++i) {
    HaltOutcome outcome = RunUntilHalt(attempts[i]);
    EXPECT_EQ(outcome.exitCode, 5) << "attempt " << i;
    EXPECT_EQ(outcome.standardOutput, "Runtime error 005 at 0002:0001.\n") << "attempt " << i;
    EXPECT_EQ(gFile.fd, -1) << "attempt " << i;
  }
  // Unchanged contents show that the refusal comes before create could empty the file or erase
  // could remove it.
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), "prompts");
}

TEST_F(BinaryFileTest, FailedOpensCarryTheirDosNumbers) {
  mkdir("folder", 0755);
  WriteFileBytes("plain", "x");
  // Code 2 is a missing name in a directory that exists, 3 a path whose directory part is no
  // directory, and 5 a name that is itself a directory. "plain/file.dat" gives 3 because "plain"
  // is an ordinary file.
  const struct {
    const char* name;
    bool create;
    int code;
  } cases[] = {
      {"missing.dat", false, 2},      {"nodir/file.dat", false, 3}, {"nodir/file.dat", true, 3},
      {"plain/file.dat", false, 3},   {"folder", false, 5},         {"folder", true, 5},
  };
  for (const auto& c : cases) {
    HaltOutcome outcome = RunUntilHalt([&] {
      if (c.create) {
        CreateBinary(gFile, c.name, kPlace);
      } else {
        OpenBinary(gFile, c.name, kPlace);
      }
    });
    EXPECT_EQ(outcome.exitCode, c.code) << (c.create ? "create " : "open ") << c.name;
    EXPECT_EQ(outcome.standardOutput, RuntimeErrorText(c.code, kPlace) + "\n") << c.name;
  }
}

TEST_F(BinaryFileTest, CreateEmptiesTheFileUnderItsSpellingOnDisk) {
  WriteFileBytes("TARVPRO.TMP", "old contents");
  CreateBinary(gFile, "tarvpro.tmp", kPlace);
  EXPECT_EQ(gFile.name, "TARVPRO.TMP");
  // Checked before the first write, so it is the create call itself that emptied the file.
  EXPECT_EQ(ReadFileBytes("TARVPRO.TMP"), "");
  EXPECT_EQ(WriteBinary(gFile, "new", 3, kPlace), 3u);
  CloseBinary(gFile, kPlace);
  EXPECT_EQ(gFile.fd, -1);
  // A single entry shows that no second file appeared under the lower-case spelling.
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"TARVPRO.TMP"});
  EXPECT_EQ(ReadFileBytes("TARVPRO.TMP"), "new");

  // A name that does not exist under any spelling is made as typed.
  CreateBinary(gFile, "Fresh.Tmp", kPlace);
  CloseBinary(gFile, kPlace);
  // The comparison depends on order: the names are expected in byte order, not in order of
  // creation.
  EXPECT_EQ(DirectoryEntries(), (std::vector<std::string>{"Fresh.Tmp", "TARVPRO.TMP"}));
}

TEST_F(BinaryFileTest, OpenReadsAndWritesInPlaceFromTheStart) {
  WriteFileBytes("WCTEXT.DAT", "0123456789");
  OpenBinary(gFile, "wctext.dat", kPlace);
  EXPECT_EQ(gFile.name, "WCTEXT.DAT");
  char four[4];
  ASSERT_EQ(ReadBinary(gFile, four, 4, kPlace), 4u);
  EXPECT_EQ(std::string(four, 4), "0123");
  // Reading and writing share one position. After four bytes are read, "ab" lands on offsets 4 and
  // 5, and the rest of the ten bytes stays because opening does not shorten the file.
  WriteBinary(gFile, "ab", 2, kPlace);
  CloseBinary(gFile, kPlace);
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), "0123ab6789");
}

TEST_F(BinaryFileTest, OpeningAnOpenFileVariableClosesItFirst) {
  WriteFileBytes("A.DAT", "a");
  WriteFileBytes("B.DAT", "b");
  // Listing the directory may itself need a descriptor, but that would count the same both times,
  // so the difference is what the two opens leave behind.
  const std::size_t openBefore = DirectoryEntries("/proc/self/fd").size();
  OpenBinary(gFile, "A.DAT", kPlace);
  OpenBinary(gFile, "B.DAT", kPlace);
  EXPECT_EQ(DirectoryEntries("/proc/self/fd").size(), openBefore + 1) << "the first file is still open";
  char byte = 0;
  ASSERT_EQ(ReadBinary(gFile, &byte, 1, kPlace), 1u);
  EXPECT_EQ(byte, 'b');
  CloseBinary(gFile, kPlace);
}

TEST_F(BinaryFileTest, ShortReadAtTheEndAndTheEndOfFileTest) {
  WriteFileBytes("RECORDS", std::string(10, 'r'));
  OpenBinary(gFile, "RECORDS", kPlace);
  EXPECT_FALSE(AtEndOfFile(gFile, kPlace));
  char buffer[8];
  EXPECT_EQ(ReadBinary(gFile, buffer, 8, kPlace), 8u);
  EXPECT_FALSE(AtEndOfFile(gFile, kPlace));
  EXPECT_EQ(ReadBinary(gFile, buffer, 8, kPlace), 2u);  // what is left, and no error
  // The position has reached 10 of 10, so the answer is already true before any read comes back
  // empty.
  EXPECT_TRUE(AtEndOfFile(gFile, kPlace));
  EXPECT_EQ(ReadBinary(gFile, buffer, 8, kPlace), 0u);
  EXPECT_TRUE(AtEndOfFile(gFile, kPlace));
  CloseBinary(gFile, kPlace);

  WriteFileBytes("EMPTY", "");
  OpenBinary(gFile, "EMPTY", kPlace);
  EXPECT_TRUE(AtEndOfFile(gFile, kPlace));
  // The write moves position and size together from 0 to 3; a size remembered as 0 must not upset
  // the next answer.
  WriteBinary(gFile, "abc", 3, kPlace);
  EXPECT_TRUE(AtEndOfFile(gFile, kPlace));  // position 3 of 3
  CloseBinary(gFile, kPlace);
}

// The end-of-file test keeps the size it last saw; a file that another
// program cuts short or lengthens meanwhile must still end the loop right.
TEST_F(BinaryFileTest, EndOfFileTestFollowsAFileChangedMeanwhile) {
  WriteFileBytes("RECORDS", std::string(30, 'r'));
  OpenBinary(gFile, "RECORDS", kPlace);
  char buffer[10];
  EXPECT_EQ(ReadBinary(gFile, buffer, 10, kPlace), 10u);
  // The position is 10, now exactly the end. A remembered size of 30 may still answer "not at the
  // end" once, so the test accepts either first answer, but the empty read must put it right.
  ASSERT_EQ(truncate("RECORDS", 10), 0);
  // At most one read finds nothing, then the test sees the new end.
  if (!AtEndOfFile(gFile, kPlace)) {
    EXPECT_EQ(ReadBinary(gFile, buffer, 10, kPlace), 0u);
  }
  EXPECT_TRUE(AtEndOfFile(gFile, kPlace));

  WriteFileBytes("RECORDS", std::string(20, 'g'));  // grows past the position
  // Position 10 of 20 again leaves ten bytes, so an earlier answer of true must not be kept as
  // final.
  EXPECT_FALSE(AtEndOfFile(gFile, kPlace));
  EXPECT_EQ(ReadBinary(gFile, buffer, 10, kPlace), 10u);
  EXPECT_TRUE(AtEndOfFile(gFile, kPlace));
  CloseBinary(gFile, kPlace);
}

TEST_F(BinaryFileTest, EveryOperationOnAClosedFileIsError103) {
  char buffer[4] = {};
  // The fixture leaves gFile unopened, so each operation meets a variable that has never held a
  // file.
  const struct {
    const char* what;
    std::function<void()> run;
  } operations[] = {
      {"read", [&] { ReadBinary(gFile, buffer, 4, kPlace); }},
      {"write", [&] { WriteBinary(gFile, buffer, 4, kPlace); }},
      {"end-of-file test", [] { AtEndOfFile(gFile, kPlace); }},
      {"sync", [] { SyncBinary(gFile, kPlace); }},
      {"close", [] { CloseBinary(gFile, kPlace); }},
  };
  for (const auto& operation : operations) {
    HaltOutcome outcome = RunUntilHalt(operation.run);
    EXPECT_EQ(outcome.exitCode, 103) << operation.what;
    EXPECT_EQ(outcome.standardOutput, "Runtime error 103 at 0002:0001.\n") << operation.what;
  }
  // Closing twice is the same fault.
  CreateBinary(gFile, "ONCE", kPlace);
  CloseBinary(gFile, kPlace);
  EXPECT_EQ(RunUntilHalt([] { CloseBinary(gFile, kPlace); }).exitCode, 103);
}

TEST_F(BinaryFileTest, WriteTheDiskDoesNotTakeWholeIsError101) {
  const std::string block(4096, 'w');
  HaltOutcome fits = RunWithFileSizeLimit(8192, [&] {
    CreateBinary(gFile, "TARVPRO.TMP", kPlace);
    WriteBinary(gFile, block.data(), block.size(), kPlace);
    WriteBinary(gFile, block.data(), block.size(), kPlace);
    CloseBinary(gFile, kPlace);
  });
  // An empty exit code means the body ran to its end without a halt; two blocks of 4096 fill the
  // limit of 8192 exactly.
  EXPECT_EQ(fits.exitCode, std::nullopt) << fits.standardOutput;
  EXPECT_EQ(ReadFileBytes("TARVPRO.TMP").size(), 8192u);

  HaltOutcome full = RunWithFileSizeLimit(8192 + 100, [&] {
    // Creating again empties the 8192 bytes of the first run, so the size checked below comes from
    // this run alone. Two blocks fit whole and the third gets only 100 of its 4096 bytes in.
    CreateBinary(gFile, "TARVPRO.TMP", kPlace);
    for (int i = 0; i < 3; ++i) WriteBinary(gFile, block.data(), block.size(), kPlace);
  });
  EXPECT_EQ(full.exitCode, 101);
  EXPECT_EQ(full.standardOutput, "Runtime error 101 at 0002:0001.\n");
  // The part that fitted is stored; the stop itself neither adds nor removes.
  EXPECT_EQ(ReadFileBytes("TARVPRO.TMP").size(), 8192u + 100u);
}

TEST_F(BinaryFileTest, EraseAndRenameGoByTheSpellingOnDisk) {
  WriteFileBytes("OLD.DAT", "o");
  WriteFileBytes("TAKEN.DAT", "t");
  // The source is found whatever its case, while a target that does not exist yet gets the
  // spelling given.
  RenameFile("old.dat", "New.Dat", kPlace);
  EXPECT_EQ(DirectoryEntries(), (std::vector<std::string>{"New.Dat", "TAKEN.DAT"}));

  // An existing target, under any spelling, is refused and nothing moves.
  for (const char* target : {"TAKEN.DAT", "taken.dat"}) {
    HaltOutcome outcome = RunUntilHalt([&] { RenameFile("New.Dat", target, kPlace); });
    EXPECT_EQ(outcome.exitCode, 5) << target;
  }
  EXPECT_EQ(ReadFileBytes("TAKEN.DAT"), "t");

  // Changing only the case of a name is no clash with itself.
  RenameFile("New.Dat", "NEW.DAT", kPlace);
  // Looking for an existing target without regard to case finds the source itself here, and that
  // match must not count as a clash.
  EXPECT_EQ(DirectoryEntries(), (std::vector<std::string>{"NEW.DAT", "TAKEN.DAT"}));

  EraseFile("taken.dat", kPlace);
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"NEW.DAT"});
  EXPECT_EQ(RunUntilHalt([] { EraseFile("taken.dat", kPlace); }).exitCode, 2);
  EXPECT_EQ(RunUntilHalt([] { RenameFile("gone.dat", "x.dat", kPlace); }).exitCode, 2);
  EXPECT_EQ(RunUntilHalt([] { RenameFile("NEW.DAT", "nodir/x.dat", kPlace); }).exitCode, 3);
}

class ReplaceFileTest : public BinaryFileTest {
 protected:
  // Follows the order a replacement needs: the contents are written, synced and closed before the
  // file is renamed over its target.
  void MakeTemporary(const std::string& contents) {
    CreateBinary(gFile, "TARVPRO.TMP", kPlace);
    WriteBinary(gFile, contents.data(), contents.size(), kPlace);
    SyncBinary(gFile, kPlace);
    CloseBinary(gFile, kPlace);
    // Differs from the 0640 and 0604 given to targets below, so a matching mode afterwards must
    // have come from the old file and not from the temporary one.
    chmod("TARVPRO.TMP", 0600);
  }
};

TEST_F(ReplaceFileTest, NewFileTakesTheNameAndTheModeBits) {
  WriteFileBytes("WCTEXT.DAT", "old");
  chmod("WCTEXT.DAT", 0640);
  MakeTemporary("new");
  ReplaceFileAtomically("TARVPRO.TMP", "WCTEXT.DAT", kPlace);
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"WCTEXT.DAT"});
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), "new");
  EXPECT_EQ(ModeOf("WCTEXT.DAT"), 0640u);
}

TEST_F(ReplaceFileTest, OldSpellingGivesWayToTheNameAsTyped) {
  WriteFileBytes("WCTEXT.DAT", "old");
  chmod("WCTEXT.DAT", 0604);
  MakeTemporary("new");
  ReplaceFileAtomically("tarvpro.tmp", "wctext.dat", kPlace);
  // One entry means that both the temporary file and the old upper-case name are gone.
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"wctext.dat"});
  EXPECT_EQ(ReadFileBytes("wctext.dat"), "new");
  EXPECT_EQ(ModeOf("wctext.dat"), 0604u);
}

TEST_F(ReplaceFileTest, PromptFileInAnotherDirectory) {
  mkdir("bbs", 0755);
  WriteFileBytes("bbs/WCFTEXT.DAT", "old");
  MakeTemporary("new");
  ReplaceFileAtomically("TARVPRO.TMP", "bbs/wcftext.dat", kPlace);
  // The temporary file starts in the current directory and the target lies in "bbs", so the move
  // has to cross directories and leave nothing behind here.
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"bbs"});
  EXPECT_EQ(DirectoryEntries("bbs"), std::vector<std::string>{"wcftext.dat"});
  EXPECT_EQ(ReadFileBytes("bbs/wcftext.dat"), "new");
}

TEST_F(ReplaceFileTest, OwnerIsKeptWhereTheSystemAllows) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
  WriteFileBytes("TCTEXT.DAT", "old");
  // Neither number is root's own id, so finding them afterwards shows the owner and group were
  // carried over to the new file.
  ASSERT_EQ(chown("TCTEXT.DAT", 1234, 5678), 0);
  MakeTemporary("new");
  ReplaceFileAtomically("TARVPRO.TMP", "TCTEXT.DAT", kPlace);
  struct stat st;
  ASSERT_EQ(stat("TCTEXT.DAT", &st), 0);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
}

TEST_F(ReplaceFileTest, MissingTemporaryIsError2AndTheTargetStays) {
  WriteFileBytes("WCTEXT.DAT", "old");
  HaltOutcome outcome = RunUntilHalt([] { ReplaceFileAtomically("TARVPRO.TMP", "WCTEXT.DAT", kPlace); });
  EXPECT_EQ(outcome.exitCode, 2);
  // A replacement that removed the target before finding the temporary file would lose the old
  // contents here.
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), "old");
}

}  // namespace
