/*
 * Upper-cases short text by folding a copy bytewise.
 */
#include "console/text_helpers.h"

#include "screen/cp437.h"

ShortText UpperCaseText(std::string_view text) {
  ShortText upper(text);
  // Unsigned first, so 0x82 arrives as 130, never negative.
  for (char& c : upper) c = static_cast<char>(FoldLetter(static_cast<unsigned char>(c)));
  return upper;
}
