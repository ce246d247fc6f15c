#include "console/text_helpers.h"

namespace {

unsigned char FoldLetter(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

}  // namespace

ShortText UpperCaseText(std::string_view text) {
  ShortText upper(text);
  for (char& c : upper) c = static_cast<char>(FoldLetter(static_cast<unsigned char>(c)));
  return upper;
}
