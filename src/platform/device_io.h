// The system calls under the console devices: writing a buffer whole, the
// monotonic clock, a timed wait, and reading key bytes with a time limit.
// Streams are the C run-time's descriptor numbers (0 and 1 are standard input
// and output) on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Writes all bytes, resuming after interruptions and short writes. Output
// that the descriptor refuses (a terminal gone, a closed pipe) is dropped:
// the screen has nowhere else to go.
void WriteAllBytes(int fd, std::string_view bytes);
// Writes a message, resuming after interruptions and short writes, and
// giving up at the first write the descriptor refuses.
void WriteMessage(int fd, std::string_view bytes);

std::uint64_t MonotonicMs();
// The same from the coarse clock, which is read several times faster and
// steps every few milliseconds: enough to pace the screen's flushes, which
// ask for it at every console write.
std::uint64_t CoarseMonotonicMs();
// Sleeps the whole time, resuming after signals.
void SleepWholeMs(int milliseconds);

// Waits at most timeoutMs (negative: no limit) for input on fd and reads what
// is there into buffer. Returns the byte count, or kReadTimeout when the time
// ran out, a signal interrupted the wait, or a break signal arrived since
// breaksSeen (which is brought up to date), or kReadEndOfInput at the end of
// the input or on an error of the descriptor.
int ReadKeyBytes(int fd, unsigned char* buffer, std::size_t size, int timeoutMs,
                 unsigned& breaksSeen);

// Whether fd is a terminal (or a console), whose keys come as a terminal
// sends them, rather than a pipe or a file.
bool IsTerminalInput(int fd);

// Throws away what was typed but not yet read when fd is a terminal (or a
// console); keys waiting in a pipe or a file are left alone.
void DiscardTerminalInput(int fd);
