// Same-length replacement of symbol 1 by symbol 2 inside a prompt text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/short_text.h"

// Scans text once, left to right; letters a-z of the text compare as
// capitals; every whole occurrence of symbol1 is overwritten with the first
// characters of symbol2. The result has the length of text. An empty
// symbol1 matches nothing.
ShortText ReplaceSymbol(ShortText text, ShortText symbol1, ShortText symbol2);

// The two symbols made ready once for many texts: what the search looks
// for, worked out before the first record rather than again for each.
inline constexpr std::size_t kSiftedCharacters = 4;

// The ways of sifting the starts: one at a time (processors without SSE2,
// DOS), 16 at a time (SSE2) and 32 at a time (AVX2), each processor having
// every way up to its best.
enum class SiftKind { kByteByByte, kSixteen, kThirtyTwo };

struct SymbolSearch {
  ShortText symbol1;
  ShortText symbol2;
  bool neverFound = true;  // empty, or holding a small letter
  // Four characters of symbol1 that sift the starts, by their place in it,
  // each as copies of its capital and of its small letter (the same byte
  // again for anything but a capital).
  std::size_t siftOffsets[kSiftedCharacters]{};
  alignas(32) unsigned char siftBytes[kSiftedCharacters][2][32]{};
  // How the starts are sifted: the best way the processor has, unless a
  // caller (a test) asks for a plainer one.
  SiftKind sift = SiftKind::kByteByByte;
  // symbol1 is at most four characters, so the sift compares all of them
  // and a start it passes holds symbol1 whole where the text is long enough.
  bool siftComparesAll = false;
  // How many characters a replacement overwrites: symbol2's, at most symbol1's.
  std::size_t overwritten = 0;
  // The bytes that compare equal to one of symbol1's characters.
  bool inSymbol[256]{};
  // The search without vector instructions steps over the text by the byte
  // at the last place of symbol1's span: as far as symbol1 can move before
  // that byte could be one of its characters, 0 where it is the last one.
  unsigned char stride[256]{};
  std::size_t strideAfterLast = 1;  // the step after a byte equal to the last
  // Or, where symbol1 holds a character that is no letter (so compares as
  // itself only), the text is searched for that byte, the anchor, at its
  // place in symbol1.
  bool anchored = false;
  std::size_t anchorOffset = 0;
  // A symbol1 of at most four characters is compared whole as one word:
  // the text's four bytes, with the small-letter bit set where symbol1 has
  // a capital and only symbol1's bytes kept, against symbol1 so made.
  std::uint32_t wordLetters = 0;
  std::uint32_t wordKept = 0;
  std::uint32_t wordPattern = 0;
};

SymbolSearch PrepareSymbolSearch(std::string_view symbol1, std::string_view symbol2);

// The same on count characters (at most a short text's) where they lie.
void ReplaceSymbolInPlace(char* text, std::size_t count, const SymbolSearch& search);
// The same for a text that may be read, never written, this many bytes past
// its end, whose search then needs no copy of the text.
inline constexpr std::size_t kReadableBeyondText = 31;
void ReplaceSymbolInPaddedText(char* text, std::size_t count, const SymbolSearch& search);
void ReplaceSymbolInPlace(char* text, std::size_t count, std::string_view symbol1,
                          std::string_view symbol2);
// The same over size bytes of prompt records lying one after the other from
// records on, where they lie: the text of each record (its length byte's
// count of characters, at most 160, and no more than a last record cut
// short by the end holds) is changed as ReplaceSymbol changes it; nothing
// else, the length bytes included, is touched. The bytes can be read, never
// written, kReadableBeyondText bytes past size.
void ReplaceSymbolInRecords(unsigned char* records, std::size_t size, const SymbolSearch& search);
