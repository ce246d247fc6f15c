// A test tool for the Windows build's end-to-end tests under Wine, whose
// console does not follow the size of the terminal it runs in: it starts a
// program in its own console and resizes that console's window and buffer
// each time a trigger file appears, as a user dragging the window's edge
// would, then ends with the program's exit code.
//   console_resize <trigger file> <columns>x<rows>... -- <program> [arguments]
// The trigger file is removed once the size is set, so the test knows when.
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

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fputs("usage: console_resize <trigger file> <columns>x<rows>... -- <program> [arguments]\n", stderr);
    return 2;
  }
  const wchar_t* trigger = argv[1];
  std::vector<Size> sizes;
  int at = 2;
  for (; at < argc && std::wcscmp(argv[at], L"--") != 0; ++at) {
    Size size{};
    if (!ParseSize(argv[at], size)) return 2;
    sizes.push_back(size);
  }
  if (at + 1 >= argc) return 2;
  std::wstring command;
  for (int i = at + 1; i < argc; ++i) {
    if (!command.empty()) command += L' ';
    command += Quoted(argv[i]);
  }
  HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::fprintf(stderr, "console_resize: cannot start the program (%lu)\n", GetLastError());
    return 2;
  }
  std::size_t next = 0;
  while (WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT) {
    if (next < sizes.size() && GetFileAttributesW(trigger) != INVALID_FILE_ATTRIBUTES) {
      Resize(console, sizes[next++]);
      DeleteFileW(trigger);
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  return static_cast<int>(code);
}
