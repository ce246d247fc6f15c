#include "runtime/runtime_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "runtime/halt.h"
#include "support/halt_capture.h"

namespace {

TEST(RuntimeError, TextHasThreeDecimalDigitsAndUpperCaseHexPlace) {
  EXPECT_EQ(RuntimeErrorText(2, {0x0002, 0x0001}), "Runtime error 002 at 0002:0001.");
  EXPECT_EQ(RuntimeErrorText(101, {0x0005, 0x0003}), "Runtime error 101 at 0005:0003.");
  EXPECT_EQ(RuntimeErrorText(255, {0xABCD, 0x00EF}), "Runtime error 255 at ABCD:00EF.");
  EXPECT_EQ(RuntimeErrorText(0, {0, 0}), "Runtime error 000 at 0000:0000.");
}

TEST(RuntimeError, WritesTheLineToStandardOutputAndHaltsWithTheCode) {
  HaltOutcome outcome = RunUntilHalt([] { RunError(152, {kSegmentRewrite, 0x001A}); });
  EXPECT_EQ(outcome.exitCode, 152);
  EXPECT_EQ(outcome.standardOutput, "Runtime error 152 at 0002:001A.\n");
}

// The console gives the terminal back in a stop hook; the message must come
// after that, or the last paint of the screen would cover it.
// Hooks cannot be taken back, so this one only speaks while the test runs.
bool hookArmed = false;
int hookRunsBeforeMessage = 0;
void RecordHookBeforeMessage() {
  if (hookArmed && write(STDOUT_FILENO, "[hook]", 6) == 6) ++hookRunsBeforeMessage;
}

TEST(RuntimeError, ConsoleIsGivenBackBeforeTheMessageIsWritten) {
  AddStopHook(RecordHookBeforeMessage);
  hookArmed = true;
  HaltOutcome outcome = RunUntilHalt([] { RunError(5, {kSegmentRewrite, 0x0001}); });
  hookArmed = false;
  EXPECT_EQ(outcome.exitCode, 5);
  EXPECT_EQ(outcome.standardOutput.rfind("[hook]Runtime error 005 at 0002:0001.\n", 0), 0u)
      << outcome.standardOutput;
  EXPECT_GE(hookRunsBeforeMessage, 1);
}

}  // namespace
