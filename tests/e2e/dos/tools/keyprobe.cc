// A tool of the DOS keyboard tests: shows what the BIOS gets from the keys
// typed into DOSBox's window, one line per event, on the screen and
// appended to the file named: "KEY xxxx" for a key word read from int 16h
// (scan code, then character, in hex), "BREAK" when the BIOS break flag at
// 0040:0071 was set (Ctrl-Break), "SIGINT" when the C library raised the
// break signal. The flag is cleared at the start and after each report.
// F10 ends it.
//   KEYPROBE <file>
#include <dpmi.h>
#include <go32.h>
#include <sys/farptr.h>

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t gSignals = 0;

void OnSignal(int) {
  gSignals = gSignals + 1;
  std::signal(SIGINT, OnSignal);
}

bool Enhanced() { return (_farpeekb(_dos_ds, 0x496) & 0x10) != 0; }

bool KeyWaiting() {
  __dpmi_regs regs{};
  regs.h.ah = Enhanced() ? 0x11 : 0x01;
  __dpmi_int(0x16, &regs);
  return (regs.x.flags & 0x40) == 0;
}

unsigned ReadKey() {
  __dpmi_regs regs{};
  regs.h.ah = Enhanced() ? 0x10 : 0x00;
  __dpmi_int(0x16, &regs);
  return regs.x.ax;
}

bool Report(const char* path, const char* line) {
  std::printf("%s\r\n", line);
  std::fflush(stdout);
  std::FILE* out = std::fopen(path, "ab");
  if (out == nullptr) return false;
  const bool whole = std::fprintf(out, "%s\r\n", line) > 0;
  return std::fclose(out) == 0 && whole;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: KEYPROBE <file>\r\n", stderr);
    return 2;
  }
  std::signal(SIGINT, OnSignal);
  _farpokeb(_dos_ds, 0x471, _farpeekb(_dos_ds, 0x471) & 0x7F);
  if (!Report(argv[1], "READY")) return 1;
  int signalsSeen = 0;
  for (;;) {
    if (gSignals != signalsSeen) {
      signalsSeen = gSignals;
      if (!Report(argv[1], "SIGINT")) return 1;
    }
    // The flag is looked at again once a key waits, so a break that came
    // with its key is always reported before it.
    const bool keyWaiting = KeyWaiting();
    if ((_farpeekb(_dos_ds, 0x471) & 0x80) != 0) {
      _farpokeb(_dos_ds, 0x471, _farpeekb(_dos_ds, 0x471) & 0x7F);
      if (!Report(argv[1], "BREAK")) return 1;
    }
    if (keyWaiting) {
      const unsigned word = ReadKey();
      char line[16];
      std::snprintf(line, sizeof line, "KEY %04X", word);
      if (!Report(argv[1], line)) return 1;
      if (word == 0x4400) return 0;
    }
    __dpmi_yield();
  }
}
