// The real program's durable steps as the kernel sees them, under strace: a
// prompt-file run and a configuration save each sync the temporary file,
// rename it over the target, then sync the directory, in that order and
// nothing more; the log's creation takes no sync of its own. What the
// in-process tests see from inside the system layer, shown here on the
// real calls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "e2e/process_run.h"
#include "support/temp_dir.h"

namespace {

std::string Strace() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return "";
}

// The syncs and renames of a trace, in order, with the files they were on.
std::vector<std::string> DurableSteps(const std::string& trace) {
  static const std::regex opened(R"re(openat\((?:AT_FDCWD|\d+), "([^"]*)", [^)]*\)\s*= (\d+))re");
  static const std::regex synced(R"re((?:fsync|fdatasync)\((\d+)\)\s*= 0)re");
  static const std::regex renamed(
      R"re(rename(?:at2?)?\((?:(?:AT_FDCWD|\d+), )?"([^"]*)", (?:(?:AT_FDCWD|\d+), )?"([^"]*)"[^)]*\)\s*= 0)re");
  std::map<std::string, std::string> names;
  std::vector<std::string> steps;
  std::istringstream lines(trace);
  std::string line;
  std::smatch match;
  while (std::getline(lines, line)) {
    if (std::regex_search(line, match, opened)) {
      names[match[2]] = match[1];
    } else if (std::regex_search(line, match, synced)) {
      const std::string name = names.count(match[1]) != 0 ? names[match[1]] : "fd " + match[1].str();
      steps.push_back(name == "." ? "sync the directory" : "sync " + name);
    } else if (std::regex_search(line, match, renamed)) {
      steps.push_back("rename " + match[1].str() + " over " + match[2].str());
    }
  }
  return steps;
}

class SystemCalls : public testing::Test {
 protected:
  std::vector<std::string> TracedSteps(const std::vector<std::string>& args, const std::string& keys = "") {
    std::vector<std::string> argv = {strace_, "-f", "-qq", "-o", dir_.path() + "/trace.txt",
                                     "-e", "trace=fsync,fdatasync,rename,renameat,renameat2,openat",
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
    strace_ = Strace();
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
            (std::vector<std::string>{"sync TARVPRO.TMP", "rename TARVPRO.TMP over WCTEXT.DAT", "sync the directory"}));
  EXPECT_EQ(TracedSteps({"/C"}, "G1New Board\r\x1bQQ"),
            (std::vector<std::string>{"sync TARVCFG.TMP", "rename TARVCFG.TMP over TARV.CFG", "sync the directory"}));
  std::remove("TARVLOG.LOG");
  EXPECT_EQ(TracedSteps({"NOSUCH.DAT", "@0E@", "@07@"}), std::vector<std::string>{}) << "a missing-file report";
  EXPECT_TRUE(PathExists("TARVLOG.LOG"));
}

}  // namespace
