/*
 * Shows the console on the PC's text screen in two stages. At first text runs on as a stream from
 * where the cursor stood: Glyph, Control and Wrap move column_ and row_ and write single cells or
 * scroll. Once Cleared is called the stream calls do nothing, and Flush paints the whole
 * ScreenModel instead. Keys come from the BIOS or from redirected standard input, as the
 * constructor finds it. After Finish nothing more is drawn and ReadByte reports end of input.
 */
#include "platform/dos/video_device.h"

#include <pc.h>

#include <algorithm>

#include "platform/device_io.h"
#include "platform/device_signals.h"
#include "platform/dos/bios.h"
#include "platform/dos/bios_keys.h"
#include "platform/dos/dos_calls.h"

namespace {

constexpr int kTextMode = 3;

bool StandardInputIsConsole() {
  unsigned information = 0;
  return DosDeviceInformation(0, information) == 0 &&
         (information & (kDosDeviceIsCharacterDevice | kDosDeviceIsConsoleInput)) ==
             (kDosDeviceIsCharacterDevice | kDosDeviceIsConsoleInput);
}

// The colour goes in the high byte: 'A' (0x41) in attribute 0x07 gives 0x0741.
std::uint16_t CellWord(std::uint8_t character, std::uint8_t attribute) {
  return static_cast<std::uint16_t>((attribute << 8) | character);
}

}  // namespace

DosVideoDevice::DosVideoDevice() {
  const BiosVideoState video = BiosVideo();
  if (video.mode != kTextMode || video.columns != kScreenColumns || video.rows != kScreenRows) {
    BiosSetTextMode();
  } else if (video.page != 0) {
    BiosShowPageZero();
  }
  // Read only after the mode or page is settled, since either change can move the cursor. The
  // clamps keep the cell index below inside the screen.
  BiosCursor(column_, row_);
  column_ = std::clamp(column_, 0, kScreenColumns - 1);
  row_ = std::clamp(row_, 0, kScreenRows - 1);
  cursorColumn_ = column_;
  cursorRow_ = row_;
  std::uint16_t under = 0;
  GetScreenCells(row_ * kScreenColumns + column_, &under, 1);
  // The top bit, blink, is dropped here but kept for the stream: 0x87 gives 0x07 and 0x87.
  startAttribute_ = static_cast<std::uint8_t>((under >> 8) & 0x7F);
  streamAttribute_ = static_cast<std::uint8_t>(under >> 8);
  keysFromInput_ = !StandardInputIsConsole();
  breaksSeen_ = BreakSignalCount();
}

// Skips the BIOS call when the cursor is already there, so every move must go through here to keep
// the remembered place true.
void DosVideoDevice::PlaceCursor(int column, int row) {
  if (column == cursorColumn_ && row == cursorRow_) return;
  BiosSetCursor(column, row);
  cursorColumn_ = column;
  cursorRow_ = row;
}

// Writes the cell but leaves the cursor behind; the next Control, Wrap or Flush brings it up.
void DosVideoDevice::Glyph(std::uint8_t ch, std::uint8_t attribute) {
  if (finished_ || fullScreen_) return;
  // A glyph after the last column waits for the console's wrap.
  if (column_ >= kScreenColumns) return;
  const std::uint16_t cell = CellWord(ch, attribute);
  PutScreenCells(row_ * kScreenColumns + column_, &cell, 1);
  streamAttribute_ = attribute;
  ++column_;
}

void DosVideoDevice::LineFeed() {
  if (row_ + 1 < kScreenRows) {
    ++row_;
    return;
  }
  // The screen moves up one row; the new last row is blank in the colours
  // of the text written last.
  std::array<std::uint16_t, kScreenColumns * kScreenRows> all{};
  // The stream keeps no copy of its cells, so they are read back from the screen.
  GetScreenCells(0, all.data(), kScreenColumns * kScreenRows);
  std::copy(all.begin() + kScreenColumns, all.end(), all.begin());
  std::fill(all.end() - kScreenColumns, all.end(), CellWord(' ', streamAttribute_));
  PutScreenCells(0, all.data(), kScreenColumns * kScreenRows);
}

void DosVideoDevice::Control(std::uint8_t code) {
  if (finished_ || fullScreen_) return;
  switch (code) {
    case 8:
      // A column waiting for its wrap counts as the last one plus one, so with 80 columns 80 goes
      // to 79, and 5 goes to 4. Nothing is erased.
      if (column_ > 0) column_ = std::min(column_, kScreenColumns) - 1;
      break;
    case 10: LineFeed(); break;
    case 13: column_ = 0; break;
    default: break;
  }
  PlaceCursor(std::min(column_, kScreenColumns - 1), row_);
}

void DosVideoDevice::Wrap() {
  if (finished_ || fullScreen_) return;
  column_ = 0;
  LineFeed();
  PlaceCursor(column_, row_);
}

void DosVideoDevice::Cleared(const ScreenModel&) {
  if (finished_) return;
  fullScreen_ = true;
  // Makes the next Flush paint even if the model's version is the one shown last.
  shownValid_ = false;
}

void DosVideoDevice::Flush(const ScreenModel& screen) {
  if (finished_) return;
  // The console flushes now and then during long work (a pass) and before
  // every question; a break key typed meanwhile is taken here, so it stops
  // the work at its next step as a SIGINT would.
  if (BiosTakeBreakKey()) RaiseBreakSignal();
  if (!fullScreen_) {
    PlaceCursor(std::min(column_, kScreenColumns - 1), row_);
    return;
  }
  // Cells are copied only when the version differs, so a change to the model without a new version
  // stays unseen.
  if (!shownValid_ || screen.version != shownVersion_) {
    for (std::size_t i = 0; i < cells_.size(); ++i) {
      cells_[i] = CellWord(screen.cells[i].character, screen.cells[i].attribute);
    }
    PutScreenCells(0, cells_.data(), static_cast<int>(cells_.size()));
    shownVersion_ = screen.version;
    shownValid_ = true;
  }
  // The model counts from 1 and the BIOS cursor from 0: column 1 becomes 0, and a stray 0 does
  // too.
  PlaceCursor(std::clamp(screen.column, 1, kScreenColumns) - 1,
              std::clamp(screen.row, 1, kScreenRows) - 1);
}

// The last Flush must come before finished_ is set, or it would return without painting.
void DosVideoDevice::Finish(const ScreenModel& screen) {
  if (finished_) return;
  ToneOff();
  Flush(screen);
  finished_ = true;
  // Keys typed but not read must not spill into COMMAND.COM.
  if (!keysFromInput_) BiosDiscardKeys();
}

void DosVideoDevice::Beep() {
  if (finished_) return;
  BiosBell();
}

void DosVideoDevice::ToneOn(int hertz) {
  // The PC's timer divides 1193180 by a 16-bit number: 18 Hz would need 66287, too large, while 19
  // Hz needs 62798.
  if (finished_ || hertz <= 18) return;
  sound(hertz);
  tone_ = true;
}

void DosVideoDevice::ToneOff() {
  if (!tone_) return;
  nosound();
  tone_ = false;
}

int DosVideoDevice::ReadPipedKey(int timeoutMs) {
  for (;;) {
    if (!keys_.empty()) {
      const int key = keys_.front();
      keys_.pop_front();
      return key;
    }
    if (inputEnded_) return kReadEndOfInput;
    unsigned char bytes[128];
    const int got = ReadKeyBytes(0, bytes, sizeof bytes, timeoutMs, breaksSeen_);
    if (got == kReadEndOfInput) {
      inputEnded_ = true;
      // Ending the input may still add keys, so the loop goes round: the queue is emptied before
      // the end is reported.
      EndPipedKeys(piped_, keys_);
      continue;
    }
    if (got < 0) return got;
    for (int i = 0; i < got; ++i) FeedPipedByte(piped_, bytes[i], keys_);
  }
}

int DosVideoDevice::ReadByte(int timeoutMs) {
  if (finished_) return kReadEndOfInput;
  if (keysFromInput_) return ReadPipedKey(timeoutMs);
  return WaitForBiosKey(timeoutMs, breaksSeen_);
}

void DosVideoDevice::DiscardInput() {
  if (keysFromInput_) {
    // Keys still waiting in a file are the script's next answers, not a
    // keyboard's type-ahead.
    piped_.held.clear();
    keys_.clear();
    return;
  }
  BiosDiscardKeys();
}

std::uint64_t DosVideoDevice::NowMs() { return MonotonicMs(); }

void DosVideoDevice::SleepMs(int milliseconds) { SleepWholeMs(milliseconds); }
