#include "frontend/front_end.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "frontend/usage_text.h"
#include "runtime/command_line.h"
#include "support/file_faults.h"
#include "support/halt_capture.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"
#include "texts/house_texts.h"
#include "tools/prompt_file_generator.h"

namespace {

const std::string kBanner = std::string("TARV PRO Version 2.10 ") + kBannerNotice;
const std::string kLog = "TARVLOG.LOG";
const std::string kMissingLog =
    std::string(66, '-') +
    "\r\n! TARV PRO! Cannot find the file you specified on the command line\r\n";

// Gives the screen as one string for each row, read with coordinates that start at 1, so screen
// row 4 is element 3 of the result.
std::vector<std::string> TrimmedRows(const ScreenModel& screen) {
  std::vector<std::string> rows;
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string text;
    for (int column = 1; column <= kScreenColumns; ++column) {
      text += static_cast<char>(CellAt(screen, column, row).character);
    }
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased and becomes an empty string.
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  return rows;
}

// Compares whole trimmed rows, so text that is indented or has more after it on the same row does
// not match.
bool HasRow(const std::vector<std::string>& rows, const std::string& text) {
  for (const std::string& row : rows) {
    if (row == text) return true;
  }
  return false;
}

// The scripted device that also keeps what the screen showed just before
// each clear, so that text a later screen wipes away can still be checked.
class SnapshotDevice : public ScriptedConsoleDevice {
 public:
  // The base call stays in, so that the scripted device still does its own part on a clear.
  void Cleared(const ScreenModel& screen) override {
    ScriptedConsoleDevice::Cleared(screen);
    beforeClear.push_back(TrimmedRows(screen));
  }
  // Lets a test choose the colours under the cursor at start. The field has to be set before
  // InitConsole to count; the default 0x07 is light grey on black.
  std::uint8_t StartAttribute() override { return startAttribute; }

  std::vector<std::vector<std::string>> beforeClear;
  std::uint8_t startAttribute = 0x07;
};

class FrontEndTest : public testing::Test {
 protected:
  void SetUp() override { RestartConsole(); }
  // A fresh console on this test's device, as at a program's start.
  void RestartConsole() {
    // The order matters: the console lets go of the device first, then the device is replaced in
    // place, which drops its recorded waits, tones and screens, then the screen model is blanked,
    // and only then is the console started on both.
    ShutdownConsole();
    device_ = SnapshotDevice{};
    ConsoleScreen() = ScreenModel{};
    InitConsole(&device_);
  }
  // Moves the console off this test's device before the device goes away.
  void TearDown() override { StartScriptedConsole(); }

  // Does not restart the console, so a second run in one test goes on with the same screen and
  // adds to the same records. The exit code stays empty when RunFrontEnd returns by itself and is
  // set when the program halts, even with code 0.
  HaltOutcome Run(const std::string& commandLine) {
    SetCommandLineText(commandLine);
    return RunUntilHalt(RunFrontEnd);
  }

  static void WriteConfig() {
    WriteFileBytes("TARV.CFG", ConfigFileBytes("Test BBS", "The SysOp", "", 0));
  }

  ScopedTempDir dir_;
  SnapshotDevice device_;
};

// Stands in files that a run must leave alone; they are compared with it byte for byte afterwards.
const std::string kPromptBytes = PromptFileBytes(30, 7);

// Paths that end in the front end itself: the usage screen, the
// missing-file report and the silent end. TARV.CFG is present in each.
struct EndCase {
  const char* commandLine;
  std::vector<std::string> files;  // made before the run; a trailing "/" makes a folder
  std::vector<std::string> rowsAfterBanner;
  std::optional<std::string> log;  // empty: no log file
};

void PrintTo(const EndCase& c, std::ostream* out) {
  *out << "command line \"" << c.commandLine << "\"";
}

// FrontEndTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class FrontEndEndsItself : public FrontEndTest, public testing::WithParamInterface<EndCase> {};

// Starts with the empty line ShowUsage writes first. The text comes from kSyntaxLines, so
// rewording the usage needs no change here.
std::vector<std::string> UsageRows() {
  std::vector<std::string> rows{""};
  for (std::string_view line : kSyntaxLines) rows.emplace_back(line);
  return rows;
}

std::vector<std::string> MissingRows(const std::string& typed) {
  return {"", "TARV PRO! *CANNOT* find the file you have", "named from the command line: " + typed,
          ""};
}

TEST_P(FrontEndEndsItself, ShowsTheScreenAndLogsAsExpected) {
  const EndCase& c = GetParam();
  WriteConfig();
  for (const std::string& name : c.files) {
    if (name.back() == '/') {
      ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
    } else {
      WriteFileBytes(name, kPromptBytes);
    }
  }
  HaltOutcome outcome = Run(c.commandLine);
  EXPECT_FALSE(outcome.exitCode.has_value()) << "exit code " << *outcome.exitCode;
  EXPECT_EQ(outcome.standardOutput, "");

  std::vector<std::string> expected{"", kBanner};
  expected.insert(expected.end(), c.rowsAfterBanner.begin(), c.rowsAfterBanner.end());
  expected.resize(kScreenRows);
  EXPECT_EQ(TrimmedRows(ConsoleScreen()), expected);
  EXPECT_EQ(device_.clears, 0);

  const bool missingReport = c.log.has_value();
  const std::vector<int> waits =
      missingReport ? std::vector<int>{2000, 500} : std::vector<int>{2000};
  const std::vector<int> tones = missingReport ? std::vector<int>{500, 0} : std::vector<int>{};
  EXPECT_EQ(device_.waits, waits);
  EXPECT_EQ(device_.tones, tones);
  if (c.log) {
    EXPECT_EQ(ReadFileBytes(kLog), *c.log);
  } else {
    EXPECT_FALSE(PathExists(kLog));
  }
  for (const std::string& name : c.files) {
    if (name.back() != '/') {
      EXPECT_EQ(ReadFileBytes(name), kPromptBytes) << name << " was changed";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FrontEndEndsItself,
    testing::Values(
        // Fewer than three arguments: the usage screen, nothing logged.
        EndCase{"", {}, UsageRows(), {}}, EndCase{"WCTEXT.DAT", {"WCTEXT.DAT"}, UsageRows(), {}},
        EndCase{"WCTEXT.DAT @0E@", {"WCTEXT.DAT"}, UsageRows(), {}},
        EndCase{"/X", {}, UsageRows(), {}}, EndCase{"/HELP @0E@", {}, UsageRows(), {}},
        EndCase{"-h", {}, UsageRows(), {}},
        // A file that cannot be found: the report and its two log lines.
        EndCase{"NOFILE.DAT @0E@ @07@", {}, MissingRows("NOFILE.DAT"), kMissingLog},
        EndCase{"/HELP @0E@ @07@", {}, MissingRows("/HELP"), kMissingLog},
        EndCase{"wctext @0E@ @07@ extra", {"WCTEXT.DAT"}, MissingRows("wctext"), kMissingLog},
        EndCase{"WCTEXT.DAT @0E@ @07@", {"WCTEXT.DAT/"}, MissingRows("WCTEXT.DAT"), kMissingLog},
        EndCase{".WCTEXT.DAT @0E@ @07@", {".WCTEXT.DAT"}, MissingRows(".WCTEXT.DAT"), kMissingLog},
        // An existing file that is none of the prompt files: a silent end.
        EndCase{"README.TXT @0E@ @07@", {"README.TXT"}, {}, {}},
        EndCase{"WCTEXT @0E@ @07@", {"WCTEXT"}, {}, {}},
        EndCase{"W*.DAT @0E@ @07@", {"WCTEXT.DAT"}, {}, {}},
        EndCase{"WCTEXT.DA? @0E@ @07@", {"WCTEXT.DAT"}, {}, {}},
        EndCase{"./WCTEXT.DAT @0E@ @07@", {"WCTEXT.DAT"}, {}, {}},
        EndCase{"/C.DAT @0E@ @07@", {}, MissingRows("/C.DAT"), kMissingLog}));

// The front end writes in light grey and leaves the background as the
// console found it at start.
TEST_F(FrontEndTest, WritesInLightGreyOnTheStartBackground) {
  WriteConfig();
  // Repeats the steps of RestartConsole by hand, since that would put the start attribute back to
  // 0x07 before the console reads it.
  ShutdownConsole();
  device_ = SnapshotDevice{};
  device_.startAttribute = 0x1E;  // yellow on blue under the cursor at start
  ConsoleScreen() = ScreenModel{};
  InitConsole(&device_);
  Run("");
  for (int row : {2, 4, 6, 7, 8}) {
    for (int column = 1; column <= 20; ++column) {
      // The high half of 0x1E, the background 1, is kept and the low half becomes the front end's
      // colour 7, which gives 0x17.
      EXPECT_EQ(ScreenAttribute(column, row), 0x17) << "column " << column << ", row " << row;
    }
  }
}

// The log is opened afresh by each run, so this shows that opening adds to the end and that
// earlier lines survive two reports.
TEST_F(FrontEndTest, TwoMissingFileReportsAppendTwoGroupsOfLines) {
  WriteConfig();
  WriteFileBytes(kLog, "earlier\r\n");
  Run("A.DAT 1 2");
  Run("B.DAT 1 2");
  EXPECT_EQ(ReadFileBytes(kLog), "earlier\r\n" + kMissingLog + kMissingLog);
}

TEST_F(FrontEndTest, ALogThatCannotBeOpenedStopsTheReportBeforeTheMessageAndTheTone) {
  WriteConfig();
  WriteFileBytes(kLog, "earlier\r\n");
  ASSERT_EQ(chmod(kLog.c_str(), 0444), 0);
  HaltOutcome outcome = Run("NOFILE.DAT @0E@ @07@");
  EXPECT_EQ(outcome.exitCode, 5);
  EXPECT_EQ(outcome.standardOutput.rfind("Runtime error 005 at 0005:", 0), 0u)
      << outcome.standardOutput;
  // Nothing after the banner: not even the report's empty line.
  EXPECT_EQ(CursorRow(), 3);
  EXPECT_TRUE(device_.tones.empty());
  EXPECT_FALSE(HasRow(TrimmedRows(ConsoleScreen()), "TARV PRO! *CANNOT* find the file you have"));
  EXPECT_EQ(ReadFileBytes(kLog), "earlier\r\n");
}

// The switches and the missing configuration file hand over to the help or
// the configuration mode, whatever follows and whether TARV.CFG is there.
TEST_F(FrontEndTest, SlashHShowsTheHelpWithoutAConfigurationFile) {
  for (const char* line : {"/H", "/h WCTEXT.DAT @0E@ @07@"}) {
    SCOPED_TRACE(line);
    // Without a fresh console the second command line would find the first one's banner, help text
    // and waits and pass on them.
    RestartConsole();
    HaltOutcome outcome = Run(line);
    // The help halts the program itself, so there is an exit code 0 here where a plain return
    // would leave none.
    EXPECT_EQ(outcome.exitCode, 0);
    const std::vector<std::string> rows = TrimmedRows(ConsoleScreen());
    EXPECT_TRUE(HasRow(rows, kBanner));
    EXPECT_TRUE(HasRow(rows, "Extended Help Option Selected!"));
    ASSERT_FALSE(device_.waits.empty());
    EXPECT_EQ(device_.waits.front(), 2000);
    // /H is looked at before the configuration file, so the missing file is neither announced nor
    // created.
    EXPECT_FALSE(PathExists("TARV.CFG"));
    EXPECT_FALSE(PathExists(kLog));
  }
}

// The announcement comes only when TARV.CFG is absent and the switch is not /C, because the switch
// is tested first: "/c" without the file goes straight to the configuration mode.
struct ConfigCase {
  const char* commandLine;
  bool configPresent;
  bool announcesMissingFile;
};

void PrintTo(const ConfigCase& c, std::ostream* out) {
  *out << "command line \"" << c.commandLine << "\""
       << (c.configPresent ? ", TARV.CFG present" : ", no TARV.CFG");
}

class FrontEndConfigures : public FrontEndTest, public testing::WithParamInterface<ConfigCase> {};

TEST_P(FrontEndConfigures, RunsTheConfigurationModeAndEditsNoPromptFile) {
  const ConfigCase& c = GetParam();
  if (c.configPresent) WriteConfig();
  WriteFileBytes("WCTEXT.DAT", kPromptBytes);
  device_.AddKeys("Q");
  HaltOutcome outcome = Run(c.commandLine);
  EXPECT_FALSE(outcome.exitCode.has_value()) << "exit code " << *outcome.exitCode;

  // What stood on the screen when the configuration mode first cleared it.
  ASSERT_FALSE(device_.beforeClear.empty());
  std::vector<std::string> expected{"", kBanner};
  if (c.announcesMissingFile) {
    expected.insert(expected.end(), {"", "Configuration file missing, creating a new one."});
  }
  expected.insert(expected.end(), {"", "Configuration Option Selected!"});
  expected.resize(kScreenRows);
  EXPECT_EQ(device_.beforeClear.front(), expected);
  std::vector<int> waits(c.announcesMissingFile ? 3 : 2, 2000);
  ASSERT_GE(device_.waits.size(), waits.size());
  EXPECT_EQ(std::vector<int>(device_.waits.begin(),
                             device_.waits.begin() + static_cast<long>(waits.size())),
            waits);

  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), kPromptBytes);
  EXPECT_EQ(ReadFileBytes("TARV.CFG").size(), 83u);
  const std::string bbs = c.configPresent ? "Test BBS" : kPlaceholderBbsName;
  EXPECT_EQ(ReadFileBytes(kLog),
            std::string(65, '-') + "\r\n* TARV PRO! Now Configured to: " + bbs + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Paths, FrontEndConfigures,
                         testing::Values(ConfigCase{"/C", true, false},
                                         ConfigCase{"/c WCTEXT.DAT @0E@ @07@", false, false},
                                         ConfigCase{"", false, true},
                                         ConfigCase{"WCTEXT.DAT @0E@ @07@", false, true},
                                         ConfigCase{"/H.DAT", false, true}));

// Prompt-file runs: the name's table row picks the separator and the module.
struct RunCase {
  const char* commandLine;
  const char* fileOnDisk;
  // Also the name the file must have after the run: with "wcText.dat" typed, WCTEXT.DAT is on the
  // disk before and wcText.dat after.
  const char* typedName;
  std::size_t separator;
  const char* moduleName;
  const char* symbols;  // as the edit-commands line quotes them
};

void PrintTo(const RunCase& c, std::ostream* out) {
  *out << "command line \"" << c.commandLine << "\"";
}

class FrontEndRunsAModule : public FrontEndTest, public testing::WithParamInterface<RunCase> {};

TEST_P(FrontEndRunsAModule, LogsTheRunAroundTheModule) {
  const RunCase& c = GetParam();
  WriteConfig();
  const std::string before = PromptFileBytes(40, 3);
  WriteFileBytes(c.fileOnDisk, before);
  HaltOutcome outcome = Run(c.commandLine);
  EXPECT_FALSE(outcome.exitCode.has_value()) << outcome.standardOutput;

  ASSERT_EQ(device_.beforeClear.size(), 2u);
  std::vector<std::string> banner{"", kBanner};
  banner.resize(kScreenRows);
  EXPECT_EQ(device_.beforeClear[0], banner);
  EXPECT_NE(device_.beforeClear[1][3].find(std::string(c.moduleName) + " Module Loaded"),
            std::string::npos)
      << device_.beforeClear[1][3];
  ASSERT_FALSE(device_.waits.empty());
  EXPECT_EQ(device_.waits.front(), 2000);

  EXPECT_EQ(ReadFileBytes(kLog),
            std::string(c.separator, '-') + "\r\n! Processing Prompt File: " + c.typedName +
                "\r\n^ Prompt file edited according to commands: " + c.symbols +
                "\r\n% Prompt file successfully closed and saved.\r\n");
  const std::vector<std::string> entries = DirectoryEntries();
  EXPECT_EQ(entries, (std::vector<std::string>{"TARV.CFG", kLog, c.typedName}));
  const std::string after = ReadFileBytes(c.typedName);
  EXPECT_EQ(after.size(), before.size());
  EXPECT_NE(after, before);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FrontEndRunsAModule,
    testing::Values(
        RunCase{"WCTEXT.DAT @0E@ @07@", "WCTEXT.DAT", "WCTEXT.DAT", 67, "Wctext", "@0E@, @07@"},
        RunCase{"WCTEXTR.DAT @0E@ @07@", "WCTEXTR.DAT", "WCTEXTR.DAT", 66, "Wctext", "@0E@, @07@"},
        RunCase{"TCTEXT.DAT @0E@ @07@", "TCTEXT.DAT", "TCTEXT.DAT", 66, "Tctext", "@0E@, @07@"},
        RunCase{"TCTEXTR.DAT @0E@ @07@", "TCTEXTR.DAT", "TCTEXTR.DAT", 66, "Tctext", "@0E@, @07@"},
        RunCase{"WCFTEXT.DAT @0E@ @07@", "WCFTEXT.DAT", "WCFTEXT.DAT", 66, "Wcftext", "@0E@, @07@"},
        RunCase{"WCFTEXTR.DAT @0E@ @07@", "WCFTEXTR.DAT", "WCFTEXTR.DAT", 66, "Wcftext",
                "@0E@, @07@"},
        // Lower case finds the table row and is logged as typed.
        RunCase{"wcText.dat @0E@ @0f@", "WCTEXT.DAT", "wcText.dat", 67, "Wctext", "@0E@, @0f@"},
        // A fourth argument is ignored.
        RunCase{"tctextr.dat @1F@ @0a@ @4F@", "tctextr.dat", "tctextr.dat", 66, "Tctext",
                "@1F@, @0a@"}));

// The run's lines are lost with the buffer; what the log's opening did
// stays: a missing log is there, empty, and a mark near the end is cut.
TEST_F(FrontEndTest, AStopInsideTheModuleLeavesTheRunsLinesOutOfTheLog) {
  // Each case gives the log before the run and after it. An empty string in the last row means
  // that the log must exist with no bytes in it, which the existence check below tells apart from
  // no log at all.
  const struct {
    const char* what;
    const char* before;  // nullptr: no log yet
    const char* after;
  } cases[] = {
      {"a log of earlier runs", "earlier\r\n", "earlier\r\n"},
      {"a log ending in a mark", "earlier\r\n\x1a", "earlier\r\n"},
      {"no log", nullptr, ""},
  };
  WriteConfig();
  WriteFileBytes("WCTEXT.DAT", kPromptBytes);
  // Makes opening the prompt file fail with error 5 after the log is already open. Once is enough
  // for all cases, since a stopped run leaves the file and its mode alone. As above, root would
  // not be stopped by it.
  ASSERT_EQ(chmod("WCTEXT.DAT", 0444), 0);
  for (const auto& c : cases) {
    // Clears away the log of the case before, without which the last case would not start with
    // none. Removing a file that is not there is no error, so the first case passes too.
    std::filesystem::remove(kLog);
    if (c.before != nullptr) WriteFileBytes(kLog, c.before);
    HaltOutcome outcome = Run("WCTEXT.DAT @0E@ @07@");
    EXPECT_EQ(outcome.exitCode, 5) << c.what;
    EXPECT_EQ(outcome.standardOutput, "Runtime error 005 at 0002:0001.\n") << c.what;
    ASSERT_TRUE(PathExists(kLog)) << c.what;
    EXPECT_EQ(ReadFileBytes(kLog), c.after) << c.what;
    EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), kPromptBytes) << c.what;
    // The stop comes at the opening of the prompt file, before a temporary file has been made.
    EXPECT_FALSE(PathExists("TARVPRO.TMP")) << c.what;
  }
}

// The lookup that finds a name's spelling on disk, made to fail: the name
// is taken as typed, and the prompt file typed in small letters is not found.
TEST_F(FrontEndTest, AFailedNameLookupTakesTheNameAsTyped) {
  WriteConfig();
  WriteFileBytes("WCTEXT.DAT", kPromptBytes);
  FileFault lookups{FileCallKind::kNameLookup, 1, 162, "wctext.dat", 0, true};
  HaltOutcome outcome;
  {
    FaultyFileCalls faults({lookups});
    outcome = Run("wctext.dat @0E@ @07@");
    EXPECT_GE(faults.FaultsGiven(), 1);
  }
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.standardOutput, "Runtime error 002 at 0002:0001.\n");
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), kPromptBytes);
  EXPECT_FALSE(PathExists("TARVPRO.TMP"));
}

}  // namespace
