// A whole prompt-file run of the real program on a large WCFTEXT.DAT, once
// headless (no controlling terminal, standard output into a file) and once in
// a real terminal (a private tmux server, 80x25). The run sleeps 2000 ms at
// the banner and 2000 ms after "Completed!"; what is left is the pass and
// the painting, and the terminal run should stay within 1.5 times the
// headless one there. Wcftext moves the mark on 7 records in 8, so it wraps
// and scrolls the screen all through the pass.
//
// Both runs go through the same small bash wrapper, which takes the time
// ($EPOCHREALTIME, no process of its own) just before starting the program
// and just after it ends, and leaves the exit code and the two times in a
// file. The benchmark also times from its own side (launch until the file is
// there) as a cross-check. Every run starts from a fresh directory, and a run
// counts only when it ended with 0 and left exactly the expected rewritten
// file. Needs bash and tmux; run by hand:
//   tarv_bench --benchmark_filter=WholeRun
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "rewrite/prompt_record.h"
#include "rewrite/replace_symbol.h"
#include "texts/house_texts.h"
#include "tools/prompt_file_generator.h"

namespace {

constexpr std::size_t kRecords = 50000;  // about 8 MB
constexpr std::uint64_t kSeed = 2110;
constexpr const char* kPromptName = "WCFTEXT.DAT";
constexpr const char* kSymbol1 = "@0E@";
constexpr const char* kSymbol2 = "@07@";
constexpr double kWaitsMs = 4000.0;  // banner and "Completed!"
constexpr int kPollMs = 2;           // how often the benchmark looks for the result
constexpr int kRunLimitMs = 60000;   // a run that takes longer has hung
constexpr const char* kStartChannel = "tarv-bench-start";

// tmux is started as on a build machine: no locale, outside any tmux.
const std::vector<std::string> kUnsetForTmux = {"TMUX",   "TMUX_PANE", "LANG",        "LANGUAGE",
                                                "LC_ALL", "LC_CTYPE",  "LC_MESSAGES", "LC_NUMERIC"};

using Clock = std::chrono::steady_clock;

double MsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

std::string ShellQuote(const std::string& word) {
  std::string quoted = "'";
  for (char ch : word) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return quoted + "'";
}

// The prompt file before the run and what the run must leave: every
// record's text passed through the replacement, the bytes after it as read.
struct PromptFiles {
  std::string original;
  std::string expected;
};

const PromptFiles& Files() {
  static const PromptFiles files = [] {
    PromptFiles made;
    made.original = PromptFileBytes(kRecords, kSeed);
    made.expected = made.original;
    for (std::size_t at = 0; at + kPromptRecordSize <= made.expected.size();
         at += kPromptRecordSize) {
      const std::size_t length =
          std::min<std::size_t>(static_cast<std::uint8_t>(made.expected[at]), kPromptTextCapacity);
      const ShortText result =
          ReplaceSymbol(made.expected.substr(at + 1, length), kSymbol1, kSymbol2);
      made.expected.replace(at + 1, result.size(), result);
    }
    return made;
  }();
  return files;
}

// One run's directories: the program's own (work) and the harness's (state).
struct Scratch {
  std::string root;
  std::string work;
  std::string state;
};

std::optional<Scratch> MakeScratch(std::string& error) {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarv-whole-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    error = "mkdtemp failed";
    return std::nullopt;
  }
  Scratch scratch{pattern, pattern + "/work", pattern + "/state"};
  std::error_code failed;
  std::filesystem::create_directory(scratch.work, failed);
  if (!failed) std::filesystem::create_directory(scratch.state, failed);
  const std::string config =
      ConfigFileBytes(kPlaceholderBbsName, "The SysOp", kDefaultReservedText, 0);
  if (failed || !WriteWhole(scratch.work + "/TARV.CFG", config) ||
      !WriteWhole(scratch.work + "/" + kPromptName, Files().original)) {
    error = "cannot set up " + scratch.root;
    std::filesystem::remove_all(scratch.root, failed);
    return std::nullopt;
  }
  return scratch;
}

void RemoveScratch(const Scratch& scratch) {
  std::error_code ignored;
  std::filesystem::remove_all(scratch.root, ignored);
}

// The wrapper both runs share; in tmux it first waits until the window has
// its size. The result file appears whole (written aside, then renamed).
std::string WriteWrapper(const Scratch& scratch, const std::string& tmuxSocket) {
  const std::string path = scratch.state + "/run.sh";
  const std::string state = ShellQuote(scratch.state);
  std::ostringstream script;
  if (!tmuxSocket.empty()) {
    script << "tmux -L " << ShellQuote(tmuxSocket) << " wait-for " << kStartChannel << "\n";
  }
  script << "cd " << ShellQuote(scratch.work) << " || exit 126\n"
         << "start=$EPOCHREALTIME\n"
         << ShellQuote(TARV_EXE) << " " << kPromptName << " " << kSymbol1 << " " << kSymbol2 << "\n"
         << "code=$?\n"
         << "end=$EPOCHREALTIME\n"
         << "echo \"$code $start $end\" > " << state << "/rc.part\n"
         << "mv " << state << "/rc.part " << state << "/rc\n";
  return WriteWhole(path, script.str()) ? path : std::string();
}

// $EPOCHREALTIME as microseconds, whatever the decimal sign.
long long Microseconds(const std::string& text) {
  std::string digits;
  for (char ch : text) {
    if (ch >= '0' && ch <= '9') digits += ch;
  }
  return digits.empty() ? -1 : std::atoll(digits.c_str());
}

struct WrapperResult {
  int exitCode = -1;
  double programMs = 0;  // from just before the start to just after the end
};

std::optional<WrapperResult> ReadWrapperResult(const Scratch& scratch) {
  std::istringstream fields(ReadWhole(scratch.state + "/rc"));
  WrapperResult result;
  std::string start, end;
  if (!(fields >> result.exitCode >> start >> end)) return std::nullopt;
  const long long from = Microseconds(start);
  const long long to = Microseconds(end);
  if (from < 0 || to < from) return std::nullopt;
  result.programMs = static_cast<double>(to - from) / 1000.0;
  return result;
}

// Empty when the run left exactly the rewritten file and nothing else of
// its own making behind; otherwise what is wrong.
std::string CheckRun(const Scratch& scratch, const WrapperResult& result) {
  if (result.exitCode != 0) return "the program ended with " + std::to_string(result.exitCode);
  const std::string rewritten = ReadWhole(scratch.work + "/" + kPromptName);
  if (rewritten.size() != Files().original.size()) {
    return "the prompt file has " + std::to_string(rewritten.size()) + " bytes instead of " +
           std::to_string(Files().original.size());
  }
  if (rewritten != Files().expected) return "the prompt file is not the rewritten one";
  if (access((scratch.work + "/TARVPRO.TMP").c_str(), F_OK) == 0)
    return "TARVPRO.TMP was left behind";
  return {};
}

void NoteAlarm(int) {}

[[noreturn]] void ExecOrDie(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& word : args) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

void Redirect(const std::string& path, int fd, int flags) {
  const int opened = open(path.c_str(), flags, 0644);
  if (opened < 0) _exit(126);
  if (opened != fd) {
    dup2(opened, fd);
    close(opened);
  }
}

// Waits for the child at most limitMs; a child past the limit is killed.
// Returns its exit code, or -1 when it was killed or ended by a signal.
int WaitForChild(pid_t pid, int limitMs) {
  struct sigaction action {};
  action.sa_handler = NoteAlarm;  // no SA_RESTART: the wait is interrupted
  struct sigaction previous {};
  sigaction(SIGALRM, &action, &previous);
  alarm(static_cast<unsigned>((limitMs + 999) / 1000));
  int status = 0;
  pid_t got = 0;
  while ((got = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    kill(pid, SIGKILL);
  }
  alarm(0);
  sigaction(SIGALRM, &previous, nullptr);
  if (got != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A helper program (tmux) run to its end; its output is collected.
struct ToolResult {
  int exitCode = -1;
  std::string output;
};

ToolResult RunTool(const std::vector<std::string>& args, const std::string& errorFile) {
  ToolResult result;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return result;
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return result;
  }
  if (pid == 0) {
    close(pipeFds[0]);
    dup2(pipeFds[1], 1);
    close(pipeFds[1]);
    Redirect("/dev/null", 0, O_RDONLY);
    Redirect(errorFile, 2, O_WRONLY | O_CREAT | O_APPEND);
    for (const std::string& name : kUnsetForTmux) unsetenv(name.c_str());
    ExecOrDie(args);
  }
  close(pipeFds[1]);
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(pipeFds[0], buffer, sizeof buffer)) != 0) {
    if (got > 0)
      result.output.append(buffer, static_cast<std::size_t>(got));
    else if (errno != EINTR)
      break;
  }
  close(pipeFds[0]);
  result.exitCode = WaitForChild(pid, 10000);
  return result;
}

// What one iteration measured: the wrapper's time of the program, and the
// benchmark's own from launch until the result was seen.
struct Measured {
  double programMs = 0;
  double launchToResultMs = 0;
};

// Headless: a new session without a controlling terminal, standard input
// from /dev/null, standard output into a file.
std::optional<Measured> RunHeadless(const Scratch& scratch, std::string& error) {
  const std::string wrapper = WriteWrapper(scratch, "");
  if (wrapper.empty()) {
    error = "cannot write the wrapper";
    return std::nullopt;
  }
  const Clock::time_point launched = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    error = "fork failed";
    return std::nullopt;
  }
  if (pid == 0) {
    setsid();
    Redirect("/dev/null", 0, O_RDONLY);
    Redirect(scratch.state + "/stdout", 1, O_WRONLY | O_CREAT | O_TRUNC);
    dup2(1, 2);
    ExecOrDie({"bash", wrapper});
  }
  const int code = WaitForChild(pid, kRunLimitMs);
  const Clock::time_point ended = Clock::now();
  const std::optional<WrapperResult> result = ReadWrapperResult(scratch);
  if (code != 0 || !result) {
    error = "the headless wrapper ended with " + std::to_string(code) + ": " +
            ReadWhole(scratch.state + "/stdout");
    return std::nullopt;
  }
  error = CheckRun(scratch, *result);
  if (!error.empty()) return std::nullopt;
  return Measured{result->programMs, MsBetween(launched, ended)};
}

std::string UniqueSocketName() {
  static std::atomic<int> counter{0};
  return "tarv-bench-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

// A private tmux server for one run; killed and its socket file removed
// when the run is over, whatever happened.
struct TmuxServer {
  std::string socket;
  std::string socketPath;
  std::string errorFile;
  bool started = false;

  ToolResult Run(std::vector<std::string> args) const {
    std::vector<std::string> full = {"tmux", "-u", "-f", "/dev/null", "-L", socket};
    full.insert(full.end(), args.begin(), args.end());
    return RunTool(full, errorFile);
  }

  ~TmuxServer() {
    if (started) Run({"kill-server"});  // fails harmlessly when it has ended already
    if (!socketPath.empty()) unlink(socketPath.c_str());
  }
};

std::string TrimLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// In tmux: the window is made 80x25 while the wrapper waits, then the
// wrapper is let go and the benchmark looks for the result file every few
// milliseconds.
std::optional<Measured> RunInTmux(const Scratch& scratch, std::string& error) {
  TmuxServer server;
  server.socket = UniqueSocketName();
  server.errorFile = scratch.state + "/tmux.err";
  const std::string wrapper = WriteWrapper(scratch, server.socket);
  if (wrapper.empty()) {
    error = "cannot write the wrapper";
    return std::nullopt;
  }
  // One tmux command a line, each after its ";".
  // clang-format off
  const ToolResult started = server.Run(
      {"new-session", "-d", "-s", "bench", "-x", "80", "-y", "25", "exec bash " + ShellQuote(wrapper),
       ";", "set-option", "-g", "status", "off",
       ";", "set-option", "-g", "window-size", "manual",
       ";", "set-option", "-g", "default-size", "80x25",
       ";", "resize-window", "-t", "bench", "-x", "80", "-y", "25"});
  // clang-format on
  server.started = true;
  if (started.exitCode != 0) {
    error = "tmux did not start: " + ReadWhole(server.errorFile);
    return std::nullopt;
  }
  server.socketPath = TrimLine(server.Run({"display-message", "-p", "#{socket_path}"}).output);
  const std::string size = TrimLine(
      server.Run({"display-message", "-p", "-t", "bench", "#{pane_width}x#{pane_height}"}).output);
  if (size != "80x25") {
    error = "the tmux window is " + size + " instead of 80x25";
    return std::nullopt;
  }

  const Clock::time_point launched = Clock::now();
  if (server.Run({"wait-for", "-S", kStartChannel}).exitCode != 0) {
    error = "cannot let the wrapper go: " + ReadWhole(server.errorFile);
    return std::nullopt;
  }
  const std::string resultFile = scratch.state + "/rc";
  Clock::time_point seen = Clock::now();
  while (access(resultFile.c_str(), F_OK) != 0) {
    if (MsBetween(launched, seen) > kRunLimitMs) {
      error = "the run in tmux did not end within " + std::to_string(kRunLimitMs / 1000) + " s";
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    seen = Clock::now();
  }
  const std::optional<WrapperResult> result = ReadWrapperResult(scratch);
  if (!result) {
    error = "the wrapper's result cannot be read: " + ReadWhole(resultFile);
    return std::nullopt;
  }
  error = CheckRun(scratch, *result);
  if (!error.empty()) return std::nullopt;
  // The file appeared at some moment within the last poll interval.
  return Measured{result->programMs, MsBetween(launched, seen) - kPollMs / 2.0};
}

// The means of the two variants, for the ratio.
double gHeadlessMs = -1;
double gTmuxMs = -1;

struct RatioLine {
  ~RatioLine() {
    if (gHeadlessMs <= 0 || gTmuxMs <= 0) return;
    std::fprintf(stderr,
                 "Whole run outside the two waits: headless %.1f ms, tmux %.1f ms, "
                 "ratio %.2f (target 1.50 or less)\n",
                 gHeadlessMs, gTmuxMs, gTmuxMs / gHeadlessMs);
  }
} gRatioLine;

using Runner = std::optional<Measured> (*)(const Scratch&, std::string&);

void WholeRun(benchmark::State& state, Runner runner, double& meanOut) {
  double programTotal = 0;
  double launchTotal = 0;
  int runs = 0;
  for (auto _ : state) {
    std::string error;
    const std::optional<Scratch> scratch = MakeScratch(error);
    std::optional<Measured> measured;
    if (scratch) {
      measured = runner(*scratch, error);
      RemoveScratch(*scratch);
    }
    if (!measured) {
      state.SkipWithError(error.c_str());
      break;
    }
    const double outside = measured->programMs - kWaitsMs;
    state.SetIterationTime(outside / 1000.0);
    programTotal += outside;
    launchTotal += measured->launchToResultMs - kWaitsMs;
    ++runs;
  }
  if (runs == 0) return;
  meanOut = programTotal / runs;
  state.counters["outside_waits_ms"] = meanOut;
  state.counters["launch_to_result_ms"] = launchTotal / runs;
  state.SetBytesProcessed(static_cast<std::int64_t>(runs) *
                          static_cast<std::int64_t>(Files().original.size()));
}

void BM_WholeRunHeadless(benchmark::State& state) { WholeRun(state, RunHeadless, gHeadlessMs); }

void BM_WholeRunTmux(benchmark::State& state) {
  WholeRun(state, RunInTmux, gTmuxMs);
  if (gHeadlessMs > 0 && gTmuxMs > 0) state.counters["ratio_to_headless"] = gTmuxMs / gHeadlessMs;
}

// Headless first: the terminal run's ratio is taken against it.
BENCHMARK(BM_WholeRunHeadless)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRunTmux)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
