// ZEZERA21.EXE in DOSBox against the Linux build on the same inputs: the
// prompt-file runs of every module, the reports and the help, the
// configuration mode with keys from a redirected file, a read-only prompt
// file, the command tail as DOS gives it, and wildcards. Each case runs in a
// fresh directory of its own; the files it leaves, its exit code and the
// screen it leaves behind are the Linux build's, byte for byte and cell for
// cell.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/dos/dos_session.h"
#include "e2e/e2e_fixture.h"
#include "e2e/piped_key_streams.h"
#include "screen/cp437.h"
#include "support/expected_help.h"

namespace {

DosCase Case(const std::string& name, const std::string& arguments,
             const std::string& keysFile = "") {
  DosCase c;
  c.name = name;
  c.arguments = arguments;
  c.keysFile = keysFile;
  return c;
}

// Two files' bytes, told apart by their sizes and the first byte that
// differs rather than printed whole.
void ExpectSameBytes(const std::string& dos, const std::string& expected, const std::string& what) {
  if (dos == expected) return;
  std::size_t at = 0;
  while (at < dos.size() && at < expected.size() && dos[at] == expected[at]) ++at;
  ADD_FAILURE() << what << ": " << dos.size() << " bytes on DOS, " << expected.size()
                << " expected; the first difference at byte " << at;
}

std::string Capitals(std::string name) {
  for (char& ch : name) ch = static_cast<char>(FoldLetter(static_cast<unsigned char>(ch)));
  return name;
}

// The files of a case's directory after the run, all of them. DOS keeps
// every name in capitals, where the Linux build gives the rewritten file
// the name as typed.
void ExpectSameFiles(const CaseOutcome& outcome) {
  const std::vector<std::string> names = DirectoryEntries(outcome.linuxBuild.directory);
  std::vector<std::string> dosNames;
  for (const std::string& name : names) dosNames.push_back(Capitals(name));
  std::sort(dosNames.begin(), dosNames.end());
  EXPECT_EQ(DirectoryEntries(outcome.dos.directory), dosNames);
  for (const std::string& name : names) {
    const std::string dosFile = outcome.dos.directory + "/" + Capitals(name);
    if (!PathExists(dosFile)) continue;
    ExpectSameBytes(ReadFileBytes(dosFile),
                    ReadFileBytes(outcome.linuxBuild.directory + "/" + name),
                    name + " against the Linux build's");
  }
}

void ExpectSameRun(const CaseOutcome& outcome, bool screens = true) {
  EXPECT_TRUE(outcome.dos.exitCode.has_value()) << "no exit code from DOS";
  EXPECT_EQ(outcome.dos.exitCode, outcome.linuxBuild.exitCode);
  ExpectSameFiles(outcome);
  if (screens) ExpectSameCells(outcome.dos.screen, outcome.linuxBuild.screen);
}

std::string PromptFileIn(const std::string& directory, const std::string& name, int records,
                         int seed) {
  const std::string path = directory + "/" + name;
  MakePromptFile(path, records, seed);
  return ReadFileBytes(path);
}

void WriteConfigIn(const std::string& directory, const std::string& bbsName = "Harbour Light BBS",
                   const std::string& sysOpName = "Test SysOp") {
  WriteFileBytes(directory + "/TARV.CFG", ConfigFileImage(bbsName, sysOpName));
}

struct ModuleCase {
  const char* directory;
  const char* fileOnDisk;
  const char* arguments;  // the name as typed, the two symbols
  const char* symbol1;
  const char* symbol2;
  const char* moduleName;
};

// One of each module, and the R files' names typed in lower case, which DOS
// finds as they are on the disk and the log keeps as typed.
const ModuleCase kModuleCases[] = {
    {"WCTEXT", "WCTEXT.DAT", "WCTEXT.DAT @0E@ @07@", "@0E@", "@07@", "Wctext"},
    {"TCTEXT", "TCTEXT.DAT", "TCTEXT.DAT @0E@ @0C@", "@0E@", "@0C@", "Tctext"},
    {"WCFTEXT", "WCFTEXT.DAT", "WCFTEXT.DAT @07@ @0F@", "@07@", "@0F@", "Wcftext"},
    {"WCTEXTR", "WCTEXTR.DAT", "wctextr.dat @0E@ @07@", "@0E@", "@07@", "Wctext"},
    {"TCTEXTR", "TCTEXTR.DAT", "tctextr.DAT @0C@ @0A@", "@0C@", "@0A@", "Tctext"},
    {"WCFTEXTR", "WCFTEXTR.DAT", "WcfTextR.Dat @0B@ @09@", "@0B@", "@09@", "Wcftext"},
};

}  // namespace

// The farewell screen, the rewritten file and the four log lines of every
// module.
TEST(DosProgram, PromptRunsOfEveryModuleAreTheLinuxBuilds) {
  DosMachine machine;
  std::vector<std::string> originals;
  int seed = 20;
  for (const ModuleCase& c : kModuleCases) {
    const std::string directory = AddCase(machine, Case(c.directory, c.arguments));
    WriteConfigIn(directory);
    originals.push_back(PromptFileIn(directory, c.fileOnDisk, 150, ++seed));
  }
  const std::vector<CaseOutcome> outcomes = RunCases(machine);
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const ModuleCase& c = kModuleCases[i];
    SCOPED_TRACE(c.arguments);
    ExpectSameRun(outcomes[i]);
    EXPECT_EQ(outcomes[i].dos.exitCode, 0);
    ExpectSameBytes(ReadFileBytes(outcomes[i].dos.directory + "/" + c.fileOnDisk),
                    ExpectedRewrite(originals[i], c.symbol1, c.symbol2), "the rewritten file");
    const std::string typed =
        std::string(c.arguments).substr(0, std::string(c.arguments).find(' '));
    // After the module's line of dashes, the run's three lines.
    const std::string log = ReadFileBytes(outcomes[i].dos.directory + "/TARVLOG.LOG");
    const std::string lines = LogText(
        {"! Processing Prompt File: " + typed,
         std::string("^ Prompt file edited according to commands: ") + c.symbol1 + ", " + c.symbol2,
         "% Prompt file successfully closed and saved."});
    EXPECT_TRUE(log.starts_with("---") && log.ends_with("-\r\n" + lines)) << log;
    EXPECT_TRUE(ScreenContains(outcomes[i].dos.screen, "Thank you for using TARV PRO!"))
        << ScreenPicture(outcomes[i].dos.screen);
  }
}

// The missing-file report (and its log line), the usage screen with no
// arguments and with two, and the extended help, which scrolls the screen
// once.
TEST(DosProgram, ReportsAndTheHelpAreTheLinuxBuilds) {
  DosMachine machine;
  WriteConfigIn(AddCase(machine, Case("MISSING", "WCTEXT.DAT @0E@ @07@")));
  WriteConfigIn(AddCase(machine, Case("USAGE", "")));
  const std::string twoArguments = AddCase(machine, Case("USAGE2", "WCTEXT.DAT @0E@"));
  WriteConfigIn(twoArguments);
  PromptFileIn(twoArguments, "WCTEXT.DAT", 20, 3);
  AddCase(machine, Case("HELP", "/H"));
  WriteConfigIn(AddCase(machine, Case("HELPLOW", "/h WCTEXT.DAT ignored")));

  const std::vector<CaseOutcome> outcomes = RunCases(machine);
  for (const CaseOutcome& outcome : outcomes) {
    SCOPED_TRACE(outcome.dos.directory);
    ExpectSameRun(outcome);
    EXPECT_EQ(outcome.dos.exitCode, 0);
  }
  EXPECT_TRUE(ScreenContains(outcomes[0].dos.screen, "TARV PRO! *CANNOT* find the file you have"))
      << ScreenPicture(outcomes[0].dos.screen);
  EXPECT_TRUE(PathExists(outcomes[0].dos.directory + "/TARVLOG.LOG"));
  EXPECT_EQ(CapturedRowTrimmed(outcomes[3].dos.screen, 24), kExpectedHelp.back())
      << ScreenPicture(outcomes[3].dos.screen);
}

// The configuration mode with its keys from a redirected file, as a SysOp's
// script feeds it: TARV.CFG and the log byte for byte, for the streams the
// Linux and the Windows builds are held to; and a prompt-file run without
// TARV.CFG, which configures instead.
TEST(DosProgram, ConfigurationFromRedirectedKeysIsTheLinuxBuilds) {
  DosMachine machine;
  const std::vector<PipedKeyStream>& streams = PipedKeyStreams();
  for (std::size_t i = 0; i < streams.size(); ++i) {
    DosCase c = Case("KEYS" + std::to_string(i), "/C", "KEYS.TXT");
    c.linuxHeadless = true;
    const std::string directory = AddCase(machine, c);
    WriteConfigIn(directory, kPipedOldBbs, kPipedOldSysOp);
    WriteFileBytes(directory + "/KEYS.TXT", streams[i].keys);
  }
  DosCase firstRun = Case("NOCFG", "WCTEXT.DAT @0E@ @07@", "KEYS.TXT");
  firstRun.linuxHeadless = true;
  const std::string directory = AddCase(machine, firstRun);
  const std::string original = PromptFileIn(directory, "WCTEXT.DAT", 20, 5);
  WriteFileBytes(directory + "/KEYS.TXT", "G1Lantern Hill BBS\r2Night Owl\rQQ");

  const std::vector<CaseOutcome> outcomes = RunCases(machine);
  for (std::size_t i = 0; i < streams.size(); ++i) {
    SCOPED_TRACE(streams[i].name);
    ExpectSameRun(outcomes[i], false);
    EXPECT_EQ(outcomes[i].dos.exitCode, streams[i].exitCode);
    const ConfigFields fields =
        ReadConfigFields(ReadFileBytes(outcomes[i].dos.directory + "/TARV.CFG"));
    EXPECT_EQ(fields.bbsName, streams[i].bbsName);
    EXPECT_EQ(fields.sysOpName, streams[i].sysOpName);
  }
  const CaseOutcome& configured = outcomes.back();
  ExpectSameRun(configured, false);
  EXPECT_EQ(configured.dos.exitCode, 0);
  ExpectSameBytes(ReadFileBytes(configured.dos.directory + "/WCTEXT.DAT"), original, "WCTEXT.DAT");
  EXPECT_EQ(ReadConfigFields(ReadFileBytes(configured.dos.directory + "/TARV.CFG")).bbsName,
            "Lantern Hill BBS");
}

// A read-only prompt file: DOS refuses to open it for writing (error 5),
// the run stops with the status screen still up and the runtime error below
// it, and nothing is changed.
TEST(DosProgram, ReadOnlyPromptFileStopsWith005AsOnLinux) {
  DosMachine machine;
  if (!DosCanSeeReadOnlyFiles(machine)) {
    GTEST_SKIP()
        << "root cannot make a file immutable here, and DOSBox shows no other read-only file";
  }
  DosCase c = Case("READONLY", "WCTEXT.DAT @0E@ @07@");
  c.readOnlyPrompt = true;
  const std::string directory = AddCase(machine, c);
  WriteConfigIn(directory);
  const std::string original = PromptFileIn(directory, "WCTEXT.DAT", 30, 7);

  const std::vector<CaseOutcome> outcomes = RunCases(machine);
  const CaseOutcome& outcome = outcomes.front();
  ExpectSameRun(outcome);
  EXPECT_EQ(outcome.dos.exitCode, 5);
  EXPECT_EQ(CapturedText(outcome.dos.screen, 19, 49, 79), "Runtime error 005 at 0002:0001.")
      << ScreenPicture(outcome.dos.screen);
  // Written through DOS, which leaves the cells' colours alone: the status
  // screen's white on blue, where Linux shows the terminal's own.
  EXPECT_EQ(ColorRuns(outcome.dos.screen, 19, 1, 79), "15/1*79");
  // DOSBox's processor lets the alignment-check flag change, as an
  // 80486's does (it does so whatever its cputype).
  EXPECT_EQ(CapturedText(outcome.dos.screen, 19, 30, 48), "Detected 80486 Cpu.");
  ExpectSameBytes(ReadFileBytes(outcome.dos.directory + "/WCTEXT.DAT"), original, "WCTEXT.DAT");
  EXPECT_FALSE(PathExists(outcome.dos.directory + "/TARVPRO.TMP"));
}

// The command tail as DOS hands it over, untouched by the C library's
// start-up: the longest DOS gives (a blank and 125 characters), a longer
// line that DOS itself cuts, quotes kept as characters, an argument that
// starts with "@" taken as itself rather than as a file of arguments, and
// wildcards left for the program's own directory search (which ends
// silently on a name that is not a prompt file's, reports one it cannot
// find, and never expands a pattern into names).
TEST(DosProgram, CommandTailAndWildcardsAreTheLinuxBuilds) {
  DosMachine machine;
  // " WCTEXT.DAT @0E@ " is 17 characters of DOS's 126.
  const std::string longest(109, 'L');
  const std::string tooLong(150, 'T');
  std::vector<DosCase> cases = {
      Case("TAIL126", "WCTEXT.DAT @0E@ " + longest),
      Case("TAILCUT", "WCTEXT.DAT @0E@ " + tooLong),
      Case("QUOTES", "WCTEXT.DAT \"@0E@\" \"@07@\""),
      Case("ATFILE", "WCTEXT.DAT @0E@ @07@"),
      Case("STAR", "W*.DAT @0E@ @07@"),
      Case("QUESTION", "WCTEXT?.DAT @0E@ @07@"),
      Case("NOMATCH", "X*.DAT @0E@ @07@"),
      Case("STARSTAR", "*.* @0E@ @07@"),
  };
  cases[1].linuxArguments = {"WCTEXT.DAT", "@0E@", tooLong.substr(0, longest.size())};
  std::vector<std::string> originals;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string directory = AddCase(machine, cases[i]);
    WriteConfigIn(directory);
    originals.push_back(PromptFileIn(directory, "WCTEXT.DAT", 40, 30 + static_cast<int>(i)));
  }
  // A C library that reads "@name" as a file of arguments would take
  // symbol 1 from here.
  WriteFileBytes(machine.driveC + "/ATFILE/0E@", "@0B@ @0C@\r\n");

  const std::vector<CaseOutcome> outcomes = RunCases(machine);
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    ExpectSameRun(outcomes[i]);
    EXPECT_EQ(outcomes[i].dos.exitCode, 0);
  }
  const auto log = [&](std::size_t i) {
    return ReadFileBytes(outcomes[i].dos.directory + "/TARVLOG.LOG");
  };
  EXPECT_NE(log(0).find("commands: @0E@, " + longest + "\r\n"), std::string::npos) << log(0);
  EXPECT_NE(log(1).find("commands: @0E@, " + tooLong.substr(0, 109) + "\r\n"), std::string::npos)
      << log(1);
  EXPECT_NE(log(2).find("commands: \"@0E@\", \"@07@\"\r\n"), std::string::npos) << log(2);
  ExpectSameBytes(ReadFileBytes(outcomes[3].dos.directory + "/WCTEXT.DAT"),
                  ExpectedRewrite(originals[3], "@0E@", "@07@"), "the rewritten file");
  for (std::size_t i = 4; i < outcomes.size(); ++i) {
    ExpectSameBytes(ReadFileBytes(outcomes[i].dos.directory + "/WCTEXT.DAT"), originals[i],
                    cases[i].name + ": WCTEXT.DAT");
  }
  EXPECT_TRUE(ScreenContains(outcomes[6].dos.screen, "TARV PRO! *CANNOT* find the file you have"))
      << ScreenPicture(outcomes[6].dos.screen);
}
