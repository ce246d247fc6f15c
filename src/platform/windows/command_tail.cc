/*
 * Skips the program's name, splits the rest into converted arguments and joins these with single
 * blanks.
 */
#include "platform/windows/command_tail.h"

#include "platform/windows/wide_text.h"
#include "screen/cp437.h"

std::wstring_view CommandTail(std::wstring_view commandLine) {
  bool quoted = false;
  std::size_t at = 0;
  for (; at < commandLine.size(); ++at) {
    wchar_t c = commandLine[at];
    if (c == L'"') {
      // A quote left unclosed hides every later blank, so the tail comes out empty.
      quoted = !quoted;
    } else if (!quoted && (c == L' ' || c == L'\t')) {
      break;
    }
  }
  // With no blank found, at is the size, for which substr gives an empty view instead of throwing.
  return commandLine.substr(at);
}

std::vector<std::string> TailArguments(std::wstring_view tail) {
  std::vector<std::string> arguments;
  std::size_t at = 0;
  while (at < tail.size()) {
    while (at < tail.size() && tail[at] <= L' ') ++at;
    const std::size_t start = at;
    while (at < tail.size() && tail[at] > L' ') ++at;
    // After trailing blanks at equals start, and no empty argument is added.
    if (at > start)
      arguments.push_back(ArgumentToCp437(Utf8FromWide(tail.substr(start, at - start))));
  }
  return arguments;
}

std::string JoinedTail(std::wstring_view commandLine) {
  std::string line;
  for (const std::string& argument : TailArguments(CommandTail(commandLine))) {
    if (!line.empty()) line += ' ';
    line += argument;
  }
  return line;
}
