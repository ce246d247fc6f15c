#include "rewrite/replace_symbol.h"

#include <cstddef>
#include <cstdint>

// The record's side of the comparison: a-z compare as their capitals, every
// other byte (the code page letters from 80h up included) as itself.
static std::uint8_t ComparisonCharacter(char ch) {
  const auto byte = static_cast<std::uint8_t>(ch);
  return (byte >= 'a' && byte <= 'z') ? static_cast<std::uint8_t>(byte - ('a' - 'A')) : byte;
}

ShortText ReplaceSymbol(ShortText text, ShortText symbol1, ShortText symbol2) {
  const std::size_t length = symbol1.size();
  if (length == 0) return text;

  // matched counts the characters of symbol1 matched so far, so symbol1[matched]
  // is the one the next character of the text has to equal.
  std::size_t matched = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (ComparisonCharacter(text[i]) == static_cast<std::uint8_t>(symbol1[matched])) {
      ++matched;
      if (matched == length) {
        // Overwrite the occurrence with as much of symbol2 as it supplies; a
        // shorter symbol2 leaves the text's own characters after its end.
        const std::size_t start = i + 1 - length;
        for (std::size_t k = 0; k < length && k < symbol2.size(); ++k) text[start + k] = symbol2[k];
        matched = 0;
      }
      ++i;
    } else if (matched == 1) {
      // Only one character had matched: the same character is tried again at
      // once as the start of symbol1.
      matched = 0;
    } else {
      // No match, or a partial match of two or more that failed: go on with
      // the next character, without stepping back.
      matched = 0;
      ++i;
    }
  }
  return text;
}
