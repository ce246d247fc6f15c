// What is typed reaches zezera21.exe as it reaches the Linux build: keys
// piped into it without a console, byte by byte as PC keys; and command-line
// symbols the code page lacks, such as the euro sign and the snowman, as
// their UTF-8 bytes (never "?"), with the 127-character cut where Linux has
// it. Each run is set beside the Linux build's run of the same command.
#include <gtest/gtest.h>

#include "e2e/piped_key_streams.h"
#include "e2e/wine/wine_fixture.h"

namespace {

std::vector<std::string> WindowsCommand(const std::vector<std::string>& args) {
  std::vector<std::string> command = WineLauncher();
  command.push_back(kWindowsProgramPath);
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

struct WindowsPipedKeys : testing::TestWithParam<PipedKeyStream> {};

TEST_P(WindowsPipedKeys, GiveTheLinuxBuildsNamesAtOnceAndOneByOne) {
  const PipedKeyStream& stream = GetParam();
  const ConfigFields expected{83, stream.bbsName, stream.sysOpName, "", 0};
  const PipedRun linuxRun = RunWithPipedKeys({kProgramPath, "/C"}, stream.keys, false);
  for (bool oneByOne : {false, true}) {
    SCOPED_TRACE(std::string(oneByOne ? "one by one: " : "at once: ") + HexBytes(stream.keys));
    const PipedRun run = RunWithPipedKeys(WindowsCommand({"/C"}), stream.keys, oneByOne);
    EXPECT_EQ(run.exitCode, stream.exitCode) << run.output;
    EXPECT_EQ(run.config, expected);
    // The same text as the Linux build's, at either speed.
    EXPECT_EQ(run.output, linuxRun.output);
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, WindowsPipedKeys, testing::ValuesIn(PipedKeyStreams()),
                         [](const testing::TestParamInfo<PipedKeyStream>& param) {
                           return std::string(param.param.name);
                         });

// One 161-byte prompt record holding text.
std::string Record(const std::string& text) {
  std::string record(161, '\0');
  record[0] = static_cast<char>(text.size());
  record.replace(1, text.size(), text);
  return record;
}

struct CommandLineCase {
  const char* name;
  std::vector<std::string> args;  // as typed, in UTF-8
  bool runs;                      // a prompt-file run, or no pass at all
  std::string after;              // the prompt file after the run
};

void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << c.name; }

// The questions and the symbols the program must tell apart.
const std::string kPromptFile = Record("Is it? hello? 5\xE2\x82\xAC or \xE2\x98\x83 ?") +
                                Record("caf\xC3\xA9\xE2\x98\x83 and caf\x82 ?");

struct WindowsCommandLine : testing::TestWithParam<CommandLineCase> {};

TEST_P(WindowsCommandLine, IsTakenAsTheLinuxBuildTakesIt) {
  const CommandLineCase& c = GetParam();
  ProcessResult runs[2];
  std::string prompt[2];
  std::string log[2];
  for (int windows = 0; windows < 2; ++windows) {
    SCOPED_TRACE(windows == 1 ? "Windows" : "Linux");
    ScopedTempDir dir;
    WriteConfigFile();
    WriteFileBytes("WCTEXT.DAT", kPromptFile);
    ProcessOptions options;
    options.workDir = dir.path();
    options.newSession = true;
    std::vector<std::string> command = {kProgramPath};
    command.insert(command.end(), c.args.begin(), c.args.end());
    runs[windows] = RunProcess(windows == 1 ? WindowsCommand(c.args) : command, options);
    EXPECT_EQ(runs[windows].exitCode, 0) << runs[windows].standardOutput;
    prompt[windows] = ReadFileBytes("WCTEXT.DAT");
    log[windows] = PathExists("TARVLOG.LOG") ? ReadFileBytes("TARVLOG.LOG") : "";
    EXPECT_EQ(prompt[windows], c.after);
    EXPECT_EQ(log[windows].find("! Processing Prompt File") != std::string::npos, c.runs)
        << log[windows];
  }
  EXPECT_EQ(runs[1].standardOutput, runs[0].standardOutput);
  EXPECT_EQ(log[1], log[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, WindowsCommandLine,
    testing::Values(
        // The euro sign matches its three UTF-8 bytes and no question mark.
        CommandLineCase{"EuroSign",
                        {"WCTEXT.DAT", "\xE2\x82\xAC", "XYZ"},
                        true,
                        Record("Is it? hello? 5XYZ or \xE2\x98\x83 ?") +
                            Record("caf\xC3\xA9\xE2\x98\x83 and caf\x82 ?")},
        CommandLineCase{
            "Snowman",
            {"WCTEXT.DAT", "\xE2\x98\x83", "abc"},
            true,
            Record("Is it? hello? 5\xE2\x82\xAC or abc ?") + Record("caf\xC3\xA9"
                                                                    "abc and caf\x82 ?")},
        // With the snowman in it, the whole argument is UTF-8: its e acute is
        // C3 A9, not the code page's 82h. (The record's letters are compared
        // as capitals, so the symbols are typed in capitals.)
        CommandLineCase{"AccentWithSnowman",
                        {"WCTEXT.DAT", "CAF\xC3\xA9\xE2\x98\x83", "12345678"},
                        true,
                        Record("Is it? hello? 5\xE2\x82\xAC or \xE2\x98\x83 ?") +
                            Record("12345678 and caf\x82 ?")},
        CommandLineCase{"AccentAlone",
                        {"WCTEXT.DAT", "CAF\xC3\xA9", "CAFE"},
                        true,
                        Record("Is it? hello? 5\xE2\x82\xAC or \xE2\x98\x83 ?") +
                            Record("caf\xC3\xA9\xE2\x98\x83 and CAFE ?")},
        // A file name with the euro sign is no wildcard: WCTEXT.DAT is not
        // found by it, so the missing-file report shows.
        CommandLineCase{
            "EuroInTheFileName", {"WCTEXT\xE2\x82\xAC.DAT", "@0E@", "@07@"}, false, kPromptFile},
        // 127 characters of arguments, the last one whole: a run on both.
        CommandLineCase{"CutAfterTheLastArgument",
                        {"WCTEXT.DAT", std::string(114, 'S'), "X"},
                        true,
                        kPromptFile},
        // One more, and the last argument is cut off: the usage screen on both.
        CommandLineCase{"CutInsideTheLastArgument",
                        {"WCTEXT.DAT", std::string(115, 'S'), "X"},
                        false,
                        kPromptFile}),
    [](const testing::TestParamInfo<CommandLineCase>& param) {
      return std::string(param.param.name);
    });

}  // namespace
