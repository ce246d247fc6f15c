// The text console every screen of the program uses: colours, clear, cursor,
// writing, key reading, timed waits and the speaker, over the one screen
// model, with the break key (Ctrl-C) acted on at writes and key reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/screen_device.h"
#include "screen/screen_model.h"

// Starts the console on a device (the platform's when nullptr). The console
// neither clears nor moves the cursor; the current colours are the device's
// start attribute without blink. Registers the stop hook that gives the
// terminal back whatever ends the program.
void InitConsole(ScreenDevice* device = nullptr);
// The normal end: last flush and terminal given back. Safe to call twice.
void ShutdownConsole();

// Foreground n and blink off for n <= 15; n >= 16 gives n mod 16 with blink.
void SetTextColor(int color);
// Background n mod 8.
void SetTextBackground(int color);
void ClearScreen();
// Ignored outside columns 1-80 or rows 1-25.
void MoveCursor(int column, int row);
int CursorColumn();
int CursorRow();

// Writes each byte at the cursor (see ModelPutChar); the break key is acted
// on at the end of the write.
void WriteText(std::string_view text);
// WriteText times times over, the break key acted on after each. Once a
// write has left the screen, cursor and all, as it found it, the rest are
// not made again, as they would change nothing; each still ends as a write
// does (the screen kept fresh, the break key), so the steps of a progress
// mark that stands still cost almost nothing.
void WriteTextTimes(std::string_view text, std::size_t times);
// WriteText, then 13 and 10.
void WriteLine(std::string_view text = {});

// Waits for a key, no echo: its character, or 0 and then its scan code at
// the next call for a key without a character. The break key is acted on
// before waiting and while waiting.
std::uint8_t ReadKey();
// The program asks for a menu's choice next: the screen as it stands is
// shown as the question (a device without a screen writes it out then).
void ShowQuestion();

void WaitMs(int milliseconds);
// Tone on f Hz (nothing for f <= 18) and off.
void ToneOn(int hertz);
void ToneOff();

// Stores characters straight into the screen cells (the direct screen
// write); they show at the next flush like console output.
void StoreScreenCells(int column, int row, std::uint8_t attribute, std::string_view chars);

// The break key's asynchronous side: the signal handler and the devices
// call this; the console acts on it at the next write or key read.
void RequestBreak();

// The model, for the direct screen write and for tests.
ScreenModel& ConsoleScreen();
