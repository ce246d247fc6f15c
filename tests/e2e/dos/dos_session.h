// The DOS build, ZEZERA21.EXE, run in DOSBox for the end-to-end tests, beside
// the Linux build on the same inputs. One DOSBox start runs several cases
// from a batch file, each in a fresh directory of its own on drive C:, its
// exit code read through "if errorlevel" and the screen it left saved from
// video memory by the tests' SAVESCR.EXE. Before DOSBox starts, each case's
// directory is copied for the Linux build, which runs there in tmux, so both
// start from the same files and their results can be set side by side.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "e2e/ansi_screen.h"
#include "e2e/tmux_session.h"
#include "support/temp_dir.h"

inline constexpr const char* kDosProgramPath = TARV_DOS_EXE;

struct DosCase {
  std::string name;       // the directory's DOS name, at most eight capitals
  std::string arguments;  // the command tail, as typed after ZEZERA21.EXE
  std::string keysFile;   // a file of the directory to take as standard input; empty: none
  // WCTEXT.DAT made read-only for both builds: for the Linux build without
  // write permission; for DOS inside DOSBox, which opens the host file for
  // writing and turns a refusal into DOS's error 5, also immutable when the
  // tests run as root, whom no permission bit stops.
  bool readOnlyPrompt = false;
  // What the Linux build gets as its arguments; empty: the words of
  // arguments (a tail longer than DOS takes reaches DOS cut).
  std::vector<std::string> linuxArguments;
  // The Linux build run without a terminal, as a script runs it, rather
  // than in tmux (then no screen to compare): for keys from a file, which a
  // terminal's program would not take as a PC keyboard's.
  bool linuxHeadless = false;
  // Batch lines run after the cleared screen and before the program (ECHO
  // ON, lines echoed, so the prompt stands lower); the batch file's ECHO is
  // set off again after the program.
  std::vector<std::string> before;
};

// What one build did in one case.
struct BuildOutcome {
  std::optional<int> exitCode;  // empty when the run never ended
  std::string directory;        // where it ran, to read its files back
  CapturedScreen screen;        // the display after the program ended
};

struct CaseOutcome {
  BuildOutcome dos;
  BuildOutcome linuxBuild;
};

// A DOS machine for one test: its drive C: in a fresh directory, with the
// program, the DPMI host, the screen saver and the exit-code chain.
struct DosMachine {
  ScopedTempDir root;
  std::string driveC;
  std::string cpuType = "486_slow";  // DOSBox's cputype
  int memSizeMb = 32;                // DOSBox's memsize
  std::vector<DosCase> cases;
  DosMachine();
  ~DosMachine();  // read-only files made writable, so the directory can go
  DosMachine(const DosMachine&) = delete;
  DosMachine& operator=(const DosMachine&) = delete;
};

// Whether a read-only file can be shown to DOS inside DOSBox here: always
// for a user other than root; for root only where the file system takes the
// immutable flag (not every one does).
bool DosCanSeeReadOnlyFiles(const DosMachine& machine);

// Adds a case and makes its empty directory; returns the directory's path,
// for the test to put the case's files in before RunCases.
std::string AddCase(DosMachine& machine, const DosCase& dosCase);

// Runs every case: the Linux build in tmux in a copy of each directory, and
// all DOS runs in one DOSBox session. The outcomes come in the cases' order.
std::vector<CaseOutcome> RunCases(DosMachine& machine);

// The 4,000 bytes of a text screen as the cells a terminal capture gives, so
// a DOS screen can be compared with the Linux build's in tmux.
CapturedScreen ScreenFromVideoMemory(const std::string& cells);

// Every cell alike: glyph, colours and blink; where the Linux build shows
// text in the terminal's own colours (before it sets any, or after it gave
// the terminal back), the glyph alone, as the colours there are not the
// program's.
void ExpectSameCells(const CapturedScreen& dos, const CapturedScreen& linuxScreen);

// The batch file that keeps the exit code of the program run before it in
// the file it is called with (call ERRLVL.BAT C:\OUT\NAME.RC), and the code
// read back from that file (empty when none was written).
void WriteDosExitCodeChain(const std::string& path);
std::optional<int> ReadDosExitCode(const std::string& path);
