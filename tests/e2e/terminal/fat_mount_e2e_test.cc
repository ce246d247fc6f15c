// The program on a FAT file system, where a BBS's files often live: an image
// mounted with fusefat (Debian's fusefat and dosfstools), and with the
// kernel's vfat where loop mounts work. FAT keeps no modes or owners
// (fusefat answers ENOSYS to fchmod and fchown); runs, the configuration
// mode and the directory's claim must all work there. Each test skips itself
// when the mount cannot be made (no root, no tools, no /dev/fuse, no vfat).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "e2e/e2e_fixture.h"

namespace {

// A FAT image of 4 MiB in the test's directory, mounted at mnt.
class FatMount : public testing::Test {
 protected:
  // The mount command; false (with the reason) when it cannot be made here.
  bool Mount(bool kernel, std::string& why) {
    if (geteuid() != 0) return (why = "mounting needs root"), false;
    const std::string mkfs = FindTool("mkfs.vfat");
    if (mkfs.empty()) return (why = "no mkfs.vfat (dosfstools)"), false;
    image_ = dir_.path() + "/fat.img";
    mountPoint_ = dir_.path() + "/mnt";
    std::filesystem::create_directory(mountPoint_);
    if (RunProcess({mkfs, "-C", image_, "4096"}).exitCode != 0)
      return (why = "mkfs.vfat failed"), false;
    ProcessResult mounted;
    if (kernel) {
      mounted = RunProcess({"mount", "-t", "vfat", "-o", "loop", image_, mountPoint_});
      if (mounted.exitCode != 0) return (why = "no vfat loop mount here"), false;
    } else {
      const std::string fusefat = FindTool("fusefat");
      if (fusefat.empty()) return (why = "no fusefat"), false;
      if (access("/dev/fuse", R_OK | W_OK) != 0) return (why = "no /dev/fuse"), false;
      mounted = RunProcess({fusefat, "-o", "rw+", image_, mountPoint_});
      if (mounted.exitCode != 0) return (why = "fusefat could not mount the image"), false;
    }
    mounted_ = true;
    fuse_ = !kernel;
    return true;
  }

  void TearDown() override {
    if (!mounted_) return;
    if (chdir(dir_.path().c_str()) != 0) ADD_FAILURE() << "cannot leave the mount";
    const ProcessResult off = fuse_ && !FindTool("fusermount").empty()
                                  ? RunProcess({"fusermount", "-u", mountPoint_})
                                  : RunProcess({"umount", mountPoint_});
    EXPECT_EQ(off.exitCode, 0) << "the image stayed mounted at " << mountPoint_;
  }

  ProcessResult RunHeadless(const std::vector<std::string>& args,
                            const std::string& keysFile = "") {
    return RunProgramHeadless(mountPoint_, args, keysFile);
  }

  // Runs, the configuration mode and the claim on the mounted image.
  void RunEverythingOnTheMount() {
    ASSERT_EQ(chdir(mountPoint_.c_str()), 0);
    // /C creates TARV.CFG where none is.
    const std::string keys = dir_.path() + "/keys.txt";
    WriteFileBytes(keys, "Q");
    const ProcessResult configuration = RunHeadless({"/C"}, keys);
    EXPECT_EQ(configuration.exitCode, 0) << configuration.standardOutput.substr(0, 400);
    EXPECT_TRUE(PathExists("TARV.CFG"));

    MakePromptFile("WCTEXT.DAT", 2000, 31);
    const std::string before = ReadFileBytes("WCTEXT.DAT");
    const ProcessResult run = RunHeadless({"WCTEXT.DAT", "@0E@", "@07@"});
    EXPECT_EQ(run.exitCode, 0) << run.standardOutput.substr(0, 400);
    EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), ExpectedRewrite(before, "@0E@", "@07@"));
    EXPECT_FALSE(PathExists("TARVPRO.TMP"));

    // The claim's lock file, once made, is trusted on the next run although
    // the mount shows the same mode for every file.
    const ProcessResult again = RunHeadless({"WCTEXT.DAT", "@07@", "@0F@"});
    EXPECT_EQ(again.exitCode, 0) << again.standardOutput.substr(0, 400);
    EXPECT_TRUE(ReadFileBytes("WCTEXT.DAT") ==
                ExpectedRewrite(ExpectedRewrite(before, "@0E@", "@07@"), "@07@", "@0F@"));

    // A run while another process holds the claim stops with 005, changing
    // nothing: the lock works on this file system too.
    const int lock = open("TARVPRO.LCK", O_RDONLY);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    const std::string held = ReadFileBytes("WCTEXT.DAT");
    const ProcessResult refused = RunHeadless({"WCTEXT.DAT", "@0F@", "@0E@"});
    close(lock);
    EXPECT_EQ(refused.exitCode, 5) << refused.standardOutput.substr(0, 400);
    EXPECT_TRUE(ReadFileBytes("WCTEXT.DAT") == held);
    EXPECT_NE(ReadFileBytes("TARVLOG.LOG").find("% Prompt file successfully closed and saved.\r\n"),
              std::string::npos);
  }

  ScopedTempDir dir_;
  std::string image_;
  std::string mountPoint_;
  bool mounted_ = false;
  bool fuse_ = false;
};

TEST_F(FatMount, RunsAndTheConfigurationWorkOnFusefat) {
  std::string why;
  if (!Mount(false, why)) GTEST_SKIP() << why;
  RunEverythingOnTheMount();
}

TEST_F(FatMount, RunsAndTheConfigurationWorkOnTheKernelsVfat) {
  std::string why;
  if (!Mount(true, why)) GTEST_SKIP() << why;
  RunEverythingOnTheMount();
}

}  // namespace
