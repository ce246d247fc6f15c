// The console device without a terminal (a script, cron, CI): plain UTF-8
// text on standard output without any escape sequence, and keys from
// standard input, whose end acts as the break key so a script never hangs.
// Keys from a pipe or a file are read byte by byte as PC keys (piped_keys.h);
// a terminal's keys go through the console's terminal decoder.
// A terminal without cursor addressing gets the same text in its encoding.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/piped_keys.h"
#include "platform/screen_device.h"
#include "screen/screen_model.h"
#include "screen/terminal_kind.h"

// Until the first clear the character stream is written as it comes; from
// then on each screen is written as a snapshot of its rows when the program
// asks a menu's question on it, when it is about to be cleared and at the
// end, each time only when the model changed since that screen's last
// snapshot, so a log reads like the screens of the run. A clear begins a
// new screen with no snapshot yet: one cleared and drawn again the same is
// written again, since the text is never compared, only the model's version. What is written
// depends on what the program did, never on when the keys came: the same keys give the same text
// whether they were all there from the start or typed one by one.
class HeadlessDevice : public ScreenDevice {
 public:
  explicit HeadlessDevice(int outputFd = 1, int inputFd = 0,
                          TextEncoding encoding = TextEncoding::kUtf8);
  ~HeadlessDevice() override = default;
  HeadlessDevice(const HeadlessDevice&) = delete;
  HeadlessDevice& operator=(const HeadlessDevice&) = delete;

  void Glyph(std::uint8_t ch, std::uint8_t attribute) override;
  void Control(std::uint8_t code) override;
  void Wrap() override;
  void Cleared(const ScreenModel& screen) override;
  void Flush(const ScreenModel& screen) override;
  void Question(const ScreenModel& screen) override;
  void Finish(const ScreenModel& screen) override;

  void Beep() override {}
  void ToneOn(int) override {}
  void ToneOff() override {}

  int ReadByte(int timeoutMs) override;
  bool ReadsPcKeys() const override { return pcKeys_; }
  void DiscardInput() override;

  std::uint64_t NowMs() override;
  void SleepMs(int milliseconds) override;

 private:
  void AppendSnapshot(const ScreenModel& screen);
  // A snapshot unless this screen, as it stands, has been written already.
  void SnapshotIfChanged(const ScreenModel& screen);
  void WriteOut();
  // The next byte of standard input, as ReadByte gives it without PC keys.
  int ReadInputByte(int timeoutMs);

  int outputFd_;
  int inputFd_;
  TerminalKind kind_;        // only its encoding: no line-drawing set in plain text
  bool screenMode_ = false;  // after the first clear
  bool finished_ = false;
  bool inputEnded_ = false;
  bool snapshotTaken_ = false;         // of the screen since the last clear
  std::uint64_t snapshotVersion_ = 0;  // the model's version at that snapshot
  unsigned breaksSeen_ = 0;
  std::string out_;
  std::array<unsigned char, 256> input_{};
  std::size_t inputLength_ = 0;
  std::size_t inputNext_ = 0;
  bool pcKeys_;  // standard input is not a terminal
  PipedKeys piped_;
  std::deque<int> pipedKeys_;  // decoded, not yet handed out
};
