// Who may read and write the files a run leaves, and what it opens: the new
// prompt file and TARV.CFG take the old ones' access lists, modes and owners
// or the run stops before the rename (a directory's default access list, a
// bindfs mount that refuses mode and owner changes); without /proc nothing
// is opened that might not be a regular file; a FIFO swapped in at the log or
// TARV.CFG is never opened. All run as root, as the program is, against the
// account 1234; each skips itself where the tools or rights are missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "e2e/other_account.h"

namespace {

struct ListCase {
  const char* what;
  const char* oldList;  // setfacl -m of the old file; empty for none
  bool accountReads;    // whether 1234 may read the new file
};

// The directory's owner (1234) gives the directory a default access list
// that lets it in; the SysOp links WCTEXT.DAT there to a root file 1234
// cannot read; the new file must let 1234 in no more than the old one did.
TEST(FileRights, TheNewFileHasTheOldFilesAccessListNotTheDirectorysDefault) {
  if (geteuid() != 0) GTEST_SKIP() << "the other account is made by root";
  if (FindTool("setfacl").empty() || FindTool("getfacl").empty())
    GTEST_SKIP() << "no setfacl (Debian: acl)";
  const ListCase cases[] = {
      {"a root file without a list", "", false},
      {"a root file whose list lets 1234 read", "u:1234:r", true},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir outside;
    ScopedTempDir dir;
    ASSERT_EQ(chown(dir.path().c_str(), kOtherAccount, kOtherAccount), 0);
    if (RunProcess({FindTool("setfacl"), "-d", "-m", "u:1234:rw", dir.path()}).exitCode != 0) {
      GTEST_SKIP() << "the file system here keeps no access lists";
    }
    WriteConfigFile();
    const std::string secret = outside.path() + "/secret";
    ASSERT_EQ(chdir(outside.path().c_str()), 0);
    MakePromptFile("secret", 300, 5);
    ASSERT_EQ(chmod("secret", 0640), 0);
    ASSERT_EQ(chmod(outside.path().c_str(), 0755), 0);
    if (*c.oldList != '\0') {
      ASSERT_EQ(RunProcess({FindTool("setfacl"), "-m", c.oldList, secret}).exitCode, 0);
    }
    const std::string before = ReadFileBytes(secret);
    const std::string oldList = AccessListOf(secret);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    ASSERT_EQ(symlink(secret.c_str(), "WCTEXT.DAT"), 0);

    const ProcessResult run = RunProgramHeadless(dir.path(), {"WCTEXT.DAT", "@0E@", "@07@"});
    EXPECT_EQ(run.exitCode, 0) << run.standardOutput.substr(0, 400);
    const std::string newFile = dir.path() + "/WCTEXT.DAT";
    EXPECT_TRUE(ReadFileBytes(newFile) == ExpectedRewrite(before, "@0E@", "@07@"));
    EXPECT_EQ(AccessListOf(newFile), oldList);
    EXPECT_EQ(AccountCanRead(kOtherAccount, newFile), c.accountReads);
    ASSERT_EQ(chdir("/"), 0);
  }
}

struct Owned {
  const char* what;
  uid_t owner;
  mode_t mode;
  int exitCode;
  const char* message;  // of the prompt-file run; the save's is its own place
};

// A bindfs mount over the test's directory that keeps modes and owners but
// refuses to change them, even to root; with noXattrs it keeps no access
// lists either, so nothing but chmod could give a file its mode.
class RefusingMount : public testing::Test {
 protected:
  bool Mount(std::string& why, bool noXattrs = false) {
    if (geteuid() != 0) return (why = "mounting needs root"), false;
    if (FindTool("bindfs").empty()) return (why = "no bindfs"), false;
    if (access("/dev/fuse", R_OK | W_OK) != 0) return (why = "no /dev/fuse"), false;
    below_ = dir_.path() + "/below";
    mountPoint_ = dir_.path() + "/mnt";
    std::filesystem::create_directory(below_);
    std::filesystem::create_directory(mountPoint_);
    std::vector<std::string> command = {FindTool("bindfs"), "--chmod-deny", "--chown-deny"};
    if (noXattrs) command.push_back("--xattr-none");
    command.insert(command.end(), {below_, mountPoint_});
    const ProcessResult mounted = RunProcess(command);
    if (mounted.exitCode != 0) return (why = "bindfs could not mount"), false;
    mounted_ = true;
    return true;
  }

  void TearDown() override {
    if (!mounted_) return;
    if (chdir(dir_.path().c_str()) != 0) ADD_FAILURE() << "cannot leave the mount";
    EXPECT_EQ(RunProcess({FindTool("fusermount"), "-u", mountPoint_}).exitCode, 0);
  }

  // For each case, a prompt-file run and a save of TARV.CFG, both files of
  // the case's owner and mode: each stops before the rename with the
  // refused call's error, the old files in place and no temporary file
  // left, or goes on where the new file has the old one's mode and owner
  // anyway.
  void RunCases(const std::vector<Owned>& cases) {
    ASSERT_EQ(chdir(mountPoint_.c_str()), 0);
    for (const Owned& c : cases) {
      SCOPED_TRACE(c.what);
      const std::string below = below_ + "/";
      ASSERT_EQ(chdir(below_.c_str()), 0);
      std::filesystem::remove(below + "TARVLOG.LOG");
      WriteConfigFile();
      MakePromptFile("WCTEXT.DAT", 500, 3);
      for (const char* name : {"WCTEXT.DAT", "TARV.CFG"}) {
        ASSERT_EQ(chown(name, c.owner, c.owner), 0);
        ASSERT_EQ(chmod(name, c.mode), 0);
      }
      const std::string prompt = ReadFileBytes("WCTEXT.DAT");
      const std::string config = ReadFileBytes("TARV.CFG");
      ASSERT_EQ(chdir(mountPoint_.c_str()), 0);

      const ProcessResult run = RunProgramHeadless(mountPoint_, {"WCTEXT.DAT", "@0E@", "@07@"});
      EXPECT_EQ(run.exitCode, c.exitCode);
      const std::string keys = dir_.path() + "/keys.txt";
      WriteFileBytes(keys, "Q");
      const ProcessResult save = RunProgramHeadless(mountPoint_, {"/C"}, keys);
      EXPECT_EQ(save.exitCode, c.exitCode);
      if (c.exitCode != 0) {
        EXPECT_NE(run.standardOutput.find(c.message), std::string::npos)
            << run.standardOutput.substr(0, 400);
        EXPECT_NE(save.standardOutput.find("Runtime error 005 at 0003:000C.\n"), std::string::npos)
            << save.standardOutput.substr(0, 400);
        EXPECT_TRUE(ReadFileBytes("WCTEXT.DAT") == prompt);
      } else {
        EXPECT_TRUE(ReadFileBytes("WCTEXT.DAT") == ExpectedRewrite(prompt, "@0E@", "@07@"));
      }
      EXPECT_TRUE(ReadFileBytes("TARV.CFG") == config);
      for (const char* name : {"WCTEXT.DAT", "TARV.CFG"}) {
        struct stat st;
        ASSERT_EQ(stat(name, &st), 0);
        EXPECT_EQ(st.st_uid, c.owner) << name;
        EXPECT_EQ(st.st_mode & 07777, c.mode) << name;
      }
      EXPECT_FALSE(PathExists("TARVPRO.TMP"));
      EXPECT_FALSE(PathExists("TARVCFG.TMP"));
    }
  }

  ScopedTempDir dir_;
  std::string below_;
  std::string mountPoint_;
  bool mounted_ = false;
};

// A file of the BBS's (1234, 0664) would become root's 0600 there. One the
// new file matches anyway goes on.
TEST_F(RefusingMount, ANewFileThatCannotTakeTheOldModeAndOwnerStopsTheRun) {
  std::string why;
  if (!Mount(why)) GTEST_SKIP() << why;
  RunCases({
      {"the BBS's file", kOtherAccount, 0664, 5, "Runtime error 005 at 0002:0009.\n"},
      {"a file like the new one", 0, 0600, 0, ""},
  });
}

// Where neither chmod nor an access list can give the new file its mode,
// one wrong thing is enough to stop: only the mode (root's 0644), or only
// the owner (the BBS's 0600).
TEST_F(RefusingMount, AWrongModeAloneOrAWrongOwnerAloneStopsTheRun) {
  std::string why;
  if (!Mount(why, true)) GTEST_SKIP() << why;
  RunCases({
      {"root's file of another mode", 0, 0644, 5, "Runtime error 005 at 0002:0009.\n"},
      {"the BBS's file of the new file's mode", kOtherAccount, 0600, 5,
       "Runtime error 005 at 0002:0009.\n"},
      {"a file like the new one", 0, 0600, 0, ""},
  });
}

// In a mount namespace of its own, with a tmpfs over /proc, there is no safe
// way to open a file that was only looked at: the run stops with 005 at the
// first such open, the prompt file's, the claim's lock file's or the log's,
// and changes nothing. A tmpfs that plants /proc/self/fd's links is no /proc
// either, nothing is opened through them: not when they lead to the very
// file the run looked at, nor to another one.
TEST(FileRights, WithoutProcTheRunStopsAtTheFirstOpenOfAnExistingFile) {
  if (geteuid() != 0) GTEST_SKIP() << "a mount namespace needs root";
  if (FindTool("unshare").empty()) GTEST_SKIP() << "no unshare";
  if (RunProcess({FindTool("unshare"), "-m", "true"}).exitCode != 0)
    GTEST_SKIP() << "no mount namespaces here";
  struct Case {
    const char* there;    // the file already there besides TARV.CFG, if any
    const char* planted;  // where /proc/self/fd/0..63 lead, if planted
    const char* message;
  };
  const Case cases[] = {
      {"", nullptr, "Runtime error 005 at 0002:0001.\n"},
      {"TARVPRO.LCK", nullptr, "Runtime error 005 at 0002:0002.\n"},
      {"TARVLOG.LOG", nullptr, "Runtime error 005 at 0005:0001.\n"},
      {"", "WCTEXT.DAT", "Runtime error 005 at 0002:0001.\n"},
      {"TARVLOG.LOG", "TARVLOG.LOG", "Runtime error 005 at 0005:0001.\n"},
      {"", "DECOY.DAT", "Runtime error 005 at 0002:0001.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.message << " links to " << (c.planted ? c.planted : "none"));
    ScopedTempDir dir;
    WriteConfigFile();
    if (*c.there != '\0') {
      WriteFileBytes(c.there, "");
      ASSERT_EQ(chmod(c.there, 0600), 0);
    }
    MakePromptFile("WCTEXT.DAT", 300, 9);
    MakePromptFile("DECOY.DAT", 200, 4);
    const std::string prompt = ReadFileBytes("WCTEXT.DAT");
    const std::string decoy = ReadFileBytes("DECOY.DAT");
    const std::string plant =
        c.planted != nullptr
            ? std::string("mkdir -p /proc/self/fd && for i in $(seq 0 63); do ln -s \"$PWD/") +
                  c.planted + "\" /proc/self/fd/$i; done && "
            : std::string();
    ProcessOptions options;
    options.workDir = dir.path();
    options.newSession = true;
    const ProcessResult run =
        RunProcess({FindTool("unshare"), "-m", "--propagation", "private", "sh", "-c",
                    "mount -t tmpfs none /proc && " + plant + "exec \"$0\" \"$@\"", kProgramPath,
                    "WCTEXT.DAT", "@0E@", "@07@"},
                   options);
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_NE(run.standardOutput.find(c.message), std::string::npos)
        << run.standardOutput.substr(0, 400);
    EXPECT_TRUE(ReadFileBytes("WCTEXT.DAT") == prompt);
    EXPECT_TRUE(ReadFileBytes("DECOY.DAT") == decoy);
    EXPECT_FALSE(PathExists("TARVPRO.TMP"));
    ASSERT_EQ(chdir("/"), 0);
  }
}

// The account 1234, which may write the directory, swaps its own regular
// file and a FIFO at one of the program's names over and over while runs go
// on; an inotify watch on the FIFO counts every open of it.
TEST(FileRights, AFifoSwappedInAtTheProgramsOwnFilesIsNeverOpened) {
  if (geteuid() != 0) GTEST_SKIP() << "the other account is made by root";
  for (const char* name : {"TARVLOG.LOG", "TARV.CFG"}) {
    SCOPED_TRACE(name);
    ScopedTempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    WriteConfigFile();
    WriteFileBytes("TARVLOG.LOG", "");
    ASSERT_EQ(mkfifo("pipe", 0666), 0);
    for (const char* own : {"pipe", name}) ASSERT_EQ(chown(own, kOtherAccount, kOtherAccount), 0);
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, "pipe", IN_OPEN), 0);

    const pid_t swapper = fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
      if (setgid(kOtherAccount) != 0 || setuid(kOtherAccount) != 0) _exit(2);
      for (;;) renameat2(AT_FDCWD, "pipe", AT_FDCWD, name, RENAME_EXCHANGE);
    }
    // Each run opens both names once, and takes two seconds and a half:
    // many side by side.
    std::vector<std::thread> runs;
    for (int side = 0; side < 16; ++side) {
      runs.emplace_back([&] {
        for (int round = 0; round < 3; ++round)
          RunProgramHeadless(dir.path(), {"NOSUCH.DAT", "@0E@", "@07@"});
      });
    }
    for (std::thread& run : runs) run.join();
    kill(swapper, SIGKILL);
    waitpid(swapper, nullptr, 0);

    int opens = 0;
    alignas(inotify_event) char events[4096];
    for (;;) {
      const ssize_t got = read(watch, events, sizeof events);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->mask & IN_OPEN) ++opens;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    close(watch);
    EXPECT_EQ(opens, 0) << "the FIFO was opened";
    ASSERT_EQ(chdir("/"), 0);
  }
}

}  // namespace
