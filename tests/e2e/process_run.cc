/*
 * Starts child programs with fork and execvp and gathers what they write through close-on-exec
 * pipes. One path runs a child from start to end in a single call, watching its output and its
 * exit by turns; the other fills a handle through which the caller reads, types and at last
 * collects the exit status. Both share the child's setup before exec and report exit code, signal
 * and timeout in the same form. Time limits run on the monotonic clock, so setting the system time
 * does not move them.
 */
#include "e2e/process_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

long long MonotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string FindTool(const std::string& name) {
  for (const char* dir : {"/usr/bin/", "/usr/sbin/", "/bin/", "/sbin/", "/usr/local/bin/"}) {
    if (access((dir + name).c_str(), X_OK) == 0) return dir + name;
  }
  return "";
}

std::string ShellQuote(const std::string& word) {
  std::string quoted = "'";
  for (char ch : word) {
    if (ch == '\'') {
      // Inside single quotes sh has no escape, so the quoting is closed, an escaped quote added
      // and the quoting opened again.
      quoted += "'\\''";
    } else {
      quoted += ch;
    }
  }
  return quoted + "'";
}

// In the child: puts fd on target or dies; only async-signal-safe calls.
static void RedirectOrDie(const char* path, int flags, int target) {
  int fd = open(path, flags, 0644);
  // _exit skips the exit handlers and stdio buffers copied from the parent, which would otherwise
  // run or be flushed twice. A failed setup gives 127, the same code as a failed exec.
  if (fd < 0 || dup2(fd, target) < 0) _exit(127);
  // When target was closed beforehand, open may return target itself; closing it then would undo
  // the redirection.
  if (fd != target) close(fd);
}

// In the child after fork: its own session when asked, the variables it
// must not see, and its working directory.
static void SetUpChild(const ProcessOptions& options) {
  if (options.newSession && setsid() < 0) _exit(127);
  for (const std::string& name : options.unsetVariables) unsetenv(name.c_str());
  // The directory changes before any redirection, so relative input, output and error paths are
  // taken from workDir.
  if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) _exit(127);
}

ProcessResult RunProcess(const std::vector<std::string>& args, const ProcessOptions& options) {
  if (args.empty()) throw std::invalid_argument("RunProcess without a program");
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  int pipeFds[2] = {-1, -1};
  const bool capture = options.outputFile.empty();
  if (capture && pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const std::string input = options.standardInput.empty() ? "/dev/null" : options.standardInput;
  const std::string error = options.errorFile.empty() ? "/dev/null" : options.errorFile;

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    SetUpChild(options);
    RedirectOrDie(input.c_str(), O_RDONLY, 0);
    if (capture) {
      if (dup2(pipeFds[1], 1) < 0) _exit(127);
    } else {
      RedirectOrDie(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 1);
    }
    RedirectOrDie(error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }

  ProcessResult result;
  // While the parent held its own copy of the write end, read could never report the end of the
  // output.
  if (capture) close(pipeFds[1]);
  const long long deadline = MonotonicMs() + options.timeoutMs;
  bool pipeOpen = capture;
  int status = 0;
  for (;;) {
    if (pipeOpen) {
      pollfd pfd{pipeFds[0], POLLIN, 0};
      if (poll(&pfd, 1, 20) > 0) {
        char buffer[4096];
        ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got > 0) {
          result.standardOutput.append(buffer, static_cast<std::size_t>(got));
          continue;
        }
        // A read of 0 bytes is the end of the output. The child may close its output and go on
        // running, so the loop then only waits for its exit or the deadline.
        if (got == 0 || errno != EINTR) pipeOpen = false;
      }
    } else {
      usleep(10000);
    }
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid && !pipeOpen) break;
    if (done == pid) {
      // The child is gone; drain what it left in the pipe (a grandchild may
      // hold it open, so do not wait for its end).
      pollfd pfd{pipeFds[0], POLLIN, 0};
      char buffer[4096];
      // A zero timeout takes just what is already in the pipe.
      while (poll(&pfd, 1, 0) > 0) {
        ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        result.standardOutput.append(buffer, static_cast<std::size_t>(got));
      }
      break;
    }
    if (MonotonicMs() > deadline) {
      result.timedOut = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
  }
  if (capture) close(pipeFds[0]);
  // A child that exits just as the limit strikes still counts as timed out and gets no exit code.
  if (WIFEXITED(status) && !result.timedOut) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

RunningProcess::~RunningProcess() {
  // The check matters: kill with pid -1 would signal every process the caller may signal.
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (inputFd >= 0) close(inputFd);
  if (outputFd >= 0) close(outputFd);
}

void StartProcess(RunningProcess& process, const std::vector<std::string>& args,
                  const ProcessOptions& options) {
  if (args.empty()) throw std::invalid_argument("StartProcess without a program");
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  const std::string error = options.errorFile.empty() ? "/dev/null" : options.errorFile;
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    SetUpChild(options);
    if (dup2(input[0], 0) < 0 || dup2(output[1], 1) < 0) _exit(127);
    RedirectOrDie(error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(input[0]);
  close(output[1]);
  process.pid = pid;
  process.inputFd = input[1];
  process.outputFd = output[0];
}

// One read of what the child wrote, waiting at most waitMs; false at the end.
static bool ReadSome(RunningProcess& process, int waitMs) {
  pollfd ready{process.outputFd, POLLIN, 0};
  if (poll(&ready, 1, waitMs) <= 0) return true;
  char buffer[4096];
  ssize_t got = read(process.outputFd, buffer, sizeof buffer);
  if (got > 0) {
    process.output.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
  return got < 0 && errno == EINTR;
}

bool ReadOutputUntil(RunningProcess& process, const std::string& text, int timeoutMs,
                     std::size_t from) {
  const long long deadline = MonotonicMs() + timeoutMs;
  // Output read earlier is searched first, so text already there succeeds without another read.
  while (process.output.find(text, from) == std::string::npos) {
    if (MonotonicMs() > deadline || !ReadSome(process, 20)) return false;
  }
  return true;
}

void TypeInto(RunningProcess& process, const std::string& bytes, bool closeAfter) {
  if (process.inputFd < 0) throw std::runtime_error("the child's input is closed");
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    // A pipe may take only part of the bytes; the loop goes on with the rest.
    ssize_t written = write(process.inputFd, next, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw std::runtime_error("cannot type into the child");
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  if (closeAfter) {
    close(process.inputFd);
    process.inputFd = -1;
  }
}

bool StillRunning(const RunningProcess& process) {
  siginfo_t info{};
  // WNOWAIT leaves the exit status for the later waitpid. With WNOHANG and no ended child, si_pid
  // stays 0.
  if (waitid(P_PID, static_cast<id_t>(process.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return false;
  return info.si_pid == 0;
}

ProcessResult FinishProcess(RunningProcess& process, int timeoutMs) {
  ProcessResult result;
  const long long deadline = MonotonicMs() + timeoutMs;
  // Output is read to its end before waiting, since a child blocked on a full pipe would never
  // exit.
  while (ReadSome(process, 20)) {
    if (MonotonicMs() > deadline) {
      result.timedOut = true;
      kill(process.pid, SIGKILL);
      break;
    }
  }
  int status = 0;
  while (waitpid(process.pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The reaped number may be given to a new process, so the destructor must not signal it.
  process.pid = -1;
  result.standardOutput = process.output;
  if (WIFEXITED(status) && !result.timedOut) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}
