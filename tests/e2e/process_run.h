// Running a helper program from an end-to-end test: the argument vector goes
// straight to exec (no shell), standard output is collected, and a child that
// hangs is killed after a time limit.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct ProcessResult {
  std::optional<int> exitCode;  // empty when killed by a signal or the time limit
  int signal = 0;               // the signal that ended it, if any
  bool timedOut = false;
  std::string standardOutput;
};

// How the child is started.
struct ProcessOptions {
  std::string workDir;                      // chdir before exec; empty: stay
  std::string standardInput;                // path of stdin; empty: /dev/null
  std::string outputFile;                   // stdout into this file instead of a pipe
  std::string errorFile;                    // stderr into this file; empty: /dev/null
  bool newSession = false;                  // setsid(): no controlling terminal
  std::vector<std::string> unsetVariables;  // taken out of the child's environment
  int timeoutMs = 20000;
};

// Runs args[0] (looked up in PATH when it has no slash) and waits for it.
ProcessResult RunProcess(const std::vector<std::string>& args, const ProcessOptions& options = {});

// A child started without waiting for it, its standard input and output on
// pipes held by the test: for reading what it writes while it still runs,
// typing into it at a moment of the test's choosing, and sending it signals.
struct RunningProcess {
  int pid = -1;
  int inputFd = -1;    // the child's standard input; -1 once closed
  int outputFd = -1;   // the child's standard output
  std::string output;  // what has been read of it so far
  RunningProcess() = default;
  RunningProcess(const RunningProcess&) = delete;
  RunningProcess& operator=(const RunningProcess&) = delete;
  ~RunningProcess();  // kills a child still running
};

// Starts args[0] as RunProcess does (workDir, errorFile, newSession and
// unsetVariables apply; standardInput and outputFile do not).
void StartProcess(RunningProcess& process, const std::vector<std::string>& args,
                  const ProcessOptions& options = {});
// Reads the child's output until it holds text at or after offset from;
// false when the time ran out or the output ended first.
bool ReadOutputUntil(RunningProcess& process, const std::string& text, int timeoutMs = 20000,
                     std::size_t from = 0);
// Writes to the child's standard input; closeAfter ends that input.
void TypeInto(RunningProcess& process, const std::string& bytes, bool closeAfter = false);
// Whether the child has not ended yet (without reaping it).
bool StillRunning(const RunningProcess& process);
// Reads the rest of the output and waits for the end, killing the child after
// the time limit.
ProcessResult FinishProcess(RunningProcess& process, int timeoutMs = 20000);

// The full path of a system tool in the usual places (/usr/bin, /usr/sbin,
// /bin, /sbin, /usr/local/bin), or "" when it is not installed.
std::string FindTool(const std::string& name);

// Quotes a word for sh: 'it'\''s'.
std::string ShellQuote(const std::string& word);

// Milliseconds since an arbitrary start, from the monotonic clock.
long long MonotonicMs();
