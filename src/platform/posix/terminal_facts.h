// The system's side of choosing the terminal's kind: TERM and the locale
// from the environment, and the terminal's capabilities from the terminfo
// database (ncurses' libtinfo).
#pragma once

#include "screen/terminal_kind.h"

// Everything ChooseTerminalKind needs about the terminal on fd.
TerminalFacts GatherTerminalFacts(int fd);
// The terminal the user types on shows code page 437 itself (by TERM or the
// locale), so command-line arguments are already in the code page.
bool TerminalSpeaksCp437();
