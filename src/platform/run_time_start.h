// What the run time settles before anything else of the program runs: the
// three standard descriptors, and the signals that would end the program in
// the middle of a write instead of letting the write fail.
#pragma once

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null, so no
// file the program opens later can take its number (and receive the screen or
// the error message). Ignores SIGXFSZ, so a write past a file-size limit fails
// like one on a full disk (runtime error 101), and SIGPIPE, so console output
// to a reader that has gone is dropped rather than fatal. Safe to call again.
void StartRunTime();
