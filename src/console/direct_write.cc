#include "console/direct_write.h"

#include "console/console.h"
#include "screen/screen_model.h"

void FastWrite(std::int16_t column, std::int16_t row, std::int16_t foreground,
               std::int16_t background, const ShortText& text) {
  // Neither colour is reduced first: a background of 8 or more reaches the
  // blink bit and a foreground above 15 carries into the background.
  auto attribute = static_cast<std::uint8_t>((foreground + 16 * background) & 0xFF);
  // The cells lie row after row, so a text running past column 80 goes on
  // in column 1 of the next row; cells outside the screen are dropped.
  constexpr long kCells = static_cast<long>(kScreenColumns) * kScreenRows;
  long first = (static_cast<long>(row) - 1) * kScreenColumns + (column - 1);
  long last = first + static_cast<long>(text.size());  // one past the end
  long from = first < 0 ? 0 : first;
  long to = last > kCells ? kCells : last;
  if (from >= to) return;
  StoreScreenCells(static_cast<int>(from % kScreenColumns) + 1,
                   static_cast<int>(from / kScreenColumns) + 1, attribute,
                   std::string_view(text).substr(static_cast<std::size_t>(from - first),
                                                 static_cast<std::size_t>(to - from)));
}
