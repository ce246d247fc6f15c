// The Windows benchmark's floor (bench/peers.py --wine): what any rewrite of
// a file through Windows' own calls costs at least. Copies the file into a
// new one 64 KiB at a time, flushes the copy to the disk and moves it over
// the file in one step, as the program replaces a prompt file on Windows.
//   wincopy <file>
#include <windows.h>

#include <cstdio>

namespace {

constexpr DWORD kBlock = 64 * 1024;
constexpr const wchar_t* kCopyName = L"WINCOPY.TMP";
char block[kBlock];

int Fail(const char* what) {
  std::fprintf(stderr, "wincopy: %s failed (%lu)\n", what, GetLastError());
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: wincopy <file>\n", stderr);
    return 2;
  }
  HANDLE in =
      CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return Fail("open");
  HANDLE out = CreateFileW(kCopyName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return Fail("create");
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in, block, kBlock, &got, nullptr)) return Fail("read");
    if (got == 0) break;
    DWORD wrote = 0;
    if (!WriteFile(out, block, got, &wrote, nullptr) || wrote != got) return Fail("write");
  }
  if (!FlushFileBuffers(out)) return Fail("flush");
  if (!CloseHandle(out) || !CloseHandle(in)) return Fail("close");
  if (!MoveFileExW(kCopyName, argv[1], MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return Fail("move");
  return 0;
}
