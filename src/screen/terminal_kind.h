// Which kind of terminal the screen goes to, worked out from plain facts
// (TERM, the locale's name, what the terminfo entry offers), and how a code
// page 437 cell is sent to each kind. No system call here: the facts are
// gathered by the terminal device's own files.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The bytes a terminal takes for one cell.
enum class TextEncoding : std::uint8_t {
  kUtf8,    // the code page's glyphs as UTF-8
  kCp437,   // the code page itself (BBS terminals, the PC consoles)
  kLatin1,  // ISO 8859-1: the letters it shares with the code page
  kAscii,   // plain ASCII, nothing above 127
};

enum class ColorDepth : std::uint8_t {
  kSixteen,    // bright colours as 90-97 and 100-107
  kEightBold,  // bright foregrounds as bold and the base colour
  kNone,       // monochrome: no colours at all
};

// The character set of the keys the terminal sends above 127.
enum class KeyCharset : std::uint8_t { kUtf8, kCp437, kLatin1 };

// What the system says about the terminal.
struct TerminalFacts {
  std::string term;         // $TERM
  std::string locale;       // the first of LC_ALL, LC_CTYPE and LANG that is set
  bool entryFound = false;  // the terminfo database knows TERM
  int colors = -1;          // the entry's colour count (-1: none given)
  bool cursorAddressing = true;
  std::string acsc;               // the entry's line-drawing pairs
  std::string enableLineDrawing;  // enacs
  std::string enterLineDrawing;   // smacs
  std::string leaveLineDrawing;   // rmacs
  std::string keypadOn;           // smkx
  std::string keypadOff;          // rmkx
  std::string cursorNormal;       // cnorm: the cursor shown as usual
  // The right margin: am (writing the last column moves the cursor on),
  // xenl (it waits there until the next character), bce (an erase takes
  // the colours in use).
  bool autoMargins = true;
  bool deferredWrap = true;
  bool eraseInColor = false;
  std::string enterInsert;     // smir
  std::string leaveInsert;     // rmir
  std::string insertOne;       // ich1, or ich for one character
  std::string eraseToLineEnd;  // el
  std::string eraseTwo;        // ech for two characters
};

struct TerminalKind {
  bool plainText = false;  // no cursor addressing: the screens as plain text
  TextEncoding encoding = TextEncoding::kUtf8;
  bool probeUtf8 = false;  // no codeset named: ask the terminal whether it takes UTF-8
  ColorDepth colors = ColorDepth::kSixteen;
  KeyCharset keys = KeyCharset::kUtf8;
  // For each code page byte, the character that shows it in the terminal's
  // line-drawing set, or 0 where that set has none (or there is no set).
  std::array<char, 256> lineDrawing{};
  std::string enableLineDrawing;
  std::string enterLineDrawing;
  std::string leaveLineDrawing;
  std::string keypadOn;
  std::string keypadOff;
  // Shows the cursor as usual at every end: the entry's cnorm, nothing for a
  // terminal whose entry has none (ansi, pcansi, vt100), which would show
  // the bytes of a sequence it does not know.
  std::string cursorNormal = "\x1b[?25h";
  // Writing the last column moves the cursor to the next row at once, and
  // in the last row scrolls the screen (am without xenl: ansi, pcansi,
  // cons25, the DOS-style BBS terminals). The screen's bottom-right cell is
  // then placed by inserting it, or left to an erase.
  bool wrapsAtOnce = false;
  bool eraseInColor = false;
  std::string enterInsert;
  std::string leaveInsert;
  std::string insertOne;
  std::string eraseToLineEnd = "\x1b[K";
  // Erases the UTF-8 probe's character; empty: it is overwritten by blanks.
  std::string eraseTwo;
};

// The codeset part of a locale name, upper-cased without '-' and '_'
// ("en_US.UTF-8@euro" gives "UTF8"); empty for "C", "POSIX" and names
// without one.
std::string LocaleCodeset(std::string_view locale);
// TERM names a terminal of the code page 437 families (syncterm, ansi-bbs,
// pcansi, ansi, cons25, with their variants such as "ansi-m").
bool IsCp437TerminalName(std::string_view term);
// The terminal shows code page 437 itself: by its name or by the locale.
bool SpeaksCp437(std::string_view term, std::string_view locale);

// The one place that picks the kind. A missing entry is taken as xterm.
TerminalKind ChooseTerminalKind(const TerminalFacts& facts);
// After the UTF-8 probe: the kind for a terminal that did or did not show a
// two-byte UTF-8 character as one cell.
void SettleProbe(TerminalKind& kind, bool showsUtf8);

// How one cell goes out: its bytes, and whether they belong to the
// line-drawing set (sent between enterLineDrawing and leaveLineDrawing).
struct CellBytes {
  std::string_view bytes;
  bool lineDrawing = false;
};
CellBytes EncodeCell(const TerminalKind& kind, std::uint8_t ch);

// A cursor position report (ESC [ row ; column R) at the start of bytes:
// its column and the report's length, or nothing when bytes do not start
// with a whole one.
struct CursorReport {
  int row = 0;
  int column = 0;
  std::size_t length = 0;
};
std::optional<CursorReport> ParseCursorReport(std::string_view bytes);
