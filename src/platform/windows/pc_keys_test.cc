/*
 * Key events are built by hand, passed to PcKeyOf, and the number that comes back is compared with
 * the PC key code expected. The cases stand in one table, each with its own event, and a single
 * loop runs them. No console is opened and nothing is shared between rows, so their order does not
 * matter and a new case is one more row.
 */
#include "platform/windows/pc_keys.h"

#include <gtest/gtest.h>

#include "platform/screen_device.h"

namespace {

// A unit of 0 stands for a key that types no character. The scan code and ENHANCED_KEY matter
// together: with Alt held, codes 71 to 83 without that flag count as the numeric keypad.
KEY_EVENT_RECORD Key(WORD virtualKey, WORD scan, wchar_t unit, DWORD state = 0, bool down = true) {
  KEY_EVENT_RECORD key{};
  key.bKeyDown = down ? TRUE : FALSE;
  key.wRepeatCount = 1;
  key.wVirtualKeyCode = virtualKey;
  key.wVirtualScanCode = scan;
  key.uChar.UnicodeChar = unit;
  key.dwControlKeyState = state;
  return key;
}

// Must stay the same sum as the Scan in pc_keys.cc, which is local to that file.
constexpr int Scan(int code) { return kScanCodeKey + code; }

TEST(PcKeys, KeyEventsGiveThePcKeyboardsCodes) {
  // Some codes differ from the scan code in the event: Alt+1 has scan code 2 and gives 2 + 118 =
  // 120, and F11 has 87 but gives 133. Ctrl+Up has no code of its own and falls back to 72.
  const struct {
    const char* what;
    KEY_EVENT_RECORD key;
    int expected;
  } cases[] = {
      {"a", Key('A', 30, L'a'), 'a'},
      {"Shift+A", Key('A', 30, L'A', SHIFT_PRESSED), 'A'},
      {"Enter", Key(VK_RETURN, 28, L'\r'), 13},
      {"Escape", Key(VK_ESCAPE, 1, 0x1B), 27},
      {"Backspace", Key(VK_BACK, 14, L'\b'), 8},
      {"Ctrl+A", Key('A', 30, 1, LEFT_CTRL_PRESSED), 1},
      {"e acute", Key(0, 0, L'\u00e9'), 0x82},
      {"a character without a code", Key(0, 0, L'\u4e2d'), kNoPcKey},
      {"the euro sign, which the code page lacks", Key(0, 0, L'\u20ac'), kNoPcKey},
      {"a snowman, which the code page lacks", Key(0, 0, L'\u2603'), kNoPcKey},
      {"half of a surrogate pair", Key(0, 0, static_cast<wchar_t>(0xD83D)), kNoPcKey},
      {"a heart, which is not Ctrl-C", Key(0, 0, L'\u2665'), kNoPcKey},
      {"a note, which is not Enter", Key(0, 0, L'\u266a'), kNoPcKey},
      {"the section sign, 15h", Key(0, 0, L'\u00a7'), 0x15},
      {"the pilcrow, 14h", Key(0, 0, L'\u00b6'), 0x14},
      {"the house, 7Fh", Key(0, 0, L'\u2302'), 0x7F},
      {"Left", Key(VK_LEFT, 75, 0, ENHANCED_KEY), Scan(75)},
      {"Ctrl+Left", Key(VK_LEFT, 75, 0, ENHANCED_KEY | LEFT_CTRL_PRESSED), Scan(115)},
      {"Up", Key(VK_UP, 72, 0, ENHANCED_KEY), Scan(72)},
      {"Ctrl+Up, which the PC gives plain", Key(VK_UP, 72, 0, ENHANCED_KEY | RIGHT_CTRL_PRESSED),
       Scan(72)},
      {"Home on the keypad", Key(VK_HOME, 71, 0), Scan(71)},
      {"Page Down", Key(VK_NEXT, 81, 0, ENHANCED_KEY), Scan(81)},
      {"Delete", Key(VK_DELETE, 83, 0, ENHANCED_KEY), Scan(83)},
      {"F1", Key(VK_F1, 59, 0), Scan(59)},
      {"F10", Key(VK_F10, 68, 0), Scan(68)},
      {"F11", Key(VK_F11, 87, 0), Scan(133)},
      {"F12", Key(VK_F12, 88, 0), Scan(134)},
      {"Shift+Tab", Key(VK_TAB, 15, L'\t', SHIFT_PRESSED), Scan(15)},
      {"Tab", Key(VK_TAB, 15, L'\t'), 9},
      {"Ctrl+2", Key('2', 3, 0, LEFT_CTRL_PRESSED), Scan(3)},
      {"Alt+A", Key('A', 30, L'a', LEFT_ALT_PRESSED), Scan(30)},
      {"Alt+Q, by the key's place", Key('A', 16, L'a', LEFT_ALT_PRESSED), Scan(16)},
      {"Alt+1", Key('1', 2, L'1', LEFT_ALT_PRESSED), Scan(120)},
      {"Alt+=", Key(VK_OEM_PLUS, 13, L'=', LEFT_ALT_PRESSED), Scan(131)},
      {"Alt with a comma", Key(VK_OEM_COMMA, 51, L',', LEFT_ALT_PRESSED), kNoPcKey},
      {"AltGr+Q typing @", Key('Q', 16, L'@', LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED), '@'},
      {"Alt with a keypad digit", Key(VK_NUMPAD6, 77, 0, LEFT_ALT_PRESSED | NUMLOCK_ON), kNoPcKey},
      {"Alt let go after keypad digits", Key(VK_MENU, 56, L'\u00e9', 0, false), 0x82},
      {"a key let go", Key('A', 30, L'a', 0, false), kNoPcKey},
      {"Shift alone", Key(VK_SHIFT, 42, 0, SHIFT_PRESSED), kNoPcKey},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, and the row's text says which key failed.
  for (const auto& c : cases) {
    EXPECT_EQ(PcKeyOf(c.key), c.expected) << c.what;
  }
}

}  // namespace
