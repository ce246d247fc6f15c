#include "platform/windows/console_device.h"

#include <algorithm>

#include "platform/device_io.h"
#include "platform/device_signals.h"
#include "platform/windows/end_locks.h"
#include "platform/windows/pc_keys.h"
#include "screen/cp437.h"

namespace {

// Stream text is written once this much has gathered.
constexpr std::size_t kRunLimit = 4096;
// A wait without limit still wakes this often, so a break is noticed.
constexpr DWORD kWakeMs = 100;
// How often a timed wait looks for a change of the window's size.
constexpr int kResizeCheckMs = 20;
// Key events read at once.
constexpr DWORD kEventBatch = 32;

// Every write to the console happens under the console lock; the control
// handler takes it for good before it gives the console back, so the main
// thread cannot paint over the given-back console before the process ends.
class LockedConsole {
 public:
  LockedConsole() { EnterCriticalSection(&ConsoleLock()); }
  ~LockedConsole() { LeaveCriticalSection(&ConsoleLock()); }
  LockedConsole(const LockedConsole&) = delete;
  LockedConsole& operator=(const LockedConsole&) = delete;
};

// What the control handler needs to give the console back.
struct SavedConsole {
  bool armed = false;
  HANDLE output = INVALID_HANDLE_VALUE;
  HANDLE input = INVALID_HANDLE_VALUE;
  DWORD outputMode = 0;
  DWORD inputMode = 0;
  WORD attributes = 0x07;
  CONSOLE_CURSOR_INFO cursor{};
};
SavedConsole gSaved;

void GiveBack(const SavedConsole& saved) {
  SetConsoleTextAttribute(saved.output, saved.attributes);
  SetConsoleCursorInfo(saved.output, &saved.cursor);
  SetConsoleMode(saved.output, saved.outputMode);
  // With the extended flags, so Quick Edit and insert mode come back too.
  SetConsoleMode(saved.input, saved.inputMode | ENABLE_EXTENDED_FLAGS);
}

// DOS attributes and the console's are the same bits (blue, green, red,
// bright; background in the high nibble), except bit 7: DOS's blink is the
// console's bright background. The console has no blink, so a blinking
// cell keeps its dark background, as a terminal shows it.
WORD ConsoleAttribute(std::uint8_t attribute) { return static_cast<WORD>(attribute & 0x7F); }

std::size_t ShadowIndex(int column, int row) {
  return static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1));
}

}  // namespace

void RestoreConsoleAfterEvent() {
  EnterCriticalSection(&ConsoleLock());  // kept: nothing is written after this
  if (!gSaved.armed) return;
  gSaved.armed = false;
  GiveBack(gSaved);
}

WindowsConsoleDevice::WindowsConsoleDevice(HANDLE output, HANDLE input)
    : output_(output), input_(input) {
  LockedConsole lock;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleMode(output_, &savedOutputMode_) || !GetConsoleMode(input_, &savedInputMode_) ||
      !GetConsoleScreenBufferInfo(output_, &info) ||
      !GetConsoleCursorInfo(output_, &savedCursor_)) {
    return;
  }
  savedAttributes_ = info.wAttributes;
  SizeChanged(info);
  // The colours at start are those of the cell under the cursor.
  WORD underCursor = info.wAttributes;
  DWORD read = 0;
  if (ReadConsoleOutputAttribute(output_, &underCursor, 1, info.dwCursorPosition, &read) &&
      read == 1) {
    startAttribute_ = static_cast<std::uint8_t>(underCursor & 0x7F);
  } else {
    startAttribute_ = static_cast<std::uint8_t>(info.wAttributes & 0x7F);
  }
  runAttribute_ = startAttribute_;
  // Key events only: no line editing, no echo, no mouse; Ctrl-C stays the
  // control handler's. Quick Edit goes off (it takes the extended flags):
  // a stray click would start a selection, and while one is open the
  // console holds every write, the pass included, until Escape. Output
  // keeps its processing, so a line feed at the bottom scrolls and a bell
  // sounds.
  if (!SetConsoleMode(input_,
                      ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS)) {
    return;
  }
  if (!SetConsoleMode(output_, ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT)) {
    SetConsoleMode(input_, savedInputMode_ | ENABLE_EXTENDED_FLAGS);
    return;
  }
  ready_ = true;
  breaksSeen_ = BreakSignalCount();
  gSaved = SavedConsole{
      true, output_, input_, savedOutputMode_, savedInputMode_, savedAttributes_, savedCursor_};
}

WindowsConsoleDevice::~WindowsConsoleDevice() {
  {
    LockedConsole lock;
    if (ready_ && !finished_) {
      // Given back without a last paint: whoever forgot Finish still gets a
      // usable console.
      WriteRun();
      gSaved.armed = false;
      GiveBack(gSaved);
    }
  }
  if (input_ != INVALID_HANDLE_VALUE) CloseHandle(input_);
}

COORD WindowsConsoleDevice::ConsoleCursor() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(output_, &info)) return COORD{0, 0};
  return info.dwCursorPosition;
}

void WindowsConsoleDevice::MoveConsoleCursor(int x, int y) {
  SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)});
}

void WindowsConsoleDevice::WriteRun() {
  if (run_.empty()) return;
  SetConsoleTextAttribute(output_, ConsoleAttribute(runAttribute_));
  const wchar_t* next = run_.data();
  DWORD left = static_cast<DWORD>(run_.size());
  while (left > 0) {
    DWORD written = 0;
    if (!WriteConsoleW(output_, next, left, &written, nullptr) || written == 0) break;
    next += written;
    left -= written;
  }
  run_.clear();
}

void WindowsConsoleDevice::Glyph(std::uint8_t ch, std::uint8_t attribute) {
  if (!ready_ || finished_ || fullScreen_) return;
  LockedConsole lock;
  if (attribute != runAttribute_ && !run_.empty()) WriteRun();
  runAttribute_ = attribute;
  run_.push_back(static_cast<wchar_t>(Cp437CodePoint(ch)));
  if (run_.size() >= kRunLimit) WriteRun();
}

void WindowsConsoleDevice::LineFeed() {
  // One row down in the same column, as on the PC; at the bottom the
  // console scrolls, which the processed line feed does.
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(output_, &info)) return;
  COORD at = info.dwCursorPosition;
  if (at.Y + 1 < info.dwSize.Y) {
    MoveConsoleCursor(at.X, at.Y + 1);
    return;
  }
  SetConsoleTextAttribute(output_, ConsoleAttribute(runAttribute_));
  DWORD written = 0;
  WriteConsoleW(output_, L"\n", 1, &written, nullptr);
  MoveConsoleCursor(at.X, ConsoleCursor().Y);
}

void WindowsConsoleDevice::Control(std::uint8_t code) {
  if (!ready_ || finished_ || fullScreen_) return;
  LockedConsole lock;
  WriteRun();
  COORD at = ConsoleCursor();
  switch (code) {
    case 8:
      if (at.X > 0) MoveConsoleCursor(at.X - 1, at.Y);
      break;
    case 10: LineFeed(); break;
    case 13: MoveConsoleCursor(0, at.Y); break;
    default: break;
  }
}

void WindowsConsoleDevice::Wrap() {
  if (!ready_ || finished_ || fullScreen_) return;
  LockedConsole lock;
  WriteRun();
  // A console exactly 80 columns wide has wrapped by itself already.
  COORD at = ConsoleCursor();
  if (at.X == 0) return;
  MoveConsoleCursor(0, at.Y);
  LineFeed();
}

void WindowsConsoleDevice::Cleared(const ScreenModel&) {
  if (!ready_ || finished_ || fullScreen_) return;
  LockedConsole lock;
  WriteRun();
  // From now on the model is the screen; the console is cleared at the next
  // flush.
  fullScreen_ = true;
  clearPending_ = true;
  shadowValid_ = false;
}

// Whether the window or the buffer changed size since it was last seen; a
// window that the user only scrolled keeps its size and is no resize.
bool WindowsConsoleDevice::SizeChanged(const CONSOLE_SCREEN_BUFFER_INFO& info) {
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  const bool changed = rows != rows_ || columns != columns_ || info.dwSize.X != bufferSize_.X ||
                       info.dwSize.Y != bufferSize_.Y;
  rows_ = std::max(rows, 1);
  columns_ = std::max(columns, 1);
  bufferSize_ = info.dwSize;
  return changed;
}

// A window of fewer than 25 rows shows the part of the screen that holds the
// cursor, as a short terminal does.
int WindowsConsoleDevice::ViewOffset(const ScreenModel& screen) const {
  return ::ViewOffset(screen, rows_);
}

void WindowsConsoleDevice::Paint(const ScreenModel& screen,
                                 const CONSOLE_SCREEN_BUFFER_INFO& info) {
  if (clearPending_) {
    // The window shows the user's earlier text: it is blanked in the
    // console's own colours, and the model goes at its top left.
    origin_ = COORD{info.srWindow.Left, info.srWindow.Top};
    const SMALL_RECT& window = info.srWindow;
    for (SHORT y = window.Top; y <= window.Bottom; ++y) {
      DWORD done = 0;
      const DWORD width = static_cast<DWORD>(window.Right - window.Left + 1);
      FillConsoleOutputCharacterW(output_, L' ', width, COORD{window.Left, y}, &done);
      FillConsoleOutputAttribute(output_, savedAttributes_, width, COORD{window.Left, y}, &done);
    }
    clearPending_ = false;
    shadowValid_ = false;
  }
  const int offset = ViewOffset(screen);
  if (offset != viewOffset_) {
    // Every row of the window shows another model row now.
    viewOffset_ = offset;
    shadowValid_ = false;
  }
  // Rows past the window (or the buffer) would be written where nobody
  // sees them, or lost.
  const int rows = std::clamp(std::min(rows_, info.dwSize.Y - origin_.Y), 1, kScreenRows);
  // The rows and columns that changed since the last paint, written in one
  // rectangle. Shadow rows are the window's rows; model rows are offset from
  // them.
  int top = kScreenRows + 1, bottom = 0, left = kScreenColumns + 1, right = 0;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& wanted = CellAt(screen, column, row + offset);
      const Cell& shown = shadow_[ShadowIndex(column, row)];
      if (shadowValid_ && wanted.character == shown.character &&
          wanted.attribute == shown.attribute) {
        continue;
      }
      top = std::min(top, row);
      bottom = std::max(bottom, row);
      left = std::min(left, column);
      right = std::max(right, column);
    }
  }
  shadowValid_ = true;
  if (bottom == 0) return;
  std::array<CHAR_INFO, kScreenColumns * kScreenRows> cells{};
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      const Cell& cell = CellAt(screen, column, row + offset);
      CHAR_INFO& out = cells[ShadowIndex(column, row)];
      out.Char.UnicodeChar = static_cast<wchar_t>(Cp437CodePoint(cell.character));
      out.Attributes = ConsoleAttribute(cell.attribute);
      shadow_[ShadowIndex(column, row)] = cell;
    }
  }
  // The console cuts what falls outside its buffer.
  SMALL_RECT region{
      static_cast<SHORT>(origin_.X + left - 1), static_cast<SHORT>(origin_.Y + top - 1),
      static_cast<SHORT>(origin_.X + right - 1), static_cast<SHORT>(origin_.Y + bottom - 1)};
  WriteConsoleOutputW(output_, cells.data(), COORD{kScreenColumns, kScreenRows},
                      COORD{static_cast<SHORT>(left - 1), static_cast<SHORT>(top - 1)}, &region);
}

void WindowsConsoleDevice::Flush(const ScreenModel& screen) {
  if (!ready_ || finished_) return;
  LockedConsole lock;
  lastScreen_ = &screen;
  WriteRun();
  if (!fullScreen_) return;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(output_, &info)) return;
  // The size is looked at in every flush, not only when the console's
  // resize event is read at a key wait: the pass and the timed waits
  // repaint a resized window within a frame too.
  if (SizeChanged(info) || resized_) {
    // The console may have moved or cut what it showed: start afresh.
    resized_ = false;
    clearPending_ = true;
  }
  Paint(screen, info);
  int x = std::clamp(origin_.X + screen.column - 1, 0, info.dwSize.X - 1);
  int y = std::clamp(origin_.Y + screen.row - viewOffset_ - 1, 0, info.dwSize.Y - 1);
  MoveConsoleCursor(x, y);
}

// On a console narrower than the screen the rows are cut while the program
// runs; at the end the last screen is written out again as text, each row in
// full with its colours, for the console to wrap, so no text is lost.
void WindowsConsoleDevice::WriteLastScreenWrapped(const ScreenModel& screen) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(output_, &info)) return;
  const SMALL_RECT& window = info.srWindow;
  for (SHORT y = window.Top; y <= window.Bottom; ++y) {
    DWORD done = 0;
    const DWORD width = static_cast<DWORD>(info.dwSize.X);
    FillConsoleOutputCharacterW(output_, L' ', width, COORD{0, y}, &done);
    FillConsoleOutputAttribute(output_, savedAttributes_, width, COORD{0, y}, &done);
  }
  MoveConsoleCursor(0, window.Top);
  const int lastRow = LastScreenRowCount(screen);
  for (int row = 1; row <= lastRow; ++row) {
    const int end = LastScreenRowEnd(screen, row);
    for (int column = 1; column <= end; ++column) {
      const Cell& cell = CellAt(screen, column, row);
      if (cell.attribute != runAttribute_) WriteRun();
      runAttribute_ = cell.attribute;
      run_.push_back(static_cast<wchar_t>(Cp437CodePoint(cell.character)));
    }
    WriteRun();
    // The line end in the console's own colours, so a row that scrolls in
    // takes no colour from the text; none after a row that filled its last
    // line exactly, which the console has wrapped already.
    if (row < lastRow && (end == 0 || ConsoleCursor().X != 0)) {
      SetConsoleTextAttribute(output_, savedAttributes_);
      DWORD written = 0;
      WriteConsoleW(output_, L"\r\n", 2, &written, nullptr);
    }
  }
}

void WindowsConsoleDevice::Finish(const ScreenModel& screen) {
  if (!ready_ || finished_) return;
  ToneOff();
  Flush(screen);
  LockedConsole lock;
  if (fullScreen_ && columns_ < kScreenColumns) WriteLastScreenWrapped(screen);
  finished_ = true;
  gSaved.armed = false;
  // Keys typed but not read must not spill into the shell.
  FlushConsoleInputBuffer(input_);
  GiveBack(gSaved);
}

void WindowsConsoleDevice::Beep() {
  if (!ready_ || finished_) return;
  LockedConsole lock;
  WriteRun();
  // The console's bell; it moves no cursor.
  DWORD written = 0;
  WriteConsoleW(output_, L"\a", 1, &written, nullptr);
}

void WindowsConsoleDevice::ToneOn(int hertz) {
  if (!ready_ || finished_ || hertz <= 18) return;
  toneHertz_ = hertz;
}

void WindowsConsoleDevice::ToneOff() { toneHertz_ = 0; }

void WindowsConsoleDevice::ReadEvents() {
  INPUT_RECORD events[kEventBatch];
  DWORD count = 0;
  if (!ReadConsoleInputW(input_, events, kEventBatch, &count)) {
    inputGone_ = true;
    return;
  }
  for (DWORD i = 0; i < count; ++i) {
    const INPUT_RECORD& event = events[i];
    if (event.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      resized_ = true;
      NoteTerminalResized();
      continue;
    }
    if (event.EventType != KEY_EVENT) continue;
    int key = PcKeyOf(event.Event.KeyEvent);
    if (key == kNoPcKey) continue;
    // A key held down comes once with its repeat count.
    WORD repeats = std::max<WORD>(event.Event.KeyEvent.wRepeatCount, 1);
    for (WORD n = 0; n < repeats && keys_.size() < 256; ++n) keys_.push_back(key);
  }
}

int WindowsConsoleDevice::ReadByte(int timeoutMs) {
  if (!ready_ || finished_ || inputGone_) return kReadEndOfInput;
  const std::uint64_t deadline =
      timeoutMs >= 0 ? MonotonicMs() + static_cast<std::uint64_t>(timeoutMs) : 0;
  for (;;) {
    if (!keys_.empty()) {
      int key = keys_.front();
      keys_.pop_front();
      return key;
    }
    unsigned breaks = BreakSignalCount();
    if (breaks != breaksSeen_) {
      breaksSeen_ = breaks;
      return kReadTimeout;
    }
    DWORD wait = kWakeMs;
    if (timeoutMs >= 0) {
      std::uint64_t now = MonotonicMs();
      if (now >= deadline) return kReadTimeout;
      wait = static_cast<DWORD>(std::min<std::uint64_t>(deadline - now, kWakeMs));
    }
    DWORD ready = WaitForSingleObject(input_, wait);
    if (ready == WAIT_TIMEOUT) {
      // A console that sends no resize event is looked at too.
      if (fullScreen_ && lastScreen_ != nullptr) Flush(*lastScreen_);
      continue;
    }
    if (ready != WAIT_OBJECT_0) return kReadEndOfInput;
    ReadEvents();
    if (inputGone_) return kReadEndOfInput;
    // A console resized while the program waits for a key is repainted now.
    if (resized_ && lastScreen_ != nullptr) Flush(*lastScreen_);
  }
}

void WindowsConsoleDevice::DiscardInput() {
  keys_.clear();
  if (ready_ && !finished_) FlushConsoleInputBuffer(input_);
}

std::uint64_t WindowsConsoleDevice::NowMs() { return MonotonicMs(); }

void WindowsConsoleDevice::SleepMs(int milliseconds) {
  if (milliseconds <= 0) return;
  if (toneHertz_ > 0) {
    // The speaker sounds for the wait; whatever Beep leaves of the time
    // (it returns at once where there is no sound) is waited out after.
    const std::uint64_t start = MonotonicMs();
    ::Beep(static_cast<DWORD>(toneHertz_), static_cast<DWORD>(milliseconds));
    const std::uint64_t spent = MonotonicMs() - start;
    if (spent < static_cast<std::uint64_t>(milliseconds)) {
      SleepWholeMs(milliseconds - static_cast<int>(spent));
    }
    return;
  }
  // In short steps, so a window resized during the wait is repainted at
  // once rather than when the wait ends.
  const std::uint64_t deadline = MonotonicMs() + static_cast<std::uint64_t>(milliseconds);
  for (;;) {
    if (lastScreen_ != nullptr && fullScreen_) Flush(*lastScreen_);
    const std::uint64_t now = MonotonicMs();
    if (now >= deadline) return;
    SleepWholeMs(static_cast<int>(std::min<std::uint64_t>(deadline - now, kResizeCheckMs)));
  }
}
