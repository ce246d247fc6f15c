// The command line on POSIX systems: the shell has split it already, so the
// arguments are joined again by single blanks. Arguments typed on a UTF-8
// terminal are taken in the code page, as the prompt files and the screen
// hold them; a code page 437 terminal sends them so already.
#include "platform/command_line_source.h"

#include "platform/posix/terminal_facts.h"
#include "screen/cp437.h"

std::string ProcessCommandLine(int argc, const char* const* argv) {
  const bool convert = !TerminalSpeaksCp437();
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += convert ? ArgumentToCp437(argv[i]) : std::string(argv[i]);
  }
  return line;
}
