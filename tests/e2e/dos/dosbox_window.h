// DOSBox in a window of its own, typed at as a SysOp types: a private X
// display (Xvfb), DOSBox drawing into it, and keys sent to its window with
// xdotool, which DOSBox takes as key presses and its BIOS turns into the
// keyboard buffer's words, as a real keyboard's would. The live text screen
// is read from DOSBox's own memory (its video memory, found by a line the
// batch file writes before the program starts), so a test waits for the
// screen it expects rather than sleeping, and sets it beside the Linux
// build's in tmux.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "e2e/ansi_screen.h"
#include "e2e/process_run.h"
#include "support/temp_dir.h"

// One DOSBox window for one test, its drive C: in a fresh directory with
// the program, the DPMI host, the screen saver, the exit-code chain, the
// key probe (KEYPROBE.EXE) and CTRLBRK.COM, which makes Ctrl+Pause the PC
// BIOS's Ctrl-Break (DOSBox 0.74's BIOS drops it). It is loaded only where
// asked: resident, it moves everything loaded after it in memory, and the
// other tests run in the memory a SysOp's DOSBox has.
struct DosWindow {
  ScopedTempDir root;
  std::string driveC;
  std::string cycles = "max";  // DOSBox's cycles, e.g. "fixed 3000"
  bool pcBreakKey = false;     // CTRLBRK.COM loaded before the DPMI host
  RunningProcess display;      // Xvfb
  std::string displayName;     // ":N"
  RunningProcess dosbox;
  std::string windowId;
  unsigned long long screenAddress = 0;  // B800:0000 inside DOSBox's memory
  DosWindow();
  ~DosWindow();
  DosWindow(const DosWindow&) = delete;
  DosWindow& operator=(const DosWindow&) = delete;
};

// Makes a directory of that DOS name on drive C: and returns its path.
std::string AddDosDirectory(DosWindow& window, const std::string& name);

// The batch lines of one run of ZEZERA21.EXE in the directory: the exit code
// kept in C:\OUT\<run>.RC and the screen it left in C:\OUT\<run>.SCR, the
// run named as its directory unless named.
std::vector<std::string> DosRunLines(const std::string& directory, const std::string& arguments,
                                     const std::string& run = "");

// Starts the display and DOSBox, which loads the DPMI host, clears the
// screen and runs the lines as a batch file, then ends. Returns once the
// window is up and its text screen found, right before the first line
// runs; fails the test (and returns false) when either does not come.
bool StartDosWindow(DosWindow& window, const std::vector<std::string>& lines);

// The 4,000 bytes of the text screen as DOSBox holds them now.
std::string DosScreenCells(DosWindow& window);
CapturedScreen DosScreen(DosWindow& window);

// Polls the live screen until the condition holds; the last screen seen is
// left in *last. The limit is generous for a loaded machine.
inline constexpr int kDosWindowTimeoutMs = 60000;
bool WaitForDosScreen(DosWindow& window,
                      const std::function<bool(const CapturedScreen&)>& condition,
                      CapturedScreen* last = nullptr, int timeoutMs = kDosWindowTimeoutMs);

// Types keys into the window, one after the other, by their X names as
// xdotool knows them ("g", "Return", "Escape", "Home", "alt+1", "ctrl+c").
void TypeDosKeys(DosWindow& window, const std::vector<std::string>& keys);

// Waits for DOSBox to end after the batch file; false when it did not.
bool WaitForDosBoxEnd(DosWindow& window, int timeoutMs = kDosWindowTimeoutMs);

// What a run left: its exit code and its last screen (from SAVESCR.EXE).
std::optional<int> DosRunExitCode(const DosWindow& window, const std::string& run);
CapturedScreen DosRunScreen(const DosWindow& window, const std::string& run);
// Waits until the run's exit code has been kept; false when it never was.
bool WaitForDosRunEnd(const DosWindow& window, const std::string& run,
                      int timeoutMs = kDosWindowTimeoutMs);
