// The signals the console devices care about: the break key (Ctrl-C), a
// change of the terminal's size, and the fatal ones after which the terminal
// must still be given back. Handlers only bump counters and call
// async-signal-safe procedures; the devices read the counters.
#pragma once

// Called from signal handlers (async-signal-safe).
void NoteBreakSignal();
void NoteTerminalResized();

// How many of each have arrived since the process started.
unsigned BreakSignalCount();
unsigned ResizeSignalCount();

// Installs the process's handlers: Ctrl-C asks the console for a break and,
// with a terminal, a change of window size is noted; termination and crash
// signals first run the signal-safe stop hooks (what was written to files
// goes out) and give the terminal back, then take their usual course (the
// handler that was there before, such as a sanitizer's, or the default).
void InstallConsoleSignalHandlers(bool terminal);
