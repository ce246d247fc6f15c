#include "platform/piped_keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/screen_device.h"

namespace {

constexpr int Scan(int code) { return kScanCodeKey + code; }

std::string Shown(const std::string& bytes) {
  std::string text;
  for (char c : bytes) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned char>(c));
    text += hex;
  }
  return text;
}

std::vector<int> Drain(std::deque<int>& keys) {
  std::vector<int> taken(keys.begin(), keys.end());
  keys.clear();
  return taken;
}

// Each stream's keys before its end (nothing held back that can already be
// told) and what its end brings, fed in one go and byte by byte.
TEST(PipedKeys, EveryByteIsOneKeyOfThePcKeyboard) {
  const struct {
    std::string bytes;
    std::vector<int> keys;        // as soon as the bytes are in
    std::vector<int> atEnd = {};  // added by the end of the input
  } cases[] = {
      {"g1X\x1bqq", {'g', '1', 'X', 27, 'q', 'q'}},  // Escape at once, never Alt+Q
      {"\x1b", {27}},
      {"\x1b[A\x1bOP", {27, '[', 'A', 27, 'O', 'P'}},  // no escape sequences
      {"ab\x08\r", {'a', 'b', 8, 13}},
      {"a\r\n", {'a', 13, 10}},
      {"\x7f", {0x7F}},                                // the house glyph, not Backspace
      {"\x03", {3}},                                   // Ctrl-C
      {"Y9\x82Y@\r", {'Y', '9', 0x82, 'Y', '@', 13}},  // a code page byte as itself
      {"\x80\xFF\xB0", {0x80, 0xFF, 0xB0}},
      {"\xC3\xA9", {0x82}},                        // e acute as UTF-8
      {"\xE2\x95\x94\xE2\x96\x88", {0xC9, 0xDB}},  // box corner, full block
      {"\xCE\xB2", {0xE1}},                        // beta, as for arguments
      {"\xE2\x99\xA5", {3}},                       // the heart is code 3, as in an argument
      {"\xE2\x82\xAC", {0xE2, 0x82, 0xAC}},        // euro sign: not in the code page
      {"\xE2\x98\x83", {0xE2, 0x98, 0x83}},        // snowman: not in the code page
      {"\xF0\x9F\x98\x80", {0xF0, 0x9F, 0x98, 0x80}},
      {"\xC3", {}, {0xC3}},  // may still become a character
      {"\xE2\x95", {}, {0xE2, 0x95}},
      {"\xC3"
       "A",
       {0xC3, 'A'}},
      {"\xE2\x95"
       "A",
       {0xE2, 0x95, 'A'}},
      {"\xC3\x1b", {0xC3, 27}},
      {"\xC3\xC3\xA9", {0xC3, 0x82}},
      {"\xC0\x80", {0xC0, 0x80}},                      // overlong
      {"\xED\xA0\x80", {0xED, 0xA0, 0x80}},            // a surrogate
      {"\xF4\x90\x80\x80", {0xF4, 0x90, 0x80, 0x80}},  // past U+10FFFF
      {"\xA9\xC3", {0xA9}, {0xC3}},
      // 0 starts a key without a character: the next byte is its scan code.
      {std::string("\0H", 2), {Scan(72)}},
      {std::string("\0;x", 3), {Scan(59), 'x'}},
      {std::string("\0\x1b", 2), {Scan(27)}},
      {std::string("\0\xC3\xA9", 3), {Scan(0xC3), 0xA9}},
      {std::string("\0\0\0", 3), {Scan(0)}, {0}},
      {std::string("a\0", 2), {'a'}, {0}},
      {std::string("\xC3\0G", 3), {0xC3, Scan('G')}},
  };
  for (const auto& c : cases) {
    for (bool oneByOne : {false, true}) {
      SCOPED_TRACE(Shown(c.bytes) + (oneByOne ? "fed byte by byte" : "fed at once"));
      PipedKeys piped;
      std::deque<int> keys;
      std::vector<int> seen;
      for (char b : c.bytes) {
        FeedPipedByte(piped, static_cast<std::uint8_t>(b), keys);
        if (oneByOne) {
          std::vector<int> now = Drain(keys);
          seen.insert(seen.end(), now.begin(), now.end());
        }
      }
      std::vector<int> now = Drain(keys);
      seen.insert(seen.end(), now.begin(), now.end());
      EXPECT_EQ(seen, c.keys);
      EndPipedKeys(piped, keys);
      EXPECT_EQ(Drain(keys), c.atEnd);
      EndPipedKeys(piped, keys);
      EXPECT_TRUE(keys.empty()) << "the end settles everything once";
    }
  }
}

}  // namespace
