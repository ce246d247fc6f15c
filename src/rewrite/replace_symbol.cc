#include "rewrite/replace_symbol.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

// The sifts need the processor's vector instructions and their headers,
// which a build without those headers (DOS's) says by
// TARV_NO_VECTOR_HEADERS: there the plain search runs.
#if defined(__SSE2__) && !defined(TARV_NO_VECTOR_HEADERS)
#define TARV_SIFT 1
#include <emmintrin.h>
#endif
#if defined(TARV_SIFT) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define TARV_WIDE_SIFT 1
#include <immintrin.h>
#endif

#include "rewrite/prompt_record.h"
#include "screen/cp437.h"

namespace {

bool IsSmallLetter(std::uint8_t byte) { return byte >= 'a' && byte <= 'z'; }

// The record's side of the comparison: a-z compare as their capitals, every
// other byte (the code page letters from 80h up included) as itself.
std::uint8_t ComparisonCharacter(char ch) { return FoldLetter(static_cast<std::uint8_t>(ch)); }

// How many of symbol 1's characters, from its first, the text matches at at.
std::size_t MatchedAt(const char* text, std::size_t count, std::size_t at,
                      std::string_view symbol1) {
  std::size_t k = 0;
  while (k < symbol1.size() && at + k < count &&
         ComparisonCharacter(text[at + k]) == static_cast<std::uint8_t>(symbol1[k])) {
    ++k;
  }
  return k;
}

// Whether symbol 1 stands whole at start, compared as the scan compares.
bool HoldsWholeAt(const char* text, std::size_t count, std::size_t start,
                  std::string_view symbol1) {
  return MatchedAt(text, count, start, symbol1) == symbol1.size();
}

void Overwrite(char* text, const SymbolSearch& search) {
  // As much of symbol2 as it supplies; a shorter symbol2 leaves the text's
  // own characters after its end. A colour code's four in one store.
  if (search.overwritten == 4) {
    std::memcpy(text, search.symbol2.data(), 4);
    return;
  }
  for (std::size_t k = 0; k < search.overwritten; ++k) text[k] = search.symbol2[k];
}

// The scan, step by step, from from, where it has nothing matched, until it
// comes to target or passes it; returns where it then has nothing matched.
// A character that matched alone and then failed is tried again at once as
// a start; after a partial match of two or more fails, the scan goes on
// after the failing character, without stepping back.
std::size_t ScanUntil(char* text, std::size_t count, std::size_t from, std::size_t target,
                      const SymbolSearch& search) {
  const std::string_view symbol1 = search.symbol1;
  std::size_t i = from;
  while (i < target) {
    const std::size_t matched = MatchedAt(text, count, i, symbol1);
    if (matched == symbol1.size()) {
      Overwrite(text + i, search);
      i += matched;
    } else {
      i += matched <= 1 ? 1 : matched + 1;
    }
  }
  return i;
}

// Where symbol 1 stands whole, the scan replaces it if it comes there with
// nothing matched. Which it does when the character before is none of
// symbol 1's own (then nothing can be matched across it), so the scan is
// followed step by step only from the last such character, over the few
// that could take part in a match.
struct Replacer {
  char* text;
  std::size_t count;
  const SymbolSearch& search;
  std::size_t done = 0;  // the scan comes here with nothing matched

  [[gnu::always_inline]] void AtWhole(std::size_t start) {
    if (start < done) return;
    // Mostly the scan comes there with nothing matched at once: right after
    // a replacement, or after a character none of symbol 1's (a blank).
    if (start == done || !search.inSymbol[static_cast<std::uint8_t>(text[start - 1])]) {
      Overwrite(text + start, search);
      done = start + search.symbol1.size();
      return;
    }
    std::size_t from = start;
    while (from > done && search.inSymbol[static_cast<std::uint8_t>(text[from - 1])]) --from;
    done = ScanUntil(text, count, from, start, search);
    if (done == start) {
      Overwrite(text + start, search);
      done = start + search.symbol1.size();
    }
  }
};

// The bytes a text's search covers in one record of a run of records: its
// length byte's count, at most 160, and no more than a record cut short by
// the run's end holds.
std::size_t SearchedInRecord(const unsigned char* record, std::size_t held) {
  const std::size_t length = std::min<std::size_t>(record[0], kPromptTextCapacity);
  return std::min(length, std::min(held, kPromptRecordSize) - 1);
}

// Whole occurrences in one text go to its replacer.
struct TextTaker {
  Replacer& replacer;

  // The starts, a bit each from from on, where the sift saw symbol 1 may
  // stand whole: each is compared whole and handed to the replacer. Kept
  // out of the sift's loop, which most texts never leave.
  [[gnu::noinline]] void Take(std::size_t from, std::uint64_t starts) {
    for (; starts != 0; starts &= starts - 1) {
      const std::size_t start = from + static_cast<std::size_t>(std::countr_zero(starts));
      if (HoldsWholeAt(replacer.text, replacer.count, start, replacer.search.symbol1))
        replacer.AtWhole(start);
    }
  }
};

// A whole occurrence at start handed to the scan of a text; returns where
// the scan then has nothing matched. Kept out of the search's loop.
[[gnu::noinline]] std::size_t ReplaceWholeAt(char* text, std::size_t count,
                                             const SymbolSearch& search, std::size_t done,
                                             std::size_t start) {
  Replacer replacer{text, count, search, done};
  replacer.AtWhole(start);
  return replacer.done;
}

// Starts sifted over a whole run of records go to the text of the record
// they fall in: a start on a length byte, or an occurrence that would reach
// past its record's text, is none. Each record's scan is its own, begun
// afresh with its first start, as a text searched alone.
template <bool kColourCode>
struct RecordsTaker {
  unsigned char* records;
  std::size_t size;
  const SymbolSearch& search;
  // The record whose scan is under way, by places in the run: where its
  // text starts, how many places from there a whole occurrence can start
  // at, where the record ends, and where its scan has nothing matched.
  std::size_t text = 0;
  std::size_t span = 0;
  std::size_t end = 0;
  std::size_t done = 0;

  // The starts come in order, so the record is worked out once per record
  // it changes at. The figures are kept in locals while the text is
  // written, which the compiler must otherwise assume could change them.
  // kColourCode: symbol 1 is four characters, so the sift compared them
  // all, and symbol 2 overwrites all four, in one store.
  [[gnu::always_inline]] void Take(std::size_t from, std::uint64_t starts) {
    const std::size_t length = kColourCode ? 4 : search.symbol1.size();
    const bool comparesAll = kColourCode || search.siftComparesAll;
    const bool* const inSymbol = search.inSymbol;
    std::uint32_t replacement = 0;
    if (kColourCode) std::memcpy(&replacement, search.symbol2.data(), 4);
    std::size_t first = text;
    std::size_t starting = span;
    std::size_t last = end;
    std::size_t scanned = done;
    for (; starts != 0; starts &= starts - 1) {
      const std::size_t at = from + static_cast<std::size_t>(std::countr_zero(starts));
      if (at >= last) {
        const std::size_t record = at / kPromptRecordSize * kPromptRecordSize;
        last = record + kPromptRecordSize;
        first = record + 1;
        const std::size_t searched = SearchedInRecord(records + record, size - record);
        starting = searched >= length ? searched - length + 1 : 0;
        scanned = first;
      }
      // A start on the length byte is none (it comes round to the largest
      // number), nor one reaching past the text.
      if (at - first >= starting) continue;
      char* const textAt = reinterpret_cast<char*>(records + first);
      const std::size_t start = at - first;
      const std::size_t searched = starting + length - 1;
      if (!comparesAll && !HoldsWholeAt(textAt, searched, start, search.symbol1)) continue;
      if (kColourCode && at >= scanned && (at == scanned || !inSymbol[records[at - 1]])) {
        std::memcpy(records + at, &replacement, 4);
        scanned = at + 4;
        continue;
      }
      scanned = first + ReplaceWholeAt(textAt, searched, search, scanned - first, start);
    }
    text = first;
    span = starting;
    end = last;
    done = scanned;
  }
};

#ifdef TARV_SIFT
// Sixteen starts at a time are sifted by four of symbol 1's characters, each
// compared with the text's own bytes where it lies and, for a capital, with
// its small letter too. The inner two first: in a colour code they are what
// differs, while the at signs around them stand in almost every text.
// (A processor without SSE2, which the 32-bit Windows build still serves,
// has no sift.)
struct Sifter {
  const SymbolSearch& search;
  __m128i innerCapitals[2];
  __m128i innerSmalls[2];

  explicit Sifter(const SymbolSearch& from) : search(from) {
    for (int j = 0; j < 2; ++j) {
      innerCapitals[j] = Pattern(j + 1, 0);
      innerSmalls[j] = Pattern(j + 1, 1);
    }
  }
  __m128i Pattern(int j, int which) const {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(search.siftBytes[j][which]));
  }
  static __m128i Passing(const char* at, __m128i capital, __m128i small) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return _mm_or_si128(_mm_cmpeq_epi8(chunk, capital), _mm_cmpeq_epi8(chunk, small));
  }
  std::uint32_t Inner(const char* text) const {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(
        _mm_and_si128(Passing(text + search.siftOffsets[1], innerCapitals[0], innerSmalls[0]),
                      Passing(text + search.siftOffsets[2], innerCapitals[1], innerSmalls[1]))));
  }
  std::uint32_t Outer(const char* text) const {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(
        _mm_and_si128(Passing(text + search.siftOffsets[0], Pattern(0, 0), Pattern(0, 1)),
                      Passing(text + search.siftOffsets[3], Pattern(3, 0), Pattern(3, 1)))));
  }
};

// The 16-wide sift's loop keeps its registers when the starts are taken out
// of line; the 32-wide one, with twice the starts a group, gains from having
// them inline.
template <typename Taker>
[[gnu::noinline]] void TakeOutOfLine(Taker& taker, std::size_t from, std::uint64_t starts) {
  taker.Take(from, starts);
}

template <typename Taker>
void SiftStarts(Taker& taker, const SymbolSearch& search, const char* sifted,
                std::size_t lastStart) {
  static_assert(kReadableBeyondText >= 15, "a load of sixteen bytes at the last start");
  const Sifter sifter(search);
  for (std::size_t start = 0; start <= lastStart; start += 16) {
    const std::uint32_t inner = sifter.Inner(sifted + start);
    if (inner == 0) continue;
    std::uint32_t starts = inner & sifter.Outer(sifted + start);
    if (lastStart - start < 15) starts &= (std::uint32_t{2} << (lastStart - start)) - 1;
    if (starts != 0) TakeOutOfLine(taker, start, starts);
  }
}
#endif

#ifdef TARV_WIDE_SIFT
// The same sift 32 starts at a time, on processors with AVX2 (asked once,
// when the search is made ready), two groups of 32 to a round, so that a
// dense text's starts go to the taker 64 at a time.
struct WideSifter {
  const SymbolSearch& search;
  const char* sifted;
  __m256i capitals[kSiftedCharacters];
  __m256i smalls[kSiftedCharacters];

  [[gnu::target("avx2")]] __m256i Passing(std::size_t start, std::size_t j) const {
    const __m256i chunk = _mm256_loadu_si256(
        reinterpret_cast<const __m256i*>(sifted + start + search.siftOffsets[j]));
    return _mm256_or_si256(_mm256_cmpeq_epi8(chunk, capitals[j]),
                           _mm256_cmpeq_epi8(chunk, smalls[j]));
  }
  // The starts of a group of 32 that pass by the inner two characters, and
  // those that pass by the first and the last.
  [[gnu::target("avx2")]] std::uint64_t Inner(std::size_t start) const {
    const __m256i both = _mm256_and_si256(Passing(start, 1), Passing(start, 2));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(both));
  }
  [[gnu::target("avx2")]] std::uint64_t Outer(std::size_t start) const {
    const __m256i both = _mm256_and_si256(Passing(start, 0), Passing(start, 3));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(both));
  }
};

template <typename Taker>
[[gnu::target("avx2")]] void SiftStartsWide(Taker& taker, const SymbolSearch& search,
                                            const char* sifted, std::size_t lastStart) {
  static_assert(kReadableBeyondText >= 31, "a load of 32 bytes at the last start");
  WideSifter sifter{search, sifted, {}, {}};
  for (std::size_t j = 0; j < kSiftedCharacters; ++j) {
    sifter.capitals[j] =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(search.siftBytes[j][0]));
    sifter.smalls[j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(search.siftBytes[j][1]));
  }
  for (std::size_t start = 0; start <= lastStart; start += 64) {
    // The second group only where its starts reach the last one: its loads
    // would reach past what can be read.
    const bool both = lastStart - start >= 32;
    const std::uint64_t inner = sifter.Inner(start) | (both ? sifter.Inner(start + 32) << 32 : 0);
    if (inner == 0) continue;
    std::uint64_t starts =
        inner & (sifter.Outer(start) | (both ? sifter.Outer(start + 32) << 32 : 0));
    if (lastStart - start < 63) starts &= (std::uint64_t{2} << (lastStart - start)) - 1;
    if (starts != 0) taker.Take(start, starts);
  }
}
#endif

// Every start up to lastStart where the sift sees that symbol 1 may stand
// whole, in order, to the taker. Most texts hold a few characters that could
// start one but no whole one; the sift finds that out 16 or 32 starts at a
// time. sifted can be read kReadableBeyondText bytes past its last start's
// occurrence, so every group of starts is sifted the same way, the starts
// past the last one left out; a start found again after a replacement before
// it is passed over as done. (The replacements change only bytes before
// where the taker is, which no start still to come depends on.) Returns
// false where there is no sift: the caller then looks start by start.
template <typename Taker>
bool Sift(Taker& taker, const SymbolSearch& search, const char* sifted, std::size_t lastStart) {
#ifdef TARV_SIFT
#ifdef TARV_WIDE_SIFT
  if (search.sift == SiftKind::kThirtyTwo) {
    SiftStartsWide(taker, search, sifted, lastStart);
    return true;
  }
#endif
  if (search.sift == SiftKind::kSixteen) {
    SiftStarts(taker, search, sifted, lastStart);
    return true;
  }
  return false;
#else
  (void)taker;
  (void)search;
  (void)sifted;
  (void)lastStart;
  return false;
#endif
}

// Whether symbol 1 stands whole at start, the bytes read from sifted (which
// holds the text's bytes from the replacer's done on, and can be read past
// the text's end).
[[gnu::always_inline]] inline bool SiftedHoldsWholeAt(const Replacer& replacer, const char* sifted,
                                                      std::size_t start) {
  const SymbolSearch& search = replacer.search;
  if (search.symbol1.size() > 4)
    return HoldsWholeAt(replacer.text, replacer.count, start, search.symbol1);
  std::uint32_t word = 0;
  std::memcpy(&word, sifted + start, 4);
  return ((word | search.wordLetters) & search.wordKept) == search.wordPattern;
}

// Without vector instructions the text is stepped over by the byte at the
// last place of symbol 1's span: a byte that is none of symbol 1's
// characters lets it move past it whole, one that is lets it move only as
// far as that character's last place in symbol 1 before its end, and at its
// last character the text there is compared whole. No whole occurrence is
// stepped over, and they are found in order; the steps read bytes only at
// or after the replacer's done, which replacements have not changed.
void StepOverText(Replacer& replacer, const char* sifted) {
  const SymbolSearch& search = replacer.search;
  const std::size_t length = search.symbol1.size();
  const std::size_t count = replacer.count;
  std::size_t last = length - 1;
  while (last < count) {
    const std::size_t stride = search.stride[static_cast<std::uint8_t>(sifted[last])];
    if (stride != 0) {
      last += stride;
      continue;
    }
    const std::size_t start = last + 1 - length;
    if (SiftedHoldsWholeAt(replacer, sifted, start)) replacer.AtWhole(start);
    last += search.strideAfterLast;
  }
}

// The first place of byte in the n bytes from from on, or none. Where the
// build asks for it by TARV_STRING_STEP_SEARCH (DOS's), a string
// instruction, which DOSBox counts as one step a byte.
[[gnu::always_inline]] inline const char* FindByte(const char* from, std::size_t n, char byte) {
#if defined(TARV_STRING_STEP_SEARCH) && defined(__GNUC__)
  if (n == 0) return nullptr;
  bool found = false;
  asm("repne scasb" : "+D"(from), "+c"(n), "=@ccz"(found) : "a"(byte) : "memory");
  return found ? from - 1 : nullptr;
#else
  return static_cast<const char*>(std::memchr(from, static_cast<unsigned char>(byte), n));
#endif
}

// Every place of the anchor byte where a whole symbol 1 could start, in
// order. A byte a replacement changed lies before the replacer's done, and
// so does any start found through it, which the replacer passes over.
void FindByAnchor(Replacer& replacer, const char* sifted) {
  const SymbolSearch& search = replacer.search;
  const std::size_t offset = search.anchorOffset;
  const char anchor = search.symbol1[offset];
  const std::size_t end = replacer.count - search.symbol1.size() + offset + 1;
  for (std::size_t from = offset; from < end;) {
    const char* hit = FindByte(sifted + from, end - from, anchor);
    if (hit == nullptr) return;
    const auto at = static_cast<std::size_t>(hit - sifted);
    const std::size_t start = at - offset;
    if (SiftedHoldsWholeAt(replacer, sifted, start)) replacer.AtWhole(start);
    from = at + 1;
  }
}

// Looks for the anchor among the left bytes from at on, at a place where
// symbol 1, of at most four characters, stands whole round it (back is
// how far before the byte after the anchor it starts). Where it is found,
// at is then just past the anchor and left counts the bytes after it.
// Where the build asks for it by TARV_STRING_STEP_SEARCH (DOS's), a string
// instruction, which DOSBox counts as one step a byte, goes from anchor to
// anchor, and the word is compared in the same few instructions, so that
// an anchor where symbol 1 is not costs hardly more than its byte.
[[gnu::always_inline]] inline bool FindAnchoredWord(unsigned char*& at, std::size_t& left,
                                                    unsigned char anchor, std::ptrdiff_t back,
                                                    const SymbolSearch& search) {
#if defined(TARV_STRING_STEP_SEARCH) && defined(__GNUC__)
  bool found = false;
  std::uint32_t word = 0;
  asm("1:\n\t"
      "jecxz 2f\n\t"
      "repne scasb\n\t"
      "jne 3f\n\t"
      "movl (%%edi,%[back]), %[word]\n\t"
      "orl %[letters], %[word]\n\t"
      "andl %[kept], %[word]\n\t"
      "cmpl %[pattern], %[word]\n\t"
      "jne 1b\n\t"
      "jmp 3f\n"
      "2:\n\t"
      "testl %%edi, %%edi\n"  // no bytes left: not found (at is never 0)
      "3:"
      : "+D"(at), "+c"(left), [word] "=&r"(word), "=@ccz"(found)
      : "a"(anchor), [back] "r"(-back), [letters] "g"(search.wordLetters),
        [kept] "g"(search.wordKept), [pattern] "g"(search.wordPattern)
      : "memory");
  return found;
#else
  while (left != 0) {
    auto* const hit = static_cast<unsigned char*>(std::memchr(at, anchor, left));
    if (hit == nullptr) return false;
    left -= static_cast<std::size_t>(hit + 1 - at);
    at = hit + 1;
    std::uint32_t word = 0;
    std::memcpy(&word, at - back, 4);
    if (((word | search.wordLetters) & search.wordKept) == search.wordPattern) return true;
  }
  return false;
#endif
}

#if defined(TARV_STRING_STEP_SEARCH) && defined(__GNUC__)
// The search above for a symbol 1 of four characters that symbol 2
// overwrites whole (a colour code), the anchor kBack - 1 places into it,
// with the common replacement in the same loop: where the scan comes to
// the whole occurrence with nothing matched (right after the last one, or
// after a character none of symbol 1's), symbol 2's four bytes are stored
// there, done moves past them, and the string step goes on. Returns true,
// at just past the anchor, only at an occurrence that needs the scan's
// steps from done on; done is where the scan comes with nothing matched.
template <int kBack>
[[gnu::always_inline]] inline bool ReplaceAnchoredWords(unsigned char*& at, std::size_t& left,
                                                        unsigned char*& done, unsigned char anchor,
                                                        const std::uint32_t (&word)[4],
                                                        const bool* inSymbol) {
  bool found = false;
  std::uint32_t held = 0;
  std::uint32_t before = 0;
  asm("1:\n\t"
      "jecxz 8f\n\t"
      "repne scasb\n\t"
      "jne 9f\n\t"
      "movl %c[back](%%edi), %[held]\n\t"
      "orl %[letters], %[held]\n\t"
      "cmpl %[pattern], %[held]\n\t"
      "jne 1b\n\t"
      "leal %c[back](%%edi), %[held]\n\t"
      "cmpl %[done], %[held]\n\t"
      "jb 1b\n\t"  // within the last replacement: passed over
      "je 5f\n\t"
      "movzbl -1(%[held]), %[before]\n\t"
      "cmpb $0, (%[inSymbol],%[before])\n\t"
      "jne 7f\n"
      "5:\n\t"
      "movl %[replacement], %[before]\n\t"
      "movl %[before], (%[held])\n\t"
      "addl $4, %[held]\n\t"
      "movl %[held], %[done]\n\t"
      "jmp 1b\n"
      "7:\n\t"
      "cmpl %%edi, %%edi\n\t"  // found, for the step-by-step scan
      "jmp 9f\n"
      "8:\n\t"
      "testl %%edi, %%edi\n"  // no bytes left: not found (at is never 0)
      "9:"
      : "+D"(at), "+c"(left), [done] "+m"(done), [held] "=&r"(held), [before] "=&r"(before),
        "=@ccz"(found)
      : "a"(anchor), [back] "i"(-kBack), [inSymbol] "r"(inSymbol), [letters] "m"(word[0]),
        [pattern] "m"(word[1]), [replacement] "m"(word[2])
      : "memory");
  return found;
}

// One record's text of count characters from text on.
template <int kBack>
[[gnu::always_inline]] inline void ReplaceInTextByAnchor(unsigned char* text, std::size_t count,
                                                         const SymbolSearch& search,
                                                         unsigned char anchor,
                                                         const std::uint32_t (&word)[4]) {
  if (count < 4) return;
  unsigned char* done = text;
  unsigned char* scan = text + kBack - 1;
  std::size_t left = count - 3;
  while (ReplaceAnchoredWords<kBack>(scan, left, done, anchor, word, search.inSymbol)) {
    done = text + ReplaceWholeAt(reinterpret_cast<char*>(text), count, search,
                                 static_cast<std::size_t>(done - text),
                                 static_cast<std::size_t>(scan - kBack - text));
  }
}

// The whole records of the run first, whose texts need only their length
// bytes' counts, at most 160; then a last record cut short by the run's end.
template <int kBack>
void ReplaceInRecordsByAnchor(unsigned char* records, std::size_t size,
                              const SymbolSearch& search) {
  const auto anchor = static_cast<unsigned char>(search.symbol1[kBack - 1]);
  std::uint32_t word[4] = {search.wordLetters, search.wordPattern, 0, 0};
  std::memcpy(&word[2], search.symbol2.data(), 4);
  unsigned char* const wholeEnd = records + size / kPromptRecordSize * kPromptRecordSize;
  for (unsigned char* record = records; record != wholeEnd; record += kPromptRecordSize) {
    std::size_t count = record[0];
    if (count > kPromptTextCapacity) count = kPromptTextCapacity;
    ReplaceInTextByAnchor<kBack>(record + 1, count, search, anchor, word);
  }
  const std::size_t held = size % kPromptRecordSize;
  if (held != 0)
    ReplaceInTextByAnchor<kBack>(wholeEnd + 1, SearchedInRecord(wholeEnd, held), search, anchor,
                                 word);
}
#endif

// The search by the anchor over a whole run of records, each record's text
// by itself, for a symbol 1 of at most four characters: the figures kept in
// locals, and in the loop nothing but the string steps, which go on from
// where they stopped, and a word's comparison at each anchor, which is most
// of what a pass costs on DOS.
void FindInRecordsByAnchor(unsigned char* records, std::size_t size, const SymbolSearch& search) {
  const std::size_t length = search.symbol1.size();
  const std::size_t offset = search.anchorOffset;
#if defined(TARV_STRING_STEP_SEARCH) && defined(__GNUC__)
  if (length == 4 && search.overwritten == 4) {
    switch (offset) {
      case 0: ReplaceInRecordsByAnchor<1>(records, size, search); return;
      case 1: ReplaceInRecordsByAnchor<2>(records, size, search); return;
      case 2: ReplaceInRecordsByAnchor<3>(records, size, search); return;
      default: ReplaceInRecordsByAnchor<4>(records, size, search); return;
    }
  }
#endif
  const auto anchor = static_cast<unsigned char>(search.symbol1[offset]);
  const auto back = static_cast<std::ptrdiff_t>(offset + 1);
  const bool* const inSymbol = search.inSymbol;
  // A colour code's replacement, stored as one word.
  const bool fourBytes = search.overwritten == 4;
  std::uint32_t replacement = 0;
  if (fourBytes) std::memcpy(&replacement, search.symbol2.data(), 4);
  for (std::size_t at = 0; at < size; at += kPromptRecordSize) {
    const std::size_t count = SearchedInRecord(records + at, size - at);
    if (count < length) continue;
    unsigned char* const text = records + at + 1;
    unsigned char* done = text;  // the scan comes here with nothing matched
    // The anchor's places where a whole symbol 1 could start round it.
    unsigned char* scan = text + offset;
    std::size_t left = count - length + 1;
    while (FindAnchoredWord(scan, left, anchor, back, search)) {
      unsigned char* const start = scan - back;
      if (start < done) continue;
      if (fourBytes && (start == done || !inSymbol[start[-1]])) {
        std::memcpy(start, &replacement, 4);
        done = start + 4;
        continue;
      }
      done = text + ReplaceWholeAt(reinterpret_cast<char*>(text), count, search,
                                   static_cast<std::size_t>(done - text),
                                   static_cast<std::size_t>(start - text));
    }
  }
}

void FindWholeOccurrences(Replacer& replacer, const char* sifted) {
  const std::size_t lastStart = replacer.count - replacer.search.symbol1.size();
  TextTaker taker{replacer};
  if (Sift(taker, replacer.search, sifted, lastStart)) return;
  if (replacer.search.anchored) {
    FindByAnchor(replacer, sifted);
  } else {
    StepOverText(replacer, sifted);
  }
}

}  // namespace

SymbolSearch PrepareSymbolSearch(std::string_view symbol1, std::string_view symbol2) {
  SymbolSearch search;
  search.symbol1 = ShortText(symbol1);
  search.symbol2 = ShortText(symbol2);
  const std::size_t length = symbol1.size();
  // A comparison character is never a small letter, so a symbol 1 holding
  // one is never found whole and nothing changes.
  search.neverFound = length == 0 || std::any_of(symbol1.begin(), symbol1.end(), [](char ch) {
                        return IsSmallLetter(static_cast<std::uint8_t>(ch));
                      });
  if (search.neverFound) return search;
  // The first two and the last two characters; a shorter symbol 1 has
  // some of them twice.
  const std::size_t offsets[kSiftedCharacters] = {0, std::min<std::size_t>(1, length - 1),
                                                  length >= 2 ? length - 2 : 0, length - 1};
  for (std::size_t j = 0; j < kSiftedCharacters; ++j) {
    search.siftOffsets[j] = offsets[j];
    const auto ch = static_cast<std::uint8_t>(symbol1[search.siftOffsets[j]]);
    const bool capital = ch >= 'A' && ch <= 'Z';
    std::memset(search.siftBytes[j][0], ch, sizeof search.siftBytes[j][0]);
    std::memset(search.siftBytes[j][1], capital ? ch + ('a' - 'A') : ch,
                sizeof search.siftBytes[j][1]);
  }
#ifdef TARV_SIFT
  search.sift = SiftKind::kSixteen;
#endif
#ifdef TARV_WIDE_SIFT
  if (__builtin_cpu_supports("avx2")) search.sift = SiftKind::kThirtyTwo;
#endif
  search.siftComparesAll = length <= kSiftedCharacters;
  search.overwritten = std::min(length, symbol2.size());
  // The step from a byte equal to symbol 1's character at k, the last such
  // k before its end, is length - 1 - k; from one none of them, length.
  const std::string_view head = symbol1.substr(0, length - 1);
  for (int byte = 0; byte < 256; ++byte) {
    const char compared = static_cast<char>(ComparisonCharacter(static_cast<char>(byte)));
    search.inSymbol[byte] = symbol1.find(compared) != std::string_view::npos;
    const std::size_t k = head.rfind(compared);
    const std::size_t stride = k == std::string_view::npos ? length : length - 1 - k;
    search.stride[byte] = compared == symbol1[length - 1]
                              ? 0
                              : static_cast<unsigned char>(std::min<std::size_t>(stride, 255));
  }
  const std::size_t k = head.rfind(symbol1[length - 1]);
  search.strideAfterLast = k == std::string_view::npos ? length : length - 1 - k;
  // The anchor: a character that is no capital, rather one inside symbol 1
  // and no at sign or blank, which stand in almost every text.
  int best = -1;
  for (std::size_t j = 0; j < length; ++j) {
    const auto ch = static_cast<std::uint8_t>(symbol1[j]);
    if (ch >= 'A' && ch <= 'Z') continue;
    const int rank = (j > 0 && j + 1 < length ? 2 : 0) + (ch != '@' && ch != ' ' ? 4 : 0);
    if (rank > best) {
      best = rank;
      search.anchorOffset = j;
    }
  }
  search.anchored = best >= 0;
  if (length <= 4) {
    unsigned char letters[4]{}, kept[4]{}, pattern[4]{};
    for (std::size_t j = 0; j < length; ++j) {
      const auto ch = static_cast<std::uint8_t>(symbol1[j]);
      letters[j] = ch >= 'A' && ch <= 'Z' ? 0x20 : 0;
      kept[j] = 0xFF;
      pattern[j] = static_cast<unsigned char>(ch | letters[j]);
    }
    std::memcpy(&search.wordLetters, letters, 4);
    std::memcpy(&search.wordKept, kept, 4);
    std::memcpy(&search.wordPattern, pattern, 4);
  }
  return search;
}

void ReplaceSymbolInPaddedText(char* text, std::size_t count, const SymbolSearch& search) {
  if (search.neverFound || count < search.symbol1.size()) return;
  Replacer replacer{text, count, search};
  FindWholeOccurrences(replacer, text);
}

void ReplaceSymbolInPlace(char* text, std::size_t count, const SymbolSearch& search) {
  if (search.neverFound || count < search.symbol1.size()) return;
  // The sift reads a copy with room behind it.
  std::string sifted(text, count);
  sifted.append(kReadableBeyondText, '\0');
  Replacer replacer{text, count, search};
  FindWholeOccurrences(replacer, sifted.data());
}

void ReplaceSymbolInPlace(char* text, std::size_t count, std::string_view symbol1,
                          std::string_view symbol2) {
  ReplaceSymbolInPlace(text, count, PrepareSymbolSearch(symbol1, symbol2));
}

ShortText ReplaceSymbol(ShortText text, ShortText symbol1, ShortText symbol2) {
  ReplaceSymbolInPlace(text.data(), text.size(), symbol1, symbol2);
  return text;
}

void ReplaceSymbolInRecords(unsigned char* records, std::size_t size, const SymbolSearch& search) {
  if (search.neverFound || size < search.symbol1.size()) return;
  const char* const sifted = reinterpret_cast<const char*>(records);
  const std::size_t lastStart = size - search.symbol1.size();
  if (search.symbol1.size() == 4 && search.overwritten == 4) {
    RecordsTaker<true> taker{records, size, search};
    if (Sift(taker, search, sifted, lastStart)) return;
  } else {
    RecordsTaker<false> taker{records, size, search};
    if (Sift(taker, search, sifted, lastStart)) return;
  }
  // Without a sift each record's text is searched by itself.
  if (search.anchored && search.symbol1.size() <= 4) {
    FindInRecordsByAnchor(records, size, search);
    return;
  }
  for (std::size_t at = 0; at < size; at += kPromptRecordSize) {
    const std::size_t count = SearchedInRecord(records + at, size - at);
    if (count < search.symbol1.size()) continue;
    Replacer replacer{reinterpret_cast<char*>(records + at + 1), count, search};
    FindWholeOccurrences(replacer, replacer.text);
  }
}
