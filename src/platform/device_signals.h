// The signals the console devices care about: the break key (Ctrl-C), a
// change of the terminal's size, a stop and a continue, and every signal that
// ends the process, after which the terminal must still be given back.
// Handlers only bump counters and call async-signal-safe procedures; the
// devices read the counters.
#pragma once

// Called from signal handlers (async-signal-safe).
void NoteBreakSignal();
void NoteTerminalResized();
void NoteContinued();

// How many of each have arrived since the process started.
unsigned BreakSignalCount();
unsigned ResizeSignalCount();
unsigned ContinueSignalCount();

// What the handlers run of the layers above, registered by them: the break
// (the console's, at Ctrl-C) and the flush before the process ends (the run
// time's, what was written to files goes out). Both run inside a signal or
// control handler and must be async-signal-safe. nullptr: nothing.
void SetBreakHook(void (*hook)());
void SetEndingHook(void (*hook)());
// For the system's handlers: runs the hook registered, if any.
// Async-signal-safe. (platform/signal_counts.cc keeps the counts and the
// hooks for every system.)
void RunBreakHook();
void RunEndingHook();

// Installs the process's handlers. Ctrl-C notes the break and runs the break
// hook. Every signal whose default action ends the process, with or without
// a terminal, first runs the ending hook and gives the terminal back, then takes its usual course:
// the handler that was there before, such as a sanitizer's, or the default, so the process dies of
// that signal. SIGPIPE and SIGXFSZ are left to the run time, which ignores them. With a terminal, a
// change of window size is noted; a stop (SIGTSTP, SIGTTIN, SIGTTOU) gives the terminal back first,
// and a continue takes it again and has the screen painted afresh.
void InstallConsoleSignalHandlers(bool terminal);
