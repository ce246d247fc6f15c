#include "platform/windows/command_tail.h"

std::wstring_view CommandTail(std::wstring_view commandLine) {
  bool quoted = false;
  std::size_t at = 0;
  for (; at < commandLine.size(); ++at) {
    wchar_t c = commandLine[at];
    if (c == L'"') {
      quoted = !quoted;
    } else if (!quoted && (c == L' ' || c == L'\t')) {
      break;
    }
  }
  return commandLine.substr(at);
}
