// The extended help that "/H" shows.
#pragma once

// Writes the help text with its one pause and ends the program (exit code 0).
[[noreturn]] void ShowExtendedHelp();
