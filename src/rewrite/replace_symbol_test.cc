#include "rewrite/replace_symbol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "rewrite/record_by_record_test_support.h"

namespace {

struct ReplaceCase {
  const char* text;
  const char* symbol1;
  const char* symbol2;
  const char* result;
};

void PrintTo(const ReplaceCase& c, std::ostream* out) {
  *out << "text \"" << c.text << "\", symbol 1 \"" << c.symbol1 << "\", symbol 2 \"" << c.symbol2
       << "\"";
}

class ReplaceSymbolTable : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceSymbolTable, GivesTheExpectedText) {
  const ReplaceCase& c = GetParam();
  EXPECT_EQ(ReplaceSymbol(c.text, c.symbol1, c.symbol2), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Scan, ReplaceSymbolTable,
    testing::Values(
        // After a replacement the search starts again with the next character.
        ReplaceCase{"@0E@@0E@", "@0E@", "@07@", "@07@@07@"},
        // A one-character match that fails is retried at once as a start.
        ReplaceCase{"@@0E@", "@0E@", "@07@", "@@07@"},
        // A failed partial match of two or more is not stepped back over.
        ReplaceCase{"@0@0E@", "@0E@", "@07@", "@0@0E@"},
        ReplaceCase{"ABABAC", "ABAC", "ABAD", "ABABAC"},
        // Case is folded on the record's side only.
        ReplaceCase{"@0e@", "@0E@", "@07@", "@07@"}, ReplaceCase{"@0E@", "@0e@", "@07@", "@0E@"},
        ReplaceCase{"@0E@", "@0E@", "@0f@", "@0f@"}, ReplaceCase{"@0E@", "@", "#", "#0E#"},
        // Only the first characters of a longer symbol 2 are used.
        ReplaceCase{"@0E@", "@0E@", "@07@X", "@07@"}, ReplaceCase{"", "@0E@", "@07@", ""},
        ReplaceCase{"@0E", "@0E@", "@07@", "@0E"},
        // A shorter symbol 2 leaves the text's own characters after its end.
        ReplaceCase{"x@0E@y", "@0E@", "#", "x#0E@y"}, ReplaceCase{"x@0E@y", "@0E@", "", "x@0E@y"},
        // An empty symbol 1 matches nothing.
        ReplaceCase{"@0E@", "", "@07@", "@0E@"},
        // Letters of the code page from 80h up have no capital here: the
        // small e acute (82h) never matches the capital E acute (90h).
        ReplaceCase{"\x82", "\x90", "X", "\x82"},
        ReplaceCase{"@0e@ Main @0E@ Menu @0E", "@0E@", "@07@", "@07@ Main @07@ Menu @0E"}));

TEST(ReplaceSymbol, ReplacesAnOccurrenceThatEndsAFullLengthText) {
  std::string text(156, '.');
  text += "@0E@";
  ASSERT_EQ(text.size(), 160u);
  std::string expected(156, '.');
  expected += "@07@";
  EXPECT_EQ(ReplaceSymbol(text, "@0E@", "@07@"), expected);
}

TEST(ReplaceSymbol, HandlesTextsAndSymbolsOfFullShortTextLength) {
  const std::string text(255, 'A');
  const std::string symbol1(255, 'A');
  const std::string symbol2(255, 'b');
  EXPECT_EQ(ReplaceSymbol(text, symbol1, symbol2), symbol2);
  EXPECT_EQ(ReplaceSymbol(text.substr(0, 254), symbol1, symbol2), text.substr(0, 254));
}

// The scan written out plainly, step by step, positions counting from 1: what
// the quick scan of the program is compared with.
std::string ReferenceReplace(std::string t, const std::string& f, const std::string& r) {
  const std::size_t m = f.size();
  if (m == 0) return t;
  auto compared = [](char ch) {
    const auto byte = static_cast<std::uint8_t>(ch);
    return (byte >= 'a' && byte <= 'z') ? static_cast<std::uint8_t>(byte - 32) : byte;
  };
  std::size_t j = 1;
  for (std::size_t i = 1; i <= t.size(); ++i) {
    for (;;) {
      const bool equal = compared(t[i - 1]) == static_cast<std::uint8_t>(f[j - 1]);
      if (equal && j == m) {
        for (std::size_t k = 1; k <= m; ++k) {
          if (k <= r.size()) t[i - m + k - 1] = r[k - 1];
        }
        j = 1;
      } else if (equal) {
        ++j;
      } else if (j == 2) {
        j = 1;
        continue;  // the same character again, as a first character
      } else {
        j = 1;
      }
      break;
    }
  }
  return t;
}

// Texts and symbols drawn from a few characters, so that occurrences, near
// misses and failed partial matches come often, in both letter cases and
// with code page letters from 80h up.
TEST(ReplaceSymbol, AgreesWithThePlainScanOnRandomTexts) {
  std::mt19937 random(390);
  const std::string alphabet = "@@@0EeAaBb#\x82\x90 ";
  auto draw = [&](std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    return text;
  };
  for (int round = 0; round < 200000; ++round) {
    const std::string text = draw(random() % 40 == 0 ? 160 : random() % 70);
    // Now and then a longer symbol 1, which is sifted by other characters.
    std::string symbol1 = draw(random() % 8 == 0 ? 5 + random() % 4 : random() % 5);
    // Mostly capitals in symbol 1, so that replacements happen.
    if (random() % 4 != 0) {
      for (char& ch : symbol1) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
      }
    }
    const std::string symbol2 = draw(random() % 6);
    const std::string expected = ReferenceReplace(text, symbol1, symbol2);
    ASSERT_EQ(ReplaceSymbol(text, symbol1, symbol2), expected)
        << "text \"" << text << "\", symbol 1 \"" << symbol1 << "\", symbol 2 \"" << symbol2
        << "\"";
    // The pass's own call, with the room behind the text full of characters
    // that could continue an occurrence: they must neither count nor change.
    // Every sift the processor has, the plain steps too.
    const std::string room = draw(kReadableBeyondText);
    SymbolSearch search = PrepareSymbolSearch(symbol1, symbol2);
    const SiftKind best = search.sift;
    for (const SiftKind kind : {SiftKind::kByteByByte, SiftKind::kSixteen, SiftKind::kThirtyTwo}) {
      if (kind > best) continue;
      search.sift = kind;
      std::string padded = text + room;
      ReplaceSymbolInPaddedText(padded.data(), text.size(), search);
      ASSERT_EQ(padded, expected + room)
          << SiftName(kind) << " sift: text \"" << text << "\" + \"" << room << "\", symbol 1 \""
          << symbol1 << "\", symbol 2 \"" << symbol2 << "\"";
    }
  }
}

// The reference itself gives the table's answers, so the two cannot agree on
// a wrong reading of the rules.
TEST_P(ReplaceSymbolTable, ThePlainScanGivesTheSameText) {
  const ReplaceCase& c = GetParam();
  EXPECT_EQ(ReferenceReplace(c.text, c.symbol1, c.symbol2), c.result);
}

}  // namespace
