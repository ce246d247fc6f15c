// Turns the bytes a terminal sends for key presses (xterm, tmux/screen, the
// Linux console; UTF-8, code page 437 or Latin-1 text; the keypad) into the PC keyboard's keys: a
// code page 437 character, or 0 followed by a scan code.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "screen/terminal_kind.h"

struct KeyDecoder {
  KeyCharset charset = KeyCharset::kUtf8;  // what bytes above 127 are
  std::string pending;                     // bytes of an unfinished sequence
  std::deque<std::uint8_t> keys;           // decoded key codes, waiting to be read
};

// Feeds bytes as they arrive (a sequence may be split over several calls).
void FeedKeyBytes(KeyDecoder& decoder, std::string_view bytes);
// No further byte came within the short escape timeout: a lone Escape (or
// the start of a sequence that never finished) is settled.
void KeyInputTimedOut(KeyDecoder& decoder);
// True while an unfinished sequence waits for more bytes or for the timeout.
bool KeyDecoderWaiting(const KeyDecoder& decoder);
void ResetKeyDecoder(KeyDecoder& decoder);
