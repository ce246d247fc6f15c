#include "platform/windows/pc_keys.h"

#include <optional>

#include "platform/screen_device.h"
#include "screen/cp437.h"

namespace {

constexpr int Scan(int code) { return kScanCodeKey + code; }

// A key that has no character: its code, and the one it has with Ctrl held
// (0 where the PC keyboard has none, so Ctrl gives the plain key).
struct SpecialKey {
  int plain = 0;
  int withCtrl = 0;
};

std::optional<SpecialKey> SpecialKeyOf(WORD virtualKey) {
  if (virtualKey >= VK_F1 && virtualKey <= VK_F10) {
    return SpecialKey{59 + (virtualKey - VK_F1), 0};
  }
  switch (virtualKey) {
    case VK_F11: return SpecialKey{133, 0};
    case VK_F12: return SpecialKey{134, 0};
    case VK_HOME: return SpecialKey{71, 119};
    case VK_UP: return SpecialKey{72, 0};
    case VK_PRIOR: return SpecialKey{73, 132};
    case VK_LEFT: return SpecialKey{75, 115};
    case VK_RIGHT: return SpecialKey{77, 116};
    case VK_END: return SpecialKey{79, 117};
    case VK_DOWN: return SpecialKey{80, 0};
    case VK_NEXT: return SpecialKey{81, 118};
    case VK_INSERT: return SpecialKey{82, 0};
    case VK_DELETE: return SpecialKey{83, 0};
    default: return std::nullopt;
  }
}

// Alt with a key of the letter rows or the digit row: the PC's Alt codes.
std::optional<int> AltCode(WORD scan) {
  if ((scan >= 16 && scan <= 25) || (scan >= 30 && scan <= 38) || (scan >= 44 && scan <= 50)) {
    return Scan(scan);
  }
  if (scan >= 2 && scan <= 13) return Scan(scan + 118);  // 1-9, 0, - and = give 120-131
  return std::nullopt;
}

// The keys of the numeric keypad, where Alt and digits type a character by
// its number.
bool IsKeypadKey(const KEY_EVENT_RECORD& key) {
  return (key.dwControlKeyState & ENHANCED_KEY) == 0 && key.wVirtualScanCode >= 71 &&
         key.wVirtualScanCode <= 83;
}

int CharacterKey(wchar_t unit) {
  if (unit >= 0xD800 && unit <= 0xDFFF) return kNoPcKey;  // half of a pair: beyond code page 437
  // Enter, Escape, Backspace, Tab and Ctrl with a letter are their codes.
  if (unit < 0x20 || unit == 0x7F) return unit;
  std::optional<std::uint8_t> ch = TypedCharacterKey(unit);
  if (!ch) return kNoPcKey;
  return *ch;
}

}  // namespace

int PcKeyOf(const KEY_EVENT_RECORD& key) {
  const DWORD state = key.dwControlKeyState;
  const bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  const bool shift = (state & SHIFT_PRESSED) != 0;
  const wchar_t unit = key.uChar.UnicodeChar;

  if (!key.bKeyDown) {
    // Alt let go after digits on the keypad brings the character they named.
    if (key.wVirtualKeyCode == VK_MENU && unit != 0) return CharacterKey(unit);
    return kNoPcKey;
  }
  // Ctrl with Alt is AltGr on many layouts: its character is typed as it is.
  if (alt && !ctrl) {
    if (std::optional<int> code = AltCode(key.wVirtualScanCode)) return *code;
    if (IsKeypadKey(key)) return kNoPcKey;  // a character being typed by its number
    if (unit != 0) return kNoPcKey;         // Alt with other characters names no PC key
  }
  if (key.wVirtualKeyCode == VK_TAB && shift && !ctrl) return Scan(15);
  if (unit != 0) return CharacterKey(unit);
  if (ctrl && key.wVirtualKeyCode == '2') return Scan(3);  // Ctrl+2: NUL, as the PC gives it
  if (std::optional<SpecialKey> special = SpecialKeyOf(key.wVirtualKeyCode)) {
    return Scan(ctrl && special->withCtrl != 0 ? special->withCtrl : special->plain);
  }
  return kNoPcKey;
}
