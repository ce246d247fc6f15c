#include "platform/headless_device.h"

#include "platform/device_io.h"
#include "platform/device_signals.h"

namespace {

// Stream text is kept in memory until this much has gathered.
constexpr std::size_t kOutputLimit = 64 * 1024;

}  // namespace

HeadlessDevice::HeadlessDevice(int outputFd, int inputFd, TextEncoding encoding)
    : outputFd_(outputFd),
      inputFd_(inputFd),
      breaksSeen_(BreakSignalCount()),
      pcKeys_(!IsTerminalInput(inputFd)) {
  kind_.encoding = encoding;
}

void HeadlessDevice::WriteOut() {
  if (out_.empty()) return;
  WriteAllBytes(outputFd_, out_);
  out_.clear();
}

void HeadlessDevice::Glyph(std::uint8_t ch, std::uint8_t) {
  if (finished_ || screenMode_) return;
  out_.append(EncodeCell(kind_, ch).bytes);
  if (out_.size() >= kOutputLimit) WriteOut();
}

void HeadlessDevice::Control(std::uint8_t code) {
  if (finished_ || screenMode_) return;
  // Backspace and carriage return cannot be shown in plain text; the line
  // feed that ends a console line is the one line end.
  if (code == 10) out_.push_back('\n');
}

void HeadlessDevice::Wrap() {
  if (finished_ || screenMode_) return;
  out_.push_back('\n');
}

void HeadlessDevice::AppendSnapshot(const ScreenModel& screen) {
  std::string rows;
  std::size_t keep = 0;  // length of rows up to the last row that held text
  for (int row = 1; row <= kScreenRows; ++row) {
    const int end = RowTextEnd(screen, row);
    for (int column = 1; column <= end; ++column) {
      rows.append(EncodeCell(kind_, CellAt(screen, column, row).character).bytes);
    }
    rows.push_back('\n');
    if (end > 0) keep = rows.size();
  }
  rows.resize(keep);
  out_.append(rows);
}

void HeadlessDevice::SnapshotIfChanged(const ScreenModel& screen) {
  if (!screenMode_ || (snapshotTaken_ && screen.version == snapshotVersion_)) return;
  AppendSnapshot(screen);
  snapshotTaken_ = true;
  snapshotVersion_ = screen.version;
}

void HeadlessDevice::Cleared(const ScreenModel& screen) {
  if (finished_) return;
  // The first clear ends the stream; every later one shows the screen that
  // is about to go, unless it was shown already while a key was awaited.
  SnapshotIfChanged(screen);
  screenMode_ = true;
  snapshotTaken_ = false;
  WriteOut();
}

void HeadlessDevice::Flush(const ScreenModel&) {
  if (finished_) return;
  WriteOut();
}

void HeadlessDevice::Question(const ScreenModel& screen) {
  if (finished_) return;
  SnapshotIfChanged(screen);
  WriteOut();
}

void HeadlessDevice::Finish(const ScreenModel& screen) {
  if (finished_) return;
  SnapshotIfChanged(screen);
  WriteOut();
  finished_ = true;
}

int HeadlessDevice::ReadByte(int timeoutMs) {
  if (!pcKeys_) return ReadInputByte(timeoutMs);
  for (;;) {
    if (!pipedKeys_.empty()) {
      const int key = pipedKeys_.front();
      pipedKeys_.pop_front();
      return key;
    }
    const int got = ReadInputByte(timeoutMs);
    if (got == kReadEndOfInput) {
      EndPipedKeys(piped_, pipedKeys_);
      if (pipedKeys_.empty()) return got;
      continue;
    }
    // A time limit or a break ends the read; a byte held back stays held.
    if (got < 0) return got;
    FeedPipedByte(piped_, static_cast<std::uint8_t>(got), pipedKeys_);
  }
}

int HeadlessDevice::ReadInputByte(int timeoutMs) {
  if (inputNext_ < inputLength_) return input_[inputNext_++];
  if (inputEnded_ || finished_) return kReadEndOfInput;
  const int got = ReadKeyBytes(inputFd_, input_.data(), input_.size(), timeoutMs, breaksSeen_);
  if (got == kReadEndOfInput) inputEnded_ = true;
  if (got <= 0) return got;
  inputLength_ = static_cast<std::size_t>(got);
  inputNext_ = 1;
  return input_[0];
}

void HeadlessDevice::DiscardInput() {
  // Only what was read already: keys still waiting in a pipe are the
  // script's next answers, not a keyboard's type-ahead.
  inputLength_ = 0;
  inputNext_ = 0;
  piped_.held.clear();
  pipedKeys_.clear();
  DiscardTerminalInput(inputFd_);
}

std::uint64_t HeadlessDevice::NowMs() { return CoarseMonotonicMs(); }

void HeadlessDevice::SleepMs(int milliseconds) { SleepWholeMs(milliseconds); }
