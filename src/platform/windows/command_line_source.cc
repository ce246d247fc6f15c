// The command line on Windows: the raw text the program was started with,
// after the program's name, as DOS gives a program its command tail.
#include "platform/command_line_source.h"

#include <windows.h>

#include "platform/windows/command_tail.h"
#include "platform/windows/wide_text.h"

std::string ProcessCommandLine(int, const char* const*) {
  const wchar_t* line = GetCommandLineW();
  return Cp437FromWide(CommandTail(line != nullptr ? line : L""));
}
