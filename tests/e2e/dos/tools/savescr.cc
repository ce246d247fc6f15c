// A tool of the DOS end-to-end tests: saves what the colour text screen
// shows, the 4,000 bytes of video memory at B800h (80 columns by 25 rows, a
// character and its attribute per cell), to the file named. Run from the
// batch file right after the program, it keeps the program's last screen.
//   SAVESCR <file>
#include <sys/movedata.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: SAVESCR <file>\r\n", stderr);
    return 2;
  }
  unsigned char cells[80 * 25 * 2];
  dosmemget(0xB8000, sizeof cells, cells);
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) return 1;
  const bool whole = std::fwrite(cells, 1, sizeof cells, out) == sizeof cells;
  return std::fclose(out) == 0 && whole ? 0 : 1;
}
