// The headless console for unit tests: key bytes from a script, a virtual
// clock that waits advance, and a record of tones and beeps. The screen is
// the console's own model, read through the helpers below.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen_device.h"

class ScriptedConsoleDevice : public ScreenDevice {
 public:
  // Key bytes as a terminal would send them ("\x1b[D" is Left). When the
  // script runs out, the input has ended, which acts as the break key.
  void AddKeys(const std::string& bytes) { keys_ += bytes; }
  // Makes the next read time out once (a pause in typing), so a lone Escape
  // can be told from a sequence.
  void AddPause() {
    keys_ += '\xff';
    pauses_.push_back(keys_.size() - 1);
  }

  void Glyph(std::uint8_t, std::uint8_t) override {}
  void Control(std::uint8_t) override {}
  void Wrap() override {}
  void Cleared(const ScreenModel&) override { ++clears; }
  void Flush(const ScreenModel&) override { ++flushes; }
  void Finish(const ScreenModel&) override { ++finishes; }
  void Beep() override { ++beeps; }
  void ToneOn(int hertz) override { tones.push_back(hertz); }
  void ToneOff() override { tones.push_back(0); }
  int ReadByte(int timeoutMs) override;
  void DiscardInput() override {
    keys_.clear();
    next_ = 0;
    pauses_.clear();
    ++discards;
  }
  std::uint64_t NowMs() override { return now; }
  void SleepMs(int milliseconds) override {
    now += static_cast<std::uint64_t>(milliseconds);
    waits.push_back(milliseconds);
  }

  std::uint64_t now = 0;
  std::vector<int> waits;  // every timed wait, in order
  std::vector<int> tones;  // frequencies of tone on, 0 for tone off
  int beeps = 0, clears = 0, flushes = 0, finishes = 0, discards = 0;

 private:
  std::string keys_;
  std::size_t next_ = 0;
  std::vector<std::size_t> pauses_;
};

// Adds a key script in which each '\x01' stands for a pause in typing, so a
// lone Escape can be told from the start of a key sequence.
void AddKeyScript(ScriptedConsoleDevice& device, const std::string& keys);

// Starts the console on a fresh scripted device with a blank model (light
// grey on black, cursor at 1,1) and returns the device. The device lives
// until the next call.
ScriptedConsoleDevice& StartScriptedConsole();

// Row text of the model: 80 code page 437 bytes, or with trailing blanks cut.
std::string ScreenRow(int row);
std::string ScreenRowTrimmed(int row);
// Attribute of one cell.
std::uint8_t ScreenAttribute(int column, int row);
