// The console device of a Windows console (cmd, PowerShell, Windows
// Terminal): the 80x25 model shown through the console's own cell buffer with
// WriteConsoleOutputW, DOS attributes as the console's, the code page 437
// glyphs as Unicode whatever the console's code page, and keys read as key
// events with the PC scan codes the console reports.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/screen_device.h"
#include "screen/screen_model.h"

class WindowsConsoleDevice : public ScreenDevice {
 public:
  // Takes over the console at once: key events without echo or line editing,
  // Ctrl-C and Ctrl-Break left to the control handler. The input handle
  // (CONIN$) is owned and closed at destruction; the output handle is the
  // process's standard output.
  WindowsConsoleDevice(HANDLE output, HANDLE input);
  ~WindowsConsoleDevice() override;
  WindowsConsoleDevice(const WindowsConsoleDevice&) = delete;
  WindowsConsoleDevice& operator=(const WindowsConsoleDevice&) = delete;

  // False when the handles are no console whose modes could be set; such a
  // device must not be used.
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
  bool ReadsPcKeys() const override { return true; }
  void DiscardInput() override;

  std::uint64_t NowMs() override;
  void SleepMs(int milliseconds) override;

  std::uint8_t StartAttribute() override { return startAttribute_; }

 private:
  void WriteRun();
  void MoveConsoleCursor(int x, int y);
  COORD ConsoleCursor();
  void LineFeed();
  void Paint(const ScreenModel& screen, const CONSOLE_SCREEN_BUFFER_INFO& info);
  bool SizeChanged(const CONSOLE_SCREEN_BUFFER_INFO& info);
  int ViewOffset(const ScreenModel& screen) const;
  void WriteLastScreenWrapped(const ScreenModel& screen);
  void ReadEvents();

  HANDLE output_;
  HANDLE input_;
  bool ready_ = false;
  bool finished_ = false;
  bool inputGone_ = false;  // the console's input failed: no more keys
  std::uint8_t startAttribute_ = 0x07;

  // What is given back at every end.
  DWORD savedOutputMode_ = 0;
  DWORD savedInputMode_ = 0;
  WORD savedAttributes_ = 0x07;
  CONSOLE_CURSOR_INFO savedCursor_{};

  // Stream text of one attribute not yet written.
  std::wstring run_;
  std::uint8_t runAttribute_ = 0x07;

  // Full-screen mode: from the first clear on the model is painted, its top
  // left at the top left of the console's window at that moment. A window
  // of fewer than 25 rows shows the part that holds the cursor, as a
  // terminal of fewer rows does on Linux.
  bool fullScreen_ = false;
  bool clearPending_ = false;
  bool shadowValid_ = false;
  std::array<Cell, kScreenColumns * kScreenRows> shadow_{};
  COORD origin_{0, 0};
  const ScreenModel* lastScreen_ = nullptr;  // for a repaint after a resize while waiting
  bool resized_ = false;
  int viewOffset_ = 0;      // model rows above the window's first row
  int rows_ = kScreenRows;  // the window's size, and the buffer's, as last seen
  int columns_ = kScreenColumns;
  COORD bufferSize_{0, 0};

  int toneHertz_ = 0;  // a tone is on: waits sound it
  unsigned breaksSeen_ = 0;
  std::deque<int> keys_;  // keys read but not yet handed on
};

// Gives the console of the device in use back from the control handler's
// thread or a crash: colours, cursor and modes as they were. Holds the
// device's lock for good, so the device writes nothing more. Does nothing
// without a device.
void RestoreConsoleAfterEvent();
