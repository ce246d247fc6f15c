// A test tool for the Windows build's end-to-end tests under Wine: it starts
// a program in its own console and, each time a trigger file appears, does
// the next of its steps: resizes the console's window and buffer (Wine's
// console does not follow the size of the terminal it runs in), as a user
// dragging the window's edge would, or notes the console's input mode. The
// input mode is noted at the start and at the end too, in the report file.
// It ends with the program's exit code.
//   console_harness <trigger file> <report file> <step>... -- <program> [arguments]
// A step is <columns>x<rows> or "mode". The trigger file is removed once the
// step is done, so the test knows when.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

struct Size {
  SHORT columns;
  SHORT rows;
};

// A step: a size, or (rows 0) a look at the input mode.
using Step = Size;

bool ParseSize(const wchar_t* text, Size& size) {
  int columns = 0, rows = 0;
  if (std::swscanf(text, L"%dx%d", &columns, &rows) != 2 || columns < 1 || rows < 1) return false;
  size = Size{static_cast<SHORT>(columns), static_cast<SHORT>(rows)};
  return true;
}

// The window first shrinks inside the old buffer, the buffer then takes the
// new size, and the window grows to fill it: each step is one the console
// allows whichever way the size goes.
void Resize(HANDLE console, Size size) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(console, &info);
  SMALL_RECT small{0, 0, static_cast<SHORT>(std::min(size.columns, info.dwSize.X) - 1),
                   static_cast<SHORT>(std::min(size.rows, info.dwSize.Y) - 1)};
  SetConsoleWindowInfo(console, TRUE, &small);
  SetConsoleScreenBufferSize(console, COORD{size.columns, size.rows});
  SMALL_RECT whole{0, 0, static_cast<SHORT>(size.columns - 1), static_cast<SHORT>(size.rows - 1)};
  SetConsoleWindowInfo(console, TRUE, &whole);
}

// The program reads its raw command tail, as DOS programs do: an argument
// is quoted only when it has a space.
std::wstring Quoted(const wchar_t* argument) {
  if (std::wcschr(argument, L' ') == nullptr) return argument;
  std::wstring quoted = L"\"";
  quoted += argument;
  quoted += L"\"";
  return quoted;
}

}  // namespace

// Ctrl-C and Ctrl-Break reach every program of the console: the harness
// outlives them to note the mode the program leaves behind. (A handler, not
// the ignore flag, which the program would inherit.)
BOOL WINAPI OutliveBreaks(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

void NoteMode(std::FILE* report, const char* when, HANDLE input) {
  DWORD mode = 0;
  if (!GetConsoleMode(input, &mode)) mode = 0xFFFFFFFF;
  std::fprintf(report, "%s %lx\n", when, static_cast<unsigned long>(mode));
  std::fflush(report);
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) {
    std::fputs(
        "usage: console_harness <trigger file> <report file> <step>... -- <program> [arguments]\n",
        stderr);
    return 2;
  }
  const wchar_t* trigger = argv[1];
  std::FILE* report = _wfopen(argv[2], L"w");
  if (report == nullptr) return 2;
  std::vector<Step> steps;
  int at = 3;
  for (; at < argc && std::wcscmp(argv[at], L"--") != 0; ++at) {
    Step step{0, 0};
    if (std::wcscmp(argv[at], L"mode") != 0 && !ParseSize(argv[at], step)) return 2;
    steps.push_back(step);
  }
  if (at + 1 >= argc) return 2;
  std::wstring command;
  for (int i = at + 1; i < argc; ++i) {
    if (!command.empty()) command += L' ';
    command += Quoted(argv[i]);
  }
  HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  NoteMode(report, "start", input);
  SetConsoleCtrlHandler(OutliveBreaks, TRUE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "console_harness: cannot start the program (%lu)\n", GetLastError());
    return 2;
  }
  std::size_t next = 0;
  while (WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT) {
    if (next < steps.size() && GetFileAttributesW(trigger) != INVALID_FILE_ATTRIBUTES) {
      const Step step = steps[next++];
      if (step.rows == 0) {
        NoteMode(report, "running", input);
      } else {
        Resize(console, step);
      }
      DeleteFileW(trigger);
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  NoteMode(report, "end", input);
  std::fclose(report);
  return static_cast<int>(code);
}
