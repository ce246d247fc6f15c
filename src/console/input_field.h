// The one-line input field: an empty field of fixed width, typing with
// Backspace, Enter to accept and Escape to give up.
#pragma once

#include <cstdint>

#include "runtime/short_text.h"

// Character class 1 accepts every character, 2 only "0"-"9", any other none.
// Upper-case flag 1 turns a-z into capitals as typed. Returns the typed text
// on Enter, an empty text on Escape.
ShortText ReadField(std::int16_t column, std::int16_t row, std::int16_t textForeground,
                    std::int16_t textBackground, std::int16_t fieldForeground,
                    std::int16_t fieldBackground, std::int16_t maximumLength,
                    std::int16_t characterClass, std::int16_t upperCaseFlag,
                    const ShortText& fillText);
