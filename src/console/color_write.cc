#include "console/color_write.h"

#include <cstddef>

#include "console/console.h"

// The colour a code character sets, or -1 when it is no colour code. Only
// capitals count for 10 to 15.
static int CodeColor(char code) {
  if (code >= '0' && code <= '9') return code - '0';
  if (code >= 'A' && code <= 'F') return code - 'A' + 10;
  return -1;
}

void WriteColorCoded(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '@') {
      // One write per character, so each shows in the colour of its moment.
      WriteText(text.substr(i, 1));
      continue;
    }
    if (++i == text.size()) return;  // a closing "@" has no code character
    int color = CodeColor(text[i]);
    if (color >= 0) SetTextColor(color);
  }
}
