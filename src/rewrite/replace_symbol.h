// Same-length replacement of symbol 1 by symbol 2 inside a prompt text.
#pragma once

#include "dos/short_text.h"

// Scans text once, left to right; letters a-z of the text compare as
// capitals; every whole occurrence of symbol1 is overwritten with the first
// characters of symbol2. The result has the length of text. An empty
// symbol1 matches nothing.
ShortText ReplaceSymbol(ShortText text, ShortText symbol1, ShortText symbol2);
