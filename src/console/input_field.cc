#include "console/input_field.h"

#include <cstdint>

#include "console/console.h"
#include "console/direct_write.h"

static constexpr std::uint8_t kBackspace = 8;
static constexpr std::uint8_t kEnter = 13;
static constexpr std::uint8_t kEscape = 27;

static bool ClassAccepts(std::int16_t characterClass, std::uint8_t key) {
  if (characterClass == 1) return true;
  if (characterClass == 2) return key >= '0' && key <= '9';
  return false;
}

ShortText ReadField(std::int16_t column, std::int16_t row, std::int16_t textForeground,
                    std::int16_t textBackground, std::int16_t fieldForeground,
                    std::int16_t fieldBackground, std::int16_t maximumLength,
                    std::int16_t characterClass, std::int16_t upperCaseFlag,
                    const ShortText& fillText) {
  SetTextColor(textForeground);
  SetTextBackground(textBackground);
  MoveCursor(column, row);

  // The result never holds more than a short text can.
  const int limit = maximumLength < static_cast<int>(kShortTextCapacity)
                        ? maximumLength
                        : static_cast<int>(kShortTextCapacity);
  ShortText result;
  int current = column;  // always column + the result's length

  for (int i = column; i < column + maximumLength; ++i) {
    FastWrite(static_cast<std::int16_t>(i), row, fieldForeground, fieldBackground, fillText);
  }

  for (;;) {
    // Beyond column 80 the console ignores the move, so a full field ending
    // there leaves the cursor in column 80.
    MoveCursor(current, row);
    std::uint8_t key = ReadKey();
    if (key == kBackspace) {
      if (current > column) {
        result.pop_back();
        --current;
        FastWrite(static_cast<std::int16_t>(current), row, fieldForeground, fieldBackground,
                  fillText);
      }
    } else if (key == kEnter) {
      return result;
    } else if (key == kEscape) {
      // What was typed stays on the screen; only the result is given up.
      return ShortText();
    } else if (static_cast<int>(result.size()) < limit && ClassAccepts(characterClass, key)) {
      if (upperCaseFlag == 1 && key >= 'a' && key <= 'z') key = static_cast<std::uint8_t>(key - 32);
      result.push_back(static_cast<char>(key));
      FastWrite(static_cast<std::int16_t>(current), row, textForeground, textBackground,
                ShortText(1, static_cast<char>(key)));
      ++current;
    }
  }
}
