// The device calls on Windows: C run-time file numbers lead to the handles
// of standard input and output (a console, a pipe or a file), the clock is
// GetTickCount64 and waits are Sleep.
#include "platform/device_io.h"

#include <windows.h>

#include <io.h>

#include <algorithm>

#include "platform/device_signals.h"
#include "platform/screen_device.h"

namespace {

// A wait without limit still wakes this often, so a break that came just
// before the wait began is noticed.
constexpr int kWakeMs = 100;
// How often a pipe is looked at while nothing is in it.
constexpr int kPipePollMs = 10;

HANDLE HandleOf(int fd) {
  if (fd < 0) return INVALID_HANDLE_VALUE;
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

bool IsConsoleInput(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

void WriteAllBytes(int fd, std::string_view bytes) {
  HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return;
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    DWORD written = 0;
    DWORD ask = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 20));
    if (!WriteFile(handle, data, ask, &written, nullptr) || written == 0) return;
    data += written;
    left -= written;
  }
}

void WriteMessage(int fd, std::string_view bytes) { WriteAllBytes(fd, bytes); }

std::uint64_t MonotonicMs() { return GetTickCount64(); }

// GetTickCount64 is the coarse clock already.
std::uint64_t CoarseMonotonicMs() { return GetTickCount64(); }

void SleepWholeMs(int milliseconds) {
  if (milliseconds <= 0) return;
  const std::uint64_t end = MonotonicMs() + static_cast<std::uint64_t>(milliseconds);
  for (std::uint64_t now = MonotonicMs(); now < end; now = MonotonicMs()) {
    Sleep(static_cast<DWORD>(end - now));
  }
}

int ReadKeyBytes(int fd, unsigned char* buffer, std::size_t size, int timeoutMs,
                 unsigned& breaksSeen) {
  HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return kReadEndOfInput;
  const DWORD type = GetFileType(handle);
  const bool console = type == FILE_TYPE_CHAR && IsConsoleInput(handle);
  const std::uint64_t deadline =
      timeoutMs >= 0 ? MonotonicMs() + static_cast<std::uint64_t>(timeoutMs) : 0;
  const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
  for (;;) {
    unsigned breaks = BreakSignalCount();
    if (breaks != breaksSeen) {
      breaksSeen = breaks;
      return kReadTimeout;
    }
    int wait = kWakeMs;
    if (timeoutMs >= 0) {
      std::uint64_t now = MonotonicMs();
      if (now >= deadline && type != FILE_TYPE_DISK) {
        // Whatever is there already still counts, as with poll.
        wait = 0;
      } else {
        wait = static_cast<int>(std::min<std::uint64_t>(deadline - now, kWakeMs));
      }
    }
    if (type == FILE_TYPE_PIPE) {
      DWORD available = 0;
      if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr)) {
        // Wine cannot look into a pipe that comes from the Unix side. Such a
        // pipe is simply read, which waits for its next bytes (a break is
        // then noticed with the next byte); a read that must not wait finds
        // nothing, so the screen is written out before the read that waits.
        if (GetLastError() != ERROR_NOT_SUPPORTED) return kReadEndOfInput;  // the writer is gone
        if (timeoutMs == 0) return kReadTimeout;
      } else if (available == 0) {
        if (timeoutMs >= 0 && MonotonicMs() >= deadline) return kReadTimeout;
        Sleep(static_cast<DWORD>(std::min(wait, kPipePollMs)));
        continue;
      }
    } else if (console) {
      // Typed lines come whole, as from a terminal in its normal mode.
      DWORD ready = WaitForSingleObject(handle, static_cast<DWORD>(wait));
      if (ready == WAIT_TIMEOUT) {
        if (timeoutMs >= 0 && MonotonicMs() >= deadline) return kReadTimeout;
        continue;
      }
      if (ready != WAIT_OBJECT_0) return kReadEndOfInput;
    }
    DWORD got = 0;
    if (!ReadFile(handle, buffer, ask, &got, nullptr)) {
      DWORD error = GetLastError();
      if (error == ERROR_OPERATION_ABORTED) return kReadTimeout;  // the break key in a console read
      return kReadEndOfInput;
    }
    if (got > 0) return static_cast<int>(got);
    if (console) continue;  // an event that was no text, such as a key let go
    return kReadEndOfInput;
  }
}

bool IsTerminalInput(int fd) {
  HANDLE handle = HandleOf(fd);
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && IsConsoleInput(handle);
}

void DiscardTerminalInput(int fd) {
  HANDLE handle = HandleOf(fd);
  if (handle != INVALID_HANDLE_VALUE && IsConsoleInput(handle)) FlushConsoleInputBuffer(handle);
}
