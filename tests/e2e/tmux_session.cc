/*
 * Runs a program inside a private tmux server and drives it through tmux commands and small files.
 * StartTmuxSession writes a shell wrapper into a temporary state directory, starts the server on
 * it, checks the window's size and only then signals the wrapper to launch the program. Keys,
 * resizes and captures go through Tmux, which throws on failure; the exit code, terminal modes and
 * recorded output are read from files in the state directory. Waiting is done by polling against a
 * deadline. Results must be read before StopTmuxSession, which deletes that directory.
 */
#include "e2e/tmux_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "e2e/process_run.h"

// The server is started without any locale, as on a build machine, so the
// program and tmux must get UTF-8 through without one (tmux: -u).
static const std::vector<std::string> kUnsetForServer = {
    "TMUX", "TMUX_PANE", "LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_MESSAGES"};
static constexpr int kPollMs = 50;
// The wrapper waits on this channel and StartTmuxSession signals it. One fixed name is enough,
// because channels belong to a server and each session has its own.
static constexpr const char* kStartChannel = "tarv-start";

// A file that is missing or cannot be opened gives an empty string, not an error; the callers that
// read results or /proc entries rely on this.
static std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A socket name from the running test's name, the process and a counter.
static std::string UniqueSocketName() {
  // Tells apart several sessions started by one process, even within one test.
  static std::atomic<int> counter{0};
  std::string tag = "run";
  if (const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info()) {
    tag = std::string(info->test_suite_name()) + "." + info->name();
  }
  std::string clean;
  for (char ch : tag) {
    // The name becomes a file name, so the slash of a parameterized suite must go:
    // "Terminals/KeysInTerminal" becomes "Terminals-KeysInTerminal".
    const bool plain =
        (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    clean += plain ? ch : '-';
  }
  // Socket paths have a short system limit. The cut comes before the process id and counter are
  // added, so long test names that share their first 40 characters still differ.
  if (clean.size() > 40) clean.resize(40);
  return "tarv-" + clean + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

// Runs one tmux command on the session's server; throws when it fails.
static std::string Tmux(const TmuxSession& session, std::vector<std::string> args) {
  std::vector<std::string> full = {"tmux"};
  if (session.utf8) full.push_back("-u");
  // An empty configuration keeps the user's own tmux settings out of the tests.
  full.insert(full.end(), {"-f", "/dev/null", "-L", session.socket});
  full.insert(full.end(), args.begin(), args.end());
  ProcessOptions options;
  options.errorFile = session.stateDir + "/tmux.err";
  options.unsetVariables = kUnsetForServer;
  const ProcessResult result = RunProcess(full, options);
  if (result.exitCode != 0) {
    throw std::runtime_error("tmux " + (args.empty() ? std::string() : args[0]) +
                             " failed: " + ReadWhole(options.errorFile));
  }
  return result.standardOutput;
}

// Stopping goes around Tmux and its exception, so a kill-server that fails does not throw from
// here.
TmuxSession::~TmuxSession() { StopTmuxSession(*this); }

void StartTmuxSession(TmuxSession& session, const TmuxLaunch& launch) {
  if (launch.command.empty()) throw std::invalid_argument("nothing to run");
  std::string pattern = (std::filesystem::temp_directory_path() / "tarv-e2e-XXXXXX").string();
  // mkdtemp replaces the X's inside pattern itself, which then holds the real directory name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  session.stateDir = pattern;
  session.socket = UniqueSocketName();
  session.columns = launch.columns;
  session.rows = launch.rows;
  session.utf8 = launch.utf8;

  // The wrapper holds the program back until the window has its final size,
  // records the exit code and the terminal's modes afterwards, and keeps the
  // pane (and what the program left on it) alive until the server is killed.
  const std::string state = ShellQuote(session.stateDir);
  std::string program;
  if (!launch.environment.empty()) {
    // The settings go through env on the program's own command line, so the wrapper's stty and
    // sleep do not see them.
    program = "env ";
    for (const std::string& setting : launch.environment) program += ShellQuote(setting) + " ";
  }
  for (const std::string& word : launch.command) program += ShellQuote(word) + " ";
  std::ofstream script(session.stateDir + "/run.sh");
  // The order matters: $? must be saved straight after the program, before stty replaces it. The
  // code is written to rc.part and renamed last, so once rc appears the terminal modes are on disk
  // and the mark has been printed.
  script << "tmux -L " << ShellQuote(session.socket) << " wait-for " << kStartChannel
         << "\n"
         // Ctrl-C goes to the whole foreground group: the wrapper must
         // outlive it to record the program's code. A caught signal is reset
         // for the program it starts, so the program sees Ctrl-C as usual.
         << "trap : INT\n"
         << "cd " << ShellQuote(launch.workDir) << " || { echo 126 > " << state
         << "/rc; exec sleep 86400; }\n"
         << "stty -g > " << state << "/stty-g.before 2>&1\n"
         << program << "\n"
         << "echo $? > " << state << "/rc.part\n"
         << "stty -a > " << state << "/stty 2>&1\n"
         << "stty -g > " << state << "/stty-g.after 2>&1\n"
         << (launch.markAfterExit.empty()
                 ? std::string()
                 : "printf '%s' " + ShellQuote(launch.markAfterExit) + "\n")
         << "mv " << state << "/rc.part " << state << "/rc\n"
         << "exec sleep 86400\n";
  script.close();
  // Closing flushes the buffer, so a write that fails only then is still noticed here.
  if (!script) throw std::runtime_error("cannot write the wrapper script");

  const std::string size = std::to_string(launch.columns) + "x" + std::to_string(launch.rows);
  // One tmux command a line, each after its ";".
  // clang-format off
  Tmux(session, {"new-session", "-d", "-s", "e2e", "-x", std::to_string(launch.columns), "-y",
                 std::to_string(launch.rows), "exec sh " + ShellQuote(session.stateDir + "/run.sh"),
                 ";", "set-option", "-g", "status", "off",
                 ";", "set-option", "-g", "window-size", "manual",
                 ";", "set-option", "-g", "default-size", size,
                 ";", "resize-window", "-t", "e2e", "-x", std::to_string(launch.columns), "-y",
                 std::to_string(launch.rows)});
  // clang-format on
  session.running = true;
  // Asked while the server is alive, since StopTmuxSession needs the path to remove the socket
  // file afterwards.
  session.socketPath = Tmux(session, {"display-message", "-p", "#{socket_path}"});
  if (!session.socketPath.empty() && session.socketPath.back() == '\n')
    session.socketPath.pop_back();
  const std::string shown =
      Tmux(session, {"display-message", "-p", "-t", "e2e", "#{pane_width}x#{pane_height}"});
  // The reply ends in a line feed, "80x25\n" for the default size. The pane equals the window only
  // because the status line was switched off; with it, one row would be missing.
  if (shown != size + "\n") {
    throw std::runtime_error("the window is " + shown + " instead of " + size);
  }
  // The pipe is attached while the wrapper still waits, so the program's first bytes are recorded
  // too.
  if (launch.recordOutput) {
    Tmux(session,
         {"pipe-pane", "-o", "-t", "e2e", "cat >> " + ShellQuote(session.stateDir + "/output")});
  }
  // Last step: from here the program runs. tmux remembers a signal sent before anyone waits, so it
  // does not matter whether the wrapper has reached its wait-for yet.
  Tmux(session, {"wait-for", "-S", kStartChannel});
}

// Each part is cleared once handled, so a second call finds nothing to do and the same session can
// be started again.
void StopTmuxSession(TmuxSession& session) {
  if (session.running) {
    session.running = false;
    std::vector<std::string> args = {"tmux", "-f",           "/dev/null",
                                     "-L",   session.socket, "kill-server"};
    RunProcess(args);
  }
  if (!session.socketPath.empty()) {
    unlink(session.socketPath.c_str());
    session.socketPath.clear();
  }
  if (!session.stateDir.empty()) {
    // The error code form keeps a failed removal from throwing, as this also runs in the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(session.stateDir, ignored);
    session.stateDir.clear();
  }
}

void SendKeys(TmuxSession& session, const std::vector<std::string>& keyNames) {
  std::vector<std::string> args = {"send-keys", "-t", "e2e"};
  args.insert(args.end(), keyNames.begin(), keyNames.end());
  Tmux(session, args);
}

void SendText(TmuxSession& session, const std::string& text) {
  // With -l a text such as "Enter" is typed as letters rather than pressed as a key, and "--" lets
  // the text begin with a dash.
  Tmux(session, {"send-keys", "-t", "e2e", "-l", "--", text});
}

void SendBytes(TmuxSession& session, const std::string& bytes) {
  std::vector<std::string> args = {"send-keys", "-t", "e2e", "-H"};
  for (char byte : bytes) {
    char hex[4];
    // Without the cast a byte such as 82h could be negative and print as ffffff82; with it the
    // result is the two digits "82".
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(byte));
    args.push_back(hex);
  }
  Tmux(session, args);
}

std::string CapturePaneRaw(TmuxSession& session) {
  // -N keeps trailing spaces, so the blank end of a row still shows its colours.
  return Tmux(session, {"capture-pane", "-p", "-e", "-N", "-t", "e2e"});
}

CapturedScreen CaptureScreen(TmuxSession& session) {
  return ParseCapture(CapturePaneRaw(session), session.columns, session.rows);
}

// Rows are searched one at a time, so a text that runs on from one row to the next is not found.
bool ScreenContains(const CapturedScreen& screen, const std::string& text) {
  for (int row = 1; row <= screen.rows; ++row) {
    if (CapturedRowText(screen, row).find(text) != std::string::npos) return true;
  }
  return false;
}

bool WaitForScreen(TmuxSession& session,
                   const std::function<bool(const CapturedScreen&)>& condition,
                   CapturedScreen* last, int timeoutMs) {
  const long long deadline = MonotonicMs() + timeoutMs;
  for (;;) {
    // The screen is captured and tested before the deadline is looked at, so even a limit of 0
    // gets one try and *last is filled on success and on timeout alike.
    CapturedScreen screen = CaptureScreen(session);
    const bool met = condition(screen);
    if (last != nullptr) *last = screen;
    if (met) return true;
    if (MonotonicMs() > deadline) return false;
    usleep(kPollMs * 1000);
  }
}

bool WaitForText(TmuxSession& session, const std::string& text, CapturedScreen* last,
                 int timeoutMs) {
  return WaitForScreen(
      session, [&](const CapturedScreen& screen) { return ScreenContains(screen, text); }, last,
      timeoutMs);
}

std::vector<std::string> CaptureJoinedLines(TmuxSession& session) {
  // "-S -" starts the capture at the beginning of the history, not at the top of the visible
  // screen.
  const std::string text = Tmux(session, {"capture-pane", "-p", "-J", "-S", "-", "-t", "e2e"});
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

void ResizeWindow(TmuxSession& session, int columns, int rows) {
  Tmux(session,
       {"resize-window", "-t", "e2e", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  // Kept in step with the window because CaptureScreen parses with these sizes; they change only
  // after tmux has accepted the resize.
  session.columns = columns;
  session.rows = rows;
}

std::string RecordedOutput(TmuxSession& session) {
  const std::string path = session.stateDir + "/output";
  std::string last = ReadWhole(path);
  // The pipe's reader may still be writing: wait until a quiet moment.
  for (int quiet = 0; quiet < 4;) {
    usleep(kPollMs * 1000);
    std::string now = ReadWhole(path);
    // The file only grows, so an equal size means nothing new came. Four equal looks in a row,
    // about 200 ms, end the wait; any growth starts the count again from 0.
    quiet = now.size() == last.size() ? quiet + 1 : 0;
    last = std::move(now);
  }
  return last;
}

std::optional<int> ExitCode(const TmuxSession& session) {
  const std::string path = session.stateDir + "/rc";
  if (access(path.c_str(), F_OK) != 0) return std::nullopt;
  const std::string text = ReadWhole(path);
  // The wrapper's failed-cd branch writes rc directly, so the file can exist for a moment before
  // its text does; that counts as still running.
  if (text.empty()) return std::nullopt;
  return std::atoi(text.c_str());
}

std::optional<int> WaitForExit(TmuxSession& session, int timeoutMs) {
  const long long deadline = MonotonicMs() + timeoutMs;
  for (;;) {
    // Tests whether a code is present, not its value, so exit code 0 also ends the wait.
    if (std::optional<int> code = ExitCode(session)) return code;
    if (MonotonicMs() > deadline) return std::nullopt;
    usleep(kPollMs * 1000);
  }
}

std::string TerminalModesAfterExit(const TmuxSession& session) {
  return ReadWhole(session.stateDir + "/stty");
}

std::string TerminalSettingsBefore(const TmuxSession& session) {
  return ReadWhole(session.stateDir + "/stty-g.before");
}

std::string TerminalSettingsAfterExit(const TmuxSession& session) {
  return ReadWhole(session.stateDir + "/stty-g.after");
}

std::string TerminalSettingsNow(TmuxSession& session) {
  std::string tty = Tmux(session, {"display-message", "-p", "-t", "e2e", "#{pane_tty}"});
  if (!tty.empty() && tty.back() == '\n') tty.pop_back();
  ProcessOptions options;
  // stty reports on the terminal at its standard input, so it is given the pane's device.
  options.standardInput = tty;
  return RunProcess({"stty", "-g"}, options).standardOutput;
}

int ProgramPid(TmuxSession& session, const std::string& programPath) {
  std::string shell = Tmux(session, {"display-message", "-p", "-t", "e2e", "#{pane_pid}"});
  const long long deadline = MonotonicMs() + kE2eTimeoutMs;
  // The pane's shell, then its children and theirs, breadth first.
  for (;;) {
    // The number conversion drops the line feed after the pid. The search restarts from the shell
    // on each round, since the program may not have been started yet.
    std::vector<std::string> queue = {std::to_string(std::atoi(shell.c_str()))};
    for (std::size_t at = 0; at < queue.size(); ++at) {
      std::error_code error;
      const std::filesystem::path exe =
          std::filesystem::read_symlink("/proc/" + queue[at] + "/exe", error);
      // The link holds the full resolved path, so programPath must be given in that form. A
      // process that has ended meanwhile gives an error and is passed over.
      if (!error && exe == std::filesystem::path(programPath)) return std::atoi(queue[at].c_str());
      std::istringstream children(
          ReadWhole("/proc/" + queue[at] + "/task/" + queue[at] + "/children"));
      for (std::string child; children >> child;) queue.push_back(child);
    }
    if (MonotonicMs() > deadline) return -1;
    usleep(kPollMs * 1000);
  }
}

char ProcessState(int pid) {
  const std::string stat = ReadWhole("/proc/" + std::to_string(pid) + "/stat");
  // The process name stands in parentheses and may itself contain one, so the last is taken: in
  // "42 (a) b) T 1" the state two places after it is 'T'.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return '?';
  return stat[close + 2];
}
