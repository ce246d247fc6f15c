// The extended help as the SysOp reads it, written out once for the unit and
// the end-to-end tests: 23 lines, none with trailing blanks. Tests compare
// against this text, never against the program's own copy of it.
#pragma once

#include <string>
#include <vector>

inline const std::vector<std::string> kExpectedHelp = {
    "",
    "Extended Help Option Selected!",
    "Syntax: ZEZERA21 <Prompt File>[.DAT] @0E@<Symbol 1> @07@<Symbol 2>",
    "",
    "Prompt File = One of Wildcat v3.90  unedited  Prompt files.",
    "Symbol 1    = Prompt Item you wish to Globally change from.",
    "Symbol 2    = Prompt Item you wish to Globally change into.",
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
