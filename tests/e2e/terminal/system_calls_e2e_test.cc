// The real program's durable steps as the kernel sees them, under strace: a
// prompt-file run and a configuration save each sync the temporary file,
// rename it over the target, then sync the directory, in that order and
// nothing more; the log's creation takes no sync of its own. What the
// in-process tests see from inside the system layer, shown here on the
// real calls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "e2e/process_run.h"
#include "support/temp_dir.h"

namespace {

// One traced call of a line of strace's output ("1234 fsync(4) = 0"): its
// name, its first argument, its quoted arguments in order and its result
// (-1 where it failed or none can be read). Read by hand, since std::regex
// trips the sanitizers' build over its own headers.
struct TracedCall {
  std::string name;
  std::string first;
  std::vector<std::string> quoted;
  long result = -1;
};

TracedCall ReadCall(const std::string& line) {
  TracedCall call;
  const std::size_t open = line.find('(');
  const std::size_t close = line.rfind(") ");
  const std::size_t equals = line.rfind("= ");
  if (open == std::string::npos || close == std::string::npos || equals == std::string::npos ||
      close < open) {
    return call;
  }
  const std::size_t blank = line.rfind(' ', open);
  const std::size_t nameStart = blank == std::string::npos ? 0 : blank + 1;
  call.name = line.substr(nameStart, open - nameStart);
  const std::string args = line.substr(open + 1, close - open - 1);
  call.first = args.substr(0, args.find(','));
  for (std::size_t at = args.find('"'); at != std::string::npos; at = args.find('"', at)) {
    const std::size_t stop = args.find('"', at + 1);
    if (stop == std::string::npos) break;
    call.quoted.push_back(args.substr(at + 1, stop - at - 1));
    at = stop + 1;
  }
  const std::string result = line.substr(equals + 2);
  if (!result.empty() && result[0] >= '0' && result[0] <= '9') call.result = std::stol(result);
  return call;
}

// The syncs and renames of a trace, in order, with the files they were on.
std::vector<std::string> DurableSteps(const std::string& trace) {
  std::map<std::string, std::string> names;
  std::vector<std::string> steps;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    const TracedCall call = ReadCall(line);
    if (call.result < 0) continue;
    if (call.name == "openat" && !call.quoted.empty()) {
      names[std::to_string(call.result)] = call.quoted[0];
    } else if ((call.name == "fsync" || call.name == "fdatasync") && call.result == 0) {
      const std::string name =
          names.count(call.first) != 0 ? names[call.first] : "fd " + call.first;
      steps.push_back(name == "." ? "sync the directory" : "sync " + name);
    } else if ((call.name == "rename" || call.name == "renameat" || call.name == "renameat2") &&
               call.result == 0 && call.quoted.size() == 2) {
      steps.push_back("rename " + call.quoted[0] + " over " + call.quoted[1]);
    }
  }
  return steps;
}

class SystemCalls : public testing::Test {
 protected:
  std::vector<std::string> TracedSteps(const std::vector<std::string>& args,
                                       const std::string& keys = "") {
    // LeakSanitizer cannot look at a process that is traced and would end
    // the sanitizers' build with exit code 1: it stays out of the way here.
    std::vector<std::string> argv = {"env",
                                     "ASAN_OPTIONS=detect_leaks=0",
                                     strace_,
                                     "-f",
                                     "-qq",
                                     "-o",
                                     dir_.path() + "/trace.txt",
                                     "-e",
                                     "trace=fsync,fdatasync,rename,renameat,renameat2,openat",
                                     kProgramPath};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions options;
    options.workDir = dir_.path();
    options.newSession = true;
    if (!keys.empty()) {
      WriteFileBytes(dir_.path() + "/keys.txt", keys);
      options.standardInput = dir_.path() + "/keys.txt";
    }
    options.timeoutMs = 60000;
    const ProcessResult run = RunProcess(argv, options);
    EXPECT_EQ(run.exitCode, 0) << run.standardOutput.substr(0, 400);
    const std::string trace = ReadFileBytes(dir_.path() + "/trace.txt");
    std::remove((dir_.path() + "/trace.txt").c_str());
    return DurableSteps(trace);
  }

  void SetUp() override {
    strace_ = FindTool("strace");
    if (strace_.empty()) GTEST_SKIP() << "no strace";
    // A tracer that may not trace (a container without ptrace) shows here.
    const ProcessResult probe = RunProcess({strace_, "-qq", "-o", "/dev/null", "true"});
    if (probe.exitCode != 0) GTEST_SKIP() << "strace cannot trace here";
  }

  std::string strace_;
  ScopedTempDir dir_;
};

TEST_F(SystemCalls, ARunAndASaveSyncTheDataThenRenameThenSyncTheDirectory) {
  WriteConfigFile();
  MakePromptFile("WCTEXT.DAT", 3000, 7);
  // The log is created by this run.
  EXPECT_EQ(TracedSteps({"WCTEXT.DAT", "@0E@", "@07@"}),
            (std::vector<std::string>{"sync TARVPRO.TMP", "rename TARVPRO.TMP over WCTEXT.DAT",
                                      "sync the directory"}));
  EXPECT_EQ(TracedSteps({"/C"}, "G1New Board\r\x1bQQ"),
            (std::vector<std::string>{"sync TARVCFG.TMP", "rename TARVCFG.TMP over TARV.CFG",
                                      "sync the directory"}));
  std::remove("TARVLOG.LOG");
  EXPECT_EQ(TracedSteps({"NOSUCH.DAT", "@0E@", "@07@"}), std::vector<std::string>{})
      << "a missing-file report";
  EXPECT_TRUE(PathExists("TARVLOG.LOG"));
}

}  // namespace
