#include "rewrite/replace_symbol.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

bool IsSmallLetter(std::uint8_t byte) { return byte >= 'a' && byte <= 'z'; }

// The record's side of the comparison: a-z compare as their capitals, every
// other byte (the code page letters from 80h up included) as itself.
std::uint8_t ComparisonCharacter(char ch) {
  const auto byte = static_cast<std::uint8_t>(ch);
  return IsSmallLetter(byte) ? static_cast<std::uint8_t>(byte - ('a' - 'A')) : byte;
}

// Finds the characters that can start an occurrence: symbol 1's first
// character and, when that is a capital, its small letter too. Most of a
// text is none of them; the text is looked at 64 bytes at a time, a bit for
// each byte that is one, 16 bytes per comparison where the processor has
// SSE2, so the scan passes over the rest without a step each.
struct StartFinder {
  const char* text;
  std::size_t count;
  char first;
  char small;  // first again when it has no small letter
  std::size_t block = kNoBlock;  // the start of the 64 bytes that bits covers
  std::uint64_t bits = 0;

  static constexpr std::size_t kNoBlock = ~std::size_t{0};
};

std::uint64_t StartBits(const StartFinder& finder, std::size_t block) {
  const std::size_t end = std::min(finder.count, block + 64);
  std::uint64_t bits = 0;
  std::size_t i = block;
#ifdef __SSE2__
  const __m128i first = _mm_set1_epi8(finder.first);
  const __m128i small = _mm_set1_epi8(finder.small);
  auto hitsAt = [&](std::size_t at) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(finder.text + at));
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(chunk, first), _mm_cmpeq_epi8(chunk, small));
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(hits)) & 0xFFFFu);
  };
  for (; i + 16 <= end; i += 16) bits |= hitsAt(i) << (i - block);
  // The last few bytes in one more comparison that ends at the text's end
  // and overlaps what was looked at already.
  if (i < end && end >= 16) {
    bits |= (hitsAt(end - 16) >> (i - (end - 16))) << (i - block);
    i = end;
  }
#endif
  for (; i < end; ++i) {
    if (finder.text[i] == finder.first || finder.text[i] == finder.small) bits |= std::uint64_t{1} << (i - block);
  }
  return bits;
}

// The first possible start at or after from (count when there is none).
std::size_t NextStart(StartFinder& finder, std::size_t from) {
  while (from < finder.count) {
    const std::size_t block = from & ~std::size_t{63};
    if (block != finder.block) {
      finder.block = block;
      finder.bits = StartBits(finder, block);
    }
    const std::uint64_t ahead = finder.bits & (~std::uint64_t{0} << (from - block));
    if (ahead != 0) return block + static_cast<std::size_t>(std::countr_zero(ahead));
    from = block + 64;
  }
  return finder.count;
}

}  // namespace

void ReplaceSymbolInPlace(char* text, std::size_t count, std::string_view symbol1,
                          std::string_view symbol2) {
  const std::size_t length = symbol1.size();
  if (length == 0 || count == 0) return;
  // A comparison character is never a small letter, so a symbol 1 holding
  // one is never found whole and nothing changes.
  for (char ch : symbol1) {
    if (IsSmallLetter(static_cast<std::uint8_t>(ch))) return;
  }
  const auto first = static_cast<std::uint8_t>(symbol1[0]);
  const bool capital = first >= 'A' && first <= 'Z';
  StartFinder finder{text, count, symbol1[0],
                     capital ? static_cast<char>(first + ('a' - 'A')) : symbol1[0]};

  // matched counts the characters of symbol1 matched so far, so symbol1[matched]
  // is the one the next character of the text has to equal.
  std::size_t matched = 0;
  std::size_t i = 0;
  while (i < count) {
    // With nothing matched, a character that cannot start symbol1 is passed
    // over without a change of state: go straight to the next one that can.
    if (matched == 0) {
      i = NextStart(finder, i);
      if (i >= count) break;
    }
    if (ComparisonCharacter(text[i]) == static_cast<std::uint8_t>(symbol1[matched])) {
      ++matched;
      if (matched == length) {
        // Overwrite the occurrence with as much of symbol2 as it supplies; a
        // shorter symbol2 leaves the text's own characters after its end.
        const std::size_t start = i + 1 - length;
        for (std::size_t k = 0; k < length && k < symbol2.size(); ++k) text[start + k] = symbol2[k];
        matched = 0;
      }
      ++i;
    } else if (matched == 1) {
      // Only one character had matched: the same character is tried again at
      // once as the start of symbol1.
      matched = 0;
    } else {
      // No match, or a partial match of two or more that failed: go on with
      // the next character, without stepping back.
      matched = 0;
      ++i;
    }
  }
}

ShortText ReplaceSymbol(ShortText text, ShortText symbol1, ShortText symbol2) {
  ReplaceSymbolInPlace(text.data(), text.size(), symbol1, symbol2);
  return text;
}
