/*
 * Builds each Windows command line by putting the launcher's words before the program's own, and
 * changes the hidden mark through that same path.
 */
#include "e2e/wine/wine_fixture.h"

#include <gtest/gtest.h>

std::vector<std::string> WineLauncher() { return {TARV_WINE_RUN, TARV_WINE_PREFIX, TARV_WINE}; }

ProcessResult RunUnderWine(const std::vector<std::string>& args, const ProcessOptions& options) {
  std::vector<std::string> command = WineLauncher();
  command.insert(command.end(), args.begin(), args.end());
  return RunProcess(command, options);
}

void SetHiddenMark(const std::string& directory, const std::string& name, bool hidden) {
  ProcessOptions options;
  options.workDir = directory;
  const ProcessResult result = RunUnderWine({"attrib", hidden ? "+h" : "-h", name}, options);
  // A failure here returns from this helper only; the calling test runs on unless it checks
  // HasFatalFailure.
  ASSERT_EQ(result.exitCode, 0) << "attrib " << name;
}
