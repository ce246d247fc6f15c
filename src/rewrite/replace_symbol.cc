#include "rewrite/replace_symbol.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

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

// Whether the text holds symbol 1 whole anywhere, compared as the scan
// compares (a-z as capitals). The scan replaces nothing but whole
// occurrences, so a text without one is left as it is; most texts hold a
// few characters that could start one but no whole one, and this finds that
// out without the scan's step by step: the text is folded to capitals into
// a copy, and only starts whose first and last characters both match are
// compared further. False only when there surely is none.
constexpr std::size_t kFilteredLength = 256;

bool MayHoldWholeOccurrence(const char* text, std::size_t count, std::string_view symbol1) {
  const std::size_t length = symbol1.size();
  if (count < length) return false;
  if (length < 3 || count > kFilteredLength) return true;
  // The copy has room for the comparisons that start near its end.
  alignas(16) char folded[kFilteredLength + 16];
  std::size_t i = 0;
#ifdef __SSE2__
  const __m128i beforeA = _mm_set1_epi8('a' - 1);
  const __m128i afterZ = _mm_set1_epi8('z' + 1);
  const __m128i caseBit = _mm_set1_epi8('a' - 'A');
  auto fold = [&](std::size_t at) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    // Signed comparisons: the bytes from 80h up count as below 'a'.
    const __m128i small = _mm_and_si128(_mm_cmpgt_epi8(chunk, beforeA), _mm_cmpgt_epi8(afterZ, chunk));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(folded + at), _mm_sub_epi8(chunk, _mm_and_si128(small, caseBit)));
  };
  for (; i + 16 <= count; i += 16) fold(i);
  // The rest in one more fold that ends at the text's end; its bytes before
  // i are folded again to the same values.
  if (i < count && count >= 16) {
    fold(count - 16);
    i = count;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(folded + count), _mm_setzero_si128());
#endif
  for (; i < count; ++i) folded[i] = static_cast<char>(ComparisonCharacter(text[i]));

  // Starts are sifted by the first, the last and the last but one
  // character, which tell colour codes apart best; the rest is compared
  // only where those three match.
  const std::size_t lastStart = count - length;
  auto wholeAt = [&](std::size_t start) {
    for (std::size_t k = 1; k + 2 < length; ++k) {
      if (folded[start + k] != symbol1[k]) return false;
    }
    return true;
  };
  std::size_t start = 0;
#ifdef __SSE2__
  if (length + 15 <= kFilteredLength) {
    const __m128i firsts = _mm_set1_epi8(symbol1[0]);
    const __m128i lasts = _mm_set1_epi8(symbol1[length - 1]);
    const __m128i secondLasts = _mm_set1_epi8(symbol1[length - 2]);
    auto at = [&](std::size_t offset) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(folded + offset));
    };
    for (; start <= lastStart; start += 16) {
      const __m128i sifted =
          _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(at(start), firsts), _mm_cmpeq_epi8(at(start + length - 1), lasts)),
                        _mm_cmpeq_epi8(at(start + length - 2), secondLasts));
      auto starts = static_cast<std::uint32_t>(_mm_movemask_epi8(sifted));
      if (lastStart - start < 15) starts &= (std::uint32_t{1} << (lastStart - start + 1)) - 1;
      for (; starts != 0; starts &= starts - 1) {
        if (wholeAt(start + static_cast<std::size_t>(std::countr_zero(starts)))) return true;
      }
    }
  }
#endif
  for (; start <= lastStart; ++start) {
    if (folded[start] == symbol1[0] && folded[start + length - 1] == symbol1[length - 1] &&
        folded[start + length - 2] == symbol1[length - 2] && wholeAt(start)) {
      return true;
    }
  }
  return false;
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
  if (!MayHoldWholeOccurrence(text, count, symbol1)) return;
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
