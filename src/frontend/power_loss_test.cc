// The program's durability: a whole run is recorded as it reaches the disk,
// then the power is cut after each of its events in turn and the directory
// is read as after a reboot, in every way the disk may have been left. A
// prompt-file run, a configuration save and a missing-file report must find
// the prompt file and TARV.CFG each wholly old or wholly new, and TARV.CFG
// always there, and every log line from before the run still in the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_file.h"
#include "dos/command_line.h"
#include "frontend/front_end.h"
#include "log/activity_log.h"
#include "support/halt_capture.h"
#include "support/power_loss.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"
#include "tools/prompt_file_generator.h"

namespace {

constexpr const char* kPrompt = "WCTEXT.DAT";
const std::string kLogBefore = "earlier line one\r\nearlier line two\r\n";

struct RunCase {
  const char* label;
  const char* commandLine;
  const char* keys;        // for the configuration screens
  bool promptFile;         // a prompt file lies in the directory
  bool changesPrompt;      // the run rewrites it
  bool changesConfig;      // the run saves TARV.CFG
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.label; }

class PowerLossAtEveryCut : public testing::TestWithParam<RunCase> {
 protected:
  ScopedTempDir dir_;
};

// Whole old or whole new: what a reboot found is checked against both.
void ExpectOldOrNew(const DirectoryImage& found, const std::string& name, const std::string& before,
                    const std::string& after, const std::string& where) {
  auto it = found.find(name);
  ASSERT_NE(it, found.end()) << name << " is missing " << where;
  EXPECT_TRUE(it->second == before || it->second == after)
      << name << " is neither the old nor the new one (" << it->second.size() << " bytes) " << where;
}

TEST_P(PowerLossAtEveryCut, LeavesEveryFileWholeAndEveryEarlierLogLine) {
  const RunCase& c = GetParam();
  // More than two of the pass's buffers, so the rewritten file goes out in
  // several writes and can be torn between them.
  const std::string promptBefore = PromptFileBytes(4000, 17);
  const std::string configBefore = ConfigFileBytes("Harbour Light BBS", "Night SysOp", "", 0);
  WriteFileBytes(kConfigFileName, configBefore);
  WriteFileBytes(kLogFileName, kLogBefore);
  if (c.promptFile) WriteFileBytes(kPrompt, promptBefore);

  ScriptedConsoleDevice& device = StartScriptedConsole();
  AddKeyScript(device, c.keys);
  SetCommandLineText(c.commandLine);
  PowerLossRecorder recorder;
  const HaltOutcome outcome = RunUntilHalt(RunFrontEnd);
  ASSERT_FALSE(outcome.exitCode.has_value()) << outcome.standardOutput;

  // The record follows the run: nothing lost, it holds what the directory
  // holds (files the run's calls did not make, such as a claim's own, are
  // not its business).
  const DirectoryImage left = recorder.AsLeft();
  for (const auto& [name, bytes] : left) {
    ASSERT_TRUE(PathExists(name)) << name;
    EXPECT_EQ(bytes, ReadFileBytes(name)) << name;
  }
  for (const std::string& name : {std::string(kPrompt), std::string(kConfigFileName), std::string(kLogFileName)}) {
    EXPECT_EQ(left.count(name), PathExists(name) ? 1u : 0u) << name;
  }
  const std::string promptAfter = c.promptFile ? ReadFileBytes(kPrompt) : "";
  const std::string configAfter = ReadFileBytes(kConfigFileName);
  if (c.promptFile) {
    EXPECT_EQ(promptAfter != promptBefore, c.changesPrompt);
  }
  EXPECT_EQ(configAfter != configBefore, c.changesConfig);
  ASSERT_GT(recorder.Events(), 0u);

  for (std::size_t cut = 0; cut <= recorder.Events(); ++cut) {
    for (const RebootedDirectory& way : recorder.AfterCut(cut)) {
      const std::string where = "after event " + std::to_string(cut) + " (" + recorder.Event(cut) +
                                "), " + way.how;
      if (c.promptFile) ExpectOldOrNew(way.files, kPrompt, promptBefore, promptAfter, where);
      ExpectOldOrNew(way.files, kConfigFileName, configBefore, configAfter, where);
      auto log = way.files.find(kLogFileName);
      ASSERT_NE(log, way.files.end()) << "the log is missing " << where;
      EXPECT_EQ(log->second.substr(0, kLogBefore.size()), kLogBefore) << "earlier log lines lost " << where;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PowerLossAtEveryCut,
    testing::Values(RunCase{"PromptFileRun", "WCTEXT.DAT @0E@ @07@", "", true, true, false},
                    RunCase{"ConfigurationSave", "/C", "G1New Board\r2Nobody\x1b\x01QQ", false, false, true},
                    RunCase{"MissingFileReport", "WCTEXT.DAT @0E@ @07@", "", false, false, false}),
    [](const testing::TestParamInfo<RunCase>& run) { return std::string(run.param.label); });

}  // namespace
