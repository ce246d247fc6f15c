// The direct screen write: characters with one attribute stored straight into
// the screen cells, without the cursor, control characters or colour changes.
#pragma once

#include <cstdint>

#include "runtime/short_text.h"

// The attribute is (foreground + 16 * background) mod 256, neither reduced.
void FastWrite(std::int16_t column, std::int16_t row, std::int16_t foreground,
               std::int16_t background, const ShortText& text);
