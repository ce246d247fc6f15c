// The device calls on POSIX systems: write(2) and poll(2) on descriptors,
// the monotonic clocks and nanosleep.
#include "platform/device_io.h"

#include <errno.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "platform/device_signals.h"
#include "platform/screen_device.h"

namespace {

// A wait without limit still wakes this often, so a break signal that came
// just before the wait began is noticed.
constexpr int kWakeMs = 100;

}  // namespace

// Returns nothing, so a caller can't tell a full write from one given up: an error other than an
// interruption or a full descriptor drops the rest.
void WriteAllBytes(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = write(fd, data, left);
    if (written > 0) {
      data += written;
      left -= static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd wait{fd, POLLOUT, 0};
      // A poll that times out returns 0 and also leads back to write, so a full descriptor is
      // retried for as long as it stays full, not for one second.
      if (poll(&wait, 1, 1000) >= 0) continue;
      if (errno == EINTR) continue;
    }
    return;
  }
}

std::uint64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The nanoseconds are cut, not rounded: 5 s and 250999999 ns give 5250.
  return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
         static_cast<std::uint64_t>(now.tv_nsec / 1000000);
}

std::uint64_t CoarseMonotonicMs() {
#ifdef CLOCK_MONOTONIC_COARSE
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
         static_cast<std::uint64_t>(now.tv_nsec / 1000000);
#else
  return MonotonicMs();
#endif
}

void SleepWholeMs(int milliseconds) {
  if (milliseconds <= 0) return;
  // 1500 ms becomes 1 s and 500000000 ns; tv_nsec has to stay below one second.
  timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  // An interrupted nanosleep stores the unslept time in left, so signals don't restart the full
  // wait.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

int ReadKeyBytes(int fd, unsigned char* buffer, std::size_t size, int timeoutMs,
                 unsigned& breaksSeen) {
  if (fd < 0) return kReadEndOfInput;  // poll would wait on it for ever
  const std::uint64_t deadline =
      timeoutMs >= 0 ? MonotonicMs() + static_cast<std::uint64_t>(timeoutMs) : 0;
  for (;;) {
    // Compared before each poll, so a break counted since the caller's last look ends the call as
    // a timeout, with no input read.
    unsigned breaks = BreakSignalCount();
    if (breaks != breaksSeen) {
      breaksSeen = breaks;
      return kReadTimeout;
    }
    int wait = kWakeMs;
    if (timeoutMs >= 0) {
      std::uint64_t now = MonotonicMs();
      // The comparison comes first because the unsigned difference would wrap once the deadline
      // has passed. A timeout of 250 ms polls for about 100, 100 and 50 ms.
      wait =
          now >= deadline ? 0 : static_cast<int>(std::min<std::uint64_t>(deadline - now, kWakeMs));
    }
    pollfd ready{fd, POLLIN, 0};
    int count = poll(&ready, 1, wait);
    // An interrupted poll reports a timeout even before the deadline, and even when timeoutMs is
    // negative.
    if (count < 0) return errno == EINTR ? kReadTimeout : kReadEndOfInput;
    if (count == 0) {
      if (timeoutMs >= 0 && MonotonicMs() >= deadline) return kReadTimeout;
      continue;
    }
    if ((ready.revents & POLLNVAL) != 0) return kReadEndOfInput;
    // A hang-up with bytes still queued delivers them first; read tells the end.
    ssize_t got = read(fd, buffer, size);
    if (got > 0) return static_cast<int>(got);
    if (got == 0) return kReadEndOfInput;
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return kReadTimeout;
    return kReadEndOfInput;
  }
}

// Unlike WriteAllBytes, this never waits for room: a full non-blocking descriptor ends the message
// there.
void WriteMessage(int fd, std::string_view bytes) {
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = write(fd, next, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    next += written;
    left -= static_cast<std::size_t>(written);
  }
}

bool IsTerminalInput(int fd) { return fd >= 0 && isatty(fd) == 1; }

void DiscardTerminalInput(int fd) {
  // TCIFLUSH drops input received but not yet read; pending output stays.
  if (isatty(fd) == 1) tcflush(fd, TCIFLUSH);
}
