// Same-length replacement of symbol 1 by symbol 2 inside a prompt text.
#pragma once

#include <cstddef>
#include <string_view>

#include "dos/short_text.h"

// Scans text once, left to right; letters a-z of the text compare as
// capitals; every whole occurrence of symbol1 is overwritten with the first
// characters of symbol2. The result has the length of text. An empty
// symbol1 matches nothing.
ShortText ReplaceSymbol(ShortText text, ShortText symbol1, ShortText symbol2);

// The same on count characters where they lie, for the pass over a file,
// which has its record's text in place already.
void ReplaceSymbolInPlace(char* text, std::size_t count, std::string_view symbol1,
                          std::string_view symbol2);
