// Fuzz target: any bytes a terminal may send, through the key decoder of each
// kind of terminal (UTF-8, code page 437, Latin-1), fed whole and split at
// places the input picks, with the escape timeout at the end. The same keys
// must come however the bytes are split, every key without a character is a
// 0 and a scan code, nothing waits after the timeout, an unfinished sequence
// holds a bounded number of bytes, and bytes below 128 give the same keys on
// every kind of terminal.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "console/key_decoder.h"
#include "fuzz/fuzz_support.h"

namespace {

// More than the longest sequence the decoder keeps whole, with its marker.
constexpr std::size_t kMostPending = 72;

std::deque<std::uint8_t> Decode(KeyCharset charset, const std::string& bytes,
                                const std::string& splits) {
  KeyDecoder decoder;
  decoder.charset = charset;
  std::size_t at = 0;
  std::size_t split = 0;
  while (at < bytes.size()) {
    // Chunks of 1 to 16 bytes, or all the rest once the splits run out.
    const std::size_t chunk = split < splits.size()
                                  ? 1 + static_cast<std::uint8_t>(splits[split++]) % 16
                                  : bytes.size() - at;
    const std::size_t take = chunk < bytes.size() - at ? chunk : bytes.size() - at;
    FeedKeyBytes(decoder, std::string_view(bytes).substr(at, take));
    at += take;
    FUZZ_CHECK(decoder.pending.size() <= kMostPending);
  }
  KeyInputTimedOut(decoder);
  FUZZ_CHECK(!KeyDecoderWaiting(decoder));
  // Every key is a character other than 0, or 0 and a scan code.
  for (std::size_t i = 0; i < decoder.keys.size(); ++i) {
    if (decoder.keys[i] == 0) {
      FUZZ_CHECK(i + 1 < decoder.keys.size());
      FUZZ_CHECK(decoder.keys[i + 1] != 0);
      ++i;
    }
  }
  return decoder.keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const std::size_t splitCount = input.Byte() % 32;
  const std::string splits = input.Bytes(splitCount);
  const std::string bytes = input.Rest();

  bool plain = true;
  for (char c : bytes) plain = plain && static_cast<std::uint8_t>(c) < 0x80;
  std::deque<std::uint8_t> first;
  for (const KeyCharset charset : {KeyCharset::kUtf8, KeyCharset::kCp437, KeyCharset::kLatin1}) {
    const std::deque<std::uint8_t> whole = Decode(charset, bytes, std::string());
    FUZZ_CHECK(Decode(charset, bytes, splits) == whole);
    // One byte at a time, as a slow line delivers them.
    FUZZ_CHECK(Decode(charset, bytes, std::string(bytes.size(), '\0')) == whole);
    if (charset == KeyCharset::kUtf8) first = whole;
    if (plain) FUZZ_CHECK(whole == first);
  }
  return 0;
}
