// Text between the program's code page 437 bytes and Windows' UTF-16: file
// names and the console's cells go out as the glyphs' Unicode, the command
// line comes in as UTF-8, which is then converted as on Linux.
#pragma once

#include <string>
#include <string_view>

// Each byte as its code page 437 glyph.
std::wstring WideFromCp437(std::string_view text);

// The text as UTF-8: a surrogate pair as its one character; half a pair,
// which is no character, by the same three-byte pattern as the others, so
// nothing typed turns into something else.
std::string Utf8FromWide(std::wstring_view text);
