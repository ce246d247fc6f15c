#include "frontend/extended_help.h"

#include <array>
#include <string_view>

#include "console/console.h"
#include "frontend/usage_text.h"
#include "runtime/halt.h"

// The help's own text after the syntax lines it shares with the usage screen.
static constexpr std::array<std::string_view, 16> kHelpLines = {
    "",
    "             Extended Help Command Line Parameters.",
    "The Prompt file choice must be  in the  same directory as TARV PRO.",
    "You must be using one of the prompt files from Wildcat BBS Software",
    "version 3.90 Single, Multi,  Professional or  Intelli-Port packages.",
    "                 Valid prompt file choices are",
    "             WCTEXT.DAT - WCTEXTR.DAT - TCTEXT.DAT",
    "            TCTEXTR.DAT - WCFTEXT.DAT - WCFTEXTR.DAT",
    "",
    "As a second  command line  parameter you  need to select  the prompt",
    "you want to have globally changed.",
    "As a final  command  line parameter you  need to select the  type of",
    "prompt you want them globally changed into.",
    "Remember TARV PRO will change the entire prompt file!  Prompts will",
    "be changed as long as they are the same length.  Please check your",
    "results whenever you make changes to any prompt file.",
};

void ShowExtendedHelp() {
  WriteLine();
  WriteLine("Extended Help Option Selected!");
  WaitMs(2000);
  for (std::string_view line : kSyntaxLines) WriteLine(line);
  for (std::string_view line : kHelpLines) WriteLine(line);
  // The normal end of a help run: the last text reaches the terminal and the
  // terminal is given back before the process ends.
  ShutdownConsole();
  HaltProgram(0);
}
