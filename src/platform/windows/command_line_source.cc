// The command line on Windows: the raw text the program was started with,
// after the program's name, split as DOS splits its command tail and then
// joined as the Linux build joins its arguments (the run time cuts it).
#include "platform/command_line_source.h"

#include <windows.h>

#include "platform/windows/command_tail.h"

std::string ProcessCommandLine(int, const char* const*) {
  const wchar_t* line = GetCommandLineW();
  return JoinedTail(line != nullptr ? line : L"");
}
