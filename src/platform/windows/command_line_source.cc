// The command line on Windows: the raw text the program was started with,
// after the program's name, split as DOS splits its command tail and then
// joined and cut as the Linux build joins and cuts its arguments.
#include <windows.h>

#include "dos/command_line.h"
#include "platform/windows/command_tail.h"

void LoadProcessCommandLine(int, const char* const*) {
  const wchar_t* line = GetCommandLineW();
  SetCommandLineFromWindows(line != nullptr ? line : L"");
}
