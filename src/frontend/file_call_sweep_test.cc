// Every file call of a run, one at a time, made to fail: for each kind of
// call and each n up to the number of such calls the run makes, the nth
// fails with each error that kind of call can give. The run stops with that
// error's runtime-error message (or, where the program takes the error as
// harmless, ends as usual), the prompt file and TARV.CFG are the old or the
// new one whole, the earlier log lines are kept, no temporary file is left
// (but the finished one at a stop at the replacement's place) and the
// console is given back. One test per run and kind, so that they
// run side by side.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "frontend/front_end.h"
#include "log/activity_log.h"
#include "platform/error_numbers.h"
#include "runtime/command_line.h"
#include "support/file_faults.h"
#include "support/halt_capture.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"
#include "tools/prompt_file_generator.h"

namespace {

constexpr const char* kPrompt = "WCTEXT.DAT";
const std::string kLogBefore = "earlier line\r\n";

enum class Run { kPromptFile, kConfigurationSave, kMissingFileReport };

const char* RunName(Run run) {
  switch (run) {
    case Run::kPromptFile: return "PromptFileRun";
    case Run::kConfigurationSave: return "ConfigurationSave";
    case Run::kMissingFileReport: return "MissingFileReport";
  }
  return "?";
}

// An error as a call of that kind may give it: the DOS number, and for a
// write the bytes it stored first.
struct KindError {
  int error;
  std::size_t bytesTaken = 0;
};

// What each kind of call can really answer on the systems the program runs
// on. A kind not listed here gives an I/O error, as every call can.
std::vector<KindError> ErrorsOf(FileCallKind kind) {
  switch (kind) {
    case FileCallKind::kOpenExisting:
      return {{kErrorFileNotFound},
              {kErrorAccessDenied},
              {kErrorTooManyOpenFiles},
              {kErrorWriteProtected},
              {kErrorHardwareFailure}};
    case FileCallKind::kOpenOwn:
    case FileCallKind::kCreateFresh:
      return {{kErrorAccessDenied},
              {kErrorTooManyOpenFiles},
              {kErrorDiskWrite},
              {kErrorWriteProtected},
              {kErrorHardwareFailure}};
    case FileCallKind::kRequireOwn:
    case FileCallKind::kModes: return {{kErrorAccessDenied}, {kErrorHardwareFailure}};
    case FileCallKind::kWrite:
      // A full disk after a page or a larger block went out, or at once.
      return {{kErrorDiskWrite},
              {kErrorDiskWrite, 4 * 1024},
              {kErrorDiskWrite, 64 * 1024},
              {kErrorHardwareFailure}};
    case FileCallKind::kCut:
    case FileCallKind::kReserve:  // no room for the whole new file
    case FileCallKind::kSync:
    case FileCallKind::kClose: return {{kErrorDiskWrite}, {kErrorHardwareFailure}};
    case FileCallKind::kReplace:
      return {
          {kErrorAccessDenied}, {kErrorDiskWrite}, {kErrorWriteProtected}, {kErrorHardwareFailure}};
    case FileCallKind::kClaim:
      return {{kErrorAccessDenied}, {kErrorWriteProtected}, {kErrorHardwareFailure}};
    case FileCallKind::kClaimCheck: return {{kErrorAccessDenied}};
    default: return {{kErrorHardwareFailure}};
  }
}

// A stop removes the run's temporary file where the system lets a file that
// is still open be removed; on Windows it stays, as the README says (and the
// file, still open in this process, cannot even be read here). On DOS it
// stays too: FAT keeps no file numbers by which a stop could tell that the
// name still holds the file it made, and an open file's size on the disk is
// not yet its own. The build says which (TARV_STOP_KEEPS_TEMPORARY).
constexpr bool kStopsRemoveTemporaryFiles = TARV_STOP_KEEPS_TEMPORARY == 0;

struct SweepCase {
  Run run;
  FileCallKind kind;
};

void PrintTo(const SweepCase& c, std::ostream* out) {
  *out << RunName(c.run) << ", " << FileCallKindName(c.kind);
}

struct Outcome {
  HaltOutcome halt;
  int finishes = 0;
  int callsOfKind = 0;
  int faultsGiven = 0;
};

class FileCallSweep : public testing::TestWithParam<SweepCase> {
 protected:
  void SetUp() override {
    // Just over one of the pass's buffers: the rewritten file goes out in
    // two writes.
    promptBefore_ = PromptFileBytes(1700, 9);
    configBefore_ = ConfigFileBytes("Harbour Light BBS", "Night SysOp", "", 0);
  }

  // Each run in a directory of its own: a stopped run leaves its files
  // open, which Windows would not let the next one remove.
  void Lay() {
    run_.reset();
    run_.emplace();
    WriteFileBytes(kConfigFileName, configBefore_);
    WriteFileBytes(kLogFileName, kLogBefore);
    if (GetParam().run != Run::kMissingFileReport) WriteFileBytes(kPrompt, promptBefore_);
  }

  Outcome RunWith(const std::vector<FileFault>& faults) {
    Lay();
    ScriptedConsoleDevice& device = StartScriptedConsole();
    const bool save = GetParam().run == Run::kConfigurationSave;
    if (save) AddKeyScript(device, "G1New Board\r\x1b\x01QQ");
    SetCommandLineText(save ? "/C" : "WCTEXT.DAT @0E@ @07@");
    Outcome outcome;
    FaultyFileCalls layer(faults);
    outcome.halt = RunUntilHalt(RunFrontEnd);
    outcome.finishes = device.finishes;
    outcome.callsOfKind = layer.CallsMade(GetParam().kind);
    outcome.faultsGiven = layer.FaultsGiven();
    return outcome;
  }

  ScopedTempDir dir_;
  std::optional<ScopedTempDir> run_;
  std::string promptBefore_;
  std::string configBefore_;
};

TEST_P(FileCallSweep, EveryCallOfTheKindFailsInTurn) {
  const SweepCase& c = GetParam();
  const Outcome usual = RunWith({});
  ASSERT_FALSE(usual.halt.exitCode.has_value()) << usual.halt.standardOutput;
  const std::string promptAfter = PathExists(kPrompt) ? ReadFileBytes(kPrompt) : "";
  const std::string configAfter = ReadFileBytes(kConfigFileName);

  int harmless = 0;
  int runs = 0;
  for (int n = 1; n <= usual.callsOfKind; ++n) {
    for (const KindError& given : ErrorsOf(c.kind)) {
      const std::string where =
          std::string(FileCallKindName(c.kind)) + " call " + std::to_string(n) + " gives error " +
          std::to_string(given.error) +
          (given.bytesTaken > 0 ? " after " + std::to_string(given.bytesTaken) + " bytes" : "");
      const Outcome outcome =
          RunWith({FileFault{c.kind, n, given.error, "", given.bytesTaken, false}});
      ++runs;
      EXPECT_EQ(outcome.faultsGiven, 1) << where;
      if (outcome.halt.exitCode.has_value()) {
        char message[40];
        std::snprintf(message, sizeof message, "Runtime error %03d at ", given.error);
        EXPECT_EQ(*outcome.halt.exitCode, given.error)
            << where << ": " << outcome.halt.standardOutput;
        EXPECT_EQ(outcome.halt.standardOutput.rfind(message, 0), 0u)
            << where << ": " << outcome.halt.standardOutput;
      } else {
        ++harmless;
      }
      if (c.run != Run::kMissingFileReport) {
        ASSERT_TRUE(PathExists(kPrompt)) << where;
        const std::string prompt = ReadFileBytes(kPrompt);
        EXPECT_TRUE(prompt == promptBefore_ || prompt == promptAfter)
            << "the prompt file is torn, " << where;
      }
      ASSERT_TRUE(PathExists(kConfigFileName)) << where;
      const std::string config = ReadFileBytes(kConfigFileName);
      EXPECT_TRUE(config == configBefore_ || config == configAfter)
          << "TARV.CFG is torn, " << where;
      EXPECT_EQ(ReadFileBytes(kLogFileName).substr(0, kLogBefore.size()), kLogBefore) << where;
      // A stop at the replacement's place (the modes, the claim's check,
      // the rename) keeps the finished temporary file, so that its presence
      // tells the rename was not made; any other stop removes it.
      const bool keeps = c.kind == FileCallKind::kModes || c.kind == FileCallKind::kClaimCheck ||
                         c.kind == FileCallKind::kReplace;
      for (const auto& [temporary, finished] :
           {std::pair<const char*, std::string>{"TARVPRO.TMP", promptAfter},
            std::pair<const char*, std::string>{"TARVCFG.TMP", configAfter}}) {
        if (!kStopsRemoveTemporaryFiles) break;
        if (keeps && PathExists(temporary)) {
          EXPECT_EQ(ReadFileBytes(temporary), finished)
              << temporary << " kept unfinished, " << where;
        } else {
          EXPECT_FALSE(PathExists(temporary)) << where;
        }
      }
      if (outcome.halt.exitCode.has_value()) {
        EXPECT_GE(outcome.finishes, 1) << "the console was not given back, " << where;
      } else {
        // Taken as harmless: the run ends as it does without the fault.
        if (c.run != Run::kMissingFileReport) {
          EXPECT_EQ(ReadFileBytes(kPrompt), promptAfter) << where;
        }
        EXPECT_EQ(ReadFileBytes(kConfigFileName), configAfter) << where;
        EXPECT_EQ(outcome.finishes, usual.finishes) << where;
      }
      if (testing::Test::HasFailure()) return;
    }
  }
  std::printf("%s: %d calls, %d runs, %d of the faults taken as harmless\n",
              FileCallKindName(c.kind), usual.callsOfKind, runs, harmless);
}

// A directory search that fails is no error but an answer, no such file,
// and takes the run another way (a new TARV.CFG, the missing-file report, a
// new log); what each such answer leads to is tried in file_faults_test.cc.
// A failed name lookup keeps the name as typed, which every run here can
// take as it comes.
std::vector<SweepCase> EveryRunAndKind() {
  std::vector<SweepCase> cases;
  for (Run run : {Run::kPromptFile, Run::kConfigurationSave, Run::kMissingFileReport}) {
    for (int kind = 0; kind < static_cast<int>(FileCallKind::kKinds); ++kind) {
      if (static_cast<FileCallKind>(kind) == FileCallKind::kSearch) continue;
      cases.push_back({run, static_cast<FileCallKind>(kind)});
    }
  }
  return cases;
}

std::string CaseName(const testing::TestParamInfo<SweepCase>& info) {
  std::string name = std::string(RunName(info.param.run)) + "_";
  for (const char* at = FileCallKindName(info.param.kind); *at != '\0'; ++at) {
    if (std::isalnum(static_cast<unsigned char>(*at))) name += *at;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Sweep, FileCallSweep, testing::ValuesIn(EveryRunAndKind()), CaseName);

}  // namespace
