#include "runtime/binary_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/directory_holder.h"
#include "support/halt_capture.h"
#include "support/temp_dir.h"

namespace {

constexpr ErrorPlace kPlace{kSegmentRewrite, 0x0002};

class DirectoryLockTest : public testing::Test {
 protected:
  void TearDown() override { ReleaseDirectory(); }
  ScopedTempDir dir_;
};

HaltOutcome Claim(const std::string& path, int waitMs) {
  return RunUntilHalt([&] { ClaimDirectoryOf(path, waitMs, kPlace); });
}

TEST_F(DirectoryLockTest, ADirectoryHeldByAnotherProcessIsError5) {
  DirectoryHolder other;
  ASSERT_TRUE(other.Start("TARVPRO.TMP"));
  HaltOutcome outcome = Claim("TARVPRO.TMP", kClaimAtOnce);
  EXPECT_EQ(outcome.exitCode, 5);
  EXPECT_EQ(outcome.standardOutput, "Runtime error 005 at 0002:0002.\n");
  // The same directory under another name is the same claim.
  mkdir("sub", 0755);
  EXPECT_EQ(Claim("sub/../TARVCFG.TMP", kClaimAtOnce).exitCode, 5);
  ASSERT_EQ(symlink(".", "alias"), 0);
  EXPECT_EQ(Claim("alias/TARVPRO.TMP", kClaimAtOnce).exitCode, 5);
  // Another directory is free.
  EXPECT_EQ(Claim("sub/TARVPRO.TMP", kClaimAtOnce).exitCode, std::nullopt);
  EXPECT_EQ(DirectoryEntries(), (std::vector<std::string>{"alias", "sub"}))
      << "a claim leaves no file";
}

TEST_F(DirectoryLockTest, AKilledHolderLeavesNoStaleClaim) {
  DirectoryHolder other;
  ASSERT_TRUE(other.Start("TARVPRO.TMP"));
  other.Kill();
  EXPECT_EQ(Claim("TARVPRO.TMP", kClaimAtOnce).exitCode, std::nullopt);
  // Claiming again what this process holds is no change.
  EXPECT_EQ(Claim("./TARVPRO.TMP", kClaimAtOnce).exitCode, std::nullopt);
}

TEST_F(DirectoryLockTest, AReleasedClaimCanBeTakenByAnother) {
  ClaimDirectoryOf("TARVPRO.TMP", kClaimAtOnce, kPlace);
  ReleaseDirectory();
  DirectoryHolder other;
  EXPECT_TRUE(other.Start("TARVPRO.TMP"));
}

// A waiting claim gets the directory once the holder ends within the wait,
// and gives up with error 5 when it does not.
TEST_F(DirectoryLockTest, AWaitingClaimTakesTheDirectoryWhenTheHolderEnds) {
  DirectoryHolder other;
  ASSERT_TRUE(other.Start("TARVCFG.TMP"));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Claim("TARVCFG.TMP", 300).exitCode, 5);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));

  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    other.Release();
  });
  EXPECT_EQ(Claim("TARVCFG.TMP", 10000).exitCode, std::nullopt);
  releaser.join();
}

}  // namespace
