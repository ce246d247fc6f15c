// Ending the program: the one exit path that every stop (normal end, help,
// runtime error, break key) goes through, so the terminal is always given back.
#pragma once

#include <functional>

// Runs the registered stop hooks (the console flushes and restores the
// terminal), then ends the process at once with the exit code. Files of the
// program are neither flushed nor closed; the system closes them.
[[noreturn]] void HaltProgram(int exitCode);

// The console registers what must happen before the process ends. Hooks run
// at every halt, last registered first; they must be safe to run more than
// once and must not call HaltProgram themselves. Registering the same hook
// twice keeps one entry.
void AddStopHook(void (*hook)());
// Runs the stop hooks without ending the process (used on the normal end).
void RunStopHooks();

// Tests replace the final exit with one that throws ProgramHalted, so a stop
// can be observed in-process. nullptr puts the real exit back.
struct ProgramHalted {
  int exitCode;
};
void SetHaltForTests(std::function<void(int)> halt);
