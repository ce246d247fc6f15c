// The BIOS keyboard's keys (int 16h) as the keys the console reads.
#pragma once

#include <cstdint>

// The word the BIOS returns for a key: the scan code in the high byte, the
// character in the low one. A key without a character (AL 0, or E0h for the
// grey keys of an enhanced keyboard) is kScanCodeKey plus its scan code; the
// word 0000h, which the BIOS stores for Ctrl-Break, is Ctrl-C (3); any other
// key is its character.
int PcKeyFromBiosWord(std::uint16_t word);
