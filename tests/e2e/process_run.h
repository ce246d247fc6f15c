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
  std::string workDir;         // chdir before exec; empty: stay
  std::string standardInput;   // path of stdin; empty: /dev/null
  std::string outputFile;      // stdout into this file instead of a pipe
  std::string errorFile;       // stderr into this file; empty: /dev/null
  bool newSession = false;     // setsid(): no controlling terminal
  std::vector<std::string> unsetVariables;  // taken out of the child's environment
  int timeoutMs = 20000;
};

// Runs args[0] (looked up in PATH when it has no slash) and waits for it.
ProcessResult RunProcess(const std::vector<std::string>& args, const ProcessOptions& options = {});

// Quotes a word for sh: 'it'\''s'.
std::string ShellQuote(const std::string& word);

// Milliseconds since an arbitrary start, from the monotonic clock.
long long MonotonicMs();
