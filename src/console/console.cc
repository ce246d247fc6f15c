#include "console/console.h"

#include <algorithm>
#include <csignal>

#include "console/key_decoder.h"
#include "platform/device_signals.h"
#include "runtime/halt.h"

namespace {

// How long a started escape sequence may wait for its next byte before it
// counts as a lone Escape (terminals send a sequence in one go).
constexpr int kEscapeTimeoutMs = 50;
// During long work the screen is brought up to date at the end of a write
// once this much time has passed since the last flush.
constexpr std::uint64_t kFlushIntervalMs = 40;

ScreenModel gScreen;
ScreenDevice* gDevice = nullptr;
bool gFinished = true;   // the device has had its Finish (or there is none)
bool gStreaming = true;  // no clear yet: the device is shown the character stream
KeyDecoder gDecoder;
int gPendingScanCode = -1;  // the second half of a key without a character
volatile std::sig_atomic_t gBreakRequested = 0;
std::uint64_t gLastFlushMs = 0;
// Reading the clock costs more than a step of the progress mark. While
// writes come faster than the clock moves (kSameClockReads reads in a row
// found it where it was), it is read at every kClockReadEvery-th write only;
// a read that finds it moved, or any flush, goes back to every write.
constexpr int kSameClockReads = 8;
constexpr int kClockReadEvery = 16;
std::uint64_t gLastClockMs = 0;
int gSameClockCount = 0;
int gWritesUntilClockRead = 0;

void FlushDevice() {
  if (gDevice == nullptr) return;
  gDevice->Flush(gScreen);
  gLastFlushMs = gDevice->NowMs();
  gSameClockCount = 0;
  gWritesUntilClockRead = 0;
}

[[gnu::noinline]] void ReadClockAndFlushIfDue() {
  const std::uint64_t now = gDevice->NowMs();
  if (now != gLastClockMs) {
    gLastClockMs = now;
    gSameClockCount = 0;
  } else if (++gSameClockCount >= kSameClockReads) {
    gWritesUntilClockRead = kClockReadEvery - 1;
  }
  if (now - gLastFlushMs >= kFlushIntervalMs) FlushDevice();
}

inline void FlushIfDue() {
  if (gDevice == nullptr) return;
  if (gWritesUntilClockRead > 0) {
    --gWritesUntilClockRead;
    return;
  }
  ReadClockAndFlushIfDue();
}

// One character on the model, and the device told what it did.
void PutChar(std::uint8_t ch) {
  const std::uint8_t attribute = gScreen.attribute;
  const int column = gScreen.column;
  ModelPutChar(gScreen, ch);
  if (gDevice == nullptr) return;
  if (!gStreaming) {
    // The device shows the model from now on; only the bell is an event.
    if (ch == 7) gDevice->Beep();
    return;
  }
  switch (ch) {
    case 7: gDevice->Beep(); break;
    case 8:
      if (column > 1) gDevice->Control(8);
      break;
    case 10:
    case 13: gDevice->Control(ch); break;
    default:
      gDevice->Glyph(ch, attribute);
      if (column == kScreenColumns) gDevice->Wrap();
      break;
  }
}

void PutChars(std::string_view text) {
  for (char c : text) PutChar(static_cast<std::uint8_t>(c));
}

void FinishDevice() {
  if (gDevice == nullptr || gFinished) return;
  gFinished = true;
  gDevice->Finish(gScreen);
}

void ConsoleStopHook() { FinishDevice(); }

// The break key: what was typed ahead is thrown away, "^C" shows, and the
// program ends at once.
[[noreturn]] void ActOnBreak() {
  gBreakRequested = 0;
  if (gDevice != nullptr) gDevice->DiscardInput();
  ResetKeyDecoder(gDecoder);
  gPendingScanCode = -1;
  PutChars("^C\r\n");
  HaltProgram(255);
}

void CheckBreak() {
  if (gBreakRequested != 0) ActOnBreak();
}

// The end of one console write: the screen kept fresh during long work, then
// the break key.
void EndOfWrite() {
  FlushIfDue();
  CheckBreak();
}

[[gnu::noinline]] void WriteAndEnd(std::string_view text) {
  PutChars(text);
  EndOfWrite();
}

}  // namespace

void InitConsole(ScreenDevice* device) {
  gBreakRequested = 0;
  ResetKeyDecoder(gDecoder);
  gPendingScanCode = -1;
  // The break key's handler asks for the break here.
  SetBreakHook(RequestBreak);
  if (device == nullptr) device = OpenPlatformScreenDevice();
  gDevice = device;
  gFinished = false;
  gStreaming = true;
  if (device != nullptr) {
    gDecoder.charset = device->KeyCharacters();
    gScreen.attribute = static_cast<std::uint8_t>(device->StartAttribute() & 0x7F);
    gLastFlushMs = device->NowMs();
  }
  gLastClockMs = gLastFlushMs;
  gSameClockCount = 0;
  gWritesUntilClockRead = 0;
  static bool hookAdded = false;
  if (!hookAdded) {
    AddStopHook(ConsoleStopHook);
    hookAdded = true;
  }
}

void ShutdownConsole() {
  FinishDevice();
  gDevice = nullptr;
}

void SetTextColor(int color) { ModelSetTextColor(gScreen, color); }

void SetTextBackground(int color) {
  ModelSetBackground(gScreen, color);
  if (gDevice != nullptr) gDevice->BackgroundChosen();
}

void ClearScreen() {
  if (gDevice != nullptr) gDevice->Cleared(gScreen);
  gStreaming = false;
  ModelClear(gScreen);
}

void MoveCursor(int column, int row) { ModelMoveCursor(gScreen, column, row); }

int CursorColumn() { return gScreen.column; }

int CursorRow() { return gScreen.row; }

void WriteText(std::string_view text) {
  if (gDevice == nullptr || gStreaming) {
    WriteAndEnd(text);
    return;
  }
  // The device shows the model from now on; only the bell is an event. The
  // progress mark comes here once per record of a pass, so the common
  // characters are stored inline.
  for (char c : text) {
    const auto ch = static_cast<std::uint8_t>(c);
    if (!ModelPutCharQuickly(gScreen, ch)) PutChar(ch);
  }
  EndOfWrite();
}

void WriteTextTimes(std::string_view text, std::size_t times) {
  // While the device shows the model (or there is none), the model is all a
  // write changes; a bell would be an event of its own each time.
  const bool modelOnly =
      (gDevice == nullptr || !gStreaming) && text.find('\a') == std::string_view::npos;
  while (times > 0) {
    const std::uint64_t version = gScreen.version;
    const int column = gScreen.column;
    const int row = gScreen.row;
    WriteText(text);
    --times;
    if (modelOnly && gScreen.version == version && gScreen.column == column && gScreen.row == row) {
      // The ends of writes that would not read the clock come to one
      // break check, made after them all as it would be after the last.
      while (times > 0) {
        if (gDevice != nullptr && gWritesUntilClockRead > 0) {
          const auto skipped =
              std::min<std::size_t>(times, static_cast<std::size_t>(gWritesUntilClockRead));
          gWritesUntilClockRead -= static_cast<int>(skipped);
          times -= skipped;
          CheckBreak();
        } else {
          EndOfWrite();
          --times;
        }
      }
      return;
    }
  }
}

void WriteLine(std::string_view text) {
  PutChars(text);
  PutChars("\r\n");
  EndOfWrite();
}

void ShowQuestion() {
  CheckBreak();
  if (gDevice == nullptr) return;
  FlushDevice();
  gDevice->Question(gScreen);
}

std::uint8_t ReadKey() {
  CheckBreak();
  if (gPendingScanCode >= 0) {
    std::uint8_t scan = static_cast<std::uint8_t>(gPendingScanCode);
    gPendingScanCode = -1;
    return scan;
  }
  if (gDevice == nullptr) ActOnBreak();  // no keyboard at all: as at the end of input
  FlushDevice();
  for (;;) {
    if (!gDecoder.keys.empty()) {
      std::uint8_t key = gDecoder.keys.front();
      gDecoder.keys.pop_front();
      if (key == 3) ActOnBreak();  // Ctrl-C that came as a byte
      if (key == 0 && !gDecoder.keys.empty()) {
        gPendingScanCode = gDecoder.keys.front();
        gDecoder.keys.pop_front();
      }
      // Nothing changed on the screen while the key was awaited.
      gLastFlushMs = gDevice->NowMs();
      return key;
    }
    const bool waiting = KeyDecoderWaiting(gDecoder);
    const int got = gDevice->ReadByte(waiting ? kEscapeTimeoutMs : -1);
    CheckBreak();
    if (got == kReadEndOfInput) {
      // No more bytes will come: an unfinished sequence is settled first,
      // and with nothing left the end of input is the break key.
      if (!waiting) ActOnBreak();
      KeyInputTimedOut(gDecoder);
    } else if (got == kReadTimeout) {
      if (waiting) KeyInputTimedOut(gDecoder);
    } else if (gDevice->ReadsPcKeys()) {
      // A whole key: a character, or 0 and its scan code.
      if (got >= kScanCodeKey) {
        gDecoder.keys.push_back(0);
        gDecoder.keys.push_back(static_cast<std::uint8_t>(got - kScanCodeKey));
      } else {
        gDecoder.keys.push_back(static_cast<std::uint8_t>(got));
      }
    } else {
      const char byte = static_cast<char>(static_cast<std::uint8_t>(got));
      FeedKeyBytes(gDecoder, std::string_view(&byte, 1));
    }
  }
}

void WaitMs(int milliseconds) {
  if (gDevice == nullptr) return;
  FlushDevice();
  if (milliseconds > 0) gDevice->SleepMs(milliseconds);
  gLastFlushMs = gDevice->NowMs();
}

void ToneOn(int hertz) {
  if (hertz <= 18 || gDevice == nullptr) return;
  gDevice->ToneOn(hertz);
}

void ToneOff() {
  if (gDevice != nullptr) gDevice->ToneOff();
}

void StoreScreenCells(int column, int row, std::uint8_t attribute, std::string_view chars) {
  ModelStoreCells(gScreen, column, row, attribute,
                  reinterpret_cast<const std::uint8_t*>(chars.data()), chars.size());
  FlushIfDue();
}

void RequestBreak() { gBreakRequested = 1; }

ScreenModel& ConsoleScreen() { return gScreen; }
