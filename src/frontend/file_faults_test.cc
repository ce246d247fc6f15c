// Whole runs with one file call made to fail: a full disk, a read-only disk,
// an I/O error, a file system without modes, a rename refused, the
// directory's claim held by another run or lost before the replacement.
// Each stops with the runtime error of that call at the place that asked
// for it, and leaves the prompt file, TARV.CFG and the log's earlier lines
// as they were.
#include <gtest/gtest.h>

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
// A whole line with its CR LF, so whatever a run appends starts on a line of its own and the old
// text can be compared byte for byte.
const std::string kLogBefore = "earlier line\r\n";

// The choice sets what the test lays out and types: kPromptFile and kMissingFileReport share one
// command line and differ only in whether WCTEXT.DAT exists, while kConfigurationSave runs with
// "/C" and scripted keys.
enum class Run { kPromptFile, kConfigurationSave, kMissingFileReport };

struct FaultCase {
  // Becomes the test's name suffix through the lambda at the end of the table, so it must be
  // unique and hold only letters, digits or underscores, or GoogleTest rejects the suite.
  const char* label;
  Run run;
  FileFault fault;
  int exitCode;
  // The complete standard output expected, not a prefix: the error number padded to three digits,
  // the place and the newline. Error 5 therefore reads "005".
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup and shows the label in failure messages;
// without it the struct would be dumped as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.label; }

class FileFaults : public testing::TestWithParam<FaultCase> {
 protected:
  // As a fixture member it is built before the test body and destroyed after it, so it covers the
  // relative file names used there.
  ScopedTempDir dir_;
};

TEST_P(FileFaults, StopTheRunAtTheFailingCallAndKeepTheFiles) {
  const FaultCase& c = GetParam();
  // More than two of the pass's buffers: the rewritten file goes out in
  // three writes.
  const std::string promptBefore = PromptFileBytes(4000, 5);
  const std::string configBefore = ConfigFileBytes("Harbour Light BBS", "Night SysOp", "", 0);
  WriteFileBytes(kConfigFileName, configBefore);
  WriteFileBytes(kLogFileName, kLogBefore);
  // The missing-file report depends on this file being absent; laying it for that run would turn
  // it into an ordinary prompt-file run.
  if (c.run == Run::kPromptFile) WriteFileBytes(kPrompt, promptBefore);

  ScriptedConsoleDevice& device = StartScriptedConsole();
  // The hex escape \x01 ends only because Q is no hex digit. A digit or a letter from A to F right
  // after it would be read as part of the same character.
  if (c.run == Run::kConfigurationSave) AddKeyScript(device, "G1New Board\r\x1b\x01QQ");
  SetCommandLineText(c.run == Run::kConfigurationSave ? "/C" : "WCTEXT.DAT @0E@ @07@");
  HaltOutcome outcome;
  {
    // The inner scope ends the fault layer before the files are read back, so the checks below run
    // without it.
    FaultyFileCalls faults({c.fault});
    outcome = RunUntilHalt(RunFrontEnd);
    // A case whose call number or file name matches no call gives 0 here, which tells a badly
    // aimed fault apart from a wrong reaction to it.
    EXPECT_EQ(faults.FaultsGiven(), 1);
  }
  // exitCode is an optional, and an empty one equals no number, so a run that ends without a stop
  // fails here too.
  EXPECT_EQ(outcome.exitCode, c.exitCode);
  EXPECT_EQ(outcome.standardOutput, c.message);
  if (c.run == Run::kPromptFile) {
    // Only the old bytes pass, since every prompt-file case fails before the replacement has been
    // made.
    EXPECT_EQ(ReadFileBytes(kPrompt), promptBefore);
  }
  EXPECT_EQ(ReadFileBytes(kConfigFileName), configBefore);
  // Equality, not a prefix check: a stopped run adds nothing to the log. For the torn log write,
  // the 50 bytes already stored must be gone again.
  EXPECT_EQ(ReadFileBytes(kLogFileName), kLogBefore);
}

// Builds a fault for the nth matching call alone; a test that wants the later calls to fail as
// well sets fromThenOn on the result.
FileFault Fault(FileCallKind kind, int nth, int error, const char* file,
                std::size_t bytesTaken = 0) {
  return FileFault{kind, nth, error, file, bytesTaken, false};
}

// Exit codes are written as plain numbers beside the named errors, so a changed constant shows up
// as a failure. Different calls can share a place: in the prompt-file run the modes, the claim's
// check and the rename all stop at 0002:0009, but the sync stops at 0002:0006; in the
// configuration save all four report 0003:000C. The third-write case needs the 4000-prompt file,
// because a file that went out in two writes would never reach its fault.
INSTANTIATE_TEST_SUITE_P(
    Calls, FileFaults,
    testing::Values(
        // The prompt-file run.
        FaultCase{"ThirdWriteOfTheRewrittenFileFindsTheDiskFull", Run::kPromptFile,
                  Fault(FileCallKind::kWrite, 3, kErrorDiskWrite, "TARVPRO.TMP"), 101,
                  "Runtime error 101 at 0002:0005.\n"},
        FaultCase{"FirstWriteStoresPartThenFindsTheDiskFull", Run::kPromptFile,
                  Fault(FileCallKind::kWrite, 1, kErrorDiskWrite, "TARVPRO.TMP", 1000), 101,
                  "Runtime error 101 at 0002:0005.\n"},
        FaultCase{"NoRoomOnTheDiskForTheRewrittenFile", Run::kPromptFile,
                  Fault(FileCallKind::kReserve, 1, kErrorDiskWrite, "TARVPRO.TMP"), 101,
                  "Runtime error 101 at 0002:0005.\n"},
        FaultCase{"SyncOfTheRewrittenFileGivesAnIoError", Run::kPromptFile,
                  Fault(FileCallKind::kSync, 1, kErrorHardwareFailure, "TARVPRO.TMP"), 162,
                  "Runtime error 162 at 0002:0006.\n"},
        FaultCase{"RenameOverThePromptFileIsRefused", Run::kPromptFile,
                  Fault(FileCallKind::kReplace, 1, kErrorAccessDenied, "TARVPRO.TMP"), 5,
                  "Runtime error 005 at 0002:0009.\n"},
        FaultCase{"FileSystemTakesNoModes", Run::kPromptFile,
                  Fault(FileCallKind::kModes, 1, kErrorHardwareFailure, "TARVPRO.TMP"), 162,
                  "Runtime error 162 at 0002:0009.\n"},
        FaultCase{"TheClaimIsLostBeforeTheReplacement", Run::kPromptFile,
                  Fault(FileCallKind::kClaimCheck, 1, kErrorAccessDenied, ""), 5,
                  "Runtime error 005 at 0002:0009.\n"},
        FaultCase{"AnotherRunHoldsTheClaim", Run::kPromptFile,
                  Fault(FileCallKind::kClaim, 1, kErrorAccessDenied, "TARVPRO.TMP"), 5,
                  "Runtime error 005 at 0002:0002.\n"},
        FaultCase{"PromptFileOnAWriteProtectedDisk", Run::kPromptFile,
                  Fault(FileCallKind::kOpenExisting, 1, kErrorWriteProtected, "WCTEXT.DAT"), 150,
                  "Runtime error 150 at 0002:0001.\n"},
        FaultCase{"TemporaryFileOnAWriteProtectedDisk", Run::kPromptFile,
                  Fault(FileCallKind::kCreateFresh, 1, kErrorWriteProtected, "TARVPRO.TMP"), 150,
                  "Runtime error 150 at 0002:0002.\n"},
        FaultCase{"SecondReadOfThePromptFileGivesAnIoError", Run::kPromptFile,
                  Fault(FileCallKind::kRead, 2, kErrorHardwareFailure, "WCTEXT.DAT"), 162,
                  "Runtime error 162 at 0002:0004.\n"},
        FaultCase{"CloseOfThePromptFileFails", Run::kPromptFile,
                  Fault(FileCallKind::kClose, 1, kErrorInvalidHandle, "WCTEXT.DAT"), 6,
                  "Runtime error 006 at 0002:0007.\n"},
        // The configuration save.
        FaultCase{"ConfigurationWriteFindsTheDiskFull", Run::kConfigurationSave,
                  Fault(FileCallKind::kWrite, 1, kErrorDiskWrite, "TARVCFG.TMP"), 101,
                  "Runtime error 101 at 0003:000A.\n"},
        FaultCase{"ConfigurationSyncGivesAnIoError", Run::kConfigurationSave,
                  Fault(FileCallKind::kSync, 1, kErrorHardwareFailure, "TARVCFG.TMP"), 162,
                  "Runtime error 162 at 0003:000C.\n"},
        FaultCase{"ConfigurationRenameIsRefused", Run::kConfigurationSave,
                  Fault(FileCallKind::kReplace, 1, kErrorAccessDenied, "TARVCFG.TMP"), 5,
                  "Runtime error 005 at 0003:000C.\n"},
        FaultCase{"ConfigurationFileSystemTakesNoModes", Run::kConfigurationSave,
                  Fault(FileCallKind::kModes, 1, kErrorHardwareFailure, "TARVCFG.TMP"), 162,
                  "Runtime error 162 at 0003:000C.\n"},
        FaultCase{"ConfigurationClaimLostBeforeTheReplacement", Run::kConfigurationSave,
                  Fault(FileCallKind::kClaimCheck, 1, kErrorAccessDenied, ""), 5,
                  "Runtime error 005 at 0003:000C.\n"},
        FaultCase{"ConfigurationClaimHeldByARun", Run::kConfigurationSave,
                  Fault(FileCallKind::kClaim, 1, kErrorAccessDenied, "TARVCFG.TMP"), 5,
                  "Runtime error 005 at 0003:0009.\n"},
        // The missing-file report, which only writes the log.
        FaultCase{"LogWriteFindsTheDiskFull", Run::kMissingFileReport,
                  Fault(FileCallKind::kWrite, 1, kErrorDiskWrite, "TARVLOG.LOG"), 101,
                  "Runtime error 101 at 0005:0003.\n"},
        FaultCase{"LogWriteTornByAFullDiskIsCutBack", Run::kMissingFileReport,
                  Fault(FileCallKind::kWrite, 1, kErrorDiskWrite, "TARVLOG.LOG", 50), 101,
                  "Runtime error 101 at 0005:0003.\n"},
        FaultCase{"LogOnAWriteProtectedDisk", Run::kMissingFileReport,
                  Fault(FileCallKind::kOpenOwn, 1, kErrorWriteProtected, "TARVLOG.LOG"), 150,
                  "Runtime error 150 at 0005:0001.\n"}),
    [](const testing::TestParamInfo<FaultCase>& run) { return std::string(run.param.label); });

// A directory search that fails answers "no such file", which no stop
// follows: the run goes the way a missing file takes it.
TEST(SearchFaults, AFailedSearchForThePromptFileGivesTheMissingFileReport) {
  ScopedTempDir dir;
  const std::string promptBefore = PromptFileBytes(300, 3);
  const std::string configBefore = ConfigFileBytes("Harbour Light BBS", "Night SysOp", "", 0);
  // The file is really there, so the report checked below can only come from the failed search.
  WriteFileBytes(kPrompt, promptBefore);
  WriteFileBytes(kConfigFileName, configBefore);
  WriteFileBytes(kLogFileName, kLogBefore);
  StartScriptedConsole();
  SetCommandLineText("WCTEXT.DAT @0E@ @07@");
  HaltOutcome outcome;
  {
    FaultyFileCalls faults({Fault(FileCallKind::kSearch, 1, kErrorHardwareFailure, kPrompt)});
    outcome = RunUntilHalt(RunFrontEnd);
    EXPECT_EQ(faults.FaultsGiven(), 1);
  }
  // No exit code means that RunFrontEnd returned by itself instead of halting.
  EXPECT_FALSE(outcome.exitCode.has_value()) << outcome.standardOutput;
  EXPECT_EQ(ReadFileBytes(kPrompt), promptBefore);
  EXPECT_EQ(ReadFileBytes(kConfigFileName), configBefore);
  EXPECT_FALSE(PathExists("TARVPRO.TMP"));
  const std::string log = ReadFileBytes(kLogFileName);
  // Only the beginning is compared, because this run does append to the log.
  EXPECT_EQ(log.substr(0, kLogBefore.size()), kLogBefore);
  EXPECT_NE(log.find("! TARV PRO! Cannot find the file you specified on the command line\r\n"),
            std::string::npos)
      << log;
}

// Every search for TARV.CFG failing: the front end takes the file for
// missing and the configuration mode makes a new one in its place, through
// its temporary file, as it does where there is none.
TEST(SearchFaults, FailedSearchesForTheConfigurationMakeANewOne) {
  ScopedTempDir dir;
  WriteFileBytes(kPrompt, PromptFileBytes(300, 3));
  // "Night SysOp" serves as a marker: its absence afterwards proves that the old contents were
  // replaced and not kept.
  WriteFileBytes(kConfigFileName, ConfigFileBytes("Harbour Light BBS", "Night SysOp", "", 0));
  ScriptedConsoleDevice& device = StartScriptedConsole();
  AddKeyScript(device, "QQ");
  SetCommandLineText("WCTEXT.DAT @0E@ @07@");
  HaltOutcome outcome;
  {
    FileFault everySearch = Fault(FileCallKind::kSearch, 1, kErrorHardwareFailure, kConfigFileName);
    // From the first search on, each one for this file fails; with a single fault the second
    // search would find the existing file.
    everySearch.fromThenOn = true;
    FaultyFileCalls faults({everySearch});
    outcome = RunUntilHalt(RunFrontEnd);
    // One search by the front end and one by the configuration mode; a further search for TARV.CFG
    // in this run would change the count.
    EXPECT_EQ(faults.FaultsGiven(), 2);
  }
  EXPECT_FALSE(outcome.exitCode.has_value()) << outcome.standardOutput;
  // The wait after "Configuration file missing, creating a new one."
  ASSERT_FALSE(device.waits.empty());
  // front() on an empty vector is undefined, hence the ASSERT before it, which leaves the test.
  EXPECT_EQ(device.waits.front(), 2000);
  const std::string config = ReadFileBytes(kConfigFileName);
  EXPECT_EQ(config.size(), 83u);
  EXPECT_EQ(config.find("Night SysOp"), std::string::npos);
  EXPECT_FALSE(PathExists("TARVCFG.TMP"));
}

}  // namespace
