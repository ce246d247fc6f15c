// The console device of a real terminal (xterm, tmux, the Linux console, SSH):
// raw key input, DOS colours as the terminal's 16 colours, the character
// stream inline until the first clear and from then on the 80x25 screen
// painted at the top left and kept in step by painting only what changed.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <termios.h>

#include "console/console_device.h"
#include "console/screen_model.h"

class TerminalDevice : public ConsoleDevice {
 public:
  // Takes over the terminal on fd at once: raw mode without echo, Ctrl-C
  // still a signal, Ctrl+\ and Ctrl+Z plain keys. The fd is closed at
  // destruction when owned. brightAsBold shows colours 8-15 as bold plus the
  // dark colour, for terminals without the bright colour codes (the Linux
  // console).
  TerminalDevice(int fd, bool ownsFd, bool brightAsBold);
  ~TerminalDevice() override;
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  // False when fd is not a terminal whose modes could be set; such a device
  // must not be used.
  bool Ready() const { return ready_; }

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
  void DiscardInput() override;

  std::uint64_t NowMs() override;
  void SleepMs(int milliseconds) override;

 private:
  void Append(std::string_view bytes);
  void AppendAttribute(std::uint8_t attribute);
  void AppendMoveTo(int column, int row);
  void WriteOut();
  void ReadSize();
  void Paint(const ScreenModel& screen);

  int fd_;
  bool ownsFd_;
  termios saved_{};           // the modes to give back
  bool brightAsBold_;
  bool ready_ = false;
  bool finished_ = false;
  bool speaker_ = false;       // a Linux virtual console whose speaker answers
  bool speakerOn_ = false;

  std::string out_;            // bytes not yet written to the terminal
  bool sgrKnown_ = false;      // whether sgr_ is what the terminal uses now
  std::uint8_t sgr_ = 0;
  bool atLineStart_ = true;    // the terminal cursor stands in column 1

  // Full-screen mode: from the first clear on the model is painted.
  bool fullScreen_ = false;
  bool clearPending_ = false;  // the terminal still shows the user's earlier screen
  bool shadowValid_ = false;   // shadow_ holds what the terminal shows
  std::array<Cell, kScreenColumns * kScreenRows> shadow_{};
  std::uint64_t paintedVersion_ = 0;
  int cursorColumn_ = 0;       // the terminal's cursor, 0 when not known
  int cursorRow_ = 0;
  int placedColumn_ = 0;       // the model cursor last shown
  int placedRow_ = 0;
  const ScreenModel* lastScreen_ = nullptr;  // for a repaint after a resize while waiting

  int rows_ = 24;              // the terminal's size
  int columns_ = 80;
  unsigned resizesSeen_ = 0;
  unsigned breaksSeen_ = 0;

  std::array<unsigned char, 64> input_{};
  std::size_t inputLength_ = 0;
  std::size_t inputNext_ = 0;
};

// Gives the terminal of the device in use back at a fatal signal: colours
// reset, cursor shown, a line end when the cursor stands inside a line, and
// the modes it had before. Async-signal-safe; does nothing without a device.
void RestoreTerminalAfterSignal();

// True when TERM names the Linux console, which may lack the bright colour
// codes.
bool TerminalWantsBoldBright();
