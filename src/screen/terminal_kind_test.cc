/*
 * Checks how terminal facts become a TerminalKind and how that kind sends a cell. Helpers build
 * the facts of three sorts of terminal; tests change single fields, pass them to
 * ChooseTerminalKind and compare the result. Kinds with an open UTF-8 question go through
 * SettleProbe, and EncodeCell is tried on finished kinds. Nothing here reads a terminfo entry from
 * the system.
 */
#include "screen/terminal_kind.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The facts of a few real terminfo entries, as ncurses 6.4 gives them.
TerminalFacts Xterm256(std::string locale) {
  // Fields not set here keep the struct's defaults: cursor addressing and the deferred wrap are
  // on, the insert and erase strings are empty.
  TerminalFacts f;
  f.term = "xterm-256color";
  f.locale = std::move(locale);
  f.entryFound = true;
  f.colors = 256;
  f.acsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  f.enterLineDrawing = "\x1b(0";
  f.leaveLineDrawing = "\x1b(B";
  f.keypadOn = "\x1b[?1h\x1b=";
  f.keypadOff = "\x1b[?1l\x1b>";
  return f;
}

TerminalFacts Screen(std::string locale) {
  TerminalFacts f = Xterm256(std::move(locale));
  f.term = "screen";
  f.colors = 8;
  // Unlike the xterm list, this one has the pair 00, so the full block 0xDB goes out as
  // line-drawing 0.
  f.acsc = "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  // Loads the line-drawing set into G1, so that the single bytes 0x0E and 0x0F below can switch to
  // it and back.
  f.enableLineDrawing = "\x1b(B\x1b)0";
  f.enterLineDrawing = "\x0e";
  f.leaveLineDrawing = "\x0f";
  return f;
}

// A monochrome terminal with cursor addressing and no line-drawing set.
TerminalFacts Sun(std::string locale) {
  // colors stays -1, which is below 8 and gives ColorDepth::kNone. Without enter and leave strings
  // the kind's line-drawing table stays zero, and frames fall back to ASCII.
  TerminalFacts f;
  f.term = "sun";
  f.locale = std::move(locale);
  f.entryFound = true;
  return f;
}

TEST(TerminalKind, LocaleCodesets) {
  EXPECT_EQ(LocaleCodeset("en_US.UTF-8"), "UTF8");
  EXPECT_EQ(LocaleCodeset("de_DE.utf8@euro"), "UTF8");
  EXPECT_EQ(LocaleCodeset("C.UTF-8"), "UTF8");
  EXPECT_EQ(LocaleCodeset("fr_FR.ISO-8859-1"), "ISO88591");
  EXPECT_EQ(LocaleCodeset("en_US.IBM437"), "IBM437");
  EXPECT_EQ(LocaleCodeset("C"), "");
  EXPECT_EQ(LocaleCodeset("POSIX"), "");
  EXPECT_EQ(LocaleCodeset(""), "");
}

TEST(TerminalKind, CodePage437TerminalsByNameOrLocale) {
  // A family matches when it is the whole name or a non-letter follows it: ansi80x25 passes on
  // '8', ansiterm fails on 't'.
  for (const char* term : {"syncterm", "ansi-bbs", "pcansi", "pcansi-m", "ansi", "ansi-m",
                           "ansi.sys", "ansi80x25", "cons25", "cons25-debian"}) {
    EXPECT_TRUE(IsCp437TerminalName(term)) << term;
  }
  for (const char* term : {"xterm", "linux", "screen", "ansiterm", "vt100", "", "dumb"}) {
    EXPECT_FALSE(IsCp437TerminalName(term)) << term;
  }
  EXPECT_TRUE(SpeaksCp437("xterm", "en_US.CP437"));
  EXPECT_TRUE(SpeaksCp437("xterm", "en_US.IBM437"));
  EXPECT_FALSE(SpeaksCp437("xterm", "en_US.UTF-8"));
  EXPECT_TRUE(SpeaksCp437("syncterm", "en_US.UTF-8"));
}

TEST(TerminalKind, EncodingAndColoursFromTheFacts) {
  struct Case {
    const char* what;
    TerminalFacts facts;
    TextEncoding encoding;
    bool probe;
    ColorDepth colors;
    KeyCharset keys;
    bool plain;
  };
  TerminalFacts missing;
  // entryFound is false, so xterm's facts are filled in, but the name stays and still selects code
  // page 437.
  missing.term = "syncterm";
  TerminalFacts unknown;
  unknown.term = "no-such-terminal";
  unknown.locale = "en_US.UTF-8";
  TerminalFacts dumb;
  dumb.term = "dumb";
  // With a missing entry the name dumb would be cleared and the terminal taken as xterm, so the
  // entry must count as found to reach plain text.
  dumb.entryFound = true;
  dumb.cursorAddressing = false;
  dumb.locale = "C";
  TerminalFacts linux = Screen("");
  linux.term = "linux";
  TerminalFacts ansi = Screen("");
  ansi.term = "ansi";
  // A probe is expected where the locale names no codeset. KOI8-R is a named codeset without an
  // encoding of its own, so it gives ASCII without asking. The dumb case names none either, but
  // plain text turns its probe off.
  const Case cases[] = {
      {"UTF-8 xterm", Xterm256("en_US.UTF-8"), TextEncoding::kUtf8, false, ColorDepth::kSixteen,
       KeyCharset::kUtf8, false},
      {"no locale: asks", Xterm256(""), TextEncoding::kAscii, true, ColorDepth::kSixteen,
       KeyCharset::kUtf8, false},
      {"C locale: asks", Xterm256("C"), TextEncoding::kAscii, true, ColorDepth::kSixteen,
       KeyCharset::kUtf8, false},
      {"Latin-1", Xterm256("fr_FR.ISO-8859-1"), TextEncoding::kLatin1, false, ColorDepth::kSixteen,
       KeyCharset::kLatin1, false},
      {"another codeset", Xterm256("ru_RU.KOI8-R"), TextEncoding::kAscii, false,
       ColorDepth::kSixteen, KeyCharset::kUtf8, false},
      {"screen has 8 colours", Screen("en_US.UTF-8"), TextEncoding::kUtf8, false,
       ColorDepth::kEightBold, KeyCharset::kUtf8, false},
      {"the Linux console", linux, TextEncoding::kAscii, true, ColorDepth::kEightBold,
       KeyCharset::kUtf8, false},
      {"ansi speaks the code page", ansi, TextEncoding::kCp437, false, ColorDepth::kEightBold,
       KeyCharset::kCp437, false},
      {"cp437 locale", Xterm256("en_US.CP437"), TextEncoding::kCp437, false, ColorDepth::kSixteen,
       KeyCharset::kCp437, false},
      {"monochrome", Sun("en_US.UTF-8"), TextEncoding::kUtf8, false, ColorDepth::kNone,
       KeyCharset::kUtf8, false},
      {"missing entry as xterm", missing, TextEncoding::kCp437, false, ColorDepth::kSixteen,
       KeyCharset::kCp437, false},
      {"unknown entry as xterm", unknown, TextEncoding::kUtf8, false, ColorDepth::kSixteen,
       KeyCharset::kUtf8, false},
      {"dumb", dumb, TextEncoding::kAscii, false, ColorDepth::kSixteen, KeyCharset::kUtf8, true},
  };
  for (const Case& c : cases) {
    TerminalKind kind = ChooseTerminalKind(c.facts);
    EXPECT_EQ(kind.encoding, c.encoding) << c.what;
    EXPECT_EQ(kind.probeUtf8, c.probe) << c.what;
    EXPECT_EQ(kind.plainText, c.plain) << c.what;
    // A plain-text kind is returned before its colours are chosen, so the field just holds its
    // default.
    if (!c.plain) {
      EXPECT_EQ(kind.colors, c.colors) << c.what;
    }
    EXPECT_EQ(kind.keys, c.keys) << c.what;
  }
}

// Whether the last column wraps at once, and what the kind may use to place
// the bottom-right cell and to erase the probe's character.
TEST(TerminalKind, TheRightMarginAndWhatPlacesTheLastCell) {
  struct Case {
    const char* what;
    TerminalFacts facts;
    bool wrapsAtOnce;
    const char* insertOne;
    const char* enterInsert;
    const char* eraseTwo;
  };
  TerminalFacts xterm = Xterm256("en_US.UTF-8");
  xterm.enterInsert = "\x1b[4h";
  xterm.leaveInsert = "\x1b[4l";
  xterm.insertOne = "\x1b[1@";
  xterm.eraseTwo = "\x1b[2X";
  TerminalFacts ansi = Screen("");
  ansi.term = "ansi";
  // autoMargins keeps its default of true, so this alone turns wrapsAtOnce on.
  ansi.deferredWrap = false;
  ansi.insertOne = "\x1b[1@";
  ansi.eraseTwo = "\x1b[2X";
  // A copy of ansi, and itself copied for the two cases below, so a change to ansi's facts reaches
  // all three.
  TerminalFacts pcansi = ansi;
  pcansi.term = "pcansi";
  pcansi.insertOne.clear();
  pcansi.eraseTwo.clear();
  TerminalFacts halfInsertMode = pcansi;  // smir without rmir is no use
  halfInsertMode.enterInsert = "\x1b[4h";
  TerminalFacts noMargins = pcansi;  // neither wraps nor scrolls at the edge
  noMargins.autoMargins = false;
  TerminalFacts missing;
  missing.term = "syncterm";
  const Case cases[] = {
      {"xterm waits at the margin", xterm, false, "\x1b[1@", "\x1b[4h", "\x1b[2X"},
      {"ansi wraps at once, has ich", ansi, true, "\x1b[1@", "", "\x1b[2X"},
      {"pcansi wraps at once, has nothing", pcansi, true, "", "", ""},
      {"insert mode without its end", halfInsertMode, true, "", "", ""},
      {"no automatic margins", noMargins, false, "", "", ""},
      {"missing entry as xterm", missing, false, "\x1b[1@", "\x1b[4h", "\x1b[2X"},
  };
  for (const Case& c : cases) {
    TerminalKind kind = ChooseTerminalKind(c.facts);
    EXPECT_EQ(kind.wrapsAtOnce, c.wrapsAtOnce) << c.what;
    EXPECT_EQ(kind.insertOne, c.insertOne) << c.what;
    EXPECT_EQ(kind.enterInsert, c.enterInsert) << c.what;
    EXPECT_EQ(kind.leaveInsert.empty(), kind.enterInsert.empty()) << c.what;
    EXPECT_EQ(kind.eraseTwo, c.eraseTwo) << c.what;
  }
}

TEST(TerminalKind, TheProbeSettlesTheEncoding) {
  TerminalKind kind = ChooseTerminalKind(Xterm256("C"));
  SettleProbe(kind, true);
  EXPECT_EQ(kind.encoding, TextEncoding::kUtf8);
  EXPECT_FALSE(kind.probeUtf8);
  kind = ChooseTerminalKind(Xterm256("C"));
  SettleProbe(kind, false);
  EXPECT_EQ(kind.encoding, TextEncoding::kAscii);
  // A locale that names its codeset is not overruled.
  kind = ChooseTerminalKind(Xterm256("fr_FR.ISO-8859-1"));
  // probeUtf8 is false for a named codeset, so SettleProbe returns at once, whatever the answer
  // was.
  SettleProbe(kind, true);
  EXPECT_EQ(kind.encoding, TextEncoding::kLatin1);
}

std::string Encoded(const TerminalKind& kind, std::uint8_t ch) {
  // The bytes can be a view into kind's own line-drawing table, so kind must outlive them; the
  // string returned here is a copy.
  CellBytes cell = EncodeCell(kind, ch);
  return (cell.lineDrawing ? "acs:" : "") + std::string(cell.bytes);
}

TEST(TerminalKind, EveryCellIsOneCharacterOnEveryKind) {
  const TerminalKind kinds[] = {ChooseTerminalKind(Screen("C")), ChooseTerminalKind(Sun("C")),
                                ChooseTerminalKind(Screen("fr_FR.ISO-8859-1")),
                                ChooseTerminalKind(Sun("fr_FR.ISO-8859-1")),
                                ChooseTerminalKind(Xterm256("en_US.CP437"))};
  for (const TerminalKind& kind : kinds) {
    // An int counter, because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int ch = 0; ch < 256; ++ch) {
      CellBytes cell = EncodeCell(kind, static_cast<std::uint8_t>(ch));
      ASSERT_EQ(cell.bytes.size(), 1u) << ch;
      const auto byte = static_cast<unsigned char>(cell.bytes[0]);
      // Never a control code, never a byte a UTF-8 terminal would take for
      // the start of a character, unless the terminal speaks that set.
      EXPECT_GE(byte, 32u) << ch;
      EXPECT_NE(byte, 127u) << ch;
      if (kind.encoding == TextEncoding::kAscii) {
        EXPECT_LT(byte, 127u) << ch;
      }
    }
  }
}

TEST(TerminalKind, FramesBlocksAndLetters) {
  const TerminalKind screenAscii = ChooseTerminalKind(Screen("C"));
  const TerminalKind sunAscii = ChooseTerminalKind(Sun("C"));
  const TerminalKind latin1 = ChooseTerminalKind(Screen("fr_FR.ISO-8859-1"));
  const TerminalKind cp437 = ChooseTerminalKind(Xterm256("en_US.CP437"));
  const TerminalKind utf8 = ChooseTerminalKind(Xterm256("en_US.UTF-8"));
  struct Case {
    std::uint8_t ch;
    const char* screen;
    const char* sun;
    const char* latin1;
  };
  // 0xC9 has the line-drawing name l, which Screen's acsc maps to l, while Sun takes + from the
  // ASCII table. 0xDF has no such name and becomes # on all three. Latin-1 looks for a shared
  // glyph first, so 0xF8 goes out as 0xB0 and not as line-drawing f. ½ is left out there, has no
  // line-drawing name and ends as ?.
  const Case cases[] = {
      {0xC9, "acs:l", "+", "acs:l"},  // ╔
      {0xCD, "acs:q", "-", "acs:q"},  // ═
      {0xBA, "acs:x", "|", "acs:x"},  // ║
      {0xBC, "acs:j", "+", "acs:j"},  // ╝
      {0xB9, "acs:u", "+", "acs:u"},  // ╣
      {0xDB, "acs:0", "#", "acs:0"},  // █
      {0xB1, "acs:a", "#", "acs:a"},  // ▒
      {0xDF, "#", "#", "#"},          // ▀
      {0x82, "e", "e", "\xE9"},       // é
      {0x80, "C", "C", "\xC7"},       // Ç
      {0xF8, "acs:f", "o", "\xB0"},   // °
      {0xAB, "?", "?", "?"},          // ½
      {'A', "A", "A", "A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encoded(screenAscii, c.ch), c.screen) << int(c.ch);
    EXPECT_EQ(Encoded(sunAscii, c.ch), c.sun) << int(c.ch);
    EXPECT_EQ(Encoded(latin1, c.ch), c.latin1) << int(c.ch);
  }
  EXPECT_EQ(Encoded(cp437, 0xC9), "\xC9");
  EXPECT_EQ(Encoded(cp437, 0x07), "*");
  EXPECT_EQ(Encoded(utf8, 0xC9), "\u2554");
  EXPECT_EQ(screenAscii.enterLineDrawing, "\x0e");
  EXPECT_EQ(screenAscii.enableLineDrawing, "\x1b(B\x1b)0");
}

TEST(TerminalKind, CursorReports) {
  // ESC and [, two digits, the semicolon, two digits and R make 8 bytes; the length tells the
  // caller where the other input begins.
  std::optional<CursorReport> report = ParseCursorReport("\x1b[12;34Rrest");
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->row, 12);
  EXPECT_EQ(report->column, 34);
  EXPECT_EQ(report->length, 8u);
  // In turn: no final R, no row, no column, ESC O in place of ESC [, a byte in front, and a third
  // field. The second and third are also shorter than 6 bytes, the size of the smallest whole
  // report.
  for (const char* broken :
       {"\x1b[12;34", "\x1b[;3R", "\x1b[1;R", "\x1bO1;2R", "x\x1b[1;2R", "\x1b[1;2;3R"}) {
    EXPECT_FALSE(ParseCursorReport(broken).has_value())
        << testing::PrintToString(std::string(broken));
  }
}

}  // namespace
