/*
 * Checks the key decoder by feeding it byte strings and comparing the key codes it queues, with
 * the timeout and the reset triggered by hand, so no terminal or clock is involved. One table of
 * escape sequences is run twice, first with each input whole and then cut into pieces, while
 * smaller tables cover plain bytes, UTF-8 text, unfinished input and the other character sets.
 * Helpers feed a fresh decoder, empty its queue and spell out bytes for failure messages. Tests
 * that feed one decoder several times empty the queue between steps, so each comparison sees just
 * the keys that came since the last.
 */
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Keys = std::vector<int>;

// The bytes of an input made readable for a failure message: "\x1b[1;5C"
// shows as "ESC [ 1 ; 5 C".
std::string Visible(const std::string& bytes) {
  std::string text;
  // The bytes must be unsigned here: where plain char is signed, 0xC3 would be negative, and %02X
  // would print it as FFFFFFC3.
  for (unsigned char c : bytes) {
    if (!text.empty()) text += ' ';
    if (c == 0x1B) {
      text += "ESC";
    } else if (c > 0x20 && c < 0x7F) {
      // A space is left to the hex branch and shows as 20, since the text already uses spaces
      // between bytes. Thus "C 3" is two typed characters while "C3" is one byte.
      text += static_cast<char>(c);
    } else {
      // A byte gives two hex digits and the closing NUL, so this never truncates.
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02X", c);
      text += hex;
    }
  }
  return text;
}

// Moves the waiting codes out and leaves the queue empty, but does not touch pending bytes; a
// half-received sequence survives the call and can be continued by the next feed.
Keys TakeKeys(KeyDecoder& decoder) {
  Keys keys(decoder.keys.begin(), decoder.keys.end());
  decoder.keys.clear();
  return keys;
}

// Suits complete input in the default UTF-8 set. An input that ends in the middle of a sequence
// fails the check below, because no timeout is signalled here; such inputs need a decoder of their
// own. The failed check does not stop the test, so the keys are still returned and compared.
Keys Decode(const std::string& bytes) {
  KeyDecoder decoder;
  FeedKeyBytes(decoder, bytes);
  EXPECT_FALSE(KeyDecoderWaiting(decoder)) << "still waiting after " << Visible(bytes);
  return TakeKeys(decoder);
}

// A key without a character takes two entries in the queue, so Up is {0, 72}. The leading 0 is
// what tells it from the character 72, 'H'.
Keys Scan(int code) { return {0, code}; }

struct SequenceCase {
  const char* terminal;
  const char* key;
  // The codes are one flat list: {27, 0, 72} is three codes but two keys, Escape and Up.
  std::string bytes;
  Keys expected;
};

// What the common terminals send for the keys without a character.
const std::vector<SequenceCase>& SequenceCases() {
  // Built on the first call and shared by the tests that walk it. A row must be settled by its own
  // last byte, since neither walk signals a timeout. Rows such as "\x1b" "a" are written in two
  // pieces because a hex escape takes in all hex digits that follow it, and "\x1ba" would be one
  // oversized character. In the modifier rows the second number is one more than the sum of Shift
  // 1, Alt 2 and Ctrl 4: 6 is Ctrl+Shift, which is expected to give the Ctrl code 116.
  static const std::vector<SequenceCase> cases = {
      // xterm, normal and application cursor mode.
      {"xterm", "Up", "\x1b[A", Scan(72)},
      {"xterm", "Down", "\x1b[B", Scan(80)},
      {"xterm", "Right", "\x1b[C", Scan(77)},
      {"xterm", "Left", "\x1b[D", Scan(75)},
      {"xterm", "Home", "\x1b[H", Scan(71)},
      {"xterm", "End", "\x1b[F", Scan(79)},
      {"xterm", "Up (application)", "\x1bOA", Scan(72)},
      {"xterm", "Down (application)", "\x1bOB", Scan(80)},
      {"xterm", "Right (application)", "\x1bOC", Scan(77)},
      {"xterm", "Left (application)", "\x1bOD", Scan(75)},
      {"xterm", "Home (application)", "\x1bOH", Scan(71)},
      {"xterm", "End (application)", "\x1bOF", Scan(79)},
      {"xterm", "F1", "\x1bOP", Scan(59)},
      {"xterm", "F2", "\x1bOQ", Scan(60)},
      {"xterm", "F3", "\x1bOR", Scan(61)},
      {"xterm", "F4", "\x1bOS", Scan(62)},
      {"xterm", "Ins", "\x1b[2~", Scan(82)},
      {"xterm", "Del", "\x1b[3~", Scan(83)},
      {"xterm", "PgUp", "\x1b[5~", Scan(73)},
      {"xterm", "PgDn", "\x1b[6~", Scan(81)},
      {"xterm", "F5", "\x1b[15~", Scan(63)},
      {"xterm", "F6", "\x1b[17~", Scan(64)},
      {"xterm", "F7", "\x1b[18~", Scan(65)},
      {"xterm", "F8", "\x1b[19~", Scan(66)},
      {"xterm", "F9", "\x1b[20~", Scan(67)},
      {"xterm", "F10", "\x1b[21~", Scan(68)},
      {"xterm", "F11", "\x1b[23~", Scan(133)},
      {"xterm", "F12", "\x1b[24~", Scan(134)},
      {"xterm", "F1 (vt220 keys)", "\x1b[11~", Scan(59)},
      {"xterm", "F4 (vt220 keys)", "\x1b[14~", Scan(62)},
      // xterm modifiers: Shift and Alt give the plain key, Ctrl the PC's
      // Ctrl code where there is one.
      {"xterm", "Shift+Up", "\x1b[1;2A", Scan(72)},
      {"xterm", "Alt+Left", "\x1b[1;3D", Scan(75)},
      {"xterm", "Ctrl+Left", "\x1b[1;5D", Scan(115)},
      {"xterm", "Ctrl+Right", "\x1b[1;5C", Scan(116)},
      {"xterm", "Ctrl+Shift+Right", "\x1b[1;6C", Scan(116)},
      {"xterm", "Ctrl+End", "\x1b[1;5F", Scan(117)},
      {"xterm", "Ctrl+Home", "\x1b[1;5H", Scan(119)},
      {"xterm", "Ctrl+PgDn", "\x1b[6;5~", Scan(118)},
      {"xterm", "Ctrl+PgUp", "\x1b[5;5~", Scan(132)},
      {"xterm", "Ctrl+Up (no PC code)", "\x1b[1;5A", Scan(72)},
      {"xterm", "Ctrl+Del (no PC code)", "\x1b[3;5~", Scan(83)},
      {"xterm", "Shift+F1", "\x1b[1;2P", Scan(59)},
      {"xterm", "Ctrl+F5", "\x1b[15;5~", Scan(63)},
      {"xterm", "Shift+Tab", "\x1b[Z", Scan(15)},
      // tmux and screen.
      {"tmux/screen", "Home", "\x1b[1~", Scan(71)},
      {"tmux/screen", "End", "\x1b[4~", Scan(79)},
      {"tmux/screen", "Up", "\x1bOA", Scan(72)},
      {"tmux/screen", "Left", "\x1b[D", Scan(75)},
      {"tmux/screen", "F1", "\x1bOP", Scan(59)},
      {"tmux/screen", "F12", "\x1b[24~", Scan(134)},
      {"tmux/screen", "Ctrl+Right", "\x1b[1;5C", Scan(116)},
      // The Linux console.
      {"linux", "F1", "\x1b[[A", Scan(59)},
      {"linux", "F2", "\x1b[[B", Scan(60)},
      {"linux", "F3", "\x1b[[C", Scan(61)},
      {"linux", "F4", "\x1b[[D", Scan(62)},
      {"linux", "F5", "\x1b[[E", Scan(63)},
      {"linux", "F6", "\x1b[17~", Scan(64)},
      {"linux", "Home", "\x1b[1~", Scan(71)},
      {"linux", "End", "\x1b[4~", Scan(79)},
      {"linux", "Del", "\x1b[3~", Scan(83)},
      // rxvt.
      {"rxvt", "Home", "\x1b[7~", Scan(71)},
      {"rxvt", "End", "\x1b[8~", Scan(79)},
      {"rxvt", "F1", "\x1b[11~", Scan(59)},
      {"rxvt", "Ctrl+Home", "\x1b[7^", Scan(119)},
      {"rxvt", "Ctrl+PgUp", "\x1b[5^", Scan(132)},
      {"rxvt", "Shift+End", "\x1b[8$", Scan(79)},
      {"rxvt", "Shift+Up", "\x1b[a", Scan(72)},
      {"rxvt", "Ctrl+Left", "\x1bOd", Scan(115)},
      {"rxvt", "Ctrl+Right", "\x1bOc", Scan(116)},
      // The keypad in application mode (xterm, tmux, screen, the Linux
      // console): Enter is 13 as on a PC, and Ctrl+J stays a line feed.
      {"any", "keypad Enter", "\x1bOM", {13}},
      {"any", "Ctrl+J", "\n", {10}},
      {"any", "keypad 0", "\x1bOp", {'0'}},
      {"any", "keypad 9", "\x1bOy", {'9'}},
      {"any", "keypad +", "\x1bOk", {'+'}},
      {"any", "keypad /", "\x1bOo", {'/'}},
      {"any", "keypad .", "\x1bOn", {'.'}},
      {"any", "keypad =", "\x1bOX", {'='}},
      // Alt with a letter or digit: ESC first.
      {"any", "Alt+Q", "\x1bq", Scan(16)},
      {"any", "Alt+P", "\x1bp", Scan(25)},
      {"any", "Alt+A",
       "\x1b"
       "a",
       Scan(30)},
      {"any", "Alt+L", "\x1bl", Scan(38)},
      {"any", "Alt+Z", "\x1bz", Scan(44)},
      {"any", "Alt+M", "\x1bm", Scan(50)},
      {"any", "Alt+Shift+X", "\x1bX", Scan(45)},
      {"any", "Alt+1",
       "\x1b"
       "1",
       Scan(120)},
      {"any", "Alt+9",
       "\x1b"
       "9",
       Scan(128)},
      {"any", "Alt+0",
       "\x1b"
       "0",
       Scan(129)},
      {"any", "Alt+-", "\x1b-", Scan(130)},
      {"any", "Alt+=", "\x1b=", Scan(131)},
      // Escape twice: the first is a lone Escape, the second starts over.
      {"any", "Escape, then Up", "\x1b\x1b[A", {27, 0, 72}},
      // Sequences that name no key are dropped whole, never typed; the "z"
      // after each shows that nothing of it is left behind.
      {"any", "paste start marker", "\x1b[200~z", {'z'}},
      {"any", "paste end marker", "\x1b[201~z", {'z'}},
      {"any", "SGR mouse report", "\x1b[<0;12;5Mz", {'z'}},
      {"any", "X10 mouse report", "\x1b[M !!z", {'z'}},
      {"any", "device attributes reply", "\x1b[?1;2cz", {'z'}},
      {"any", "unknown tilde number", "\x1b[99~z", {'z'}},
      {"any", "too many numbers", "\x1b[1;2;3Az", {'z'}},
      {"any", "number on a cursor key", "\x1b[2Az", {'z'}},
      {"any", "modifier out of range", "\x1b[1;99Az", {'z'}},
      {"any", "intermediate byte", "\x1b[2 qz", {'z'}},
      {"any", "parameter after intermediate", "\x1b[ 1qz", {'z'}},
      {"any", "unknown final", "\x1b[Ez", {'z'}},
      {"any", "unknown SS3 final", "\x1bOWz", {'z'}},
      {"any", "unknown Linux console F key", "\x1b[[Zz", {'z'}},
      {"any", "ESC with punctuation", "\x1b,z", {'z'}},
      {"any", "ESC with a control byte", "\x1b\x01z", {'z'}},
      // A control byte inside a sequence breaks it off and counts on its own.
      {"any", "Enter inside a sequence", "\x1b[1\r", {13}},
      {"any", "new sequence inside a sequence", "\x1b[1;\x1b[B", Scan(80)},
  };
  return cases;
}

TEST(KeyDecoderTest, SequencesOfEachTerminalGiveThePcKey) {
  for (const SequenceCase& c : SequenceCases()) {
    // The row is named in the trace because a mismatch does not end the loop, and several rows may
    // fail in one run.
    SCOPED_TRACE(std::string(c.terminal) + " " + c.key + ": " + Visible(c.bytes));
    EXPECT_EQ(Decode(c.bytes), c.expected);
  }
}

// A read from the terminal may end at any byte, so what is held between calls has to carry the
// whole state of a sequence.
TEST(KeyDecoderTest, SequencesSplitAtAnyPointGiveTheSameKey) {
  for (const SequenceCase& c : SequenceCases()) {
    // Both pieces are non-empty: the six bytes of "\x1b[1;5C" give five splits. A one-byte row
    // such as Ctrl+J has none and is covered by the byte-by-byte pass below.
    for (std::size_t split = 1; split < c.bytes.size(); ++split) {
      SCOPED_TRACE(std::string(c.terminal) + " " + c.key + ": " +
                   Visible(c.bytes.substr(0, split)) + " | " + Visible(c.bytes.substr(split)));
      KeyDecoder decoder;
      FeedKeyBytes(decoder, c.bytes.substr(0, split));
      // Nothing is checked between the two feeds, since the first piece may already be complete:
      // "\x1b[200~z" cut before the z leaves nothing waiting.
      FeedKeyBytes(decoder, c.bytes.substr(split));
      EXPECT_EQ(TakeKeys(decoder), c.expected);
      EXPECT_FALSE(KeyDecoderWaiting(decoder));
    }
    SCOPED_TRACE(std::string(c.terminal) + " " + c.key + " byte by byte: " + Visible(c.bytes));
    KeyDecoder decoder;
    // The length is given explicitly, so the byte is passed on as exactly one byte whatever its
    // value.
    for (char byte : c.bytes) FeedKeyBytes(decoder, std::string(1, byte));
    EXPECT_EQ(TakeKeys(decoder), c.expected);
  }
}

// Two different bytes, 7F and 08, are both expected as 8, so a program sees one Backspace
// whichever the terminal sends. The NUL row is built with a length because a string made from the
// literal "\0" would be empty and test nothing.
TEST(KeyDecoderTest, PlainBytesGiveTheirKeys) {
  struct Case {
    std::string bytes;
    Keys expected;
  };
  const std::vector<Case> cases = {
      {"aZ 9~", {'a', 'Z', ' ', '9', '~'}},
      {"\r", {13}},
      {"\n", {10}},
      {"\t", {9}},
      {"\x7f", {8}},  // Backspace as most terminals send it
      {"\b", {8}},
      {"\x01\x1a", {1, 26}},            // Ctrl+A, Ctrl+Z
      {"\x03", {3}},                    // Ctrl-C is the console's business
      {std::string(1, '\0'), Scan(3)},  // Ctrl+@ is NUL with scan code 3 on the PC
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Visible(c.bytes));
    EXPECT_EQ(Decode(c.bytes), c.expected);
  }
}

// Two steps are covered, bytes to character and character to code page: C3 A9 carries the bits
// 00011 and 101001, which make U+00E9, and that is 82h in the code page. Input that fails either
// step is expected to give no key at all, not a substitute such as '?'. The z behind such input
// shows that decoding picks up again at the right byte; in C3 7A the z is not swallowed with the
// broken lead byte.
TEST(KeyDecoderTest, Utf8TextBecomesCodePage437) {
  struct Case {
    const char* what;
    std::string bytes;
    Keys expected;
  };
  const std::vector<Case> cases = {
      {"e acute", "\xc3\xa9", {0x82}},
      {"C cedilla and u umlaut", "\xc3\x87\xc3\xbc", {0x80, 0x81}},
      {"full block", "\xe2\x96\x88", {0xDB}},
      {"box corner", "\xe2\x94\x8c", {0xDA}},
      {"euro sign, not in the code page",
       "a\xe2\x82\xac"
       "b",
       {'a', 'b'}},
      {"emoji, not in the code page", "\xf0\x9f\x98\x80z", {'z'}},
      // The code page's pictures of control codes type those codes, as a
      // PC keyboard with the section sign types 15h; only the four whose
      // codes are keys of their own are dropped: a typed heart is no Ctrl-C.
      {"section sign", "\xc2\xa7", {0x15}},
      {"pilcrow", "\xc2\xb6", {0x14}},
      {"smiley glyph", "\xe2\x98\xbaz", {0x01, 'z'}},
      {"white circle, the picture of Tab", "\xe2\x97\x8b", {0x09}},
      {"inverse white circle, of line feed", "\xe2\x97\x99", {0x0A}},
      {"right-pointing triangle, of 10h", "\xe2\x96\xba", {0x10}},
      {"up-down arrow with base, of 17h", "\xe2\x86\xa8", {0x17}},
      {"down-pointing triangle, of 1Fh", "\xe2\x96\xbc", {0x1F}},
      {"house, of 7Fh", "\xe2\x8c\x82", {0x7F}},
      {"heart glyph, not the break", "\xe2\x99\xa5z", {'z'}},
      {"inverse bullet, not Backspace", "\xe2\x97\x98z", {'z'}},
      {"eighth note, not Enter", "\xe2\x99\xaaz", {'z'}},
      {"left arrow, not Escape", "\xe2\x86\x90z", {'z'}},
      {"stray continuation byte", "\x80z", {'z'}},
      {"byte FF", "\xffz", {'z'}},
      {"overlong slash", "\xc0\xafz", {'z'}},
      {"overlong three bytes", "\xe0\x80\xafz", {'z'}},
      {"surrogate", "\xed\xa0\x80z", {'z'}},
      {"past U+10FFFF", "\xf4\x90\x80\x80z", {'z'}},
      {"cut off by a plain byte", "\xc3z", {'z'}},
      {"cut off by Escape", "\xe2\x96\x1b[A", Scan(72)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + Visible(c.bytes));
    EXPECT_EQ(Decode(c.bytes), c.expected);
  }
}

TEST(KeyDecoderTest, Utf8CharacterSplitOverFeeds) {
  const std::string euroThenE = "\xe2\x82\xac\xc3\xa9";
  // The five bytes are cut at 1 and 2 inside the euro sign, at 3 between the characters and at 4
  // inside the e acute. The euro sign has no place in the code page, so a single 82h is right for
  // each cut.
  for (std::size_t split = 1; split < euroThenE.size(); ++split) {
    SCOPED_TRACE(Visible(euroThenE.substr(0, split)) + " | " + Visible(euroThenE.substr(split)));
    KeyDecoder decoder;
    FeedKeyBytes(decoder, euroThenE.substr(0, split));
    FeedKeyBytes(decoder, euroThenE.substr(split));
    EXPECT_EQ(TakeKeys(decoder), Keys{0x82});
  }
}

// One decoder goes through all three stages, so each also shows that the stage before left nothing
// behind.
TEST(KeyDecoderTest, LoneEscapeIsToldFromASequenceByTheTimeout) {
  KeyDecoder decoder;
  FeedKeyBytes(decoder, "\x1b");
  EXPECT_TRUE(KeyDecoderWaiting(decoder));
  // No key may be given yet: the same byte also begins "\x1b[A", and a 27 already queued would
  // turn Up into Escape and Up.
  EXPECT_TRUE(decoder.keys.empty());
  KeyInputTimedOut(decoder);
  EXPECT_FALSE(KeyDecoderWaiting(decoder));
  EXPECT_EQ(TakeKeys(decoder), Keys{27});

  // After the timeout, "[A" is ordinary typing.
  FeedKeyBytes(decoder, "\x1b");
  KeyInputTimedOut(decoder);
  FeedKeyBytes(decoder, "[A");
  EXPECT_EQ(TakeKeys(decoder), (Keys{27, '[', 'A'}));

  // Escape twice: one Escape at once, the second waits for the timeout.
  FeedKeyBytes(decoder, "\x1b\x1b");
  // The first Escape is read before any timeout is signalled; the second byte alone was enough to
  // settle it.
  EXPECT_EQ(TakeKeys(decoder), Keys{27});
  EXPECT_TRUE(KeyDecoderWaiting(decoder));
  KeyInputTimedOut(decoder);
  EXPECT_EQ(TakeKeys(decoder), Keys{27});
}

// The timeout has two outcomes. "\x1bO" is a whole key press as well as the start of "\x1bOP", so
// it becomes Alt+O, while the other beginnings listed here give nothing.
TEST(KeyDecoderTest, TimeoutSettlesAnUnfinishedSequence) {
  struct Case {
    std::string bytes;
    Keys expected;
  };
  const std::vector<Case> cases = {
      {"\x1bO", Scan(24)},  // ESC and O alone was Alt+O
      {"\x1b[", {}},       {"\x1b[1;", {}}, {"\x1b[[", {}}, {"\x1b[M!", {}}, {"\xe2\x82", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Visible(c.bytes));
    KeyDecoder decoder;
    FeedKeyBytes(decoder, c.bytes);
    // Guards the case itself: if the input were already settled, the timeout below would have
    // nothing to prove.
    EXPECT_TRUE(KeyDecoderWaiting(decoder));
    KeyInputTimedOut(decoder);
    EXPECT_FALSE(KeyDecoderWaiting(decoder));
    EXPECT_EQ(TakeKeys(decoder), c.expected);
    // A digit is used because it could continue "\x1b[1;" as a parameter. If the timeout had left
    // those bytes pending, the 5 would vanish into the sequence.
    FeedKeyBytes(decoder, "5");
    EXPECT_EQ(TakeKeys(decoder), Keys{'5'}) << "the next byte is typed as itself";
  }
}

TEST(KeyDecoderTest, OverlongSequenceIsStillDroppedWhole) {
  // The 200 digits are far longer than a real key's sequence. A decoder that gave up partway and
  // forgot it was inside one would type the remaining digits and ";5C" as text; the expected
  // result is the z alone.
  std::string bytes = "\x1b[" + std::string(200, '1') + ";5Cz";
  EXPECT_EQ(Decode(bytes), Keys{'z'});
}

TEST(KeyDecoderTest, ResetForgetsPendingBytesAndKeys) {
  KeyDecoder decoder;
  // Fills both places a reset has to empty: "ab" leaves two finished keys in the queue, and
  // "\x1b[1" leaves an unfinished sequence.
  FeedKeyBytes(decoder, "ab\x1b[1");
  ResetKeyDecoder(decoder);
  EXPECT_FALSE(KeyDecoderWaiting(decoder));
  EXPECT_TRUE(decoder.keys.empty());
  // A letter can end a sequence, so an A typed as itself shows that "\x1b[1" is gone.
  FeedKeyBytes(decoder, "A");
  EXPECT_EQ(TakeKeys(decoder), Keys{'A'});
}

}  // namespace

namespace {

// The bytes C3 A9 appear under all three sets: UTF-8 and Latin-1 read them as one e acute, code
// page 437 as two characters. In Latin-1, E9 could also open a three-byte UTF-8 character; the x
// after it cannot continue one, so E9 counts as a letter of its own and both keys are given.
TEST(KeyDecoderCharsets, BytesAboveAsciiInTheTerminalsOwnSet) {
  struct Case {
    KeyCharset charset;
    std::string bytes;
    Keys expected;
  };
  const Case cases[] = {
      {KeyCharset::kUtf8, "\xC3\xA9", {0x82}},                      // é
      {KeyCharset::kCp437, "\x82\xC9\xFF", {0x82, 0xC9, 0xFF}},     // é ╔ nbsp as typed
      {KeyCharset::kCp437, "\xC3\xA9", {0xC3, 0xA9}},               // two code page characters
      {KeyCharset::kLatin1, "\xE9x\xC7x", {0x82, 'x', 0x80, 'x'}},  // é Ç
      {KeyCharset::kLatin1, "\xC3\xA9", {0x82}},                    // UTF-8 still, as tmux sends it
      {KeyCharset::kLatin1, "\x85\xA4", {}},  // a C1 control, ¤ (not in the code page)
      {KeyCharset::kLatin1, "\x1bOM", {13}},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder;
    // Set before the first byte is fed, as it decides how bytes above 127 are read. This is also
    // why Decode is not used here: it makes its own decoder with the default set.
    decoder.charset = c.charset;
    FeedKeyBytes(decoder, c.bytes);
    EXPECT_EQ(TakeKeys(decoder), c.expected) << testing::PrintToString(c.bytes);
  }
  // A Latin-1 letter typed last waits for the timeout, then counts.
  KeyDecoder decoder;
  decoder.charset = KeyCharset::kLatin1;
  FeedKeyBytes(decoder, "\xE9");
  // E9 might still be followed by the rest of a UTF-8 character, so it is held back. Unlike the
  // cut-off "\xe2\x82" in the UTF-8 set, which the timeout drops, it has a meaning of its own and
  // becomes 82h.
  EXPECT_TRUE(KeyDecoderWaiting(decoder));
  KeyInputTimedOut(decoder);
  EXPECT_EQ(TakeKeys(decoder), Keys{0x82});
}

}  // namespace
