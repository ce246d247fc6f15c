// Shared helpers of the whole program: upper-casing a short text, and runs
// of blanks.
#pragma once

#include "runtime/short_text.h"

// A copy in which a-z become A-Z; every other byte, the accented letters of
// code page 437 included, stays.
ShortText UpperCaseText(std::string_view text);

// count blanks, for lining texts up on the screen.
inline std::string Blanks(int count) { return std::string(static_cast<std::size_t>(count), ' '); }
