// The record of a Wildcat prompt file: a length byte and 160 characters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kPromptRecordSize = 161;
inline constexpr std::size_t kPromptTextCapacity = 160;

struct PromptRecord {
  std::array<std::uint8_t, kPromptRecordSize> bytes{};  // [0] length, [1..160] characters
};
