// The console device of a real terminal (xterm, tmux, the Linux console, SSH,
// BBS terminals): raw key input, DOS colours as far as the terminal has
// them, cells in the terminal's own encoding, the character stream inline
// until the first clear and from then on the 80x25 screen painted at the top
// left (a terminal of fewer rows shows the part that holds the cursor) and
// kept in step by painting only what changed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <termios.h>

#include "platform/headless_device.h"
#include "platform/screen_device.h"
#include "screen/screen_model.h"
#include "screen/terminal_kind.h"

class TerminalDevice : public ScreenDevice {
 public:
  // Takes over the terminal on fd at once: raw mode without echo, Ctrl-C
  // still a signal, Ctrl+\ and Ctrl+Z plain keys, the keypad in its
  // application mode. The fd is closed at destruction when owned. A kind
  // that still asks for the UTF-8 probe has it run here.
  TerminalDevice(int fd, bool ownsFd, const TerminalKind& kind);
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
  void Question(const ScreenModel& screen) override;
  void Finish(const ScreenModel& screen) override;

  void Beep() override;
  void ToneOn(int hertz) override;
  void ToneOff() override;

  int ReadByte(int timeoutMs) override;
  void DiscardInput() override;

  std::uint64_t NowMs() override;
  void SleepMs(int milliseconds) override;

  void BackgroundChosen() override { backgroundChosen_ = true; }
  KeyCharset KeyCharacters() override { return kind_.keys; }

  // The kind in use (after the probe).
  const TerminalKind& Kind() const { return kind_; }

 private:
  void Append(std::string_view bytes);
  void AppendAttribute(std::uint8_t attribute);
  void AppendCell(std::uint8_t ch);
  void AppendLineDrawing(bool on);
  void AppendMoveTo(int column, int row);
  void WriteOut();
  void ReadSize();
  bool ProbeUtf8();
  bool AwaitCursorReport(int timeoutMs, int& column);
  int ViewOffset(const ScreenModel& screen) const;
  void Paint(const ScreenModel& screen);
  void PaintCorner(const ScreenModel& screen, int row, int offset);
  void WriteLastScreenWrapped(const ScreenModel& screen);
  // After a stop and continue: what the terminal shows is unknown.
  void CatchUpAfterStop();
  bool RepaintWanted() const;

  int fd_;
  bool ownsFd_;
  termios saved_{};  // the modes to give back
  TerminalKind kind_;
  std::string startBytes_;  // keypad mode and character sets, sent at start and after a stop
  std::string resetBytes_;  // colours, cursor, keypad and character set as they were
  std::unique_ptr<HeadlessDevice> plain_;  // the screens as plain text (no cursor addressing)
  bool ready_ = false;
  bool finished_ = false;
  bool speaker_ = false;  // a Linux virtual console whose speaker answers
  bool speakerOn_ = false;

  std::string out_;        // bytes not yet written to the terminal
  bool sgrKnown_ = false;  // whether sgr_ is what the terminal uses now
  std::uint8_t sgr_ = 0;
  bool sgrDefaultBackground_ = false;  // sgr_ was sent with the terminal's own background
  bool sgrDefaultForeground_ = false;  // ... and its own foreground
  bool ownColorShown_ = false;         // text other than the ordinary light grey came
  bool backgroundChosen_ = false;      // the program has set a background
  bool lineDrawing_ = false;           // the terminal is in its line-drawing set
  bool atLineStart_ = true;            // the terminal cursor stands in column 1

  // Full-screen mode: from the first clear on the model is painted.
  bool fullScreen_ = false;
  bool clearPending_ = false;  // the terminal still shows the user's earlier screen
  bool shadowValid_ = false;   // shadow_ holds what the terminal shows
  std::array<Cell, kScreenColumns * kScreenRows> shadow_{};
  std::uint64_t paintedVersion_ = 0;
  int cursorColumn_ = 0;  // the terminal's cursor, 0 when not known
  int cursorRow_ = 0;
  int viewOffset_ = 0;                       // model rows above the terminal's first row
  const ScreenModel* lastScreen_ = nullptr;  // for a repaint after a resize while waiting

  int rows_ = 24;  // the terminal's size
  int columns_ = 80;
  unsigned resizesSeen_ = 0;
  unsigned continuesSeen_ = 0;
  unsigned breaksSeen_ = 0;

  std::array<unsigned char, 64> input_{};
  std::size_t inputLength_ = 0;
  std::size_t inputNext_ = 0;
  std::string earlyInput_;  // keys typed while the probe waited for its answer
};

// Gives the terminal of the device in use back at a fatal signal: colours
// reset, cursor shown, a line end when the cursor stands inside a line, and
// the modes it had before. Async-signal-safe; does nothing without a device.
void RestoreTerminalAfterSignal();
// The same at a stop, keeping the device armed; and at a continue, the raw
// modes taken again when the process is in the foreground (the device itself
// repaints). Async-signal-safe; nothing without a device.
void ReleaseTerminalForStop();
void RetakeTerminalAfterSignal();
