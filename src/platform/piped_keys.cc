#include "platform/piped_keys.h"

#include <optional>

#include "platform/screen_device.h"
#include "screen/cp437.h"

namespace {

// Turns the held bytes into keys as far as they can be told apart; at the
// end of the input nothing more may come, so nothing is held back.
void SettleHeld(PipedKeys& piped, std::deque<int>& keys, bool ended) {
  std::string& held = piped.held;
  while (!held.empty()) {
    const auto first = static_cast<std::uint8_t>(held[0]);
    if (first == 0) {
      if (held.size() < 2) {
        if (!ended) return;
        keys.push_back(0);
        held.clear();
        return;
      }
      keys.push_back(kScanCodeKey + static_cast<std::uint8_t>(held[1]));
      held.erase(0, 2);
      continue;
    }
    const Utf8Character character = FirstUtf8Character(held);
    if (character.length == 0 && !ended) return;  // the rest of a character may follow
    if (character.length > 1) {
      if (std::optional<std::uint8_t> ch = UnicodeToCp437(character.codePoint)) {
        keys.push_back(*ch);
        held.erase(0, static_cast<std::size_t>(character.length));
        continue;
      }
      // A character the code page lacks: each of its bytes is a key, so a
      // name typed with it holds its UTF-8 bytes, as an argument does.
      for (int i = 0; i < character.length; ++i) {
        keys.push_back(static_cast<std::uint8_t>(held[static_cast<std::size_t>(i)]));
      }
      held.erase(0, static_cast<std::size_t>(character.length));
      continue;
    }
    // A plain byte, or one that starts no well-formed character: its own
    // character, and whatever follows it is looked at afresh.
    keys.push_back(first);
    held.erase(0, 1);
  }
}

}  // namespace

void FeedPipedByte(PipedKeys& piped, std::uint8_t byte, std::deque<int>& keys) {
  piped.held.push_back(static_cast<char>(byte));
  SettleHeld(piped, keys, false);
}

void EndPipedKeys(PipedKeys& piped, std::deque<int>& keys) { SettleHeld(piped, keys, true); }
