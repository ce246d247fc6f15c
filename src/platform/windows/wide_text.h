// Text between the program's code page 437 bytes and Windows' UTF-16: file
// names and the console's cells go out as the glyphs' Unicode, the command
// line comes in as code page 437.
#pragma once

#include <string>
#include <string_view>

// Each byte as its code page 437 glyph.
std::wstring WideFromCp437(std::string_view text);

// Each character as its code page 437 byte: control codes stay as they are,
// and a character the code page lacks (a surrogate pair counts as one) is "?",
// as Windows gives such characters to a program of an eight-bit code page.
std::string Cp437FromWide(std::wstring_view text);
