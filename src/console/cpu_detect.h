// The processor class named on the status screen.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/short_text.h"

// Index 1..4 into CpuNames.
std::uint8_t DetectCpu();
// CpuNames[1] is "8086" ... CpuNames[4] is "80486"; entry 0 is unused.
extern const std::array<ShortText, 5> CpuNames;
