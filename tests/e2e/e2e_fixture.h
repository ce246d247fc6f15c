// What the end-to-end tests of the program share: a fresh directory with the
// program in a terminal window, the files a run starts from (configuration,
// prompt file) made without the program's own code, and the expected result
// of a rewrite worked out here, independently of the program.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e/ansi_screen.h"
#include "e2e/process_run.h"
#include "e2e/tmux_session.h"
#include "support/temp_dir.h"

inline constexpr const char* kProgramPath = TARV_EXE;
inline constexpr const char* kGeneratorPath = TARV_GEN;

// The 83 bytes of a configuration file: three length-prefixed texts of
// capacity 32, 32 and 12 (unused bytes zero), then a little-endian int32.
std::string ConfigFileImage(const std::string& bbsName, const std::string& sysOpName,
                            const std::string& reservedText = "", std::int32_t reservedValue = 0);
// Writes TARV.CFG into the current directory.
void WriteConfigFile(const std::string& bbsName = "Harbour Light BBS",
                     const std::string& sysOpName = "Test SysOp");

// A headless run of the program in dir (no controlling terminal, keys from
// keysFile or none), to its end.
ProcessResult RunProgramHeadless(const std::string& dir, const std::vector<std::string>& args,
                                 const std::string& keysFile = "");

// Makes a prompt file with the generator; fails the test when it cannot.
void MakePromptFile(const std::string& name, int records, int seed = 1);

// A prompt file's bytes after replacing symbol 1 by symbol 2 in every
// record's text: one left-to-right scan, the record's a-z compared as
// capitals, only a one-character partial match tried again at the failing
// character; lengths above 160 taken and written back as 160. Symbols of the
// same length only (what a shorter symbol 2 leaves is not fixed).
std::string ExpectedRewrite(const std::string& fileBytes, const std::string& symbol1,
                            const std::string& symbol2);

// Log lines as the program stores them, each ended by CR LF.
std::string LogText(const std::vector<std::string>& lines);

// "TARV PRO Version 2.10 " and the banner notice.
std::string BannerLine();

// The terminal a test runs the program in, beyond the usual 80x25 UTF-8 one.
struct TerminalSetup {
  int columns = 80;
  int rows = 25;
  std::vector<std::string> environment;  // "TERM=ansi", "LC_ALL=C" ...
  bool utf8 = true;                      // tmux -u
  bool recordOutput = false;             // keep the bytes the program writes
  std::string markAfterExit;             // see TmuxLaunch
};

// The program in an 80-column tmux window, run in the test's own directory.
struct ProgramInTerminal : testing::Test {
  ScopedTempDir dir;
  TmuxSession session;
  long long startedMs = 0;  // when the program was let go
  // What runs: the program, started through the launcher words when there
  // are any (the Windows build runs under Wine).
  std::string program = kProgramPath;
  std::vector<std::string> launcher;

  // mark: printed by the shell after the program's end (see TmuxLaunch).
  void StartProgram(const std::vector<std::string>& args, int rows = 25,
                    const std::string& mark = "");
  void StartProgramIn(const TerminalSetup& terminal, const std::vector<std::string>& args);
  // Waits for the text; on timeout the test fails and shows the screen.
  CapturedScreen ScreenWith(const std::string& text);
  // Waits for the end; on timeout the test fails and shows the screen.
  int ExitCodeOrFail();
  // Milliseconds since StartProgram.
  long long ElapsedMs() const;
};

// What the shell prints after a program's end, in tests that look for it.
inline constexpr const char* kShellMark = "<shell>";

// The pane with the lines that scrolled off its top: the history first, then
// the visible rows, as one tall screen of as many rows as there are lines.
CapturedScreen CaptureWithHistory(TmuxSession& session);

// Whether stty -a output shows the mode on ("icanon"), not off ("-icanon").
bool ModeIsOn(const std::string& sttyOutput, const std::string& mode);

// The meaningful parts of a configuration file by its 83-byte layout: each
// text as far as its length byte counts (cut to the field's capacity).
struct ConfigFields {
  std::size_t size = 0;
  std::string bbsName;
  std::string sysOpName;
  std::string reservedText;
  std::int32_t reservedValue = 0;
};
ConfigFields ReadConfigFields(const std::string& bytes);
bool operator==(const ConfigFields& a, const ConfigFields& b);
void PrintTo(const ConfigFields& fields, std::ostream* out);
