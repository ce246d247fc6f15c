/*
 * Copies the tail's characters, holding the length byte to 127 and to size - 1, as area[0] is the
 * length itself.
 */
#include "platform/dos/command_tail.h"

#include <algorithm>

std::string CommandTailText(const unsigned char* area, std::size_t size) {
  if (size == 0) return std::string();
  const std::size_t length = std::min<std::size_t>({area[0], 127, size - 1});
  std::string tail;
  for (std::size_t i = 1; i <= length; ++i) {
    if (area[i] == '\r') break;
    tail.push_back(static_cast<char>(area[i]));
  }
  return tail;
}
