// The program's durability: a whole run is recorded as it reaches the disk,
// then the power is cut after each of its events in turn and the directory
// is read as after a reboot, in every way the disk may have been left. A
// prompt-file run, a configuration save and a missing-file report must find
// the prompt file and TARV.CFG each wholly old or wholly new, and TARV.CFG
// always there, and every log line from before the run still in the log.
// On every such image the SysOp's next runs, the same run and then a
// configuration save, must go as they go on the untouched directory. And
// the syncs and renames the system layer takes are the ones the run needs,
// in their order: a file's data, then its rename, then the directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "frontend/front_end.h"
#include "log/activity_log.h"
#include "runtime/command_line.h"
#include "support/halt_capture.h"
#include "support/power_loss.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"
#include "tools/prompt_file_generator.h"

namespace {

constexpr const char* kPrompt = "WCTEXT.DAT";
const std::string kLogBefore = "earlier line one\r\nearlier line two\r\n";

constexpr const char* kSaveKeys = "G1New Board\r2Nobody\x1b\x01QQ";

struct RunCase {
  const char* label;
  const char* commandLine;
  const char* keys;       // for the configuration screens
  bool promptFile;        // a prompt file lies in the directory
  bool changesPrompt;     // the run rewrites it
  bool changesConfig;     // the run saves TARV.CFG
  bool logBefore = true;  // a log lies in the directory (else the run creates it)
  std::vector<std::string> durableSteps = {};  // the syncs and renames, in order
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.label; }

DirectoryImage CurrentImage() {
  DirectoryImage image;
  for (const std::string& name : DirectoryEntries()) image[name] = ReadFileBytes(name);
  return image;
}

std::size_t HashOf(const DirectoryImage& image) {
  std::string all;
  for (const auto& [name, bytes] : image)
    all += name + '\0' + std::to_string(bytes.size()) + '\0' + bytes;
  return std::hash<std::string>{}(all);
}

// Puts the directory in the state of image (a claim's lock file, which the
// record does not follow, stays as the last run left it).
void Restore(const DirectoryImage& image) {
  for (const std::string& name : DirectoryEntries()) std::remove(name.c_str());
  for (const auto& [name, bytes] : image) WriteFileBytes(name, bytes);
}

// What the SysOp's runs after a reboot leave: the same run again, then a
// configuration save.
struct NextRuns {
  std::vector<std::optional<int>> exitCodes;
  std::string prompt;
  std::string config;
  std::string log;
  bool temporaryLeft = false;
};

NextRuns RunNextRuns(const RunCase& c) {
  NextRuns next;
  for (const auto& [commandLine, keys] :
       {std::pair<const char*, const char*>{c.commandLine, c.keys},
        std::pair<const char*, const char*>{"/C", kSaveKeys}}) {
    ScriptedConsoleDevice& device = StartScriptedConsole();
    AddKeyScript(device, keys);
    SetCommandLineText(commandLine);
    next.exitCodes.push_back(RunUntilHalt(RunFrontEnd).exitCode);
    next.temporaryLeft =
        next.temporaryLeft || PathExists("TARVPRO.TMP") || PathExists("TARVCFG.TMP");
  }
  next.prompt = PathExists(kPrompt) ? ReadFileBytes(kPrompt) : "(none)";
  next.config = ReadFileBytes(kConfigFileName);
  next.log = PathExists(kLogFileName) ? ReadFileBytes(kLogFileName) : "";
  return next;
}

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
      << name << " is neither the old nor the new one (" << it->second.size() << " bytes) "
      << where;
}

TEST_P(PowerLossAtEveryCut, LeavesEveryFileWholeAndEveryEarlierLogLine) {
  const RunCase& c = GetParam();
  // More than two of the pass's buffers, so the rewritten file goes out in
  // several writes and can be torn between them.
  const std::string promptBefore = PromptFileBytes(4000, 17);
  const std::string configBefore = ConfigFileBytes("Harbour Light BBS", "Night SysOp", "", 0);
  WriteFileBytes(kConfigFileName, configBefore);
  if (c.logBefore) WriteFileBytes(kLogFileName, kLogBefore);
  if (c.promptFile) WriteFileBytes(kPrompt, promptBefore);
  const DirectoryImage before = CurrentImage();
  const NextRuns usual = RunNextRuns(c);
  Restore(before);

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
  for (const std::string& name :
       {std::string(kPrompt), std::string(kConfigFileName), std::string(kLogFileName)}) {
    EXPECT_EQ(left.count(name), PathExists(name) ? 1u : 0u) << name;
  }
  const std::string promptAfter = c.promptFile ? ReadFileBytes(kPrompt) : "";
  const std::string configAfter = ReadFileBytes(kConfigFileName);
  if (c.promptFile) {
    EXPECT_EQ(promptAfter != promptBefore, c.changesPrompt);
  }
  EXPECT_EQ(configAfter != configBefore, c.changesConfig);
  ASSERT_GT(recorder.Events(), 0u);

  // The syncs and renames as the system layer took them: one fewer, one
  // more or another order is a fault.
  std::vector<std::string> steps;
  for (std::size_t n = 1; n <= recorder.Events(); ++n) {
    const std::string event = recorder.Event(n);
    if (event.rfind("sync", 0) == 0 || event.rfind("rename", 0) == 0) steps.push_back(event);
  }
  EXPECT_EQ(steps, c.durableSteps);

  recorder.StopRecording();
  // Every distinct image a reboot may leave, then the SysOp's next runs on
  // it, which must go as on the untouched directory.
  std::set<std::size_t> seen;
  for (std::size_t cut = 0; cut <= recorder.Events(); ++cut) {
    for (const RebootedDirectory& way : recorder.AfterCut(cut)) {
      const std::string where =
          "after event " + std::to_string(cut) + " (" + recorder.Event(cut) + "), " + way.how;
      if (c.promptFile) ExpectOldOrNew(way.files, kPrompt, promptBefore, promptAfter, where);
      ExpectOldOrNew(way.files, kConfigFileName, configBefore, configAfter, where);
      auto log = way.files.find(kLogFileName);
      if (c.logBefore) {
        ASSERT_NE(log, way.files.end()) << "the log is missing " << where;
        EXPECT_EQ(log->second.substr(0, kLogBefore.size()), kLogBefore)
            << "earlier log lines lost " << where;
      }
      // What the run has done by its end is on the disk, whatever else a
      // reboot finds: the new prompt file and TARV.CFG, not the old.
      if (cut == recorder.Events()) {
        if (c.promptFile) {
          EXPECT_EQ(way.files.at(kPrompt), promptAfter) << "not on the disk at the end, " << where;
        }
        EXPECT_EQ(way.files.at(kConfigFileName), configAfter)
            << "not on the disk at the end, " << where;
      }
      if (testing::Test::HasFailure()) return;
      if (!seen.insert(HashOf(way.files)).second) continue;

      Restore(way.files);
      const NextRuns next = RunNextRuns(c);
      EXPECT_EQ(next.exitCodes, usual.exitCodes) << where;
      EXPECT_EQ(next.prompt, usual.prompt) << where;
      EXPECT_EQ(next.config, usual.config) << where;
      EXPECT_FALSE(next.temporaryLeft) << where;
      if (c.logBefore) {
        EXPECT_EQ(next.log.substr(0, kLogBefore.size()), kLogBefore)
            << "earlier log lines lost " << where;
      }
      if (testing::Test::HasFailure()) return;
    }
  }
  std::printf("%zu events, %zu distinct images run again\n", recorder.Events(), seen.size());
}

const std::vector<std::string> kPromptSteps = {
    "sync TARVPRO.TMP", "rename TARVPRO.TMP over WCTEXT.DAT", "sync the directory"};
const std::vector<std::string> kConfigSteps = {
    "sync TARVCFG.TMP", "rename TARVCFG.TMP over TARV.CFG", "sync the directory"};

INSTANTIATE_TEST_SUITE_P(
    Runs, PowerLossAtEveryCut,
    testing::Values(
        RunCase{"PromptFileRun", "WCTEXT.DAT @0E@ @07@", "", true, true, false, true, kPromptSteps},
        RunCase{"ConfigurationSave", "/C", kSaveKeys, false, false, true, true, kConfigSteps},
        RunCase{"MissingFileReport", "WCTEXT.DAT @0E@ @07@", "", false, false, false},
        // The log's creation takes no sync of its own: its entry
        // reaches the disk with the directory's sync after the
        // replacement, in the same directory.
        RunCase{"PromptFileRunCreatingTheLog", "WCTEXT.DAT @0E@ @07@", "", true, true, false, false,
                kPromptSteps},
        RunCase{"MissingFileReportCreatingTheLog", "WCTEXT.DAT @0E@ @07@", "", false, false, false,
                false}),
    [](const testing::TestParamInfo<RunCase>& run) { return std::string(run.param.label); });

}  // namespace
