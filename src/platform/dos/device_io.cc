// The device calls on DOS: DOS handles for standard input and output, the
// BIOS clock's ticks for the time and for timed waits, and the BIOS keyboard
// when standard input is the console.
// Text goes out as DOS text: each line feed as carriage return and line feed.
#include "platform/device_io.h"

#include <dpmi.h>

#include <algorithm>
#include <string>

#include "platform/device_signals.h"
#include "platform/dos/bios.h"
#include "platform/dos/dos_calls.h"
#include "platform/screen_device.h"

namespace {

// The BIOS clock: 1573040 ticks a day, 1193180 / 65536 a second.
constexpr std::uint64_t kTicksPerDay = 0x1800B0;

std::uint64_t gDaysPassed = 0;
std::uint32_t gLastTicks = 0;

// The clock's ticks since the program first asked, counting on past
// midnight, when the BIOS's count starts again.
std::uint64_t MonotonicTicks() {
  const std::uint32_t ticks = BiosTicks();
  if (ticks < gLastTicks) ++gDaysPassed;
  gLastTicks = ticks;
  return gDaysPassed * kTicksPerDay + ticks;
}

bool IsConsoleInput(int fd) {
  unsigned information = 0;
  return DosDeviceInformation(fd, information) == 0 &&
         (information & (kDosDeviceIsCharacterDevice | kDosDeviceIsConsoleInput)) ==
             (kDosDeviceIsCharacterDevice | kDosDeviceIsConsoleInput);
}

void WriteRaw(int fd, const char* data, std::size_t count, bool stopAtRefusal) {
  while (count > 0) {
    std::size_t done = 0;
    if (DosWrite(fd, data, count, done) != 0 || done == 0) {
      if (stopAtRefusal || done == 0) return;
    }
    data += done;
    count -= done;
  }
}

void WriteDosText(int fd, std::string_view bytes, bool stopAtRefusal) {
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 16);
  for (char c : bytes) {
    if (c == '\n') text.push_back('\r');
    text.push_back(c);
  }
  WriteRaw(fd, text.data(), text.size(), stopAtRefusal);
}

}  // namespace

void WriteAllBytes(int fd, std::string_view bytes) { WriteDosText(fd, bytes, false); }

void WriteMessage(int fd, std::string_view bytes) { WriteDosText(fd, bytes, true); }

// The console reads the clock every few steps of a pass's mark, and the
// BIOS's count moves only 18 times a second: the 64-bit division is made
// once a tick.
std::uint64_t MonotonicMs() {
  static std::uint64_t lastTicks = ~std::uint64_t{0};
  static std::uint64_t lastMs = 0;
  const std::uint64_t ticks = MonotonicTicks();
  if (ticks != lastTicks) {
    lastTicks = ticks;
    lastMs = ticks * 65536 * 1000 / 1193180;
  }
  return lastMs;
}

std::uint64_t CoarseMonotonicMs() { return MonotonicMs(); }

std::uint64_t TicksCoveringMs(int milliseconds) {
  if (milliseconds <= 0) return 0;
  // Whole ticks (65536 / 1193180 s each) that hold the time, and one more:
  // the wait starts somewhere inside a tick, whose rest may be nearly gone.
  const std::uint64_t wanted = static_cast<std::uint64_t>(milliseconds) * 1193180;
  return (wanted + 65536 * 1000 - 1) / (65536 * 1000) + 1;
}

void SleepWholeMs(int milliseconds) {
  if (milliseconds <= 0) return;
  // Timed by the clock's ticks alone, never by the BIOS's own wait (int 15h,
  // function 86h, DJGPP's delay()): that one runs on the real-time clock's
  // interrupt, and under DOSBox a second wait begun soon after another one
  // ended can wait for an interrupt that never comes, so the program froze
  // there; where the wait did return, it could return early, and a wait
  // here is never shorter than asked.
  const std::uint64_t end = MonotonicTicks() + TicksCoveringMs(milliseconds);
  // Under a multitasker (Windows, OS/2, DOSEMU) the time goes to others.
  while (MonotonicTicks() < end) __dpmi_yield();
}

int ReadKeyBytes(int fd, unsigned char* buffer, std::size_t size, int timeoutMs,
                 unsigned& breaksSeen) {
  if (size == 0) return kReadTimeout;
  if (!IsConsoleInput(fd)) {
    const unsigned breaks = BreakSignalCount();
    if (breaks != breaksSeen) {
      breaksSeen = breaks;
      return kReadTimeout;
    }
    // A file (DOS's pipes are files too) is always ready.
    std::size_t got = 0;
    if (DosRead(fd, buffer, size, got) != 0 || got == 0) return kReadEndOfInput;
    return static_cast<int>(got);
  }
  // A key of the PC keyboard as the bytes a pipe would bring it: its
  // character, or 0 and its scan code.
  const int key = WaitForBiosKey(timeoutMs, breaksSeen);
  if (key < 0) return key;
  if (key >= kScanCodeKey && size >= 2) {
    buffer[0] = 0;
    buffer[1] = static_cast<unsigned char>(key - kScanCodeKey);
    return 2;
  }
  buffer[0] = static_cast<unsigned char>(key);
  return 1;
}

// The console's keys are the PC keyboard's, not a terminal's bytes; a
// serial line named as standard input (CTTY) is a terminal.
bool IsTerminalInput(int fd) {
  unsigned information = 0;
  return DosDeviceInformation(fd, information) == 0 &&
         (information & kDosDeviceIsCharacterDevice) != 0 &&
         (information & kDosDeviceIsConsoleInput) == 0 && (information & 0x04) == 0;  // not NUL
}

void DiscardTerminalInput(int fd) {
  if (IsConsoleInput(fd)) BiosDiscardKeys();
}
