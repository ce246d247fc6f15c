#include "e2e/dos/dos_session.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "e2e/e2e_fixture.h"
#include "e2e/process_run.h"
#include "screen/cp437.h"

namespace fs = std::filesystem;

namespace {

// The tests' screen saver, made beside the program, and the DPMI host.
const char* const kScreenSaverPath = TARV_DOS_SAVESCR;
const char* const kDpmiHostPath = TARV_DOS_DPMI_HOST;

// A whole DOSBox session: every case's runs with their waits of a few
// seconds each, on a loaded machine.
constexpr int kSessionTimeoutMs = 400000;

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

void WriteDosText(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  WriteFileBytes(path, text);
}

// Sets or clears the file's immutable flag; false where the file system or
// the user cannot.
bool SetImmutable(const std::string& path, bool on) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return done;
}

// "if errorlevel N" holds for N and every code above it: tried from 255
// down, the first that holds is the code. Called with the file to write it
// to; the call and the echo leave the code as it was.
void WriteExitCodeChain(const std::string& path) {
  std::vector<std::string> lines = {"@echo off"};
  for (int level = 255; level >= 0; --level) {
    lines.push_back("if errorlevel " + std::to_string(level) + " goto e" + std::to_string(level));
  }
  for (int level = 255; level >= 0; --level) {
    lines.push_back(":e" + std::to_string(level));
    lines.push_back("echo " + std::to_string(level) + ">%1");
    lines.push_back("goto end");
  }
  lines.push_back(":end");
  WriteDosText(path, lines);
}

std::string DoublePercents(const std::string& text) {
  std::string doubled;
  for (char ch : text) {
    doubled += ch;
    if (ch == '%') doubled += ch;
  }
  return doubled;
}

// The batch file: each case in its own directory on a cleared screen, the
// exit code and the screen saved in C:\OUT under the case's name.
void WriteCaseBatch(const DosMachine& machine) {
  std::vector<std::string> lines = {"@echo off"};
  for (const DosCase& c : machine.cases) {
    lines.push_back("cd \\" + c.name);
    lines.push_back("cls");
    lines.insert(lines.end(), c.before.begin(), c.before.end());
    std::string run = "C:\\ZEZERA21.EXE";
    if (!c.arguments.empty()) run += ' ' + DoublePercents(c.arguments);
    if (!c.keysFile.empty()) run += " < " + c.keysFile;
    lines.push_back(run);
    // Off at once, so no echoed line lands on the screen the program left.
    if (!c.before.empty()) lines.push_back("@echo off");
    lines.push_back("call C:\\ERRLVL.BAT C:\\OUT\\" + c.name + ".RC");
    lines.push_back("C:\\SAVESCR.EXE C:\\OUT\\" + c.name + ".SCR");
  }
  lines.push_back("cd \\");
  WriteDosText(machine.driveC + "/RUN.BAT", lines);
}

// DOSBox headless with a configuration of its own: the DPMI host made
// resident first, so every run finds it, then the batch file.
void RunDosBox(const DosMachine& machine) {
  const std::string conf = machine.root.path() + "/dosbox.conf";
  std::ofstream out(conf);
  out << "[sdl]\noutput=surface\n"
      << "[dosbox]\nmachine=svga_s3\nmemsize=" << machine.memSizeMb << "\n"
      << "[cpu]\ncore=auto\ncputype=" << machine.cpuType << "\ncycles=max\n"
      << "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
      << "[serial]\nserial1=disabled\nserial2=disabled\n"
      << "[dos]\nxms=true\nems=false\numb=true\n"
      << "[autoexec]\nmount c \"" << machine.driveC << "\"\nc:\n"
      << "HDPMI32.EXE -r > NUL\ncall RUN.BAT\nexit\n";
  out.close();
  if (!out) throw std::runtime_error("cannot write " + conf);
  ProcessOptions options;
  options.workDir = machine.root.path();
  options.timeoutMs = kSessionTimeoutMs;
  options.errorFile = machine.root.path() + "/dosbox.err";
  options.newSession = true;
  const char* const command[] = {"env",
                                 "SDL_VIDEODRIVER=dummy",
                                 "SDL_AUDIODRIVER=dummy",
                                 "dosbox",
                                 "-conf",
                                 conf.c_str(),
                                 "-noconsole",
                                 "-exit"};
  const ProcessResult result =
      RunProcess(std::vector<std::string>(std::begin(command), std::end(command)), options);
  EXPECT_FALSE(result.timedOut) << "DOSBox did not finish the batch within "
                                << kSessionTimeoutMs / 1000 << " s";
}

std::vector<std::string> LinuxCommand(const DosCase& c) {
  std::vector<std::string> command = {kProgramPath};
  const std::vector<std::string> args =
      c.linuxArguments.empty() ? Words(c.arguments) : c.linuxArguments;
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

// Starts the Linux build in tmux in the copy of a case's directory.
void StartLinuxRun(const DosCase& c, const std::string& directory, TmuxSession& session) {
  TmuxLaunch launch;
  launch.command = LinuxCommand(c);
  launch.workDir = directory;
  StartTmuxSession(session, launch);
}

// Runs the Linux build there without a terminal, keys from the case's file.
void RunLinuxHeadless(const DosCase& c, BuildOutcome& outcome) {
  ProcessOptions options;
  options.workDir = outcome.directory;
  options.newSession = true;
  if (!c.keysFile.empty()) options.standardInput = outcome.directory + "/" + c.keysFile;
  const ProcessResult result = RunProcess(LinuxCommand(c), options);
  outcome.exitCode = result.exitCode;
}

std::optional<int> ReadExitCode(const std::string& path) {
  if (!PathExists(path)) return std::nullopt;
  std::string digits;
  for (char ch : ReadFileBytes(path)) {
    if (ch >= '0' && ch <= '9') digits += ch;
  }
  if (digits.empty()) return std::nullopt;
  return std::stoi(digits);
}

}  // namespace

DosMachine::DosMachine() : driveC(root.path() + "/c") {
  fs::create_directories(driveC + "/OUT");
  fs::create_directories(root.path() + "/linux");
}

DosMachine::~DosMachine() {
  for (const DosCase& c : cases) {
    if (c.readOnlyPrompt) SetImmutable(driveC + "/" + c.name + "/WCTEXT.DAT", false);
  }
}

bool DosCanSeeReadOnlyFiles(const DosMachine& machine) {
  if (geteuid() != 0) return true;
  const std::string probe = machine.root.path() + "/immutable.probe";
  WriteFileBytes(probe, "");
  const bool can = SetImmutable(probe, true) && SetImmutable(probe, false);
  fs::remove(probe);
  return can;
}

std::string AddCase(DosMachine& machine, const DosCase& dosCase) {
  machine.cases.push_back(dosCase);
  const std::string path = machine.driveC + "/" + dosCase.name;
  fs::create_directory(path);
  return path;
}

std::vector<CaseOutcome> RunCases(DosMachine& machine) {
  std::vector<CaseOutcome> outcomes(machine.cases.size());
  std::vector<std::unique_ptr<TmuxSession>> sessions;
  std::vector<std::thread> headless;
  for (std::size_t i = 0; i < machine.cases.size(); ++i) {
    const DosCase& c = machine.cases[i];
    outcomes[i].dos.directory = machine.driveC + "/" + c.name;
    outcomes[i].linuxBuild.directory = machine.root.path() + "/linux/" + c.name;
    fs::copy(outcomes[i].dos.directory, outcomes[i].linuxBuild.directory,
             fs::copy_options::recursive);
    if (c.readOnlyPrompt) {
      const std::string dosFile = outcomes[i].dos.directory + "/WCTEXT.DAT";
      if (geteuid() == 0 && !SetImmutable(dosFile, true)) {
        ADD_FAILURE() << "cannot make " << dosFile
                      << " immutable, which root needs to see it read-only";
      }
      chmod(dosFile.c_str(), 0444);
      chmod((outcomes[i].linuxBuild.directory + "/WCTEXT.DAT").c_str(), 0444);
    }
    sessions.push_back(std::make_unique<TmuxSession>());
    if (c.linuxHeadless) {
      headless.emplace_back(RunLinuxHeadless, std::cref(c), std::ref(outcomes[i].linuxBuild));
    } else {
      StartLinuxRun(c, outcomes[i].linuxBuild.directory, *sessions.back());
    }
  }

  fs::copy_file(kDosProgramPath, machine.driveC + "/ZEZERA21.EXE");
  fs::copy_file(kScreenSaverPath, machine.driveC + "/SAVESCR.EXE");
  fs::copy_file(kDpmiHostPath, machine.driveC + "/HDPMI32.EXE");
  WriteExitCodeChain(machine.driveC + "/ERRLVL.BAT");
  WriteCaseBatch(machine);
  RunDosBox(machine);
  for (std::thread& run : headless) run.join();

  for (std::size_t i = 0; i < machine.cases.size(); ++i) {
    const std::string out = machine.driveC + "/OUT/" + machine.cases[i].name;
    BuildOutcome& dos = outcomes[i].dos;
    dos.exitCode = ReadExitCode(out + ".RC");
    if (PathExists(out + ".SCR")) dos.screen = ScreenFromVideoMemory(ReadFileBytes(out + ".SCR"));
    if (machine.cases[i].linuxHeadless) continue;
    BuildOutcome& linuxRun = outcomes[i].linuxBuild;
    linuxRun.exitCode = WaitForExit(*sessions[i]);
    linuxRun.screen = CaptureScreen(*sessions[i]);
    StopTmuxSession(*sessions[i]);
  }
  return outcomes;
}

CapturedScreen ScreenFromVideoMemory(const std::string& cells) {
  CapturedScreen screen;
  screen.cells.resize(80 * 25);
  if (cells.size() != 80 * 25 * 2) {
    ADD_FAILURE() << "a text screen is 4000 bytes, not " << cells.size();
    return screen;
  }
  for (std::size_t i = 0; i < screen.cells.size(); ++i) {
    const auto ch = static_cast<std::uint8_t>(cells[2 * i]);
    const auto attribute = static_cast<std::uint8_t>(cells[2 * i + 1]);
    CapturedCell& cell = screen.cells[i];
    cell.glyph = std::string(Cp437ToUtf8(ch));
    cell.foreground = attribute & 0x0F;
    cell.background = (attribute >> 4) & 0x07;
    cell.blink = (attribute & 0x80) != 0;
    cell.written = true;
    cell.terminalColors = false;
  }
  for (int row = 0; row < 25; ++row) screen.rawLines.push_back(CapturedRowText(screen, row + 1));
  return screen;
}

void ExpectSameCells(const CapturedScreen& dos, const CapturedScreen& linuxScreen) {
  int differences = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const CapturedCell& d = CapturedCellAt(dos, column, row);
      const CapturedCell& l = CapturedCellAt(linuxScreen, column, row);
      // Text the Linux build writes in the terminal's own colours (the
      // runtime error's line, after the terminal was given back) shows no
      // colours of the program's there; on DOS it keeps the cells'.
      const bool sameColours =
          l.terminalColors ||
          (d.foreground == l.foreground && d.background == l.background && d.blink == l.blink);
      if (d.glyph == l.glyph && sameColours) continue;
      // The first few are enough to see what went wrong.
      if (++differences > 8) continue;
      ADD_FAILURE() << "column " << column << ", row " << row << ": \"" << d.glyph << "\" "
                    << d.foreground << "/" << d.background << (d.blink ? " blinking" : "")
                    << " on DOS, \"" << l.glyph << "\" " << l.foreground << "/" << l.background
                    << (l.blink ? " blinking" : "") << " on Linux";
    }
  }
  if (differences > 0) {
    ADD_FAILURE() << differences << " cells differ\nDOS:\n"
                  << ScreenPicture(dos) << "Linux:\n"
                  << ScreenPicture(linuxScreen);
  }
}

void WriteDosExitCodeChain(const std::string& path) { WriteExitCodeChain(path); }

std::optional<int> ReadDosExitCode(const std::string& path) { return ReadExitCode(path); }
