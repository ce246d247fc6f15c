// The command line on Windows: the raw text the program was started with,
// after the program's name, as DOS gives a program its command tail.
#include <windows.h>

#include "dos/command_line.h"
#include "platform/windows/command_tail.h"
#include "platform/windows/wide_text.h"

void LoadProcessCommandLine(int, const char* const*) {
  const wchar_t* line = GetCommandLineW();
  SetCommandLineText(Cp437FromWide(CommandTail(line != nullptr ? line : L"")));
}
