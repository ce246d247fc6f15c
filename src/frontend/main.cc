// zezera21: TARV PRO, the prompt-file editor for Wildcat! BBS 3.90.
#include "console/console.h"
#include "console/cp437.h"
#include "console/terminal_facts.h"
#include "dos/command_line.h"
#include "dos/halt.h"
#include "dos/run_time_start.h"
#include "frontend/front_end.h"

int main(int argc, char** argv) {
  StartRunTime();
  // Arguments typed on a UTF-8 terminal are taken in the code page, as the
  // prompt files and the screen hold them; a code page 437 terminal sends
  // them so already.
  SetCommandLine(argc, argv, TerminalSpeaksCp437() ? nullptr : ArgumentToCp437);
  InitConsole();
  RunFrontEnd();
  ShutdownConsole();
  return 0;
}
