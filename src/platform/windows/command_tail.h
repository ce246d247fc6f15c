// The part of a Windows command line after the program's name.
#pragma once

#include <string_view>

// The program's name runs to the first blank or tab outside double quotes
// (the quotes let a name hold blanks). Everything after it is the tail, the
// blanks that separate it included; quotes in the tail mean nothing.
std::wstring_view CommandTail(std::wstring_view commandLine);
