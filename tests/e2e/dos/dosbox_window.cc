#include "e2e/dos/dosbox_window.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/dos/dos_session.h"

namespace fs = std::filesystem;

namespace {

const char* const kScreenSaverPath = TARV_DOS_SAVESCR;
const char* const kDpmiHostPath = TARV_DOS_DPMI_HOST;
const char* const kKeyProbePath = TARV_DOS_KEYPROBE;
const char* const kCtrlBreakPath = TARV_DOS_CTRLBRK;

// Written on a cleared screen before the runs, in light grey on black: its
// characters with that attribute between them are the text screen's first
// cells, and nothing else in DOSBox's memory holds them so.
const std::string kScreenMark = "TARV PRO keyboard test: the screen starts here";

constexpr int kPollMs = 25;

void WriteDosText(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  WriteFileBytes(path, text);
}

std::vector<std::string> WithDisplay(const DosWindow& window, std::vector<std::string> command) {
  command.insert(command.begin(), {"env", "DISPLAY=" + window.displayName});
  return command;
}

// A private display, numbered by Xvfb itself (-displayfd), so that tests
// running at once never meet on one.
bool StartDisplay(DosWindow& window) {
  ProcessOptions options;
  options.errorFile = window.root.path() + "/xvfb.err";
  StartProcess(
      window.display,
      {"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
      options);
  if (!ReadOutputUntil(window.display, "\n", kDosWindowTimeoutMs)) {
    ADD_FAILURE() << "Xvfb named no display: " << ReadFileBytes(options.errorFile);
    return false;
  }
  // Appended rather than joined with +, which GCC 12's optimiser takes for
  // an overlapping copy (-Werror=restrict).
  window.displayName = ":";
  window.displayName += window.display.output.substr(0, window.display.output.find('\n'));
  return true;
}

void WriteConfiguration(const DosWindow& window, const std::string& path) {
  std::ofstream out(path);
  out << "[sdl]\nfullscreen=false\noutput=surface\nautolock=false\n"
      << "[dosbox]\nmachine=svga_s3\nmemsize=32\n"
      << "[render]\nframeskip=0\naspect=false\nscaler=none\n"
      << "[cpu]\ncore=auto\ncputype=486_slow\ncycles=" << window.cycles << "\n"
      << "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
      << "[serial]\nserial1=disabled\nserial2=disabled\n"
      << "[dos]\nxms=true\nems=false\numb=true\n"
      << "[autoexec]\nmount c \"" << window.driveC << "\"\nc:\ncall GO.BAT\nexit\n";
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The window DOSBox opened, by its process.
bool FindWindow(DosWindow& window) {
  const long long deadline = MonotonicMs() + kDosWindowTimeoutMs;
  while (MonotonicMs() < deadline && StillRunning(window.dosbox)) {
    const ProcessResult found = RunProcess(
        WithDisplay(window, {"xdotool", "search", "--pid", std::to_string(window.dosbox.pid)}));
    std::istringstream ids(found.standardOutput);
    if (ids >> window.windowId) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "DOSBox opened no window on " << window.displayName;
  return false;
}

// Reads len bytes of DOSBox's memory at address; false where it cannot.
bool ReadDosBoxMemory(const DosWindow& window, unsigned long long address, std::string& bytes,
                      std::size_t len) {
  const std::string path = "/proc/" + std::to_string(window.dosbox.pid) + "/mem";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bytes.resize(len);
  const ssize_t got = pread(fd, bytes.data(), len, static_cast<off_t>(address));
  close(fd);
  if (got < 0) return false;
  bytes.resize(static_cast<std::size_t>(got));
  return bytes.size() == len;
}

// Where the mark stands in DOSBox's writable memory: its characters each
// followed by the attribute 07h. Empty when not found, or found twice.
std::optional<unsigned long long> FindScreenMark(const DosWindow& window) {
  std::string pattern;
  for (char ch : kScreenMark) {
    pattern += ch;
    pattern += '\x07';
  }
  std::ifstream maps("/proc/" + std::to_string(window.dosbox.pid) + "/maps");
  std::string line;
  std::vector<unsigned long long> found;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, permissions, offset, device, inode, name;
    fields >> range >> permissions >> offset >> device >> inode;
    std::getline(fields, name);
    if (permissions.size() < 2 || permissions[0] != 'r' || permissions[1] != 'w') continue;
    if (name.find("[stack") != std::string::npos || name.find("[v") != std::string::npos) continue;
    const std::size_t dash = range.find('-');
    const unsigned long long start = std::stoull(range.substr(0, dash), nullptr, 16);
    const unsigned long long end = std::stoull(range.substr(dash + 1), nullptr, 16);
    std::string bytes;
    if (!ReadDosBoxMemory(window, start, bytes, static_cast<std::size_t>(end - start))) continue;
    for (std::size_t at = bytes.find(pattern); at != std::string::npos;
         at = bytes.find(pattern, at + 1)) {
      found.push_back(start + at);
    }
  }
  if (found.size() != 1) return std::nullopt;
  return found.front();
}

bool FindScreen(DosWindow& window) {
  const long long deadline = MonotonicMs() + kDosWindowTimeoutMs;
  while (MonotonicMs() < deadline && StillRunning(window.dosbox)) {
    if (std::optional<unsigned long long> address = FindScreenMark(window)) {
      window.screenAddress = *address;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "the batch file's first line never showed in DOSBox's video memory";
  return false;
}

}  // namespace

DosWindow::DosWindow() : driveC(root.path() + "/c") { fs::create_directories(driveC + "/OUT"); }

DosWindow::~DosWindow() {
  // DOSBox first (its RunningProcess kills it); the display is asked to end,
  // so it takes its socket and lock file away, and killed only if it stays.
  if (dosbox.pid > 0) {
    kill(dosbox.pid, SIGKILL);
    FinishProcess(dosbox);
  }
  if (display.pid > 0) {
    kill(display.pid, SIGTERM);
    FinishProcess(display, 5000);
  }
}

std::string AddDosDirectory(DosWindow& window, const std::string& name) {
  const std::string path = window.driveC + "/" + name;
  fs::create_directory(path);
  return path;
}

std::vector<std::string> DosRunLines(const std::string& directory, const std::string& arguments,
                                     const std::string& run) {
  const std::string out = "C:\\OUT\\" + (run.empty() ? directory : run);
  // What follows the program is kept off its screen, ECHO ON or OFF.
  return {"cd \\" + directory, "C:\\ZEZERA21.EXE " + arguments,
          "@call C:\\ERRLVL.BAT " + out + ".RC", "@C:\\SAVESCR.EXE " + out + ".SCR", "@cd \\"};
}

bool StartDosWindow(DosWindow& window, const std::vector<std::string>& lines) {
  fs::copy_file(kDosProgramPath, window.driveC + "/ZEZERA21.EXE");
  fs::copy_file(kScreenSaverPath, window.driveC + "/SAVESCR.EXE");
  fs::copy_file(kDpmiHostPath, window.driveC + "/HDPMI32.EXE");
  fs::copy_file(kKeyProbePath, window.driveC + "/KEYPROBE.EXE");
  fs::copy_file(kCtrlBreakPath, window.driveC + "/CTRLBRK.COM");
  WriteDosExitCodeChain(window.driveC + "/ERRLVL.BAT");
  // Ctrl-Break as a PC's BIOS gives it, which DOSBox's does not, where
  // asked. The mark waits on the screen for a key (PAUSE), until the test
  // has found it; the screen is cleared again before the first run.
  std::vector<std::string> batch = {"@echo off"};
  if (window.pcBreakKey) batch.push_back("CTRLBRK.COM");
  for (const std::string& line :
       {std::string("HDPMI32.EXE -r > NUL"), std::string("cls"), "echo " + kScreenMark,
        std::string("pause > NUL"), std::string("cls")}) {
    batch.push_back(line);
  }
  batch.insert(batch.end(), lines.begin(), lines.end());
  WriteDosText(window.driveC + "/GO.BAT", batch);
  const std::string conf = window.root.path() + "/dosbox.conf";
  WriteConfiguration(window, conf);

  if (!StartDisplay(window)) return false;
  ProcessOptions options;
  options.workDir = window.root.path();
  options.errorFile = window.root.path() + "/dosbox.err";
  StartProcess(
      window.dosbox,
      WithDisplay(window, {"SDL_AUDIODRIVER=dummy", "dosbox", "-conf", conf, "-noconsole"}),
      options);
  if (!FindWindow(window) || !FindScreen(window)) return false;
  TypeDosKeys(window, {"space"});
  // The pause is over once the mark is cleared away.
  return WaitForDosScreen(window,
                          [](const CapturedScreen& s) { return !ScreenContains(s, kScreenMark); });
}

std::string DosScreenCells(DosWindow& window) {
  std::string cells;
  if (!ReadDosBoxMemory(window, window.screenAddress, cells, 80 * 25 * 2)) cells.clear();
  return cells;
}

CapturedScreen DosScreen(DosWindow& window) {
  const std::string cells = DosScreenCells(window);
  if (cells.empty()) return CapturedScreen{};
  return ScreenFromVideoMemory(cells);
}

bool WaitForDosScreen(DosWindow& window,
                      const std::function<bool(const CapturedScreen&)>& condition,
                      CapturedScreen* last, int timeoutMs) {
  const long long deadline = MonotonicMs() + timeoutMs;
  for (;;) {
    CapturedScreen screen = DosScreen(window);
    const bool met = !screen.cells.empty() && condition(screen);
    if (last != nullptr) *last = screen;
    if (met) return true;
    if (MonotonicMs() > deadline || !StillRunning(window.dosbox)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
}

void TypeDosKeys(DosWindow& window, const std::vector<std::string>& keys) {
  // Sent to DOSBox's window itself: no window manager gives it the focus
  // on this display, and SDL takes the events xdotool sends it.
  std::vector<std::string> command = {"xdotool",       "key",     "--window",
                                      window.windowId, "--delay", "40"};
  command.insert(command.end(), keys.begin(), keys.end());
  ProcessOptions options;
  options.errorFile = window.root.path() + "/xdotool.err";
  const ProcessResult typed = RunProcess(WithDisplay(window, command), options);
  if (typed.exitCode == 0) return;
  // A last key that ends the batch file closes the window before xdotool
  // has let the key go again: no fault of the typing.
  const ProcessResult still = RunProcess(
      WithDisplay(window, {"xdotool", "search", "--pid", std::to_string(window.dosbox.pid)}));
  EXPECT_EQ(still.standardOutput.find(window.windowId), std::string::npos)
      << "xdotool could not type into the window: " << ReadFileBytes(options.errorFile);
}

bool WaitForDosBoxEnd(DosWindow& window, int timeoutMs) {
  const long long deadline = MonotonicMs() + timeoutMs;
  while (StillRunning(window.dosbox)) {
    if (MonotonicMs() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  FinishProcess(window.dosbox);
  return true;
}

std::optional<int> DosRunExitCode(const DosWindow& window, const std::string& run) {
  return ReadDosExitCode(window.driveC + "/OUT/" + run + ".RC");
}

CapturedScreen DosRunScreen(const DosWindow& window, const std::string& run) {
  const std::string path = window.driveC + "/OUT/" + run + ".SCR";
  if (!PathExists(path)) return CapturedScreen{};
  return ScreenFromVideoMemory(ReadFileBytes(path));
}

bool WaitForDosRunEnd(const DosWindow& window, const std::string& run, int timeoutMs) {
  // The screen is saved after the exit code: both are there once it is.
  const std::string path = window.driveC + "/OUT/" + run + ".SCR";
  const long long deadline = MonotonicMs() + timeoutMs;
  while (!PathExists(path) || ReadFileBytes(path).size() != 80 * 25 * 2) {
    if (MonotonicMs() > deadline || !StillRunning(window.dosbox)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  return true;
}
