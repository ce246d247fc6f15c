#include "screen/terminal_kind.h"

#include <cctype>

#include "screen/cp437.h"

namespace {

// The plain ASCII stand-in of every byte: frames as + - |, shades and blocks
// as #, accented letters as their base letter, the rest as the nearest sign.
// Rows of 16, so each can be checked against the code page.
constexpr std::string_view kAsciiLow =  // 00h-1Fh, the PC's symbols
    " oo*****"
    "*oo*****"
    "><|!PS-|"
    "^v><L-^v";
constexpr std::array<std::string_view, 8> kAsciiRows = {
    "CueaaaaceeeiiiAA",  // 80h Ç ü é â ä à å ç ê ë è ï î ì Ä Å
    "EaAooouuyOUcLYPf",  // 90h É æ Æ ô ö ò û ù ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    "aiounNao?--?"
    "?!<>",              // A0h á í ó ú ñ Ñ ª º ¿ ⌐ ¬ ½ ¼ ¡ « »
    "###|++++++|+++++",  // B0h ░ ▒ ▓ │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    "++++-++++++++-++",  // C0h └ ┴ ┬ ├ ─ ┼ ╞ ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    "+++++++++++#####",  // D0h ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    "aBGpSsutFOOd8fen",  // E0h α ß Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩
    "=+><()/~o..vn2# ",  // F0h ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■ nbsp
};
static_assert(kAsciiLow.size() == 32);

constexpr std::array<char, 256> MakeAsciiTable() {
  std::array<char, 256> table{};
  for (std::size_t i = 0; i < 32; ++i) table[i] = kAsciiLow[i];
  for (std::size_t i = 32; i < 127; ++i) table[i] = static_cast<char>(i);
  table[127] = '^';  // ⌂
  for (std::size_t row = 0; row < 8; ++row) {
    std::string_view text = kAsciiRows[row];
    for (std::size_t i = 0; i < 16; ++i) table[128 + row * 16 + i] = text[i];
  }
  return table;
}
constexpr std::array<char, 256> kAscii = MakeAsciiTable();

constexpr std::array<char, 256> MakeIdentityTable() {
  std::array<char, 256> table{};
  for (std::size_t i = 0; i < 256; ++i) table[i] = static_cast<char>(static_cast<unsigned char>(i));
  return table;
}
constexpr std::array<char, 256> kIdentity = MakeIdentityTable();

// The VT100 line-drawing name of each code page byte that has one; the
// double and mixed frames take their single-line shape.
constexpr std::array<char, 256> MakeLineDrawingNames() {
  std::array<char, 256> names{};
  constexpr std::string_view kB0 = "aaaxuuukkuxkjjjk";  // B0h-BFh
  constexpr std::string_view kC0 = "mvwtqnttmlvwtqnv";  // C0h-CFh
  constexpr std::string_view kD0 = "vwwmmllnnjl0";      // D0h-DBh
  for (std::size_t i = 0; i < kB0.size(); ++i) names[0xB0 + i] = kB0[i];
  for (std::size_t i = 0; i < kC0.size(); ++i) names[0xC0 + i] = kC0[i];
  for (std::size_t i = 0; i < kD0.size(); ++i) names[0xD0 + i] = kD0[i];
  names[0x04] = '`';  // ♦
  names[0x18] = '-';  // ↑
  names[0x19] = '.';  // ↓
  names[0x1A] = '+';  // →
  names[0x1B] = ',';  // ←
  names[0x9C] = '}';  // £
  names[0xE3] = '{';  // π
  names[0xF1] = 'g';  // ±
  names[0xF2] = 'z';  // ≥
  names[0xF3] = 'y';  // ≤
  names[0xF8] = 'f';  // °
  names[0xF9] = '~';  // ∙
  names[0xFA] = '~';  // ·
  return names;
}
constexpr std::array<char, 256> kLineDrawingNames = MakeLineDrawingNames();

bool IsLatin1Glyph(std::uint8_t ch) {
  char32_t cp = Cp437CodePoint(ch);
  // ¼ and ½ are left out: ISO 8859-15 puts other letters there.
  return cp >= 0xA0 && cp <= 0xFF && cp != 0xBC && cp != 0xBD;
}

bool StartsWithFamily(std::string_view term, std::string_view family) {
  if (term.substr(0, family.size()) != family) return false;
  if (term.size() == family.size()) return true;
  const char next = term[family.size()];
  return std::isalpha(static_cast<unsigned char>(next)) == 0;
}

}  // namespace

std::string LocaleCodeset(std::string_view locale) {
  std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return {};
  std::string_view codeset = locale.substr(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));
  std::string result;
  for (char c : codeset) {
    if (c == '-' || c == '_') continue;
    result += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return result;
}

bool IsCp437TerminalName(std::string_view term) {
  for (std::string_view family : {"syncterm", "ansi-bbs", "pcansi", "ansi", "cons25"}) {
    if (StartsWithFamily(term, family)) return true;
  }
  return false;
}

bool SpeaksCp437(std::string_view term, std::string_view locale) {
  std::string codeset = LocaleCodeset(locale);
  return IsCp437TerminalName(term) || codeset == "CP437" || codeset == "IBM437";
}

TerminalKind ChooseTerminalKind(const TerminalFacts& facts) {
  if (!facts.entryFound) {
    // Taken as xterm, as the program always has: its colours, its keypad
    // and its line-drawing set.
    TerminalFacts xterm = facts;
    xterm.entryFound = true;
    xterm.colors = 256;
    xterm.cursorAddressing = true;
    xterm.acsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
    xterm.enableLineDrawing.clear();
    xterm.enterLineDrawing = "\x1b(0";
    xterm.leaveLineDrawing = "\x1b(B";
    xterm.keypadOn = "\x1b[?1h\x1b=";
    xterm.keypadOff = "\x1b[?1l\x1b>";
    xterm.cursorNormal = "\x1b[?12l\x1b[?25h";
    xterm.autoMargins = true;
    xterm.deferredWrap = true;
    xterm.eraseInColor = true;
    xterm.enterInsert = "\x1b[4h";
    xterm.leaveInsert = "\x1b[4l";
    xterm.insertOne = "\x1b[1@";
    xterm.eraseToLineEnd = "\x1b[K";
    xterm.eraseTwo = "\x1b[2X";
    if (xterm.term == "dumb") xterm.term.clear();
    return ChooseTerminalKind(xterm);
  }
  TerminalKind kind;
  const std::string codeset = LocaleCodeset(facts.locale);
  if (SpeaksCp437(facts.term, facts.locale)) {
    kind.encoding = TextEncoding::kCp437;
    kind.keys = KeyCharset::kCp437;
  } else if (codeset == "UTF8") {
    kind.encoding = TextEncoding::kUtf8;
  } else if (codeset == "ISO88591" || codeset == "ISO885915" || codeset == "LATIN1") {
    kind.encoding = TextEncoding::kLatin1;
    kind.keys = KeyCharset::kLatin1;
  } else if (codeset.empty()) {
    // "C", "POSIX" or no locale at all says nothing about the terminal, and
    // many such terminals are UTF-8: the device asks the terminal itself.
    kind.encoding = TextEncoding::kAscii;
    kind.probeUtf8 = true;
  } else {
    kind.encoding = TextEncoding::kAscii;
  }

  if (facts.term == "dumb" || !facts.cursorAddressing) {
    kind.plainText = true;
    kind.probeUtf8 = false;  // no cursor report to ask for
    return kind;
  }
  kind.colors = facts.colors >= 16  ? ColorDepth::kSixteen
                : facts.colors >= 8 ? ColorDepth::kEightBold
                                    : ColorDepth::kNone;
  kind.keypadOn = facts.keypadOn;
  kind.keypadOff = facts.keypadOff;
  kind.cursorNormal = facts.cursorNormal;
  kind.wrapsAtOnce = facts.autoMargins && !facts.deferredWrap;
  kind.eraseInColor = facts.eraseInColor;
  // Insert mode is of use only when it can be left again.
  if (!facts.enterInsert.empty() && !facts.leaveInsert.empty()) {
    kind.enterInsert = facts.enterInsert;
    kind.leaveInsert = facts.leaveInsert;
  }
  kind.insertOne = facts.insertOne;
  kind.eraseToLineEnd = facts.eraseToLineEnd;
  kind.eraseTwo = facts.eraseTwo;
  if (!facts.enterLineDrawing.empty() && !facts.leaveLineDrawing.empty()) {
    // acsc holds pairs: the VT100 name, then what this terminal sends for it.
    std::array<char, 128> byName{};
    for (std::size_t i = 0; i + 1 < facts.acsc.size(); i += 2) {
      const auto name = static_cast<unsigned char>(facts.acsc[i]);
      const auto shown = static_cast<unsigned char>(facts.acsc[i + 1]);
      // Only a printable byte can stand for a cell without being taken for
      // a control (the PC-font entries give bytes above 127: those terminals
      // speak the code page and never get here).
      if (name < 128 && shown > 32 && shown < 127) byName[name] = static_cast<char>(shown);
    }
    for (std::size_t ch = 0; ch < 256; ++ch) {
      const char name = kLineDrawingNames[ch];
      if (name != 0) kind.lineDrawing[ch] = byName[static_cast<unsigned char>(name)];
    }
    kind.enableLineDrawing = facts.enableLineDrawing;
    kind.enterLineDrawing = facts.enterLineDrawing;
    kind.leaveLineDrawing = facts.leaveLineDrawing;
  }
  return kind;
}

void SettleProbe(TerminalKind& kind, bool showsUtf8) {
  if (!kind.probeUtf8) return;
  kind.probeUtf8 = false;
  if (showsUtf8) kind.encoding = TextEncoding::kUtf8;
}

CellBytes EncodeCell(const TerminalKind& kind, std::uint8_t ch) {
  switch (kind.encoding) {
    case TextEncoding::kUtf8: return {Cp437ToUtf8(ch), false};
    case TextEncoding::kCp437:
      // The control codes would act, not show: their stand-ins go instead.
      if (ch < 32 || ch == 127) return {std::string_view(&kAscii[ch], 1), false};
      return {std::string_view(&kIdentity[ch], 1), false};
    case TextEncoding::kLatin1:
      if (ch >= 128 && IsLatin1Glyph(ch)) {
        return {std::string_view(&kIdentity[static_cast<std::uint8_t>(Cp437CodePoint(ch))], 1),
                false};
      }
      break;
    case TextEncoding::kAscii: break;
  }
  if (ch >= 32 && ch < 127) return {std::string_view(&kIdentity[ch], 1), false};
  if (kind.lineDrawing[ch] != 0) return {std::string_view(&kind.lineDrawing[ch], 1), true};
  return {std::string_view(&kAscii[ch], 1), false};
}

std::optional<CursorReport> ParseCursorReport(std::string_view bytes) {
  if (bytes.size() < 6 || bytes[0] != '\x1b' || bytes[1] != '[') return std::nullopt;
  CursorReport report;
  int* field = &report.row;
  int digits = 0;
  for (std::size_t i = 2; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c >= '0' && c <= '9') {
      if (++digits > 5) return std::nullopt;
      *field = *field * 10 + (c - '0');
    } else if (c == ';' && field == &report.row && digits > 0) {
      field = &report.column;
      digits = 0;
    } else if (c == 'R' && field == &report.column && digits > 0) {
      report.length = i + 1;
      return report;
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}
