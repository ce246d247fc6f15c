// The command line on POSIX systems: the shell has split it already, so the
// arguments are joined again by single blanks. Arguments typed on a UTF-8
// terminal are taken in the code page, as the prompt files and the screen
// hold them; a code page 437 terminal sends them so already.
#include "console/cp437.h"
#include "dos/command_line.h"
#include "platform/posix/terminal_facts.h"

void LoadProcessCommandLine(int argc, const char* const* argv) {
  SetCommandLine(argc, argv, TerminalSpeaksCp437() ? nullptr : ArgumentToCp437);
}
