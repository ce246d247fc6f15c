// The real program in a directory that others share: a second run while a
// first one owns the temporary file, a run killed while it owns it, a
// configuration save during a run, and links, FIFOs and hard links planted
// at the program's names. Runs go without a terminal (headless), so several
// can run side by side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "e2e/e2e_fixture.h"

namespace {

// A prompt file of 32 MB, whose pass takes long enough to be caught.
constexpr int kLargeRecords = 200000;

std::vector<std::string> RunLogLines(int hyphens, const std::string& typedName,
                                     const std::string& symbol1, const std::string& symbol2) {
  return {std::string(static_cast<std::size_t>(hyphens), '-'),
          "! Processing Prompt File: " + typedName,
          "^ Prompt file edited according to commands: " + symbol1 + ", " + symbol2,
          "% Prompt file successfully closed and saved."};
}

// A headless run that is stopped (SIGSTOP) the moment its temporary file
// appears, so it holds the directory in the middle of its pass for as long
// as the test needs; Finish lets it go on. The pass over kLargeRecords takes
// a few hundred milliseconds, the stop follows the file's creation within
// about one, and the test checks that the file is still there.
struct HeldRun {
  pid_t pid = -1;

  void Start(const std::string& dir, const std::vector<std::string>& args) {
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.c_str(), IN_CREATE), 0);
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int null = open("/dev/null", O_RDWR);
      if (chdir(dir.c_str()) != 0 || setsid() < 0 || null < 0) _exit(127);
      if (dup2(null, 0) != 0 || dup2(null, 1) != 1 || dup2(null, 2) != 2) _exit(127);
      std::vector<char*> argv = {const_cast<char*>(kProgramPath)};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(kProgramPath, argv.data());
      _exit(127);
    }
    bool created = false;
    const long long until = MonotonicMs() + 30000;
    alignas(inotify_event) char events[4096];
    while (!created && MonotonicMs() < until) {
      pollfd ready{watch, POLLIN, 0};
      if (poll(&ready, 1, 200) <= 0) continue;
      const ssize_t got = read(watch, events, sizeof events);
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && std::string(event->name) == "TARVPRO.TMP") created = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    if (created) kill(pid, SIGSTOP);
    close(watch);
    ASSERT_TRUE(created) << "the first run made no TARVPRO.TMP";
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the first run was not stopped";
    ASSERT_TRUE(PathExists(dir + "/TARVPRO.TMP"))
        << "the first run finished before it could be stopped";
  }

  // Lets the run go on to its end and returns its exit code (-1: no exit).
  int Finish() {
    kill(pid, SIGCONT);
    return Reap();
  }

  void Kill() {
    kill(pid, SIGKILL);
    Reap();
  }

  int Reap() {
    int status = 0;
    if (pid > 0) {
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  ~HeldRun() {
    if (pid > 0) Kill();
  }
};

class SharedDirectory : public testing::Test {
 protected:
  void SetUp() override {
    WriteConfigFile();
    MakePromptFile("WCTEXT.DAT", kLargeRecords, 11);
    MakePromptFile("TCTEXT.DAT", 300, 12);
    wctext_ = ReadFileBytes("WCTEXT.DAT");
    tctext_ = ReadFileBytes("TCTEXT.DAT");
  }
  ScopedTempDir dir_;
  std::string wctext_;
  std::string tctext_;
};

// A run on TCTEXT.DAT, and one on the same WCTEXT.DAT with other symbols,
// while a run on WCTEXT.DAT owns TARVPRO.TMP: both stop with 005 at the
// temporary file's place and change nothing; the first run then finishes as
// if alone, and the log holds its lines only.
TEST_F(SharedDirectory, ASecondRunStopsWhileTheFirstOwnsTheTemporaryFile) {
  HeldRun first;
  ASSERT_NO_FATAL_FAILURE(first.Start(dir_.path(), {"WCTEXT.DAT", "@0E@", "@07@"}));
  struct stat temporary;
  ASSERT_EQ(lstat("TARVPRO.TMP", &temporary), 0);

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"TCTEXT.DAT", "@0E@", "@0C@"},
        std::vector<std::string>{"wctext.dat", "@07@", "@0A@"}}) {
    const ProcessResult second = RunProgramHeadless(dir_.path(), args);
    EXPECT_EQ(second.exitCode, 5) << args[0];
    EXPECT_NE(second.standardOutput.find("Runtime error 005 at 0002:0002.\n"), std::string::npos)
        << second.standardOutput;
  }
  struct stat still;
  ASSERT_EQ(lstat("TARVPRO.TMP", &still), 0);
  EXPECT_EQ(still.st_ino, temporary.st_ino)
      << "the second run replaced the first run's temporary file";
  EXPECT_EQ(ReadFileBytes("TCTEXT.DAT"), tctext_);

  EXPECT_EQ(first.Finish(), 0);
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), ExpectedRewrite(wctext_, "@0E@", "@07@"));
  EXPECT_EQ(ReadFileBytes("TCTEXT.DAT"), tctext_);
  EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), LogText(RunLogLines(67, "WCTEXT.DAT", "@0E@", "@07@")));
  EXPECT_EQ(DirectoryEntries(dir_.path()),
            (std::vector<std::string>{"TARV.CFG", "TARVLOG.LOG", "TCTEXT.DAT", "WCTEXT.DAT"}));
}

// A run killed while it owns the temporary file leaves no lock behind: the
// next run goes through and replaces the leftover.
TEST_F(SharedDirectory, AKilledRunLeavesNoStaleLock) {
  HeldRun first;
  ASSERT_NO_FATAL_FAILURE(first.Start(dir_.path(), {"WCTEXT.DAT", "@0E@", "@07@"}));
  first.Kill();
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), wctext_);

  const ProcessResult next = RunProgramHeadless(dir_.path(), {"WCTEXT.DAT", "@0B@", "@0F@"});
  EXPECT_EQ(next.exitCode, 0) << next.standardOutput.substr(0, 400);
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), ExpectedRewrite(wctext_, "@0B@", "@0F@"));
  EXPECT_FALSE(PathExists("TARVPRO.TMP"));
}

// "/C" saved while a run owns the directory's temporary file: the save waits
// for the run to finish instead of failing or getting in its way, and
// neither loses anything: the prompt file, TARV.CFG and all six log lines.
TEST_F(SharedDirectory, AConfigurationSaveDuringARunWaitsAndBothKeepTheirWrites) {
  HeldRun first;
  ASSERT_NO_FATAL_FAILURE(first.Start(dir_.path(), {"WCTEXT.DAT", "@0E@", "@07@"}));
  const std::string keys = dir_.path() + "/keys.txt";
  WriteFileBytes(keys, "Q");
  const std::string configBefore = ReadFileBytes("TARV.CFG");

  ProcessResult configuration;
  long long configurationEndedMs = 0;
  std::thread other([&] {
    configuration = RunProgramHeadless(dir_.path(), {"/C"}, keys);
    configurationEndedMs = MonotonicMs();
  });
  // The banner and the mode's notice take two seconds each; by then the save
  // is waiting for the directory.
  std::this_thread::sleep_for(std::chrono::milliseconds(6000));
  const long long releasedMs = MonotonicMs();
  EXPECT_EQ(first.Finish(), 0);
  other.join();

  EXPECT_EQ(configuration.exitCode, 0) << configuration.standardOutput.substr(0, 400);
  EXPECT_GE(configurationEndedMs, releasedMs) << "the save did not wait for the run";
  EXPECT_EQ(ReadFileBytes("TARV.CFG"), configBefore);
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), ExpectedRewrite(wctext_, "@0E@", "@07@"));
  std::filesystem::remove(keys);
  const std::string log = ReadFileBytes("TARVLOG.LOG");
  const std::string runLines = LogText(RunLogLines(67, "WCTEXT.DAT", "@0E@", "@07@"));
  const std::string configurationLines =
      LogText({std::string(65, '-'), "* TARV PRO! Now Configured to: Harbour Light BBS"});
  EXPECT_TRUE(log == runLines + configurationLines || log == configurationLines + runLines)
      << testing::PrintToString(log);
  EXPECT_EQ(DirectoryEntries(dir_.path()),
            (std::vector<std::string>{"TARV.CFG", "TARVLOG.LOG", "TCTEXT.DAT", "WCTEXT.DAT"}));
}

// What someone who may write the directory plants at the program's names,
// tried as root: nothing outside the directory is ever written, created,
// truncated or given away, and no run hangs.
// A link made by another account that may write the directory (the tests
// run as root, who can give it away).
void Symlink(const std::string& target, const char* name) {
  ASSERT_EQ(symlink(target.c_str(), name), 0) << name;
  ASSERT_EQ(lchown(name, 1234, 1234), 0) << name;
}

void Fifo(const char* name) { ASSERT_EQ(mkfifo(name, 0666), 0) << name; }

struct Plant {
  const char* what;
  std::function<void(const std::string& outside)> plant;
  std::vector<std::string> args;
  int exitCode;
  const char* message;  // in the output; empty for none
};

TEST(SharedDirectoryPlants, NothingPlantedAtTheProgramsNamesReachesAnotherFile) {
  if (geteuid() != 0) GTEST_SKIP() << "the hostile cases are for root, as the program is run";
  const Plant plants[] = {
      {"link at TARVPRO.TMP",
       [](const std::string& outside) { Symlink(outside + "/victim", "TARVPRO.TMP"); },
       {"TCTEXT.DAT", "@0E@", "@0C@"},
       0,
       ""},
      {"dangling link at TARVPRO.TMP",
       [](const std::string& outside) { Symlink(outside + "/made-by-root", "TARVPRO.TMP"); },
       {"TCTEXT.DAT", "@0E@", "@0C@"},
       0,
       ""},
      {"FIFO at TARVPRO.TMP",
       [](const std::string&) { Fifo("TARVPRO.TMP"); },
       {"TCTEXT.DAT", "@0E@", "@0C@"},
       0,
       ""},
      {"link at TARVLOG.LOG",
       [](const std::string& outside) { Symlink(outside + "/victim", "TARVLOG.LOG"); },
       {"TCTEXT.DAT", "@0E@", "@0C@"},
       5,
       "Runtime error 005 at 0005:0001.\n"},
      {"dangling link at TARVLOG.LOG",
       [](const std::string& outside) { Symlink(outside + "/made-by-root", "TARVLOG.LOG"); },
       {"TCTEXT.DAT", "@0E@", "@0C@"},
       5,
       "Runtime error 005 at 0005:0002.\n"},
      {"hard link at TARVLOG.LOG",
       [](const std::string& outside) {
         ASSERT_EQ(link((outside + "/victim").c_str(), "TARVLOG.LOG"), 0);
       },
       {"TCTEXT.DAT", "@0E@", "@0C@"},
       5,
       "Runtime error 005 at 0005:0001.\n"},
      {"FIFO at TARVLOG.LOG",
       [](const std::string&) { Fifo("TARVLOG.LOG"); },
       {"TCTEXT.DAT", "@0E@", "@0C@"},
       5,
       "Runtime error 005 at 0005:0002.\n"},
      {"link at TARV.CFG for /C",
       [](const std::string& outside) {
         std::filesystem::remove("TARV.CFG");
         Symlink(outside + "/victim", "TARV.CFG");
       },
       {"/C"},
       5,
       "Runtime error 005 at 0003:0001.\n"},
  };
  for (const Plant& p : plants) {
    SCOPED_TRACE(p.what);
    ScopedTempDir outside;
    WriteFileBytes("victim", "precious\x1a");
    ASSERT_EQ(chmod("victim", 0600), 0);
    ScopedTempDir dir;
    WriteConfigFile();
    MakePromptFile("TCTEXT.DAT", 40, 5);
    ASSERT_EQ(chmod("TCTEXT.DAT", 0664), 0);
    ASSERT_EQ(chown("TCTEXT.DAT", 1234, 5678), 0);
    const std::string before = ReadFileBytes("TCTEXT.DAT");
    p.plant(outside.path());

    const ProcessResult result = RunProgramHeadless(dir.path(), p.args);
    EXPECT_EQ(result.exitCode, p.exitCode) << result.standardOutput.substr(0, 400);
    if (*p.message != '\0') {
      EXPECT_NE(result.standardOutput.find(p.message), std::string::npos) << result.standardOutput;
    }
    EXPECT_EQ(ReadFileBytes(outside.path() + "/victim"), "precious\x1a");
    struct stat st;
    ASSERT_EQ(stat((outside.path() + "/victim").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(DirectoryEntries(outside.path()), std::vector<std::string>{"victim"});
    if (p.exitCode == 0) {
      EXPECT_EQ(ReadFileBytes("TCTEXT.DAT"), ExpectedRewrite(before, "@0E@", "@0C@"));
      ASSERT_EQ(stat("TCTEXT.DAT", &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0664u);
      EXPECT_EQ(st.st_uid, 1234u);
      EXPECT_FALSE(PathExists("TARVPRO.TMP"));
    } else {
      EXPECT_EQ(ReadFileBytes("TCTEXT.DAT"), before);
    }
  }
}

// The prompt file is named by the user: a link there is replaced by a
// regular file, and the file it led to keeps its contents; a second hard link
// to the prompt file keeps the old contents too.
TEST(SharedDirectoryPlants, LinksToThePromptFileKeepTheOldContents) {
  ScopedTempDir dir;
  WriteConfigFile();
  MakePromptFile("real.dat", 40, 6);
  MakePromptFile("WCFTEXT.DAT", 40, 7);
  const std::string realBefore = ReadFileBytes("real.dat");
  const std::string wcfBefore = ReadFileBytes("WCFTEXT.DAT");
  ASSERT_EQ(symlink("real.dat", "WCTEXT.DAT"), 0);
  ASSERT_EQ(link("WCFTEXT.DAT", "backup.dat"), 0);

  EXPECT_EQ(RunProgramHeadless(dir.path(), {"WCTEXT.DAT", "@0E@", "@07@"}).exitCode, 0);
  EXPECT_EQ(RunProgramHeadless(dir.path(), {"WCFTEXT.DAT", "@0E@", "@07@"}).exitCode, 0);

  struct stat st;
  ASSERT_EQ(lstat("WCTEXT.DAT", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), ExpectedRewrite(realBefore, "@0E@", "@07@"));
  EXPECT_EQ(ReadFileBytes("real.dat"), realBefore);
  EXPECT_EQ(ReadFileBytes("WCFTEXT.DAT"), ExpectedRewrite(wcfBefore, "@0E@", "@07@"));
  EXPECT_EQ(ReadFileBytes("backup.dat"), wcfBefore);
}

// The prompt file is a link to a file only root may read; once the run's
// temporary file appears, another account renames a file of its own (mode
// 0666) over the prompt file's name. The new file holds the secret's bytes,
// so it must take the secret's mode and owner, not those of whatever the
// name holds at the end.
TEST_F(SharedDirectory, AFileSwappedInMidPassGivesTheNewFileNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "the swap is tried against root, as the program is run";
  ScopedTempDir outside;
  MakePromptFile("secret", kLargeRecords, 21);
  ASSERT_EQ(chmod("secret", 0600), 0);
  const std::string secret = ReadFileBytes("secret");
  const std::string secretPath = outside.path() + "/secret";
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  ASSERT_EQ(unlink("WCTEXT.DAT"), 0);
  ASSERT_EQ(symlink(secretPath.c_str(), "WCTEXT.DAT"), 0);
  WriteFileBytes("theirs", "their own file");
  ASSERT_EQ(chmod("theirs", 0666), 0);
  ASSERT_EQ(chown("theirs", 1234, 1234), 0);

  HeldRun run;
  ASSERT_NO_FATAL_FAILURE(run.Start(dir_.path(), {"WCTEXT.DAT", "@0E@", "@07@"}));
  ASSERT_EQ(rename("theirs", "WCTEXT.DAT"), 0);
  EXPECT_EQ(run.Finish(), 0);

  struct stat st;
  ASSERT_EQ(lstat("WCTEXT.DAT", &st), 0);
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), ExpectedRewrite(secret, "@0E@", "@07@"));
  EXPECT_EQ(st.st_mode & 07777, 0600u)
      << "the secret's contents were given a mode of the other account's";
  EXPECT_EQ(st.st_uid, 0u) << "the secret's contents were given to the other account";
  EXPECT_EQ(ReadFileBytes(secretPath), secret);
}

// Another account that can only read the directory holds every lock it can
// get there: on the directory itself, and on the claim's lock file if it can
// open it. Runs and a configuration save still go through at once.
TEST_F(SharedDirectory, AnAccountThatCanOnlyReadTheDirectoryCannotStopARun) {
  if (geteuid() != 0) GTEST_SKIP() << "the reader is another account, made by root";
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  // A first run makes the lock file, so the reader finds it.
  ASSERT_EQ(RunProgramHeadless(dir_.path(), {"TCTEXT.DAT", "@0E@", "@0C@"}).exitCode, 0);

  int ready[2];
  int release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    close(ready[0]);
    close(release[1]);
    // Nothing opened before the account changes: what it holds, it got as
    // that account.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(90);
    char held = '0';
    const int directory = open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY);
    if (directory >= 0 && flock(directory, LOCK_EX | LOCK_NB) == 0) held = '1';
    const int lockFile = open((dir_.path() + "/TARVPRO.LCK").c_str(), O_RDONLY);
    if (lockFile >= 0 && flock(lockFile, LOCK_EX | LOCK_NB) == 0) held = '2';
    if (write(ready[1], &held, 1) != 1) _exit(91);
    char byte;
    while (read(release[0], &byte, 1) < 0 && errno == EINTR) {
    }
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  char held = 0;
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  close(ready[0]);
  EXPECT_EQ(held, '1')
      << "the reader should hold the directory, and be unable to open the lock file";

  const ProcessResult run = RunProgramHeadless(dir_.path(), {"TCTEXT.DAT", "@0C@", "@0E@"});
  EXPECT_EQ(run.exitCode, 0) << run.standardOutput.substr(0, 400);
  const std::string keys = dir_.path() + "/keys.txt";
  WriteFileBytes(keys, "Q");
  const long long before = MonotonicMs();
  const ProcessResult configuration = RunProgramHeadless(dir_.path(), {"/C"}, keys);
  EXPECT_EQ(configuration.exitCode, 0) << configuration.standardOutput.substr(0, 400);
  // The banner's two seconds and no wait for the claim.
  EXPECT_LT(MonotonicMs() - before, 15000) << "the save waited for the reader's lock";
  EXPECT_TRUE(ReadFileBytes("TCTEXT.DAT") ==
              ExpectedRewrite(ExpectedRewrite(tctext_, "@0E@", "@0C@"), "@0C@", "@0E@"));

  close(release[1]);
  int status = 0;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Someone who may write the directory puts other things at the lock file's
// name: each is removed, never followed or opened, and the run goes on; a
// file the first run locked and that is then renamed away lets a second run
// in, and the first one, finding the name changed, gives way with 005.
TEST_F(SharedDirectory, TheLockFileTrustsNothingPlantedAtItsName) {
  if (geteuid() != 0) GTEST_SKIP() << "the plants are tried against root, as the program is run";
  ScopedTempDir outside;
  WriteFileBytes("victim", "precious");
  ASSERT_EQ(chmod("victim", 0644), 0);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  const std::string victim = outside.path() + "/victim";
  const std::function<void()> plants[] = {
      [&] { ASSERT_EQ(symlink(victim.c_str(), "TARVPRO.LCK"), 0); },
      [&] { ASSERT_EQ(link(victim.c_str(), "TARVPRO.LCK"), 0); },
      [] { Fifo("TARVPRO.LCK"); },
      [] {
        WriteFileBytes("TARVPRO.LCK", "");
        ASSERT_EQ(chown("TARVPRO.LCK", 1234, 1234), 0);
      },
      [] {
        WriteFileBytes("TARVPRO.LCK", "");
        ASSERT_EQ(chmod("TARVPRO.LCK", 0644), 0);
      },
  };
  int round = 0;
  for (const auto& plant : plants) {
    SCOPED_TRACE(round++);
    std::filesystem::remove("TARVPRO.LCK");
    plant();
    const ProcessResult run = RunProgramHeadless(dir_.path(), {"TCTEXT.DAT", "@0E@", "@0C@"});
    EXPECT_EQ(run.exitCode, 0) << run.standardOutput.substr(0, 400);
    struct stat st;
    ASSERT_EQ(lstat("TARVPRO.LCK", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(ReadFileBytes(victim), "precious");
    ASSERT_EQ(stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
  }

  HeldRun first;
  ASSERT_NO_FATAL_FAILURE(first.Start(dir_.path(), {"WCTEXT.DAT", "@0E@", "@07@"}));
  ASSERT_EQ(rename("TARVPRO.LCK", "moved-away"), 0);
  const ProcessResult second = RunProgramHeadless(dir_.path(), {"TCTEXT.DAT", "@0C@", "@0E@"});
  const int firstCode = first.Finish();
  EXPECT_TRUE(second.exitCode == 5 || firstCode == 5) << "two runs went at once";
  EXPECT_EQ(firstCode, 5) << "the first run did not see its lock file go";
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), wctext_);
}

// 40 missing-file reports at once in one directory, three times over, each
// two lines that do not fit the log's buffer together: every line arrives
// whole. (One round alone seldom shows a torn line; three mostly did.)
TEST_F(SharedDirectory, ManyReportersAtOnceNeverTearALogLine) {
  constexpr int kReporters = 40;
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<pid_t> children;
    for (int i = 0; i < kReporters; ++i) {
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (setsid() < 0 || null < 0 || dup2(null, 0) != 0 || dup2(null, 1) != 1 ||
            dup2(null, 2) != 2)
          _exit(127);
        execl(kProgramPath, kProgramPath, "WCFTEXT.DAT", "@0E@", "@07@",
              static_cast<char*>(nullptr));
        _exit(127);
      }
      children.push_back(child);
    }
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
  }
  const std::string log = ReadFileBytes("TARVLOG.LOG");
  const std::string separator = std::string(66, '-') + "\r\n";
  const std::string report =
      "! TARV PRO! Cannot find the file you specified on the command line\r\n";
  int separators = 0;
  int reports = 0;
  for (std::size_t at = 0; at < log.size();) {
    if (log.compare(at, separator.size(), separator) == 0) {
      ++separators;
      at += separator.size();
    } else if (log.compare(at, report.size(), report) == 0) {
      ++reports;
      at += report.size();
    } else {
      ADD_FAILURE() << "a torn line at byte " << at << ": "
                    << testing::PrintToString(log.substr(at, 140));
      break;
    }
  }
  EXPECT_EQ(separators, kReporters * kRounds);
  EXPECT_EQ(reports, kReporters * kRounds);
}

// A run stopped by a file size limit (101) removes its partial temporary
// file, so the disk it filled is free again; the prompt file stays.
TEST_F(SharedDirectory, ARunStoppedByAFullDiskLeavesNoTemporaryFile) {
  ProcessOptions options;
  options.workDir = dir_.path();
  options.newSession = true;
  options.timeoutMs = 60000;
  const ProcessResult limited = RunProcess(
      {"/bin/sh", "-c", "ulimit -f 2048 && exec \"$0\" WCTEXT.DAT @0E@ @07@", kProgramPath},
      options);
  EXPECT_EQ(limited.exitCode, 101) << limited.standardOutput.substr(0, 400);
  EXPECT_NE(limited.standardOutput.find("Runtime error 101 at 0002:0005."), std::string::npos);
  EXPECT_FALSE(PathExists("TARVPRO.TMP"));
  EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), wctext_);
}

// A run ended by a signal it catches (SIGTERM, SIGHUP) in the middle of its
// pass removes the temporary file it made, then dies of that signal; the
// prompt file stays.
TEST_F(SharedDirectory, ARunEndedByASignalRemovesItsTemporaryFile) {
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    HeldRun run;
    ASSERT_NO_FATAL_FAILURE(run.Start(dir_.path(), {"WCTEXT.DAT", "@0E@", "@07@"}));
    const pid_t pid = run.pid;
    kill(pid, signal);
    kill(pid, SIGCONT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    run.pid = -1;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
    EXPECT_FALSE(PathExists("TARVPRO.TMP"));
    EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), wctext_);
  }
}

}  // namespace
