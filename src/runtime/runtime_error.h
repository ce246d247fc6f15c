// The runtime-error stop: "Runtime error NNN at XXXX:YYYY." on standard
// output and the error number as exit code, after any failed file operation.
#pragma once

#include <cstdint>
#include <string>

#include "platform/error_numbers.h"

// Names the failing call. Each subsystem owns one segment and numbers its
// calls itself; the numbers are constants, so they are stable between builds.
struct ErrorPlace {
  std::uint16_t segment;
  std::uint16_t offset;
};

inline bool SamePlace(ErrorPlace a, ErrorPlace b) {
  return a.segment == b.segment && a.offset == b.offset;
}

// Segments, one per subsystem.
inline constexpr std::uint16_t kSegmentFrontEnd = 0x0001;
inline constexpr std::uint16_t kSegmentRewrite = 0x0002;
inline constexpr std::uint16_t kSegmentConfig = 0x0003;
inline constexpr std::uint16_t kSegmentConsole = 0x0004;
inline constexpr std::uint16_t kSegmentLog = 0x0005;
inline constexpr std::uint16_t kSegmentDos = 0x0006;

// "Runtime error 005 at 0002:0001." (without the line end).
std::string RuntimeErrorText(int code, ErrorPlace place);

// Writes the message to standard output and halts with the code as exit code.
[[noreturn]] void RunError(int code, ErrorPlace place);

// The stop for what a system call returned: nothing when it is 0, otherwise
// the runtime error with that number at place.
inline void StopOnError(int code, ErrorPlace place) {
  if (code != kErrorNone) RunError(code, place);
}
