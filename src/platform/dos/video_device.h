// The console device of a DOS PC: the 80x25 model written into the colour
// text screen's memory at B800h, the cursor set through the BIOS, keys from
// the BIOS keyboard (or, when standard input is redirected, from it, as
// piped keys), and tones on the PC speaker. The last screen stays on the
// display when the program ends, as DOS programs leave it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "platform/piped_keys.h"
#include "platform/screen_device.h"
#include "screen/screen_model.h"

class DosVideoDevice : public ScreenDevice {
 public:
  // Takes the screen over: colour text mode 3 is set when the display is in
  // any other mode (or shape), and page 0 is shown. Keys are read from the
  // BIOS when standard input is the console, else from standard input.
  DosVideoDevice();
  ~DosVideoDevice() override = default;
  DosVideoDevice(const DosVideoDevice&) = delete;
  DosVideoDevice& operator=(const DosVideoDevice&) = delete;

  void Glyph(std::uint8_t ch, std::uint8_t attribute) override;
  void Control(std::uint8_t code) override;
  void Wrap() override;
  void Cleared(const ScreenModel& screen) override;
  void Flush(const ScreenModel& screen) override;
  void Finish(const ScreenModel& screen) override;

  void Beep() override;
  void ToneOn(int hertz) override;
  void ToneOff() override;

  int ReadByte(int timeoutMs) override;
  bool ReadsPcKeys() const override { return true; }
  void DiscardInput() override;

  std::uint64_t NowMs() override;
  void SleepMs(int milliseconds) override;

  std::uint8_t StartAttribute() override { return startAttribute_; }
  KeyCharset KeyCharacters() override { return KeyCharset::kCp437; }

 private:
  void LineFeed();
  void PlaceCursor(int column, int row);
  int ReadPipedKey(int timeoutMs);

  bool finished_ = false;
  bool fullScreen_ = false;  // from the first clear on, the model is shown
  std::uint64_t shownVersion_ = 0;
  bool shownValid_ = false;
  int column_ = 0;  // the stream's cursor, from 0
  int row_ = 0;
  int cursorColumn_ = -1;  // where the BIOS cursor was put last
  int cursorRow_ = -1;
  std::uint8_t streamAttribute_ = 0x07;  // of the last glyph: a scrolled-in row takes it
  std::uint8_t startAttribute_ = 0x07;
  bool tone_ = false;

  bool keysFromInput_ = false;  // standard input is redirected
  bool inputEnded_ = false;
  unsigned breaksSeen_ = 0;
  PipedKeys piped_;
  std::deque<int> keys_;
  std::array<std::uint16_t, kScreenColumns * kScreenRows> cells_{};
};
