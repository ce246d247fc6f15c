// The PC's BIOS as the DOS devices use it: the keyboard (int 16h), the
// video mode and cursor (int 10h), and the clock's tick count.
#pragma once

#include <cstdint>

// The keyboard: whether a key waits, and the next key's word (scan code
// high, character low; waits for one). The enhanced calls are used where the
// BIOS has an enhanced keyboard (F11, F12 and the grey keys).
bool BiosKeyWaiting();
std::uint16_t BiosReadKey();
void BiosDiscardKeys();
// Waits at most timeoutMs (negative: no limit) for a key and gives it as
// PcKeyFromBiosWord does (platform/dos/bios_keys.h), or kReadTimeout when the
// time ran out or a break signal arrived since breaksSeen (brought up to
// date).
int WaitForBiosKey(int timeoutMs, unsigned& breaksSeen);
// Whether the break key was typed since the last look: the BIOS's break
// flag (Ctrl-Break), or a Ctrl-C or Ctrl-Break key anywhere in the BIOS's
// keyboard buffer. A break found clears the flag and empties the buffer, as
// the break discards what was typed ahead; a Ctrl-Break the C library
// counted (CountCtrlBreak) is one too. Reads a few bytes of the BIOS's data
// only, so it is cheap enough for long work.
bool BiosTakeBreakKey();
// Ctrl-Break counted by the C library's int 1Bh handler, for the two above
// to find, rather than turned into a SIGINT that not every DPMI host
// delivers.
void CountCtrlBreak();
// The break key so found: noted, and the break hook run, as the SIGINT
// handler does (platform/dos/device_signals.cc).
void RaiseBreakSignal();

// The text screen: the mode, its columns and rows.
struct BiosVideoState {
  int mode = 3;
  int columns = 80;
  int rows = 25;
  int page = 0;
};
BiosVideoState BiosVideo();
// Colour text mode 3 (80 by 25), and page 0 shown.
void BiosSetTextMode();
void BiosShowPageZero();
void BiosSetCursor(int column, int row);  // from 0
void BiosCursor(int& column, int& row);
// The BIOS's bell (the teletype's character 7), which moves no cursor.
void BiosBell();

// The clock's ticks since midnight, 18.2 a second (read from the BIOS's
// data, which leaves its midnight flag to DOS).
std::uint32_t BiosTicks();
// The clock's ticks a wait of the given milliseconds takes so that it is
// never shorter than asked, from whatever point of a tick it starts.
std::uint64_t TicksCoveringMs(int milliseconds);

// The text screen's memory at B800h: cells as character and attribute.
void PutScreenCells(int offset, const std::uint16_t* cells, int count);
void GetScreenCells(int offset, std::uint16_t* cells, int count);
