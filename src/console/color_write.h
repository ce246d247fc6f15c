// Writes a text in which "@" and a code character change the text colour,
// for the program's own menu lines.
#pragma once

#include <string_view>

// "@0".."@9" and "@A".."@F" set text colours 0-15 (blink off, background
// kept); any other code character is consumed silently. Each visible
// character is a console write of its own. No line end is added.
void WriteColorCoded(std::string_view text);
