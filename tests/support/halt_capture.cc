/*
 * Carries the exit code of a halt back to the caller in an exception, so the test process lives
 * on.
 */
#include "support/halt_capture.h"

#include <gtest/gtest.h>

#include "runtime/halt.h"

HaltOutcome RunUntilHalt(const std::function<void()>& body) {
  HaltOutcome outcome;
  SetHaltForTests([](int code) { throw ProgramHalted{code}; });
  testing::internal::CaptureStdout();
  try {
    body();
  } catch (const ProgramHalted& halted) {
    outcome.exitCode = halted.exitCode;
  }
  // Reached after a halt and a normal return alike, so the capture ends either way.
  outcome.standardOutput = testing::internal::GetCapturedStdout();
  SetHaltForTests(nullptr);
  return outcome;
}
