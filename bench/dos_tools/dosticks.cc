// The DOS benchmark's clock: writes its label and the BIOS's count of timer
// ticks since midnight (18.2 a second, at 0040:006C) as a line of text. Run
// from the batch file before and after each timed program.
//   DOSTICKS <label> >> TIMES.TXT
#include <go32.h>
#include <sys/farptr.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: DOSTICKS <label>\r\n", stderr);
    return 2;
  }
  const unsigned long ticks = _farpeekl(_dos_ds, 0x46C);
  std::printf("%s %lu\r\n", argv[1], ticks);
  return 0;
}
