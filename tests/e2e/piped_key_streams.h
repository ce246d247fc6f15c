// Key streams piped into the configuration mode without a terminal, with the
// names and exit code each must give, and a run that feeds one either all at
// once or byte by byte: shared by the Linux and the Windows build's tests.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"

struct PipedKeyStream {
  const char* name;
  std::string keys;
  int exitCode;
  std::string bbsName;  // what TARV.CFG holds at the end
  std::string sysOpName;
};
void PrintTo(const PipedKeyStream& stream, std::ostream* out);

// Every stream starts from TARV.CFG with these names.
inline const std::string kPipedOldBbs = "Old Name BBS";
inline const std::string kPipedOldSysOp = "Test SysOp";

const std::vector<PipedKeyStream>& PipedKeyStreams();

// The bytes as hexadecimal numbers, for a failure's message.
std::string HexBytes(const std::string& bytes);

struct PipedRun {
  std::optional<int> exitCode;
  ConfigFields config;
  std::string output;
};

// Runs command (the program, through its launcher, with "/C") without a
// controlling terminal in a fresh directory holding the old TARV.CFG, keys on
// standard input: from a file, or written one byte at a time through a pipe
// with pauses longer than a terminal's escape timeout, once the main screen
// is out.
PipedRun RunWithPipedKeys(const std::vector<std::string>& command, const std::string& keys,
                          bool oneByOne);
