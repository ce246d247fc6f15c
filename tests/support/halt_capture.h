// Running a piece of the program in-process until it ends: the halt throws
// instead of exiting, and standard output is captured on the way.
#pragma once

#include <functional>
#include <optional>
#include <string>

struct HaltOutcome {
  std::optional<int> exitCode;  // empty when the code returned normally
  std::string standardOutput;
};

// Runs body with the halt replaced; returns how it ended and what it wrote to
// standard output (file descriptor 1).
HaltOutcome RunUntilHalt(const std::function<void()>& body);
