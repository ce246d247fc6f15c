/*
 * Maps BIOS key words to console keys, testing 0000h before the zero-character rule can catch it.
 */
#include "platform/dos/bios_keys.h"

#include "platform/screen_device.h"

int PcKeyFromBiosWord(std::uint16_t word) {
  const int character = word & 0xFF;
  const int scan = word >> 8;
  if (word == 0) return 3;
  if (character == 0 || (character == 0xE0 && scan != 0)) return kScanCodeKey + scan;
  return character;
}
