// The seam between the portable console and the platform: a device shows the
// screen model, reads key bytes, keeps time and sounds tones. A real terminal
// (or the Windows console), plain standard output without a terminal, and the
// scripted test device are the kinds.
#pragma once

#include <cstdint>

#include "screen/screen_model.h"
#include "screen/terminal_kind.h"

// What ReadByte returns besides a byte.
inline constexpr int kReadTimeout = -1;
inline constexpr int kReadEndOfInput = -2;
// A device that reads the PC keyboard's own keys returns a key without a
// character as this plus its scan code.
inline constexpr int kScanCodeKey = 0x100;

class ScreenDevice {
 public:
  virtual ~ScreenDevice() = default;

  // Output events, in the order the console acts. Until the first clear the
  // device sees the character stream (Glyph, Control, Wrap); from the first
  // Cleared on it shows the model itself at Flush, and the console no longer
  // sends the stream, so a write that only changes the model costs no calls.
  virtual void Glyph(std::uint8_t ch, std::uint8_t attribute) = 0;  // stored at the cursor
  virtual void Control(std::uint8_t code) = 0;                      // 8, 10 or 13 acted on
  virtual void Wrap() = 0;  // cursor went from column 80 to the next row
  virtual void Cleared(const ScreenModel& screen) = 0;  // before the model is cleared
  // Brings what the user sees up to date with the model (coalesced).
  virtual void Flush(const ScreenModel& screen) = 0;
  // The program is about to ask for a menu's choice on the screen as it
  // stands (after Flush). A device that writes screens as text writes it
  // now, whether the answer is there already or not, so a reader sees each
  // question before it answers, and the text is the same however fast the
  // keys come; a screen already shows it.
  virtual void Question(const ScreenModel&) {}
  // The last flush, at the program's end; the device gives the terminal back
  // and leaves the cursor after the last text written.
  virtual void Finish(const ScreenModel& screen) = 0;

  virtual void Beep() = 0;
  virtual void ToneOn(int hertz) = 0;
  virtual void ToneOff() = 0;

  // One byte of key input, waiting at most timeoutMs (negative: no limit).
  virtual int ReadByte(int timeoutMs) = 0;
  // False: ReadByte gives the bytes a terminal sends, which the console
  // decodes. True: it gives whole keys of the PC keyboard, a character or
  // kScanCodeKey plus a scan code (a console that reports scan codes).
  virtual bool ReadsPcKeys() const { return false; }
  // Empties the keyboard buffer.
  virtual void DiscardInput() = 0;

  // The clock: a monotonic time in milliseconds, and a timed wait. The time
  // only paces the flushes and is asked for at every write, so a cheap clock
  // that steps every few milliseconds will do.
  virtual std::uint64_t NowMs() = 0;
  virtual void SleepMs(int milliseconds) = 0;

  // The colours of the cell under the cursor at start.
  virtual std::uint8_t StartAttribute() { return 0x07; }
  // The program set a background colour for the first time: from now on
  // text carries it, not the terminal's own background.
  virtual void BackgroundChosen() {}
  // The character set of key bytes above 127.
  virtual KeyCharset KeyCharacters() { return KeyCharset::kUtf8; }
};

// Picks the device for this process (platform/*/platform_device.cc): the
// terminal or console when there is one, otherwise plain standard output with
// keys from standard input.
ScreenDevice* OpenPlatformScreenDevice();
