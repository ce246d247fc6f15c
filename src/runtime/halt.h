// Ending the program: the one exit path that every stop (normal end, help,
// runtime error, break key) goes through, so the terminal is always given back.
#pragma once

#include <functional>

// Runs the registered stop hooks (what was written to binary files goes out
// to them, the console flushes and restores the terminal), then ends the
// process at once with the exit code. Files are not closed; the system
// closes them.
[[noreturn]] void HaltProgram(int exitCode);

// The console registers what must happen before the process ends. Hooks run
// at every halt, last registered first; they must be safe to run more than
// once and must not call HaltProgram themselves. Registering the same hook
// twice keeps one entry.
void AddStopHook(void (*hook)());
// Runs the stop hooks without ending the process: RunError does, so that the
// console shows its last screen and gives the terminal back before the
// message is written below it; HaltProgram runs them again (they are safe to
// run twice) on its way out.
void RunStopHooks();

// Hooks that must also run when a signal ends the process (the binary files'
// flush of what was written through them). They must be async-signal-safe:
// system calls such as write(2) only, no allocation, no locks. They run
// first at every halt too, before the ordinary hooks. At most a handful.
void AddSignalSafeStopHook(void (*hook)());
// Runs them, from a handler of a signal that ends the process.
// Async-signal-safe.
void RunSignalSafeStopHooks();

// Tests replace the final exit with one that throws ProgramHalted, so a stop
// can be observed in-process. nullptr puts the real exit back.
struct ProgramHalted {
  int exitCode;
};
void SetHaltForTests(std::function<void(int)> halt);
