#include "runtime/halt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/halt_capture.h"

namespace {

// Hooks stay registered for the rest of the test program, so they only
// record what they did.
std::string gHookTrail;

void FirstHook() { gHookTrail += "1"; }
void SecondHook() { gHookTrail += "2"; }
[[maybe_unused]] void ReportingHook() {
  const char text[] = "stop hook ran\n";
  ssize_t ignored = write(STDERR_FILENO, text, sizeof text - 1);
  (void)ignored;
}

TEST(Halt, HooksRunLastRegisteredFirstAndOnceEach) {
  AddStopHook(FirstHook);
  AddStopHook(SecondHook);
  AddStopHook(FirstHook);
  gHookTrail.clear();
  RunStopHooks();
  EXPECT_EQ(gHookTrail, "21");
}

TEST(Halt, TestHaltSeesTheCodeAfterTheHooks) {
  AddStopHook(FirstHook);
  gHookTrail.clear();
  HaltOutcome outcome = RunUntilHalt([] { HaltProgram(42); });
  EXPECT_EQ(outcome.exitCode, 42);
  EXPECT_NE(gHookTrail.find('1'), std::string::npos);
}

// Where GoogleTest cannot run a test in a child process (DOS), the real
// halt is tried end to end instead.
#if GTEST_HAS_DEATH_TEST
TEST(HaltDeathTest, RealHaltRunsHooksAndExitsWithTheCode) {
  EXPECT_EXIT(
      {
        AddStopHook(ReportingHook);
        HaltProgram(7);
      },
      testing::ExitedWithCode(7), "stop hook ran");
}

TEST(HaltDeathTest, TestHaltThatReturnsAborts) {
  EXPECT_DEATH(
      {
        SetHaltForTests([](int) {});
        HaltProgram(3);
      },
      "");
}
#endif

}  // namespace
