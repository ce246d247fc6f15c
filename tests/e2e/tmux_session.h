// Driving the real program in a real terminal: a private tmux server with one
// window of a fixed size, the program started in a directory of the test's
// choosing, keys typed into it, the screen read back with its colours, and
// the exit code and the terminal's modes recorded when the program ends.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "e2e/ansi_screen.h"

struct TmuxLaunch {
  std::vector<std::string> command;  // the program and its arguments
  std::string workDir;               // where it runs
  int columns = 80;
  int rows = 25;
  // Printed by the shell once the program has ended, to see where the
  // program left the cursor and in which colours (empty: nothing).
  std::string markAfterExit;
  // "NAME=value" settings for the program alone (TERM, LC_ALL ...).
  std::vector<std::string> environment;
  // tmux told that its terminal takes UTF-8 (-u), as without a UTF-8 locale
  // it otherwise assumes it does not.
  bool utf8 = true;
  // Every byte the program writes to the pane is kept (pipe-pane).
  bool recordOutput = false;
};

// One tmux server, its window and the harness's own files (kept apart from
// the work directory, so the program's directory holds only what it made).
struct TmuxSession {
  std::string socket;      // the name given to tmux -L
  std::string socketPath;  // its file, which the server leaves behind
  std::string stateDir;    // wrapper script, exit code, terminal modes
  int columns = 80;
  int rows = 25;
  bool utf8 = true;
  bool running = false;
  TmuxSession() = default;
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;
  ~TmuxSession();
};

// Starts the server and the program; throws when tmux cannot be started or
// the window does not get the asked size. The socket name is unique per test
// and process, so tests can run in parallel.
void StartTmuxSession(TmuxSession& session, const TmuxLaunch& launch);
// Kills the server (and with it the program, if it still runs). Safe twice.
void StopTmuxSession(TmuxSession& session);

// Key names as tmux knows them: "Enter", "Escape", "Left", "C-c", "F1".
void SendKeys(TmuxSession& session, const std::vector<std::string>& keyNames);
// Literal text, typed character by character.
void SendText(TmuxSession& session, const std::string& text);
// Bytes exactly as given, as a terminal that is not UTF-8 sends them.
void SendBytes(TmuxSession& session, const std::string& bytes);

// The visible screen: `capture-pane -e -p -N` as it comes, and parsed.
std::string CapturePaneRaw(TmuxSession& session);
CapturedScreen CaptureScreen(TmuxSession& session);

// Polls the screen until the condition holds or the time is up; the last
// screen seen is left in *last (for messages). The default limit is generous
// for a loaded machine; no test relies on timing beyond it.
inline constexpr int kE2eTimeoutMs = 20000;
bool WaitForScreen(TmuxSession& session,
                   const std::function<bool(const CapturedScreen&)>& condition,
                   CapturedScreen* last = nullptr, int timeoutMs = kE2eTimeoutMs);
// Until some row holds the text.
bool WaitForText(TmuxSession& session, const std::string& text, CapturedScreen* last = nullptr,
                 int timeoutMs = kE2eTimeoutMs);
bool ScreenContains(const CapturedScreen& screen, const std::string& text);

// The pane's text with its history, rows the terminal wrapped joined back
// into the lines they were written as (capture-pane -J), one per element.
std::vector<std::string> CaptureJoinedLines(TmuxSession& session);

// Changes the window's size while the program runs.
void ResizeWindow(TmuxSession& session, int columns, int rows);

// The bytes the program wrote to the pane (with recordOutput), once they
// have stopped coming.
std::string RecordedOutput(TmuxSession& session);

// The program's exit code once it has ended (empty while it runs).
std::optional<int> ExitCode(const TmuxSession& session);
// Waits for the end; empty when the time ran out.
std::optional<int> WaitForExit(TmuxSession& session, int timeoutMs = kE2eTimeoutMs);
// `stty -a` of the pane's terminal, taken right after the program ended.
std::string TerminalModesAfterExit(const TmuxSession& session);
// `stty -g` of the pane's terminal right before the program started, right
// after it ended (empty while it runs), and at this moment.
std::string TerminalSettingsBefore(const TmuxSession& session);
std::string TerminalSettingsAfterExit(const TmuxSession& session);
std::string TerminalSettingsNow(TmuxSession& session);

// The process id of the program (its executable's path) running in the pane,
// waiting for it to start; -1 when it does not.
int ProgramPid(TmuxSession& session, const std::string& programPath);
// The state letter of a process as the system shows it ('T' stopped, 'S'
// sleeping, 'R' running), '?' when it is gone.
char ProcessState(int pid);
