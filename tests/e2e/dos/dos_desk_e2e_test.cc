// ZEZERA21.EXE started where a SysOp's prompt stands: at the top of the
// screen, in the middle, on the last row and after the screen has scrolled,
// from a batch file with ECHO ON and with ECHO OFF. Every mode must end, with
// the Linux build's exit code and files; the run, which clears the screen,
// leaves the Linux build's screen too. And the program in the least memory
// it is said to need.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/dos/dos_session.h"
#include "e2e/e2e_fixture.h"

namespace {

// Batch lines that leave the prompt at a given place: ECHO ON or OFF, then
// lines echoed (each echoed command takes a row more with ECHO ON).
struct Place {
  const char* name;  // two capitals, for the directory's name
  bool echoOn;
  int lines;
};
const Place kPlaces[] = {
    {"TN", true, 0},   // the top, ECHO ON
    {"MN", true, 6},   // the middle
    {"LN", true, 12},  // about the last row
    {"SN", true, 30},  // after a scroll
    {"TF", false, 0},  // the top, ECHO OFF
    {"MF", false, 12}, {"LF", false, 24}, {"SF", false, 40},
};

std::vector<std::string> LinesFor(const Place& place) {
  std::vector<std::string> lines = {place.echoOn ? "echo on" : "echo off"};
  for (int i = 0; i < place.lines; ++i)
    lines.push_back("echo Line " + std::to_string(i + 1) + " of the board's log");
  return lines;
}

struct Mode {
  const char* name;  // at most six capitals
  const char* arguments;
  bool config;
  const char* keys;  // a keys file's text for /C; nullptr: none
};
const Mode kModes[] = {
    {"RUN", "WCTEXT.DAT @0E@ @07@", true, nullptr},
    {"MISS", "NOFILE.DAT @0E@ @07@", true, nullptr},
    {"USAGE", "", true, nullptr},
    {"HELP", "/H", true, nullptr},
    {"CONF", "/C", true, "G1Lantern Hill BBS\r2Night Owl\rQQ"},
};

void ExpectSameFiles(const CaseOutcome& outcome) {
  for (const std::string& name : DirectoryEntries(outcome.linuxBuild.directory)) {
    const std::string dosFile = outcome.dos.directory + "/" + name;
    ASSERT_TRUE(PathExists(dosFile)) << name << " missing on DOS";
    EXPECT_TRUE(ReadFileBytes(dosFile) == ReadFileBytes(outcome.linuxBuild.directory + "/" + name))
        << name << " differs from the Linux build's";
  }
}

}  // namespace

TEST(DosAtTheDesk, EveryModeEndsWhereverThePromptStands) {
  DosMachine machine;
  struct Added {
    const Mode* mode;
    const Place* place;
  };
  std::vector<Added> added;
  for (const Mode& mode : kModes) {
    for (const Place& place : kPlaces) {
      DosCase c;
      c.name = std::string(mode.name) + place.name;
      c.arguments = mode.arguments;
      c.before = LinesFor(place);
      if (mode.keys != nullptr) {
        c.keysFile = "KEYS.TXT";
        c.linuxHeadless = true;
      }
      const std::string directory = AddCase(machine, c);
      if (mode.config)
        WriteFileBytes(directory + "/TARV.CFG", ConfigFileImage("Harbour Light BBS", "Test SysOp"));
      if (mode.keys != nullptr) WriteFileBytes(directory + "/KEYS.TXT", mode.keys);
      MakePromptFile(directory + "/WCTEXT.DAT", 60, 7);
      added.push_back({&mode, &place});
    }
  }
  const std::vector<CaseOutcome> outcomes = RunCases(machine);
  ASSERT_EQ(outcomes.size(), added.size());
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    SCOPED_TRACE(std::string(added[i].mode->name) + " from " + added[i].place->name);
    ASSERT_TRUE(outcomes[i].dos.exitCode.has_value()) << "the DOS run never ended";
    EXPECT_EQ(outcomes[i].dos.exitCode, outcomes[i].linuxBuild.exitCode);
    ExpectSameFiles(outcomes[i]);
    if (std::string(added[i].mode->name) == "RUN") {
      ExpectSameCells(outcomes[i].dos.screen, outcomes[i].linuxBuild.screen);
    }
  }
}

// DOSBox's memsize=3 is the least the program runs in; 4 is what it is
// promised to run in.
TEST(DosAtTheDesk, RunsInFourMegabytes) {
  for (int megabytes : {4, 3}) {
    DosMachine machine;
    machine.memSizeMb = megabytes;
    DosCase c;
    c.name = "SMALL";
    c.arguments = "WCTEXT.DAT @0E@ @07@";
    const std::string directory = AddCase(machine, c);
    WriteFileBytes(directory + "/TARV.CFG", ConfigFileImage("Harbour Light BBS", "Test SysOp"));
    MakePromptFile(directory + "/WCTEXT.DAT", 400, 9);
    const std::vector<CaseOutcome> outcomes = RunCases(machine);
    ASSERT_EQ(outcomes.size(), 1u);
    SCOPED_TRACE("memsize=" + std::to_string(megabytes));
    EXPECT_EQ(outcomes[0].dos.exitCode, 0);
    ExpectSameFiles(outcomes[0]);
    ExpectSameCells(outcomes[0].dos.screen, outcomes[0].linuxBuild.screen);
  }
}
