#include "runtime/binary_file.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_calls.h"
#include "runtime/halt.h"
#include "support/disk_limit.h"
#include "support/halt_capture.h"
#include "support/temp_dir.h"

namespace {

constexpr ErrorPlace kPlace{kSegmentRewrite, 0x0001};

BinaryFile gFile;

class BinaryFileTest : public testing::Test {
 protected:
  void SetUp() override { gFile = BinaryFile{}; }
  void TearDown() override {
    // Closed through the layer, so its buffer is free for the next test.
    if (gFile.fd >= 0) RunUntilHalt([] { CloseBinary(gFile, kPlace); });
    gFile = BinaryFile{};
  }
  ScopedTempDir dir_;
};

mode_t ModeOf(const std::string& name) {
  struct stat st;
  EXPECT_EQ(stat(name.c_str(), &st), 0) << name;
  return st.st_mode & 07777;
}

TEST_F(BinaryFileTest, ReadOnlyFileCannotBeOpenedNorCreatedOverEvenByRoot) {
  WriteFileBytes("WCTEXT.DAT", "prompts");
  chmod("WCTEXT.DAT", 0444);
  const std::function<void()> attempts[] = {
      [] { OpenBinary(gFile, "WCTEXT.DAT", kPlace); },
      [] { OpenBinary(gFile, "wctext.dat", kPlace); },
      [] { CreateTemporaryBinary(gFile, "WCTEXT.DAT", kPlace); },
  };
  for (std::size_t i = 0; i < std::size(attempts); ++i) {
    HaltOutcome outcome = RunUntilHalt(attempts[i]);
    EXPECT_EQ(outcome.exitCode, 5) << "attempt " << i;
    EXPECT_EQ(outcome.standardOutput, "Runtime error 005 at 0002:0001.\n") << "attempt " << i;
    EXPECT_EQ(gFile.fd, -1) << "attempt " << i;
  }
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), "prompts");
}

// The prompt file's name is the user's, so a link there is followed; but a
// device or FIFO it leads to is never opened, not even for a moment (opening
// a serial port can drop a modem line): error 5, and the system reports no
// open of the node at all.
TEST_F(BinaryFileTest, NothingButARegularFileIsEverOpenedAtThePromptFilesName) {
  if (geteuid() != 0) GTEST_SKIP() << "a device node is made by root";
  ASSERT_EQ(mknod("serial", S_IFCHR | 0666, makedev(1, 3)), 0);  // the null device's numbers
  ASSERT_EQ(mkfifo("fifo", 0666), 0);
  for (const char* node : {"serial", "fifo"}) {
    SCOPED_TRACE(node);
    std::filesystem::remove("WCTEXT.DAT");
    ASSERT_EQ(symlink(node, "WCTEXT.DAT"), 0);
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, node, IN_OPEN), 0);
    for (const char* name : {"WCTEXT.DAT", node}) {
      HaltOutcome outcome = RunUntilHalt([&] { OpenBinary(gFile, name, kPlace); });
      EXPECT_EQ(outcome.exitCode, 5) << name;
      EXPECT_EQ(outcome.standardOutput, "Runtime error 005 at 0002:0001.\n") << name;
    }
    alignas(inotify_event) char events[512];
    EXPECT_LT(read(watch, events, sizeof events), 0) << "the node was opened";
    close(watch);
  }
}

TEST_F(BinaryFileTest, FailedOpensCarryTheirDosNumbers) {
  mkdir("folder", 0755);
  ASSERT_EQ(symlink("loop", "loop"), 0);
  static const std::string kLongName(300, 'n');
  WriteFileBytes("plain", "x");
  const struct {
    const char* name;
    bool create;
    int code;
  } cases[] = {
      {"missing.dat", false, 2},
      {"nodir/file.dat", false, 3},
      {"nodir/file.dat", true, 3},
      {"plain/file.dat", false, 3},
      {"folder", false, 5},
      {"folder", true, 5},
      // A path that loops through links, or a name too long for the system.
      {"loop/file.dat", false, 3},
      {"loop/file.dat", true, 3},
      {kLongName.c_str(), false, 3},
      {kLongName.c_str(), true, 3},
  };
  for (const auto& c : cases) {
    HaltOutcome outcome = RunUntilHalt([&] {
      if (c.create) {
        CreateTemporaryBinary(gFile, c.name, kPlace);
      } else {
        OpenBinary(gFile, c.name, kPlace);
      }
    });
    EXPECT_EQ(outcome.exitCode, c.code) << (c.create ? "create " : "open ") << c.name;
    EXPECT_EQ(outcome.standardOutput, RuntimeErrorText(c.code, kPlace) + "\n") << c.name;
  }
}

TEST_F(BinaryFileTest, CreateMakesTheFileAfreshUnderItsSpellingOnDisk) {
  WriteFileBytes("TARVPRO.TMP", "old contents");
  CreateTemporaryBinary(gFile, "tarvpro.tmp", kPlace);
  EXPECT_EQ(gFile.name, "TARVPRO.TMP");
  EXPECT_EQ(ReadFileBytes("TARVPRO.TMP"), "");
  EXPECT_EQ(WriteBinary(gFile, "new", 3, kPlace), 3u);
  CloseBinary(gFile, kPlace);
  EXPECT_EQ(gFile.fd, -1);
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"TARVPRO.TMP"});
  EXPECT_EQ(ReadFileBytes("TARVPRO.TMP"), "new");

  // A name that does not exist under any spelling is made as typed.
  CreateTemporaryBinary(gFile, "Fresh.Tmp", kPlace);
  CloseBinary(gFile, kPlace);
  EXPECT_EQ(DirectoryEntries(), (std::vector<std::string>{"Fresh.Tmp", "TARVPRO.TMP"}));
}

TEST_F(BinaryFileTest, OpenReadsAndWritesInPlaceFromTheStart) {
  WriteFileBytes("WCTEXT.DAT", "0123456789");
  OpenBinary(gFile, "wctext.dat", kPlace);
  EXPECT_EQ(gFile.name, "WCTEXT.DAT");
  char four[4];
  ASSERT_EQ(ReadBinary(gFile, four, 4, kPlace), 4u);
  EXPECT_EQ(std::string(four, 4), "0123");
  WriteBinary(gFile, "ab", 2, kPlace);
  CloseBinary(gFile, kPlace);
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), "0123ab6789");
}

TEST_F(BinaryFileTest, OpeningAnOpenFileVariableClosesItFirst) {
  WriteFileBytes("A.DAT", "a");
  WriteFileBytes("B.DAT", "b");
  const std::size_t openBefore = DirectoryEntries("/proc/self/fd").size();
  OpenBinary(gFile, "A.DAT", kPlace);
  OpenBinary(gFile, "B.DAT", kPlace);
  EXPECT_EQ(DirectoryEntries("/proc/self/fd").size(), openBefore + 1)
      << "the first file is still open";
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
  EXPECT_TRUE(AtEndOfFile(gFile, kPlace));
  EXPECT_EQ(ReadBinary(gFile, buffer, 8, kPlace), 0u);
  EXPECT_TRUE(AtEndOfFile(gFile, kPlace));
  CloseBinary(gFile, kPlace);

  WriteFileBytes("EMPTY", "");
  OpenBinary(gFile, "EMPTY", kPlace);
  EXPECT_TRUE(AtEndOfFile(gFile, kPlace));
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
  ASSERT_EQ(truncate("RECORDS", 10), 0);
  // At most one read finds nothing, then the test sees the new end.
  if (!AtEndOfFile(gFile, kPlace)) {
    EXPECT_EQ(ReadBinary(gFile, buffer, 10, kPlace), 0u);
  }
  EXPECT_TRUE(AtEndOfFile(gFile, kPlace));

  WriteFileBytes("RECORDS", std::string(20, 'g'));  // grows past the position
  EXPECT_FALSE(AtEndOfFile(gFile, kPlace));
  EXPECT_EQ(ReadBinary(gFile, buffer, 10, kPlace), 10u);
  EXPECT_TRUE(AtEndOfFile(gFile, kPlace));
  CloseBinary(gFile, kPlace);
}

TEST_F(BinaryFileTest, EveryOperationOnAClosedFileIsError103) {
  char buffer[4] = {};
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
  CreateTemporaryBinary(gFile, "ONCE", kPlace);
  CloseBinary(gFile, kPlace);
  EXPECT_EQ(RunUntilHalt([] { CloseBinary(gFile, kPlace); }).exitCode, 103);
}

// A write the disk does not take whole is error 101 at the write call that
// handed over the first byte that failed, whether the bytes went out when
// the buffer filled, at the sync or at the close; what fitted is stored, and
// the stop itself neither adds nor removes.
TEST_F(BinaryFileTest, WriteTheDiskDoesNotTakeWholeIsError101AtTheWriteThatAskedForIt) {
  constexpr ErrorPlace kEven{kSegmentRewrite, 0x0011};
  constexpr ErrorPlace kOdd{kSegmentRewrite, 0x0012};
  constexpr ErrorPlace kSync{kSegmentRewrite, 0x0013};
  constexpr ErrorPlace kClose{kSegmentRewrite, 0x0014};
  constexpr std::size_t kBlock = 4096;
  constexpr int kWholeWrites = static_cast<int>(kBinaryBufferSize / 1000);
  const struct {
    const char* what;
    std::size_t limit;
    int writes;
    std::size_t size;
    int evenWrites;  // this many from kEven, then from kOdd; -1: in turn
    bool sync;
    const char* message;  // nullptr: no stop
  } cases[] = {
      {"all of it fits", 2 * kBlock, 2, kBlock, -1, true, nullptr},
      {"bytes of the second write, sent at the sync", kBlock + 100, 2, kBlock, -1, true,
       "Runtime error 101 at 0002:0012.\n"},
      {"bytes of the first write, sent at the close", 100, 2, kBlock, -1, false,
       "Runtime error 101 at 0002:0011.\n"},
      {"nothing fits", 0, 1, kBlock, -1, true, "Runtime error 101 at 0002:0011.\n"},
      {"sent when the buffer filled", 6 * kBlock + 7, 3 * kBinaryBufferSize / kBlock, kBlock, -1,
       true, "Runtime error 101 at 0002:0011.\n"},
      // Writes of 1000 bytes: the one after the first kWholeWrites completes
      // the first block, and the part of it beyond the block stays in the
      // buffer for the next one.
      {"bytes kept over from the write that completed a block", kBinaryBufferSize + 300,
       kWholeWrites + 15, 1000, kWholeWrites + 5, true, "Runtime error 101 at 0002:0011.\n"},
      {"bytes after those kept over", (kWholeWrites + 5) * 1000 + 500, kWholeWrites + 15, 1000,
       kWholeWrites + 5, true, "Runtime error 101 at 0002:0012.\n"},
      {"one write larger than the buffer", kBinaryBufferSize + 5, 1, 2 * kBinaryBufferSize, -1,
       true, "Runtime error 101 at 0002:0011.\n"},
  };
  for (const auto& c : cases) {
    // A file of the user's, not a temporary one, which a stop may remove.
    WriteFileBytes("OUT.DAT", "");
    const std::string bytes(c.size, 'w');
    HaltOutcome outcome = RunWithFileSizeLimit(c.limit, [&] {
      OpenBinary(gFile, "OUT.DAT", kPlace);
      for (int i = 0; i < c.writes; ++i) {
        const bool even = c.evenWrites < 0 ? i % 2 == 0 : i < c.evenWrites;
        WriteBinary(gFile, bytes.data(), bytes.size(), even ? kEven : kOdd);
      }
      if (c.sync) SyncBinary(gFile, kSync);
      CloseBinary(gFile, kClose);
    });
    if (c.message == nullptr) {
      EXPECT_EQ(outcome.exitCode, std::nullopt) << c.what << ": " << outcome.standardOutput;
    } else {
      EXPECT_EQ(outcome.exitCode, 101) << c.what;
      EXPECT_EQ(outcome.standardOutput, c.message) << c.what;
    }
    EXPECT_EQ(ReadFileBytes("OUT.DAT").size(), c.limit) << c.what;
  }
}

// The buffered bytes go out in whole blocks from the start of the file, and
// the last part at the close; the file holds every byte once, in order.
TEST_F(BinaryFileTest, WritesGoOutInWholeBlocksAndEveryByteOnce) {
  std::string expected;
  CreateTemporaryBinary(gFile, "TARVPRO.TMP", kPlace);
  const FileCallCounts before = FileCallsMade();
  for (int i = 0; expected.size() < 3 * kBinaryBufferSize + 1234; ++i) {
    std::string record(161, static_cast<char>('A' + i % 26));
    record[0] = static_cast<char>(i);
    WriteBinary(gFile, record.data(), record.size(), kPlace);
    expected += record;
  }
  EXPECT_EQ(ReadFileBytes("TARVPRO.TMP").size(), 3 * kBinaryBufferSize);
  CloseBinary(gFile, kPlace);
  EXPECT_EQ(FileCallsMade().writes - before.writes, 4u);
  EXPECT_EQ(ReadFileBytes("TARVPRO.TMP"), expected);
}

// At a stop, what was handed to writes goes out to the file, once, and no
// byte of a write that had not returned yet.
TEST_F(BinaryFileTest, AStopSendsOutWhatWasWrittenOnce) {
  WriteFileBytes("OUT.DAT", "");
  OpenBinary(gFile, "OUT.DAT", kPlace);
  WriteBinary(gFile, "one,", 4, kPlace);
  WriteBinary(gFile, "two,", 4, kPlace);
  EXPECT_EQ(ReadFileBytes("OUT.DAT"), "") << "held in the buffer";
  HaltOutcome outcome = RunUntilHalt([] { HaltProgram(255); });
  EXPECT_EQ(outcome.exitCode, 255);
  EXPECT_EQ(ReadFileBytes("OUT.DAT"), "one,two,");
  FlushBinaryFilesAtStop();
  WriteBinary(gFile, "three", 5, kPlace);
  CloseBinary(gFile, kPlace);
  EXPECT_EQ(ReadFileBytes("OUT.DAT"), "one,two,three");
}

// Reads and writes of one file meet at the position, whatever each has
// buffered: a write after a read lands where the read stopped, a read after
// a write sees it, and the end-of-file test counts what was written.
TEST_F(BinaryFileTest, ReadsAndWritesOfOneFileMeetAtThePosition) {
  std::string contents(3 * kBinaryBufferSize / 2, '.');
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>('a' + i % 26);
  WriteFileBytes("MIXED", contents);
  OpenBinary(gFile, "MIXED", kPlace);
  std::string got(100, '\0');
  ASSERT_EQ(ReadBinary(gFile, got.data(), 100, kPlace), 100u);
  EXPECT_EQ(got, contents.substr(0, 100));
  WriteBinary(gFile, "WRITTEN", 7, kPlace);
  ASSERT_EQ(ReadBinary(gFile, got.data(), 100, kPlace), 100u);
  EXPECT_EQ(got, contents.substr(107, 100));
  std::string rest(contents.size(), '\0');
  const std::size_t left = contents.size() - 207;
  ASSERT_EQ(ReadBinary(gFile, rest.data(), rest.size(), kPlace), left);
  EXPECT_EQ(rest.substr(0, left), contents.substr(207));
  EXPECT_TRUE(AtEndOfFile(gFile, kPlace));
  WriteBinary(gFile, "TAIL", 4, kPlace);
  EXPECT_TRUE(AtEndOfFile(gFile, kPlace));
  CloseBinary(gFile, kPlace);
  std::string expected = contents;
  expected.replace(100, 7, "WRITTEN");
  EXPECT_EQ(ReadFileBytes("MIXED"), expected + "TAIL");
}

TEST_F(BinaryFileTest, MoreOpenFilesThanBuffersIsError4) {
  static BinaryFile files[kBinaryFilesOpenAtOnce + 1];
  WriteFileBytes("ANY", "x");
  HaltOutcome outcome = RunUntilHalt([] {
    for (BinaryFile& file : files) OpenBinary(file, "ANY", kPlace);
  });
  EXPECT_EQ(outcome.exitCode, 4);
  EXPECT_EQ(files[kBinaryFilesOpenAtOnce].fd, -1);
  for (BinaryFile& file : files) {
    if (file.fd >= 0) CloseBinary(file, kPlace);
  }
  OpenBinary(gFile, "ANY", kPlace);  // the buffers are free again
}

class ReplaceFileTest : public BinaryFileTest {
 protected:
  // A finished temporary file as the rewrite pass has it before the rename:
  // created fresh, filled, given the model's mode and owner, synced, open.
  void MakeTemporary(const std::string& contents, const std::string& model) {
    CreateTemporaryBinary(gFile, "TARVPRO.TMP", kPlace);
    WriteBinary(gFile, contents.data(), contents.size(), kPlace);
    MatchModeAndOwner(gFile, model, kPlace);
    SyncBinary(gFile, kPlace);
  }
};

TEST_F(ReplaceFileTest, NewFileTakesTheNameAndTheModeBits) {
  WriteFileBytes("WCTEXT.DAT", "old");
  chmod("WCTEXT.DAT", 0640);
  MakeTemporary("new", "WCTEXT.DAT");
  ReplaceFileAtomically(gFile, "WCTEXT.DAT", kPlace);
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"WCTEXT.DAT"});
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), "new");
  EXPECT_EQ(ModeOf("WCTEXT.DAT"), 0640u);
}

TEST_F(ReplaceFileTest, OldSpellingGivesWayToTheNameAsTyped) {
  WriteFileBytes("WCTEXT.DAT", "old");
  chmod("WCTEXT.DAT", 0604);
  MakeTemporary("new", "wctext.dat");
  ReplaceFileAtomically(gFile, "wctext.dat", kPlace);
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"wctext.dat"});
  EXPECT_EQ(ReadFileBytes("wctext.dat"), "new");
  EXPECT_EQ(ModeOf("wctext.dat"), 0604u);
}

TEST_F(ReplaceFileTest, PromptFileInAnotherDirectory) {
  mkdir("bbs", 0755);
  WriteFileBytes("bbs/WCFTEXT.DAT", "old");
  MakeTemporary("new", "bbs/wcftext.dat");
  ReplaceFileAtomically(gFile, "bbs/wcftext.dat", kPlace);
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"bbs"});
  EXPECT_EQ(DirectoryEntries("bbs"), std::vector<std::string>{"wcftext.dat"});
  EXPECT_EQ(ReadFileBytes("bbs/wcftext.dat"), "new");
}

TEST_F(ReplaceFileTest, OwnerIsKeptWhereTheSystemAllows) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
  WriteFileBytes("TCTEXT.DAT", "old");
  ASSERT_EQ(chown("TCTEXT.DAT", 1234, 5678), 0);
  MakeTemporary("new", "TCTEXT.DAT");
  ReplaceFileAtomically(gFile, "TCTEXT.DAT", kPlace);
  struct stat st;
  ASSERT_EQ(stat("TCTEXT.DAT", &st), 0);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
}

// Without a model (the target is gone) the file gets what a newly created
// file would, not the owner-only bits it was made with.
TEST_F(ReplaceFileTest, MissingModelGivesTheBitsOfANewFile) {
  const mode_t mask = umask(022);
  MakeTemporary("new", "GONE.DAT");
  umask(mask);
  ReplaceFileAtomically(gFile, "GONE.DAT", kPlace);
  EXPECT_EQ(ModeOf("GONE.DAT"), 0644u);
}

TEST_F(ReplaceFileTest, MissingTemporaryIsError2AndTheTargetStays) {
  WriteFileBytes("WCTEXT.DAT", "old");
  MakeTemporary("new", "WCTEXT.DAT");
  ASSERT_EQ(unlink("TARVPRO.TMP"), 0);
  HaltOutcome outcome = RunUntilHalt([] { ReplaceFileAtomically(gFile, "WCTEXT.DAT", kPlace); });
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), "old");
}

// Someone who may write the directory puts a file of his own, or a link, at
// the temporary file's name before the rename: it never becomes the prompt
// file, and the prompt file stays as it was.
TEST_F(ReplaceFileTest, AnotherFileAtTheTemporaryNameIsNotRenamedIntoPlace) {
  WriteFileBytes("WCTEXT.DAT", "old");
  WriteFileBytes("victim", "someone else's");
  const std::function<void()> swaps[] = {
      [] {
        ASSERT_EQ(unlink("TARVPRO.TMP"), 0);
        WriteFileBytes("TARVPRO.TMP", "planted");
      },
      [] {
        ASSERT_EQ(unlink("TARVPRO.TMP"), 0);
        ASSERT_EQ(symlink("victim", "TARVPRO.TMP"), 0);
      },
  };
  for (std::size_t i = 0; i < std::size(swaps); ++i) {
    MakeTemporary("new", "WCTEXT.DAT");
    swaps[i]();
    HaltOutcome outcome = RunUntilHalt([] { ReplaceFileAtomically(gFile, "WCTEXT.DAT", kPlace); });
    EXPECT_EQ(outcome.exitCode, 5) << "swap " << i;
    EXPECT_EQ(outcome.standardOutput, "Runtime error 005 at 0002:0001.\n") << "swap " << i;
    EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), "old") << "swap " << i;
    CloseBinary(gFile, kPlace);
  }
  EXPECT_EQ(ReadFileBytes("victim"), "someone else's");
}

// What may stand at the temporary file's name before a run, and what must not
// happen to it: only the name goes, nothing it leads to is opened or changed.
struct Planted {
  const char* what;
  std::function<void()> plant;
};

class TemporaryFileTest : public BinaryFileTest {
 protected:
  void SetUp() override {
    BinaryFileTest::SetUp();
    mkdir("elsewhere", 0755);
    WriteFileBytes("elsewhere/victim", "precious");
    chmod("elsewhere/victim", 0644);
  }
  void ExpectVictimUntouched(const std::string& what) {
    EXPECT_EQ(ReadFileBytes("elsewhere/victim"), "precious") << what;
    EXPECT_EQ(ModeOf("elsewhere/victim"), 0644u) << what;
    EXPECT_EQ(DirectoryEntries("elsewhere"), std::vector<std::string>{"victim"}) << what;
  }
};

int MakeSocketAt(const char* name) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST_F(TemporaryFileTest, IsAlwaysANewRegularFileOfThisRunsOwn) {
  const Planted plants[] = {
      {"nothing", [] {}},
      {"a leftover file", [] { WriteFileBytes("TARVPRO.TMP", "an earlier run's records"); }},
      {"a leftover under another spelling", [] { WriteFileBytes("tarvpro.tmp", "leftover"); }},
      {"a hard link", [] { ASSERT_EQ(link("elsewhere/victim", "TARVPRO.TMP"), 0); }},
      {"a symbolic link", [] { ASSERT_EQ(symlink("elsewhere/victim", "TARVPRO.TMP"), 0); }},
      {"a dangling link", [] { ASSERT_EQ(symlink("elsewhere/made-by-root", "TARVPRO.TMP"), 0); }},
      {"a FIFO", [] { ASSERT_EQ(mkfifo("TARVPRO.TMP", 0666), 0); }},
      {"a socket", [] { ASSERT_GE(MakeSocketAt("TARVPRO.TMP"), 0); }},
  };
  for (const Planted& planted : plants) {
    planted.plant();
    CreateTemporaryBinary(gFile, "TARVPRO.TMP", kPlace);
    WriteBinary(gFile, "records", 7, kPlace);
    struct stat opened;
    ASSERT_EQ(fstat(gFile.fd, &opened), 0);
    CloseBinary(gFile, kPlace);

    struct stat st;
    ASSERT_EQ(lstat(gFile.name.c_str(), &st), 0) << planted.what;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << planted.what;
    EXPECT_EQ(st.st_nlink, 1u) << planted.what;
    EXPECT_EQ(st.st_ino, opened.st_ino) << planted.what;
    EXPECT_EQ(st.st_mode & 07777, 0600u) << planted.what;
    EXPECT_EQ(ReadFileBytes(gFile.name), "records") << planted.what;
    ExpectVictimUntouched(planted.what);
    ASSERT_EQ(unlink(gFile.name.c_str()), 0);
    EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"elsewhere"}) << planted.what;
  }
}

// A directory, or a file with the read-only mark, stops the run with error 5
// as before, and stays as it was.
TEST_F(TemporaryFileTest, DirectoryOrReadOnlyFileAtTheNameIsError5AndStays) {
  mkdir("TARVPRO.TMP", 0755);
  WriteFileBytes("TARVPRO.TMP/inside", "kept");
  HaltOutcome outcome = RunUntilHalt([] { CreateTemporaryBinary(gFile, "TARVPRO.TMP", kPlace); });
  EXPECT_EQ(outcome.exitCode, 5);
  EXPECT_EQ(outcome.standardOutput, "Runtime error 005 at 0002:0001.\n");
  EXPECT_EQ(ReadFileBytes("TARVPRO.TMP/inside"), "kept");
  EXPECT_EQ(gFile.fd, -1);

  WriteFileBytes("OTHER.TMP", "read-only leftover");
  chmod("OTHER.TMP", 0444);
  outcome = RunUntilHalt([] { CreateTemporaryBinary(gFile, "OTHER.TMP", kPlace); });
  EXPECT_EQ(outcome.exitCode, 5);
  EXPECT_EQ(ReadFileBytes("OTHER.TMP"), "read-only leftover");
}

// The mode and owner go through the descriptor: once the name leads
// elsewhere, the file behind it keeps its own.
TEST_F(TemporaryFileTest, ModeAndOwnerAreSetThroughTheDescriptor) {
  WriteFileBytes("WCTEXT.DAT", "old");
  chmod("WCTEXT.DAT", 0640);
  if (geteuid() == 0) {
    ASSERT_EQ(chown("WCTEXT.DAT", 1234, 5678), 0);
  }
  CreateTemporaryBinary(gFile, "TARVPRO.TMP", kPlace);
  ASSERT_EQ(unlink("TARVPRO.TMP"), 0);
  ASSERT_EQ(symlink("elsewhere/victim", "TARVPRO.TMP"), 0);
  MatchModeAndOwner(gFile, "WCTEXT.DAT", kPlace);
  struct stat st;
  ASSERT_EQ(fstat(gFile.fd, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(stat("elsewhere/victim", &st), 0);
  EXPECT_EQ(st.st_uid, geteuid());
  ExpectVictimUntouched("after the mode was set");
}

// The program's own files are opened only as regular files, never through a
// link; anything else at the name is error 5 with nothing written anywhere.
TEST_F(TemporaryFileTest, OwnFileIsOpenedOnlyAsARegularFile) {
  if (geteuid() != 0) GTEST_SKIP() << "links of another account are made as root";
  const Planted plants[] = {
      {"another account's link",
       [] {
         ASSERT_EQ(symlink("elsewhere/victim", "TARV.CFG"), 0);
         ASSERT_EQ(lchown("TARV.CFG", 1234, 1234), 0);
       }},
      {"a dangling link", [] { ASSERT_EQ(symlink("elsewhere/made-by-root", "TARV.CFG"), 0); }},
      {"a FIFO", [] { ASSERT_EQ(mkfifo("TARV.CFG", 0666), 0); }},
      {"a socket", [] { ASSERT_GE(MakeSocketAt("TARV.CFG"), 0); }},
      {"a directory", [] { ASSERT_EQ(mkdir("TARV.CFG", 0755), 0); }},
  };
  for (const Planted& planted : plants) {
    planted.plant();
    HaltOutcome outcome = RunUntilHalt([] { OpenOwnBinary(gFile, "tarv.cfg", kPlace); });
    EXPECT_EQ(outcome.exitCode, 5) << planted.what;
    EXPECT_EQ(outcome.standardOutput, "Runtime error 005 at 0002:0001.\n") << planted.what;
    EXPECT_EQ(gFile.fd, -1) << planted.what;
    ExpectVictimUntouched(planted.what);
    std::filesystem::remove("TARV.CFG");
  }
  WriteFileBytes("TARV.CFG", "settings");
  OpenOwnBinary(gFile, "tarv.cfg", kPlace);
  EXPECT_EQ(gFile.name, "TARV.CFG");
  CloseBinary(gFile, kPlace);
}

}  // namespace
