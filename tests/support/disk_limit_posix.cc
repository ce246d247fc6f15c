#include "support/disk_limit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/run_time_start.h"
#include "runtime/halt.h"

namespace {

// What the child sends back on its status pipe when body is over.
struct ChildReport {
  char halted;  // 1 when the halt ended body, 0 when it returned
  int exitCode;
};

bool WriteAll(int fd, const void* data, std::size_t count) {
  const char* next = static_cast<const char*>(data);
  while (count > 0) {
    ssize_t n = write(fd, next, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    next += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string ReadToEnd(int fd) {
  std::string bytes;
  char chunk[4096];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return bytes;
}

[[noreturn]] void RunChild(std::size_t limitBytes, const std::function<void()>& body, int outputFd,
                           int statusFd) {
  // Standard output goes straight into the pipe rather than through a
  // capture file, which the size limit would cut short as well.
  if (dup2(outputFd, STDOUT_FILENO) < 0) _exit(120);
  close(outputFd);
  // The program's own start-up, which turns a write past the limit into a
  // failed write rather than a fatal signal.
  StartRunTime();
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(121);
  limit.rlim_cur = static_cast<rlim_t>(limitBytes);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max)
    limit.rlim_cur = limit.rlim_max;
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(122);

  ChildReport report{0, 0};
  SetHaltForTests([](int code) { throw ProgramHalted{code}; });
  try {
    body();
  } catch (const ProgramHalted& halted) {
    report.halted = 1;
    report.exitCode = halted.exitCode;
  } catch (...) {
    _exit(123);
  }
  std::fflush(nullptr);
  if (!WriteAll(statusFd, &report, sizeof report)) _exit(124);
  // No exit handlers: the test framework's teardown belongs to the parent.
  _exit(0);
}

}  // namespace

HaltOutcome RunWithFileSizeLimit(std::size_t limitBytes, const std::function<void()>& body) {
  HaltOutcome outcome;
  int output[2];
  int status[2];
  if (pipe(output) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return outcome;
  }
  if (pipe(status) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    close(output[0]);
    close(output[1]);
    return outcome;
  }
  // Whatever the parent holds in its buffers must not be written twice.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    for (int fd : {output[0], output[1], status[0], status[1]}) close(fd);
    return outcome;
  }
  if (child == 0) {
    close(output[0]);
    close(status[0]);
    RunChild(limitBytes, body, output[1], status[1]);
  }
  close(output[1]);
  close(status[1]);
  // The output is read to its end first, so a child that writes a lot never
  // waits on a full pipe.
  outcome.standardOutput = ReadToEnd(output[0]);
  std::string reportBytes = ReadToEnd(status[0]);
  close(output[0]);
  close(status[0]);
  int waitStatus = 0;
  while (waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  ChildReport report{};
  if (reportBytes.size() != sizeof report || !WIFEXITED(waitStatus) ||
      WEXITSTATUS(waitStatus) != 0) {
    ADD_FAILURE() << "the child under the file size limit did not finish its report (wait status "
                  << waitStatus << ")";
    return outcome;
  }
  std::memcpy(&report, reportBytes.data(), sizeof report);
  if (report.halted) outcome.exitCode = report.exitCode;
  return outcome;
}
