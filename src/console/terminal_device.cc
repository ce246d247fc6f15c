#include "console/terminal_device.h"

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

#include "console/cp437.h"
#include "console/device_io.h"
#include "console/device_signals.h"

namespace {

// DOS colour numbers 0-7 (black, blue, green, cyan, red, magenta, brown,
// light grey) as the terminal's colour numbers, which count red first.
constexpr int kAnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr const char kResetBytes[] = "\x1b[0m\x1b[?25h";
constexpr const char kClearBytes[] = "\x1b[0m\x1b[H\x1b[2J";

// Output is kept in memory until this much has gathered, then written even
// before the next flush.
constexpr std::size_t kOutputLimit = 64 * 1024;

// Cells that have not changed between two changed ones of a row are written
// again rather than jumped over when the gap is this short: a cursor move
// costs about as much as a few glyphs.
constexpr int kJoinGap = 4;

// The clock that drives the PC speaker; the tone's divider is taken from it.
constexpr int kSpeakerClockHz = 1193180;

// What a fatal signal's handler needs to give the terminal back. Set before
// the device is armed and left alone while it is.
volatile sig_atomic_t gRestoreArmed = 0;
int gRestoreFd = -1;
termios gRestoreModes{};
volatile sig_atomic_t gLineEndUseful = 0;

void ArmRestore(int fd, const termios& modes) {
  gRestoreArmed = 0;
  gRestoreFd = fd;
  gRestoreModes = modes;
  gLineEndUseful = 0;
  gRestoreArmed = 1;
}

std::size_t ShadowIndex(int column, int row) {
  return static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1));
}

void DisarmRestore(int fd) {
  if (gRestoreFd == fd) gRestoreArmed = 0;
}

}  // namespace

void RestoreTerminalAfterSignal() {
  if (gRestoreArmed == 0) return;
  gRestoreArmed = 0;
  ssize_t ignored = write(gRestoreFd, kResetBytes, sizeof kResetBytes - 1);
  if (gLineEndUseful != 0) ignored = write(gRestoreFd, "\r\n", 2);
  (void)ignored;
  // Not TCSAFLUSH: a dying process must not wait for output to drain.
  tcsetattr(gRestoreFd, TCSANOW, &gRestoreModes);
  tcflush(gRestoreFd, TCIFLUSH);
}

bool TerminalWantsBoldBright() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strncmp(term, "linux", 5) == 0;
}

TerminalDevice::TerminalDevice(int fd, bool ownsFd, bool brightAsBold)
    : fd_(fd), ownsFd_(ownsFd), brightAsBold_(brightAsBold) {
  if (tcgetattr(fd_, &saved_) != 0) return;
  termios raw = saved_;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | INPCK);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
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
  ArmRestore(fd_, saved_);
  resizesSeen_ = ResizeSignalCount();
  breaksSeen_ = BreakSignalCount();
  ReadSize();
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
    Append(kResetBytes);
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

void TerminalDevice::Append(std::string_view bytes) {
  out_.append(bytes);
  if (out_.size() >= kOutputLimit) WriteOut();
}

void TerminalDevice::WriteOut() {
  if (out_.empty()) return;
  WriteAllBytes(fd_, out_);
  out_.clear();
  if (gRestoreFd == fd_) gLineEndUseful = atLineStart_ ? 0 : 1;
}

void TerminalDevice::AppendAttribute(std::uint8_t attribute) {
  if (sgrKnown_ && sgr_ == attribute) return;
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  bool blink = (attribute & 0x80) != 0;
  char sgr[32];
  int color = kAnsiColor[foreground & 0x07];
  const char* bright = foreground < 8 ? "3" : brightAsBold_ ? "1;3" : "9";
  std::snprintf(sgr, sizeof sgr, "\x1b[0;%s%d;4%d%sm", bright, color, kAnsiColor[background],
                blink ? ";5" : "");
  out_.append(sgr);
  sgrKnown_ = true;
  sgr_ = attribute;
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
  if (!ready_ || finished_ || fullScreen_) return;
  AppendAttribute(attribute);
  Append(Cp437ToUtf8(ch));
  atLineStart_ = false;
}

void TerminalDevice::Control(std::uint8_t code) {
  if (!ready_ || finished_ || fullScreen_) return;
  // Output processing is off, so a line feed moves down and keeps the
  // column, as on the PC.
  switch (code) {
    case 8: Append("\b"); break;
    case 10: Append("\n"); break;
    case 13: Append("\r"); atLineStart_ = true; break;
    default: break;
  }
}

void TerminalDevice::Wrap() {
  if (!ready_ || finished_ || fullScreen_) return;
  Append("\r\n");
  atLineStart_ = true;
}

void TerminalDevice::Cleared(const ScreenModel&) {
  if (!ready_ || finished_ || fullScreen_) return;
  // From now on the model is the screen; the terminal is cleared at the next
  // flush, after the stream text gathered so far.
  fullScreen_ = true;
  clearPending_ = true;
  shadowValid_ = false;
}

void TerminalDevice::Paint(const ScreenModel& screen) {
  if (clearPending_) {
    out_.append(kClearBytes);
    sgrKnown_ = false;
    cursorColumn_ = 1;
    cursorRow_ = 1;
    clearPending_ = false;
    shadowValid_ = false;
  }
  const int rows = std::min(kScreenRows, rows_);
  const int columns = std::min(kScreenColumns, columns_);
  auto differs = [&](int column, int row) {
    if (!shadowValid_) return true;
    const Cell& shown = shadow_[ShadowIndex(column, row)];
    const Cell& wanted = CellAt(screen, column, row);
    return shown.character != wanted.character || shown.attribute != wanted.attribute;
  };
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
      AppendMoveTo(column, row);
      for (int at = column; at <= last; ++at) {
        const Cell& cell = CellAt(screen, at, row);
        AppendAttribute(cell.attribute);
        out_.append(Cp437ToUtf8(cell.character));
        shadow_[ShadowIndex(at, row)] = cell;
      }
      // After the terminal's last column the cursor waits to wrap; where it
      // then stands differs between terminals, so the next write moves it.
      cursorColumn_ = last >= columns_ ? 0 : last + 1;
      column = last + 1;
    }
  }
  shadowValid_ = true;
  paintedVersion_ = screen.version;
}

void TerminalDevice::Flush(const ScreenModel& screen) {
  if (!ready_ || finished_) return;
  lastScreen_ = &screen;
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
    if (clearPending_ || !shadowValid_ || screen.version != paintedVersion_) Paint(screen);
    int column = std::clamp(screen.column, 1, std::min(kScreenColumns, columns_));
    int row = std::clamp(screen.row, 1, std::min(kScreenRows, rows_));
    AppendMoveTo(column, row);
    atLineStart_ = column == 1;
  }
  WriteOut();
}

void TerminalDevice::Finish(const ScreenModel& screen) {
  if (!ready_ || finished_) return;
  ToneOff();
  Flush(screen);
  Append(kResetBytes);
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
  int got = ReadKeyBytes(fd_, input_.data(), input_.size(), timeoutMs, breaksSeen_);
  if (got == kReadTimeout && lastScreen_ != nullptr && ResizeSignalCount() != resizesSeen_) {
    // A window resized while the program waits for a key is repainted now.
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
  if (ready_ && !finished_) tcflush(fd_, TCIFLUSH);
}

std::uint64_t TerminalDevice::NowMs() { return MonotonicMs(); }

void TerminalDevice::SleepMs(int milliseconds) { SleepWholeMs(milliseconds); }
