// zezera21: TARV PRO, the prompt-file editor for Wildcat! BBS 3.90.
#include "console/console.h"
#include "frontend/front_end.h"
#include "platform/run_time_start.h"
#include "runtime/command_line.h"
#include "runtime/halt.h"

int main(int argc, char** argv) {
  StartRunTime();
  LoadProcessCommandLine(argc, argv);
  InitConsole();
  RunFrontEnd();
  ShutdownConsole();
  return 0;
}
