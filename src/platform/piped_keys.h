// Keys from a pipe or a file: every byte is one key of the PC keyboard, with
// no escape sequences and no timing, so the same bytes give the same keys
// however they are split on their way in.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

// 27 is Escape, 8 Backspace, 13 Enter and every other byte its own code page
// 437 character, except that a well-formed UTF-8 character the code page has
// is that character (as an argument is converted), and 0 starts a key
// without a character as the PC's key read gives it: the byte after it is
// the scan code, so "\0H" is Up and "\0;" is F1.
struct PipedKeys {
  std::string held;  // a 0, or the start of a UTF-8 character, awaiting its next byte
};

// Takes the next byte and appends the keys it completes to keys: a character
// code, or kScanCodeKey plus a scan code.
void FeedPipedByte(PipedKeys& piped, std::uint8_t byte, std::deque<int>& keys);
// The input has ended: the bytes held back are keys of their own (a last 0
// as the character 0).
void EndPipedKeys(PipedKeys& piped, std::deque<int>& keys);
