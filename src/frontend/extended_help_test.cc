#include "frontend/extended_help.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "frontend/front_end.h"
#include "runtime/command_line.h"
#include "support/expected_help.h"
#include "support/halt_capture.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"

static std::string PaddedRow(const std::string& text) {
  return text + std::string(kScreenColumns - text.size(), ' ');
}

// Notes, at every timed wait, where the cursor stood and what rows 2 and 3
// showed, so the pause can be placed between two lines of the text.
class HelpObservingDevice : public ScriptedConsoleDevice {
 public:
  struct WaitSeen {
    int milliseconds;
    int cursorRow;
    std::string rowBefore;
    std::string rowAtCursor;
  };
  void SleepMs(int milliseconds) override {
    ScriptedConsoleDevice::SleepMs(milliseconds);
    const int row = CursorRow();
    seen.push_back({milliseconds, row, ScreenRowTrimmed(row - 1), ScreenRowTrimmed(row)});
  }
  std::vector<WaitSeen> seen;
};

static HelpObservingDevice& StartHelpConsole() {
  static std::unique_ptr<HelpObservingDevice> device;
  ShutdownConsole();
  device = std::make_unique<HelpObservingDevice>();
  ConsoleScreen() = ScreenModel{};
  InitConsole(device.get());
  return *device;
}

TEST(ExtendedHelp, WritesTheTextPausesOnceAndEndsWithExitCodeZero) {
  ScopedTempDir dir;
  HelpObservingDevice& device = StartHelpConsole();
  SetTextColor(3);  // the help keeps whatever colour it finds

  HaltOutcome outcome = RunUntilHalt([] { ShowExtendedHelp(); });

  ASSERT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.standardOutput, "");
  for (int row = 1; row <= 23; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    const std::string& expected = kExpectedHelp[static_cast<std::size_t>(row - 1)];
    EXPECT_EQ(ScreenRow(row), PaddedRow(expected));
    for (int column = 1; column <= static_cast<int>(expected.size()); ++column) {
      ASSERT_EQ(ScreenAttribute(column, row), 0x03) << "column " << column;
    }
  }
  EXPECT_EQ(ScreenRow(24), PaddedRow(""));
  EXPECT_EQ(CursorRow(), 24);
  EXPECT_EQ(CursorColumn(), 1);

  // One pause of 2000 ms, after line 2 and before line 3.
  ASSERT_EQ(device.waits, std::vector<int>{2000});
  ASSERT_EQ(device.seen.size(), 1u);
  EXPECT_EQ(device.seen[0].cursorRow, 3);
  EXPECT_EQ(device.seen[0].rowBefore, "Extended Help Option Selected!");
  EXPECT_EQ(device.seen[0].rowAtCursor, "");

  // The terminal was given back before the process ended.
  EXPECT_GE(device.finishes, 1);
}

TEST(ExtendedHelp, SwitchFromTheCommandLineNeedsNoConfigurationAndWritesNoFile) {
  for (const char* line : {"/H", "/h", "/h WCTEXT.DAT @0E@ @07@ more"}) {
    SCOPED_TRACE(line);
    ScopedTempDir dir;  // no TARV.CFG, no log
    HelpObservingDevice& device = StartHelpConsole();
    SetCommandLineText(line);

    HaltOutcome outcome = RunUntilHalt([] { RunFrontEnd(); });

    ASSERT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{});
    // The banner's pause, then the help's own.
    EXPECT_EQ(device.waits, (std::vector<int>{2000, 2000}));
    // An empty line and the banner came first; the help's last line scrolled
    // the empty line away, so the help fills rows 2 to 24.
    EXPECT_EQ(ScreenRowTrimmed(1).rfind("TARV PRO Version 2.10 ", 0), 0u) << ScreenRowTrimmed(1);
    for (int row = 2; row <= 24; ++row) {
      SCOPED_TRACE("row " + std::to_string(row));
      EXPECT_EQ(ScreenRow(row), PaddedRow(kExpectedHelp[static_cast<std::size_t>(row - 2)]));
    }
  }
}
