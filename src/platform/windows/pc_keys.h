// The Windows console's key events as the PC keyboard's keys: the console
// reports each key's PC scan code, and its character as UTF-16.
#pragma once

#include <windows.h>

// Nothing to hand on (a key let go, Shift alone, a character that code page
// 437 lacks).
inline constexpr int kNoPcKey = -1;

// A character of code page 437 (1-255), or kScanCodeKey plus the scan code
// of a key without one, for the same keys and codes as a terminal's key
// sequences give: the cursor and editing keys (with Ctrl where the PC has a
// code for it), F1-F12, Shift+Tab, Ctrl+2, and Alt with a letter or a digit
// (Alt's code is taken from the key's own scan code, as the PC's keyboard
// does, whatever letter the layout puts on it).
int PcKeyOf(const KEY_EVENT_RECORD& key);
