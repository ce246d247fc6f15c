// Where the command line comes from (platform/<system>/command_line_source.cc).
#pragma once

#include <string>

// The process's own command line after the program's name, as the system
// gives it, in the program's code page: the arguments of main joined by
// single blanks on POSIX systems (typed on a UTF-8 terminal, taken into the
// code page), the raw command tail on Windows.
std::string ProcessCommandLine(int argc, const char* const* argv);
