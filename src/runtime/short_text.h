// Short texts: the length-limited byte strings (code page 437) that every
// record, argument and log line of the program is made of.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A short text holds at most 255 code page 437 bytes; std::string carries the
// bytes and its size is the length byte.
using ShortText = std::string;

inline constexpr std::size_t kShortTextCapacity = 255;

// Assigning a longer text to a field of capacity N keeps its first N bytes.
inline ShortText ClipText(std::string_view text, std::size_t capacity = kShortTextCapacity) {
  return ShortText(text.substr(0, capacity < text.size() ? capacity : text.size()));
}
