/*
 * Defines the shared syntax lines as views of string literals, the second one empty to leave a
 * blank line.
 */
#include "frontend/usage_text.h"

const std::array<std::string_view, 5> kSyntaxLines = {
    "Syntax: ZEZERA21 <Prompt File>[.DAT] @0E@<Symbol 1> @07@<Symbol 2>",
    "",
    "Prompt File = One of Wildcat v3.90  unedited  Prompt files.",
    "Symbol 1    = Prompt Item you wish to Globally change from.",
    "Symbol 2    = Prompt Item you wish to Globally change into.",
};
