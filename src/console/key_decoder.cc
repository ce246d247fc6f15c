#include "console/key_decoder.h"

#include <array>
#include <optional>
#include <string_view>

#include "screen/cp437.h"

namespace {

constexpr std::uint8_t kEscape = 0x1B;

// PC scan codes of the keys that have no character.
constexpr std::uint8_t kScanShiftTab = 15;
constexpr std::uint8_t kScanF1 = 59;
constexpr std::uint8_t kScanHome = 71;
constexpr std::uint8_t kScanUp = 72;
constexpr std::uint8_t kScanPgUp = 73;
constexpr std::uint8_t kScanLeft = 75;
constexpr std::uint8_t kScanRight = 77;
constexpr std::uint8_t kScanEnd = 79;
constexpr std::uint8_t kScanDown = 80;
constexpr std::uint8_t kScanPgDn = 81;
constexpr std::uint8_t kScanIns = 82;
constexpr std::uint8_t kScanDel = 83;
constexpr std::uint8_t kScanF11 = 133;
constexpr std::uint8_t kScanF12 = 134;
constexpr std::uint8_t kScanCtrl2 = 3;  // Ctrl+2 / Ctrl+@: NUL with scan code 3

// A key that a sequence names: its scan code, and the one it has with Ctrl
// held (0 where the PC keyboard has none, so Ctrl gives the plain key).
struct SpecialKey {
  std::uint8_t plain = 0;
  std::uint8_t withCtrl = 0;
};

constexpr SpecialKey kUp{kScanUp, 0};
constexpr SpecialKey kDown{kScanDown, 0};
constexpr SpecialKey kRight{kScanRight, 116};
constexpr SpecialKey kLeft{kScanLeft, 115};
constexpr SpecialKey kHome{kScanHome, 119};
constexpr SpecialKey kEnd{kScanEnd, 117};
constexpr SpecialKey kPgUp{kScanPgUp, 132};
constexpr SpecialKey kPgDn{kScanPgDn, 118};
constexpr SpecialKey kIns{kScanIns, 0};
constexpr SpecialKey kDel{kScanDel, 0};

// rxvt's lower-case finals a..d, in that order.
constexpr std::array<SpecialKey, 4> kArrows{kUp, kDown, kRight, kLeft};

constexpr SpecialKey FunctionKey(int number) {
  if (number == 11) return {kScanF11, 0};
  if (number == 12) return {kScanF12, 0};
  return {static_cast<std::uint8_t>(kScanF1 + number - 1), 0};
}

// The number of "CSI n ~" (xterm, tmux/screen, the Linux console, rxvt).
std::optional<SpecialKey> TildeKey(int number) {
  switch (number) {
    case 1:
    case 7: return kHome;
    case 2: return kIns;
    case 3: return kDel;
    case 4:
    case 8: return kEnd;
    case 5: return kPgUp;
    case 6: return kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return FunctionKey(number - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return FunctionKey(number - 11);
    case 23:
    case 24: return FunctionKey(number - 12);
    default: return std::nullopt;
  }
}

// The final letter of a cursor or F1-F4 sequence (CSI or SS3 form).
std::optional<SpecialKey> LetterKey(std::uint8_t final) {
  switch (final) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'P': return FunctionKey(1);
    case 'Q': return FunctionKey(2);
    case 'R': return FunctionKey(3);
    case 'S': return FunctionKey(4);
    default: return std::nullopt;
  }
}

// Alt with a letter or digit (ESC then the key): the PC keyboard's scan code.
std::optional<std::uint8_t> AltScanCode(std::uint8_t ch) {
  static constexpr std::string_view kTopRow = "qwertyuiop";    // 16..25
  static constexpr std::string_view kMiddleRow = "asdfghjkl";  // 30..38
  static constexpr std::string_view kBottomRow = "zxcvbnm";    // 44..50
  if (ch >= 'A' && ch <= 'Z') ch = static_cast<std::uint8_t>(ch - 'A' + 'a');
  if (std::size_t at = kTopRow.find(static_cast<char>(ch)); at != std::string_view::npos) {
    return static_cast<std::uint8_t>(16 + at);
  }
  if (std::size_t at = kMiddleRow.find(static_cast<char>(ch)); at != std::string_view::npos) {
    return static_cast<std::uint8_t>(30 + at);
  }
  if (std::size_t at = kBottomRow.find(static_cast<char>(ch)); at != std::string_view::npos) {
    return static_cast<std::uint8_t>(44 + at);
  }
  if (ch >= '1' && ch <= '9') return static_cast<std::uint8_t>(120 + (ch - '1'));
  if (ch == '0') return 129;
  if (ch == '-') return 130;
  if (ch == '=') return 131;
  return std::nullopt;
}

void PushScanCode(KeyDecoder& decoder, std::uint8_t scan) {
  decoder.keys.push_back(0);
  decoder.keys.push_back(scan);
}

void PushSpecial(KeyDecoder& decoder, SpecialKey key, bool ctrl) {
  PushScanCode(decoder, ctrl && key.withCtrl != 0 ? key.withCtrl : key.plain);
}

bool IsParameterByte(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediateByte(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinalByte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// The numbers of a parameter string such as "1;5". Only digits and ";" are
// understood (no private markers), at most two numbers; an empty number is
// reported as 0 ("not given").
struct Parameters {
  int count = 0;
  std::array<int, 2> values{};
};

std::optional<Parameters> ParseParameters(std::string_view text) {
  Parameters result;
  if (text.empty()) return result;
  result.count = 1;
  int digits = 0;
  for (char c : text) {
    if (c == ';') {
      if (result.count == 2) return std::nullopt;
      ++result.count;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      if (++digits > 4) return std::nullopt;
      int& value = result.values[static_cast<std::size_t>(result.count - 1)];
      value = value * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  return result;
}

// The modifier number of xterm (1 + 1 Shift + 2 Alt + 4 Ctrl + 8 Meta):
// whether Ctrl is held, or nothing when it is out of range.
std::optional<bool> CtrlFromModifier(const Parameters& params) {
  if (params.count < 2 || params.values[1] == 0) return false;
  int modifier = params.values[1];
  if (modifier > 16) return std::nullopt;
  return ((modifier - 1) & 4) != 0;
}

// A whole control sequence, ESC [ or ESC O then parameters, intermediates
// and a final byte: pushes its key, or nothing when it names none.
void InterpretSequence(KeyDecoder& decoder, bool ss3, std::string_view params,
                       std::string_view intermediates, std::uint8_t final) {
  if (!intermediates.empty()) return;
  std::optional<Parameters> parsed = ParseParameters(params);
  if (!parsed) return;
  const Parameters& p = *parsed;
  std::optional<bool> ctrl = CtrlFromModifier(p);
  if (!ctrl) return;
  // Cursor keys and F1-F4 carry no number of their own: "1" or nothing.
  bool plainNumber = p.count == 0 || p.values[0] <= 1;

  if (std::optional<SpecialKey> key = LetterKey(final)) {
    if (plainNumber) PushSpecial(decoder, *key, *ctrl);
    return;
  }
  if (ss3) {
    // The keypad in application mode: Enter, the operators and the digits
    // as a PC keyboard gives them.
    static constexpr std::string_view kKeypad = "*+,-./0123456789";  // ESC O j..y
    if (p.count == 0 && final == 'M') {
      decoder.keys.push_back(13);
      return;
    }
    if (p.count == 0 && final == 'X') {
      decoder.keys.push_back('=');
      return;
    }
    if (p.count == 0 && final >= 'j' && final <= 'y') {
      decoder.keys.push_back(static_cast<std::uint8_t>(kKeypad[final - 'j']));
      return;
    }
    // rxvt sends Ctrl with the arrows as ESC O a..d.
    if (p.count == 0 && final >= 'a' && final <= 'd') {
      PushSpecial(decoder, kArrows[final - 'a'], true);
    }
    return;
  }
  switch (final) {
    case '~':
      if (p.count >= 1) {
        if (std::optional<SpecialKey> key = TildeKey(p.values[0]))
          PushSpecial(decoder, *key, *ctrl);
      }
      return;
    case '^':  // rxvt: Ctrl
    case '@':  // rxvt: Ctrl+Shift
    case '$':  // rxvt: Shift
      if (p.count == 1) {
        if (std::optional<SpecialKey> key = TildeKey(p.values[0])) {
          PushSpecial(decoder, *key, final != '$');
        }
      }
      return;
    case 'a':
    case 'b':
    case 'c':
    case 'd':  // rxvt: Shift with the arrows
      if (p.count == 0) {
        PushSpecial(decoder, kArrows[final - 'a'], false);
      }
      return;
    case 'Z':  // Shift+Tab
      if (p.count == 0) PushScanCode(decoder, kScanShiftTab);
      return;
    default: return;
  }
}

// A Latin-1 byte as its code page character (80h-9Fh are controls there).
void PushLatin1(KeyDecoder& decoder, std::uint8_t b) {
  std::optional<std::uint8_t> ch = UnicodeToCp437(b);
  if (b >= 0xA0 && ch) decoder.keys.push_back(*ch);
}

// The bytes of a UTF-8 character that never finished: on a Latin-1
// terminal they were Latin-1 characters after all (a terminal multiplexer
// may still send UTF-8 there, which is why UTF-8 is tried first); anywhere
// else they are dropped.
void SettleBrokenUtf8(KeyDecoder& decoder) {
  if (decoder.charset == KeyCharset::kLatin1) {
    for (char c : decoder.pending) PushLatin1(decoder, static_cast<std::uint8_t>(c));
  }
  decoder.pending.clear();
}

// A byte with nothing pending.
void StartByte(KeyDecoder& decoder, std::uint8_t b) {
  if (b == kEscape) {
    decoder.pending.assign(1, static_cast<char>(kEscape));
  } else if (b == 0) {
    PushScanCode(decoder, kScanCtrl2);
  } else if (b == 0x7F) {
    decoder.keys.push_back(8);  // Backspace as most terminals send it
  } else if (b < 0x80) {
    decoder.keys.push_back(b);
  } else if (decoder.charset == KeyCharset::kCp437) {
    decoder.keys.push_back(b);  // the code page's own character
  } else if (b >= 0xC2 && b <= 0xF4) {
    decoder.pending.assign(1, static_cast<char>(b));  // first byte of a UTF-8 character
  } else if (decoder.charset == KeyCharset::kLatin1) {
    PushLatin1(decoder, b);
  }
  // Any other byte of 0x80 and above cannot start a UTF-8 character: dropped.
}

std::size_t Utf8Length(std::uint8_t lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  return 2;
}

// Whether b may follow the UTF-8 bytes so far (no overlong forms, no
// surrogates, nothing past U+10FFFF).
bool Utf8Continues(std::string_view sofar, std::uint8_t b) {
  if (b < 0x80 || b > 0xBF) return false;
  if (sofar.size() != 1) return true;
  switch (static_cast<std::uint8_t>(sofar[0])) {
    case 0xE0: return b >= 0xA0;
    case 0xED: return b <= 0x9F;
    case 0xF0: return b >= 0x90;
    case 0xF4: return b <= 0x8F;
    default: return true;
  }
}

void FeedUtf8(KeyDecoder& decoder, std::uint8_t b) {
  if (!Utf8Continues(decoder.pending, b)) {
    // A broken character is settled; the byte that broke it starts afresh.
    SettleBrokenUtf8(decoder);
    StartByte(decoder, b);
    return;
  }
  decoder.pending += static_cast<char>(b);
  std::uint8_t lead = static_cast<std::uint8_t>(decoder.pending[0]);
  std::size_t length = Utf8Length(lead);
  if (decoder.pending.size() < length) return;
  char32_t codePoint = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < length; ++i) {
    codePoint = (codePoint << 6) | (static_cast<std::uint8_t>(decoder.pending[i]) & 0x3F);
  }
  decoder.pending.clear();
  if (std::optional<std::uint8_t> ch = TypedCharacterKey(codePoint)) decoder.keys.push_back(*ch);
}

// Longest control sequence kept whole; longer ones are still swallowed up to
// their final byte, but their parameters are no longer kept.
constexpr std::size_t kLongestSequence = 64;

// A byte that broke a sequence: the sequence so far is dropped, and a control
// byte (ESC above all, which starts the next sequence) counts on its own.
void BreakSequence(KeyDecoder& decoder, std::uint8_t b) {
  decoder.pending.clear();
  if (b < 0x20 || b >= 0x7F) StartByte(decoder, b);
}

// ESC [ or ESC O followed by bytes; the newest one is b.
void FeedControlSequence(KeyDecoder& decoder, std::uint8_t b) {
  bool ss3 = decoder.pending[1] == 'O';
  std::string_view body = std::string_view(decoder.pending).substr(2);

  if (!ss3) {
    // The Linux console's F1-F5: ESC [ [ A..E.
    if (body == "[") {
      decoder.pending.clear();
      if (b >= 'A' && b <= 'E')
        PushScanCode(decoder, static_cast<std::uint8_t>(kScanF1 + (b - 'A')));
      else if (!IsFinalByte(b) && !IsParameterByte(b) && !IsIntermediateByte(b))
        BreakSequence(decoder, b);
      return;
    }
    // A mouse report of the old form, ESC [ M and three raw bytes.
    if (!body.empty() && body[0] == 'M') {
      decoder.pending += static_cast<char>(b);
      if (decoder.pending.size() == 6) decoder.pending.clear();
      return;
    }
    if (body.empty() && b == '[') {
      decoder.pending += static_cast<char>(b);
      return;
    }
    if (body.empty() && b == 'M') {
      decoder.pending += static_cast<char>(b);
      return;
    }
  }

  std::size_t paramEnd = 0;
  while (paramEnd < body.size() && IsParameterByte(static_cast<std::uint8_t>(body[paramEnd]))) {
    ++paramEnd;
  }
  bool inIntermediates = paramEnd < body.size();

  // rxvt ends Shift with a key number in "$", which is an intermediate byte
  // in the grammar; after a bare number nothing else uses it.
  if (!ss3 && b == '$' && !body.empty() &&
      body.find_first_not_of("0123456789") == std::string_view::npos) {
    std::string number(body);
    decoder.pending.clear();
    InterpretSequence(decoder, false, number, {}, b);
    return;
  }

  if (IsParameterByte(b) && !inIntermediates) {
    decoder.pending += static_cast<char>(b);
  } else if (IsIntermediateByte(b)) {
    decoder.pending += static_cast<char>(b);
    inIntermediates = true;
  } else if (IsFinalByte(b)) {
    std::string sequence = std::move(decoder.pending);
    decoder.pending.clear();
    std::string_view all = std::string_view(sequence).substr(2);
    InterpretSequence(decoder, ss3, all.substr(0, paramEnd), all.substr(paramEnd), b);
    return;
  } else if (IsParameterByte(b)) {
    // A parameter after an intermediate: malformed, swallowed up to its end.
    decoder.pending = ss3 ? "\x1bO? " : "\x1b[? ";
    return;
  } else {
    BreakSequence(decoder, b);
    return;
  }
  if (decoder.pending.size() > kLongestSequence) {
    // A private marker makes sure it is dropped when it ends.
    decoder.pending = ss3 ? "\x1bO?" : "\x1b[?";
    if (inIntermediates) decoder.pending += ' ';
  }
}

void FeedEscape(KeyDecoder& decoder, std::uint8_t b) {
  if (decoder.pending.size() >= 2) {
    FeedControlSequence(decoder, b);
    return;
  }
  if (b == kEscape) {
    decoder.keys.push_back(kEscape);  // the first was a lone Escape; the second starts anew
    return;
  }
  if (b == '[' || b == 'O') {
    decoder.pending += static_cast<char>(b);
    return;
  }
  decoder.pending.clear();
  if (std::optional<std::uint8_t> scan = AltScanCode(b)) {
    PushScanCode(decoder, *scan);
  }
  // ESC with anything else names no key of the PC keyboard: both dropped.
}

void FeedByte(KeyDecoder& decoder, std::uint8_t b) {
  if (decoder.pending.empty()) {
    StartByte(decoder, b);
  } else if (static_cast<std::uint8_t>(decoder.pending[0]) == kEscape) {
    FeedEscape(decoder, b);
  } else {
    FeedUtf8(decoder, b);
  }
}

}  // namespace

void FeedKeyBytes(KeyDecoder& decoder, std::string_view bytes) {
  for (char c : bytes) FeedByte(decoder, static_cast<std::uint8_t>(c));
}

void KeyInputTimedOut(KeyDecoder& decoder) {
  if (decoder.pending == "\x1b") {
    decoder.keys.push_back(kEscape);
  } else if (decoder.pending == "\x1bO") {
    // ESC and O with nothing after it was Alt+O after all.
    PushScanCode(decoder, *AltScanCode('o'));
  } else if (!decoder.pending.empty() && static_cast<std::uint8_t>(decoder.pending[0]) != kEscape) {
    SettleBrokenUtf8(decoder);
  }
  // Anything else unfinished (a cut-off sequence) is dropped.
  decoder.pending.clear();
}

bool KeyDecoderWaiting(const KeyDecoder& decoder) { return !decoder.pending.empty(); }

void ResetKeyDecoder(KeyDecoder& decoder) {
  decoder.pending.clear();
  decoder.keys.clear();
}
