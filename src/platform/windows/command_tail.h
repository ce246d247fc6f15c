// The part of a Windows command line after the program's name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The program's name runs to the first blank or tab outside double quotes
// (the quotes let a name hold blanks). Everything after it is the tail, the
// blanks that separate it included; quotes in the tail mean nothing.
std::wstring_view CommandTail(std::wstring_view commandLine);

// The arguments of a tail as the Linux build is given them: the runs of
// characters above code 32, each as UTF-8 and then converted to code page 437
// whole when every character of it has a byte there, otherwise kept as its
// UTF-8 bytes (so no character ever becomes another one).
std::vector<std::string> TailArguments(std::wstring_view tail);

// A whole Windows command line (the program's name first) as the program's
// command line: its tail's arguments joined by single blanks, as the Linux
// build joins its arguments (the blank after the program's name is not
// counted); the run time cuts it at 127 characters.
std::string JoinedTail(std::wstring_view commandLine);
