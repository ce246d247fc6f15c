// The program's entry after the console is up: the banner, the choice of
// mode from the command line, the usage screen, the missing-file report, and
// the log lines around a prompt-file run.
#pragma once

// Runs the decision sequence; returns when the program is to end with exit
// code 0 (the help and the stops end it themselves).
void RunFrontEnd();
