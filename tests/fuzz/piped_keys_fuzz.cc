// Fuzz target: any bytes from a pipe or a file as keys, fed one at a time as
// they arrive, against the whole input read at once by the rule the keys
// follow: 0 and the next byte are a key without a character (a last 0 alone
// is the character 0), a well-formed UTF-8 character the code page has is
// that character, one it lacks is its bytes, and any other byte is itself.
// The UTF-8 the program reads is held to a plain decoder of the standard's.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "fuzz/utf8_model.h"
#include "platform/piped_keys.h"
#include "platform/screen_device.h"
#include "screen/cp437.h"

namespace {

std::deque<int> KeysOfWholeInput(std::string_view bytes) {
  std::deque<int> keys;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto first = static_cast<std::uint8_t>(bytes[at]);
    if (first == 0) {
      if (at + 1 == bytes.size()) {
        keys.push_back(0);
        ++at;
      } else {
        keys.push_back(kScanCodeKey + static_cast<std::uint8_t>(bytes[at + 1]));
        at += 2;
      }
      continue;
    }
    char32_t codePoint = 0;
    const int length = ModelUtf8Length(bytes.substr(at), codePoint);
    const Utf8Character programs = FirstUtf8Character(bytes.substr(at));
    FUZZ_CHECK(programs.length == length);
    if (length > 0) FUZZ_CHECK(programs.codePoint == codePoint);
    if (length > 1) {
      if (const std::optional<std::uint8_t> ch = UnicodeToCp437(codePoint)) {
        keys.push_back(*ch);
      } else {
        for (int i = 0; i < length; ++i)
          keys.push_back(static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]));
      }
      at += static_cast<std::size_t>(length);
      continue;
    }
    keys.push_back(first);
    ++at;
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  PipedKeys piped;
  std::deque<int> keys;
  for (std::size_t i = 0; i < size; ++i) {
    const std::size_t before = keys.size();
    FeedPipedByte(piped, data[i], keys);
    // Nothing is held longer than a character's or a key's bytes.
    FUZZ_CHECK(piped.held.size() < 4);
    // Keys that came out stay: nothing taken back.
    FUZZ_CHECK(keys.size() >= before);
  }
  EndPipedKeys(piped, keys);
  FUZZ_CHECK(piped.held.empty());
  FUZZ_CHECK(keys == KeysOfWholeInput(bytes));
  return 0;
}
