#include "platform/posix/terminal_device.h"

#include <errno.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/kd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/device_io.h"
#include "platform/device_signals.h"
#include "screen/cp437.h"

namespace {

// DOS colour numbers 0-7 (black, blue, green, cyan, red, magenta, brown,
// light grey) as the terminal's colour numbers, which count red first.
constexpr int kAnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The PC's ordinary text: light grey on black.
constexpr std::uint8_t kOrdinaryText = 0x07;

constexpr const char kResetBytes[] = "\x1b[0m";
constexpr const char kClearBytes[] = "\x1b[0m\x1b[H\x1b[2J";

// Output is kept in memory until this much has gathered, then written even
// before the next flush.
constexpr std::size_t kOutputLimit = 64 * 1024;

// Cells that have not changed between two changed ones of a row are written
// again rather than jumped over when the gap is this short: a cursor move
// costs about as much as a few glyphs.
constexpr int kJoinGap = 4;

// How often a timed wait looks for a change of the window's size.
constexpr std::uint64_t kResizeCheckMs = 20;

// The clock that drives the PC speaker; the tone's divider is taken from it.
constexpr int kSpeakerClockHz = 1193180;

// What a fatal signal's handler needs to give the terminal back, and a stop
// and a continue to hand it over and take it again. Set before the device is
// armed and left alone while it is, apart from gRawTaken: whether the raw
// modes are in force now (cleared by a stop, set again once the process is in
// the foreground).
volatile sig_atomic_t gRestoreArmed = 0;
int gRestoreFd = -1;
termios gRestoreModes{};
termios gRawModes{};
volatile sig_atomic_t gRawTaken = 0;
volatile sig_atomic_t gLineEndUseful = 0;
std::array<char, 128> gRestoreBytes{};
std::size_t gRestoreLength = 0;

void ArmRestore(int fd, const termios& modes, const termios& raw, std::string_view bytes) {
  gRestoreArmed = 0;
  gRestoreFd = fd;
  gRestoreModes = modes;
  gRawModes = raw;
  gRawTaken = 1;
  gLineEndUseful = 0;
  gRestoreLength = std::min(bytes.size(), gRestoreBytes.size());
  std::copy_n(bytes.begin(), gRestoreLength, gRestoreBytes.begin());
  gRestoreArmed = 1;
}

// How long the UTF-8 probe waits for each of the terminal's answers; a
// terminal that never answers costs this once at start.
constexpr int kProbeAnswerMs = 500;

// Colours reset, cursor shown, a line end when the cursor stands inside a
// line, and the modes from before. Async-signal-safe.
void GiveTerminalBack() {
  ssize_t ignored = write(gRestoreFd, gRestoreBytes.data(), gRestoreLength);
  if (gLineEndUseful != 0) ignored = write(gRestoreFd, "\r\n", 2);
  (void)ignored;
  gLineEndUseful = 0;
  // Not TCSAFLUSH: a process that is dying or stopping must not wait for
  // output to drain.
  tcsetattr(gRestoreFd, TCSANOW, &gRestoreModes);
  gRawTaken = 0;
}

std::size_t ShadowIndex(int column, int row) {
  return static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1));
}

void DisarmRestore(int fd) {
  if (gRestoreFd == fd) gRestoreArmed = 0;
}

// After a stop the terminal is taken again before anything is written to it.
// In the background, setting the modes makes the system stop the process
// (SIGTTOU) until it is brought to the foreground, so it neither spins nor
// writes over the shell's screen.
void RetakeBeforeWriting(int fd) {
  if (gRestoreFd != fd || gRestoreArmed == 0 || gRawTaken != 0) return;
  termios raw = gRawModes;
  int result = 0;
  do {
    result = tcsetattr(fd, TCSANOW, &raw);
  } while (result != 0 && errno == EINTR);
  if (result == 0) gRawTaken = 1;
}

}  // namespace

void RestoreTerminalAfterSignal() {
  if (gRestoreArmed == 0) return;
  gRestoreArmed = 0;
  // Given back at a stop already, and maybe in use by the shell since.
  if (gRawTaken == 0) return;
  GiveTerminalBack();
  tcflush(gRestoreFd, TCIFLUSH);
}

void ReleaseTerminalForStop() {
  if (gRestoreArmed == 0 || gRawTaken == 0) return;
  GiveTerminalBack();
}

void RetakeTerminalAfterSignal() {
  if (gRestoreArmed == 0) return;
  // Even when the modes were never given back (SIGSTOP cannot be caught), a
  // shell may have put its own in place meanwhile. Only in the foreground:
  // in the background the shell owns the terminal, and the device takes it
  // when it next writes, which stops the process until it is brought to the
  // foreground.
  if (tcgetpgrp(gRestoreFd) != getpgrp()) {
    gRawTaken = 0;
    return;
  }
  if (tcsetattr(gRestoreFd, TCSANOW, &gRawModes) == 0) gRawTaken = 1;
}

TerminalDevice::TerminalDevice(int fd, bool ownsFd, const TerminalKind& kind)
    : fd_(fd), ownsFd_(ownsFd), kind_(kind) {
  if (tcgetattr(fd_, &saved_) != 0) return;
  termios raw = saved_;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | INPCK);
  // Plain text keeps the terminal's own line ends; the screen needs a line
  // feed that keeps the column, as on the PC.
  if (!kind_.plainText) raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // ISIG stays on: Ctrl-C raises SIGINT even while the program is busy and
  // reads no keys. Every other signal key is switched off so that Ctrl+\ and
  // Ctrl+Z arrive as keys.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHOK | ECHONL | IEXTEN);
  // NOFLSH: the interrupt key must not throw away output still on its way,
  // or the terminal would lose part of a paint that the device counts as
  // shown; the console empties the keyboard itself when it acts on a break.
  raw.c_lflag |= ISIG | NOFLSH;
  raw.c_cc[VINTR] = 3;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
  raw.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
#ifdef VLNEXT
  raw.c_cc[VLNEXT] = _POSIX_VDISABLE;
#endif
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd_, TCSANOW, &raw) != 0) return;
  ready_ = true;
  if (kind_.plainText) {
    plain_ = std::make_unique<HeadlessDevice>(fd_, -1, kind_.encoding);
  } else {
    resetBytes_ = kResetBytes + kind_.cursorNormal + kind_.leaveLineDrawing + kind_.keypadOff;
  }
  ArmRestore(fd_, saved_, raw, resetBytes_);
  resizesSeen_ = ResizeSignalCount();
  continuesSeen_ = ContinueSignalCount();
  breaksSeen_ = BreakSignalCount();
  ReadSize();
  if (!kind_.plainText) {
    SettleProbe(kind_, kind_.probeUtf8 && ProbeUtf8());
    // The keypad's application mode tells keypad Enter from Ctrl+J.
    startBytes_ = kind_.keypadOn;
    if (kind_.enterLineDrawing.empty()) kind_.lineDrawing.fill(0);
    bool usesLineDrawing = false;
    for (char shown : kind_.lineDrawing) usesLineDrawing = usesLineDrawing || shown != 0;
    if (usesLineDrawing && kind_.encoding != TextEncoding::kUtf8 &&
        kind_.encoding != TextEncoding::kCp437) {
      startBytes_ += kind_.enableLineDrawing;
    }
    Append(startBytes_);
    WriteOut();
  }
#ifdef __linux__
  // Only a Linux virtual console answers the keyboard-type request; there
  // the speaker can be driven directly.
  char keyboardType = 0;
  speaker_ = ioctl(fd_, KDGKBTYPE, &keyboardType) == 0;
#endif
}

TerminalDevice::~TerminalDevice() {
  if (ready_ && !finished_) {
    // Given back without a last paint: whoever forgot Finish still gets a
    // usable terminal.
    Append(resetBytes_);
    WriteOut();
    DisarmRestore(fd_);
    tcsetattr(fd_, TCSAFLUSH, &saved_);
  }
  if (ownsFd_) close(fd_);
}

void TerminalDevice::ReadSize() {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows_ = size.ws_row;
    columns_ = size.ws_col;
  }
}

// Waits for the answer to a cursor position request; keys typed meanwhile
// are kept for ReadByte.
bool TerminalDevice::AwaitCursorReport(int timeoutMs, int& column) {
  const std::uint64_t deadline = MonotonicMs() + static_cast<std::uint64_t>(timeoutMs);
  std::string got;
  for (;;) {
    for (std::size_t at = got.find('\x1b'); at != std::string::npos;
         at = got.find('\x1b', at + 1)) {
      if (std::optional<CursorReport> report =
              ParseCursorReport(std::string_view(got).substr(at))) {
        column = report->column;
        earlyInput_ += got.substr(0, at) + got.substr(at + report->length);
        return true;
      }
    }
    const std::uint64_t now = MonotonicMs();
    if (now >= deadline) break;
    unsigned char buffer[64];
    unsigned breaks = breaksSeen_;
    int count = ReadKeyBytes(fd_, buffer, sizeof buffer, static_cast<int>(deadline - now), breaks);
    if (count == kReadEndOfInput) break;
    if (count > 0)
      got.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(count));
  }
  earlyInput_ += got;
  return false;
}

// Whether the terminal shows a two-byte UTF-8 character as one cell: the
// cursor is asked for before and after one is written, and the character is
// erased again.
bool TerminalDevice::ProbeUtf8() {
  int before = 0;
  Append("\x1b[6n");
  WriteOut();
  if (!AwaitCursorReport(kProbeAnswerMs, before)) return false;
  // Near the right edge the character would wrap and the answer mean
  // nothing.
  if (before + 2 > columns_) return false;
  int after = 0;
  Append("\xC3\xA9\x1b[6n");
  WriteOut();
  bool answered = AwaitCursorReport(kProbeAnswerMs, after);
  // The character took one cell or two; both go. Without an erase of the
  // terminal's own, blanks overwrite them (the check above keeps them off
  // the last column, so they cannot wrap).
  char back[32];
  std::snprintf(back, sizeof back, "\x1b[%dG", before);
  Append(back);
  if (kind_.eraseTwo.empty()) {
    Append("  ");
    Append(back);
  } else {
    Append(kind_.eraseTwo);
  }
  WriteOut();
  return answered && after == before + 1;
}

void TerminalDevice::Append(std::string_view bytes) {
  out_.append(bytes);
  if (out_.size() >= kOutputLimit) WriteOut();
}

void TerminalDevice::WriteOut() {
  RetakeBeforeWriting(fd_);
  if (out_.empty()) return;
  WriteAllBytes(fd_, out_);
  out_.clear();
  if (gRestoreFd == fd_) gLineEndUseful = atLineStart_ ? 0 : 1;
}

void TerminalDevice::AppendAttribute(std::uint8_t attribute) {
  if (kind_.colors == ColorDepth::kNone) return;
  // Until the program sets a background, text before the first clear keeps
  // the terminal's own (a light theme gets no black strips). Until it shows
  // a colour of its own, the PC's ordinary light grey there is the
  // terminal's own foreground too: grey on a light theme's white is hard to
  // read, and the ordinary text is what the terminal's colours stand for.
  const bool defaultBackground = !fullScreen_ && !backgroundChosen_;
  if (defaultBackground && attribute != kOrdinaryText) ownColorShown_ = true;
  const bool defaultForeground = defaultBackground && !ownColorShown_;
  if (sgrKnown_ && sgr_ == attribute && sgrDefaultBackground_ == defaultBackground &&
      sgrDefaultForeground_ == defaultForeground) {
    return;
  }
  sgrKnown_ = true;
  sgr_ = attribute;
  sgrDefaultBackground_ = defaultBackground;
  sgrDefaultForeground_ = defaultForeground;
  if (defaultForeground) {
    out_.append("\x1b[0;39;49m");
    return;
  }
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  bool blink = (attribute & 0x80) != 0;
  char sgr[32];
  int color = kAnsiColor[foreground & 0x07];
  const char* bright = foreground < 8 ? "3" : kind_.colors == ColorDepth::kEightBold ? "1;3" : "9";
  char backgroundCode[4] = "49";
  if (!defaultBackground)
    std::snprintf(backgroundCode, sizeof backgroundCode, "4%d", kAnsiColor[background]);
  std::snprintf(sgr, sizeof sgr, "\x1b[0;%s%d;%s%sm", bright, color, backgroundCode,
                blink ? ";5" : "");
  out_.append(sgr);
}

void TerminalDevice::AppendLineDrawing(bool on) {
  if (lineDrawing_ == on) return;
  out_.append(on ? kind_.enterLineDrawing : kind_.leaveLineDrawing);
  lineDrawing_ = on;
}

void TerminalDevice::AppendCell(std::uint8_t ch) {
  CellBytes cell = EncodeCell(kind_, ch);
  AppendLineDrawing(cell.lineDrawing);
  out_.append(cell.bytes);
}

void TerminalDevice::AppendMoveTo(int column, int row) {
  if (cursorColumn_ == column && cursorRow_ == row) return;
  char cup[24];
  if (column == 1 && row == 1) {
    std::snprintf(cup, sizeof cup, "\x1b[H");
  } else if (column == 1) {
    std::snprintf(cup, sizeof cup, "\x1b[%dH", row);
  } else {
    std::snprintf(cup, sizeof cup, "\x1b[%d;%dH", row, column);
  }
  out_.append(cup);
  cursorColumn_ = column;
  cursorRow_ = row;
}

void TerminalDevice::Glyph(std::uint8_t ch, std::uint8_t attribute) {
  if (plain_) {
    plain_->Glyph(ch, attribute);
    return;
  }
  if (!ready_ || finished_ || fullScreen_) return;
  CatchUpAfterStop();  // the colours and sets in use may be gone
  AppendAttribute(attribute);
  AppendCell(ch);
  if (out_.size() >= kOutputLimit) WriteOut();
  atLineStart_ = false;
}

void TerminalDevice::Control(std::uint8_t code) {
  if (plain_) {
    plain_->Control(code);
    return;
  }
  if (!ready_ || finished_ || fullScreen_) return;
  // Output processing is off, so a line feed moves down and keeps the
  // column, as on the PC.
  switch (code) {
    case 8: Append("\b"); break;
    case 10: Append("\n"); break;
    case 13:
      Append("\r");
      atLineStart_ = true;
      break;
    default: break;
  }
}

void TerminalDevice::Wrap() {
  if (plain_) {
    plain_->Wrap();
    return;
  }
  if (!ready_ || finished_ || fullScreen_) return;
  // A terminal that wraps at once and whose width divides the screen's has
  // moved to the next row already.
  if (!kind_.wrapsAtOnce || kScreenColumns % columns_ != 0) Append("\r\n");
  atLineStart_ = true;
}

void TerminalDevice::Cleared(const ScreenModel& screen) {
  if (plain_) {
    plain_->Cleared(screen);
    return;
  }
  if (!ready_ || finished_ || fullScreen_) return;
  // From now on the model is the screen; the terminal is cleared at the next
  // flush, after the stream text gathered so far.
  fullScreen_ = true;
  clearPending_ = true;
  shadowValid_ = false;
}

// A terminal of fewer than 25 rows shows the part of the screen that holds
// the cursor.
int TerminalDevice::ViewOffset(const ScreenModel& screen) const {
  return ::ViewOffset(screen, rows_);
}

void TerminalDevice::Paint(const ScreenModel& screen) {
  if (clearPending_) {
    AppendLineDrawing(false);
    out_.append(kClearBytes);
    sgrKnown_ = false;
    cursorColumn_ = 1;
    cursorRow_ = 1;
    clearPending_ = false;
    shadowValid_ = false;
  }
  const int offset = ViewOffset(screen);
  if (offset != viewOffset_) {
    // Every row of the terminal shows another model row now.
    viewOffset_ = offset;
    shadowValid_ = false;
  }
  const int rows = std::min(kScreenRows, rows_);
  const int columns = std::min(kScreenColumns, columns_);
  // Shadow rows are the terminal's rows; model rows are offset from them.
  auto differs = [&](int column, int row) {
    if (!shadowValid_) return true;
    const Cell& shown = shadow_[ShadowIndex(column, row)];
    const Cell& wanted = CellAt(screen, column, row + offset);
    return shown.character != wanted.character || shown.attribute != wanted.attribute;
  };
  // The terminal's bottom-right cell, when the screen reaches it, on a
  // terminal that would scroll at writing it.
  const bool guardCorner = kind_.wrapsAtOnce && rows_ <= kScreenRows && columns_ <= kScreenColumns;
  for (int row = 1; row <= rows; ++row) {
    int column = 1;
    while (column <= columns) {
      if (!differs(column, row)) {
        ++column;
        continue;
      }
      int last = column;
      for (int probe = column + 1; probe <= columns && probe - last <= kJoinGap + 1; ++probe) {
        if (differs(probe, row)) last = probe;
      }
      const bool corner = guardCorner && row == rows_ && last == columns_;
      const int plainEnd = corner ? last - 1 : last;
      if (plainEnd >= column) AppendMoveTo(column, row);
      for (int at = column; at <= plainEnd; ++at) {
        const Cell& cell = CellAt(screen, at, row + offset);
        AppendAttribute(cell.attribute);
        AppendCell(cell.character);
        shadow_[ShadowIndex(at, row)] = cell;
      }
      // After the terminal's last column the cursor waits to wrap; where it
      // then stands differs between terminals, so the next write moves it.
      cursorColumn_ = plainEnd >= columns_ ? 0 : plainEnd + 1;
      if (corner) PaintCorner(screen, row, offset);
      column = last + 1;
    }
  }
  AppendLineDrawing(false);
  shadowValid_ = true;
  paintedVersion_ = screen.version;
}

// The bottom-right cell of a terminal that wraps at once, never written in
// place: the cell is written one column to the left and the cell before it
// inserted in front (insert mode, or an inserted blank written over), or,
// when it is a blank, erased in its colour (on a terminal whose erase
// ignores the colours in use, the terminal's own background is the nearest
// it comes). A terminal with neither keeps what the cell showed.
void TerminalDevice::PaintCorner(const ScreenModel& screen, int row, int offset) {
  const int column = columns_;
  const Cell& wanted = CellAt(screen, column, row + offset);
  shadow_[ShadowIndex(column, row)] = wanted;  // as near as this terminal comes
  const bool blank = wanted.character == ' ' || wanted.character == 0;
  const bool canInsert = column >= 2 && (!kind_.insertOne.empty() || !kind_.enterInsert.empty());
  if (blank && !kind_.eraseToLineEnd.empty() && (kind_.eraseInColor || !canInsert)) {
    AppendMoveTo(column, row);
    AppendAttribute(wanted.attribute);
    out_.append(kind_.eraseToLineEnd);
    return;
  }
  if (!canInsert) return;
  const Cell& before = CellAt(screen, column - 1, row + offset);
  AppendMoveTo(column - 1, row);
  AppendAttribute(wanted.attribute);
  AppendCell(wanted.character);
  cursorColumn_ = 0;  // the move back is always written
  AppendMoveTo(column - 1, row);
  const bool insertMode = kind_.insertOne.empty();
  out_.append(insertMode ? kind_.enterInsert : kind_.insertOne);
  AppendAttribute(before.attribute);
  AppendCell(before.character);
  if (insertMode) out_.append(kind_.leaveInsert);
  shadow_[ShadowIndex(column - 1, row)] = before;
  cursorColumn_ = 0;
}

// On a terminal narrower than the screen the rows are cut while the program
// runs; at the end the last screen is written out again as text, each row in
// full with its colours, for the terminal to wrap, so no text is lost.
void TerminalDevice::WriteLastScreenWrapped(const ScreenModel& screen) {
  AppendLineDrawing(false);
  out_.append(kClearBytes);
  sgrKnown_ = false;
  const int lastRow = LastScreenRowCount(screen);
  for (int row = 1; row <= lastRow; ++row) {
    const int end = LastScreenRowEnd(screen, row);
    for (int column = 1; column <= end; ++column) {
      const Cell& cell = CellAt(screen, column, row);
      AppendAttribute(cell.attribute);
      AppendCell(cell.character);
    }
    AppendLineDrawing(false);
    if (row < lastRow) {
      // The line end in the terminal's own colours: a new row that scrolls
      // in takes no colour from the text. A terminal that wraps at once
      // stands on the next row already after a row of whole widths.
      out_.append("\x1b[0m");
      if (!kind_.wrapsAtOnce || end == 0 || end % columns_ != 0) out_.append("\r\n");
      sgrKnown_ = false;
    }
  }
  atLineStart_ = false;
}

void TerminalDevice::CatchUpAfterStop() {
  unsigned continues = ContinueSignalCount();
  if (continues == continuesSeen_) return;
  continuesSeen_ = continues;
  // While the program was stopped the shell wrote on the terminal and the
  // colours were reset: nothing of what was shown can be counted on.
  sgrKnown_ = false;
  cursorColumn_ = 0;
  cursorRow_ = 0;
  // The keypad mode and the character sets may have been changed too.
  out_.append(kind_.leaveLineDrawing);
  lineDrawing_ = false;
  out_.append(startBytes_);
  if (fullScreen_) {
    clearPending_ = true;
    shadowValid_ = false;
  }
}

void TerminalDevice::Question(const ScreenModel& screen) {
  // Plain text shows a screen only when it is written out: the question
  // must be on the terminal before the user answers it.
  if (plain_) plain_->Question(screen);
}

bool TerminalDevice::RepaintWanted() const {
  return ResizeSignalCount() != resizesSeen_ || ContinueSignalCount() != continuesSeen_;
}

void TerminalDevice::Flush(const ScreenModel& screen) {
  if (plain_) {
    WriteOut();  // the bell
    plain_->Flush(screen);
    return;
  }
  if (!ready_ || finished_) return;
  lastScreen_ = &screen;
  CatchUpAfterStop();
  unsigned resizes = ResizeSignalCount();
  if (resizes != resizesSeen_) {
    resizesSeen_ = resizes;
    ReadSize();
    if (fullScreen_) {
      // The terminal may have reflowed or cut what it showed: start afresh.
      clearPending_ = true;
      shadowValid_ = false;
    }
  }
  if (fullScreen_) {
    if (clearPending_ || !shadowValid_ || screen.version != paintedVersion_ ||
        ViewOffset(screen) != viewOffset_) {
      Paint(screen);
    }
    int column = std::clamp(screen.column, 1, std::min(kScreenColumns, columns_));
    int row = std::clamp(screen.row - viewOffset_, 1, std::min(kScreenRows, rows_));
    AppendMoveTo(column, row);
    atLineStart_ = column == 1;
  }
  WriteOut();
}

void TerminalDevice::Finish(const ScreenModel& screen) {
  if (!ready_ || finished_) return;
  ToneOff();
  if (plain_) {
    plain_->Finish(screen);
  } else {
    Flush(screen);
    if (fullScreen_ && columns_ < kScreenColumns) WriteLastScreenWrapped(screen);
    Append(resetBytes_);
  }
  WriteOut();
  finished_ = true;
  DisarmRestore(fd_);
  // TCSAFLUSH drops whatever was typed but not read, so it cannot spill into
  // the shell.
  tcsetattr(fd_, TCSAFLUSH, &saved_);
}

void TerminalDevice::Beep() {
  if (!ready_ || finished_) return;
  Append("\a");
}

void TerminalDevice::ToneOn(int hertz) {
  if (!ready_ || finished_ || hertz <= 18) return;
#ifdef __linux__
  if (speaker_) {
    if (ioctl(fd_, KIOCSOUND, static_cast<unsigned long>(kSpeakerClockHz / hertz)) == 0) {
      speakerOn_ = true;
      return;
    }
    speaker_ = false;  // not allowed here: the bell from now on
  }
#endif
  Append("\a");
}

void TerminalDevice::ToneOff() {
#ifdef __linux__
  if (speakerOn_) ioctl(fd_, KIOCSOUND, 0UL);
#endif
  speakerOn_ = false;
}

int TerminalDevice::ReadByte(int timeoutMs) {
  if (!ready_ || finished_) return kReadEndOfInput;
  if (inputNext_ < inputLength_) return input_[inputNext_++];
  if (!earlyInput_.empty()) {
    const auto first = static_cast<unsigned char>(earlyInput_.front());
    earlyInput_.erase(0, 1);
    return first;
  }
  int got = ReadKeyBytes(fd_, input_.data(), input_.size(), timeoutMs, breaksSeen_);
  if (got == kReadTimeout && lastScreen_ != nullptr && RepaintWanted()) {
    // A window resized, or a program continued, while it waits for a key is
    // repainted now.
    Flush(*lastScreen_);
  }
  if (got <= 0) return got;
  inputLength_ = static_cast<std::size_t>(got);
  inputNext_ = 1;
  return input_[0];
}

void TerminalDevice::DiscardInput() {
  inputLength_ = 0;
  inputNext_ = 0;
  earlyInput_.clear();
  if (ready_ && !finished_) tcflush(fd_, TCIFLUSH);
}

std::uint64_t TerminalDevice::NowMs() { return CoarseMonotonicMs(); }

void TerminalDevice::SleepMs(int milliseconds) {
  // In short steps, so a window resized (or a program continued) during the
  // wait is repainted at once rather than when the wait ends.
  const std::uint64_t deadline =
      MonotonicMs() + static_cast<std::uint64_t>(std::max(milliseconds, 0));
  for (;;) {
    if (lastScreen_ != nullptr && RepaintWanted()) Flush(*lastScreen_);
    const std::uint64_t now = MonotonicMs();
    if (now >= deadline) return;
    SleepWholeMs(static_cast<int>(std::min<std::uint64_t>(deadline - now, kResizeCheckMs)));
  }
}
