// The command line as a DOS program sees it: the arguments joined by single
// blanks, at most 127 characters of it, split into runs above code 32.
#pragma once

#include <string>
#include <string_view>

#include "runtime/short_text.h"

inline constexpr std::size_t kCommandLineLimit = 127;

// Takes the process arguments (argv[0] is the program and is skipped). Each
// argument goes through convert first when one is given (the characters of
// the user's terminal into the program's code page), so the 127-character
// cut counts characters.
void SetCommandLine(int argc, const char* const* argv,
                    std::string (*convert)(std::string_view) = nullptr);
// The process's own command line, as the system gives it, in the program's
// code page (platform/command_line_source.h).
void LoadProcessCommandLine(int argc, const char* const* argv);
// Sets the command line from one text, as if the user had typed it.
void SetCommandLineText(std::string_view line);

// Number of arguments on the command line.
int ParamCount();
// Argument n, counting from 1; an empty text for n outside 1..ParamCount().
ShortText ParamStr(int n);
