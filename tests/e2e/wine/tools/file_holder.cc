// A test tool for the Windows build's end-to-end tests under Wine: another
// program that holds a file open, as an editor or a BBS node would, until
// its standard input ends. It opens the file for reading, letting others
// read and write it and, with "delete", delete or rename it too; then it
// writes "held" to its standard output.
//   file_holder <file> [delete]
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  if (argc > 2 && std::wcscmp(argv[2], L"delete") == 0) share |= FILE_SHARE_DELETE;
  HANDLE file = CreateFileW(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  WriteFile(out, "held\n", 5, &written, nullptr);
  FlushFileBuffers(out);
  char ignored;
  DWORD got = 0;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  while (ReadFile(in, &ignored, 1, &got, nullptr) && got != 0) {
  }
  CloseHandle(file);
  return 0;
}
