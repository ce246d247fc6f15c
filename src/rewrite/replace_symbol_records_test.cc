// Runs of records changed at once, where they lie, against the same records
// changed one by one as the pass did before.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "rewrite/prompt_record.h"
#include "rewrite/record_by_record_test_support.h"
#include "rewrite/replace_symbol.h"

namespace {

// The pass sets the length bytes back to at most 160 as it steps the mark;
// the search leaves them alone.
std::string WithLengthBytesCut(std::string records) {
  for (std::size_t at = 0; at < records.size(); at += kPromptRecordSize) {
    if (static_cast<std::uint8_t>(records[at]) > kPromptTextCapacity) {
      records[at] = static_cast<char>(kPromptTextCapacity);
    }
  }
  return records;
}

// Runs of every length up to a few records, a last record cut short at every
// byte among them, symbols of one to eight characters (occurrences, failed
// partial matches and small letters in both), the room behind the run full
// of characters that could continue an occurrence, with each sift the
// processor has.
TEST(ReplaceSymbolInRecords, ChangesEveryRecordAsTheRecordByRecordPassDid) {
  std::mt19937 random(26);
  const std::string alphabet = "@@@0EeAaBC#\x82 ";
  auto draw = [&](std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    return text;
  };
  const std::pair<std::string, std::string> fixed[] = {
      {"@0E@", "@07@"}, {"@", "#"}, {"ABAC", "ABAD"}, {"@0E@", "@0f@X"}, {"@@", "a"}, {"@0e@", "@07@"},
  };
  for (int round = 0; round < 20000; ++round) {
    std::string symbol1, symbol2;
    if (round < 6 * 200) {
      symbol1 = fixed[round % 6].first;
      symbol2 = fixed[round % 6].second;
    } else {
      symbol1 = draw(1 + random() % 8);
      if (random() % 4 != 0) {
        for (char& ch : symbol1) {
          if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
        }
      }
      symbol2 = draw(random() % 9);
    }
    const std::size_t size =
        round % 3 == 0 ? random() % (6 * kPromptRecordSize) : (1 + random() % 5) * kPromptRecordSize;
    const std::string item = random() % 2 == 0 ? symbol1 : symbol1.substr(0, symbol1.size() / 2 + 1);
    const std::string records = GeneratedRecords(size, item, static_cast<unsigned>(round));
    const std::string expected = FileAsBefore(records, symbol1, symbol2);
    const std::string room = draw(kReadableBeyondText);
    SymbolSearch search = PrepareSymbolSearch(symbol1, symbol2);
    const SiftKind best = search.sift;
    for (const SiftKind kind : {SiftKind::kByteByByte, SiftKind::kSixteen, SiftKind::kThirtyTwo}) {
      if (kind > best) continue;
      search.sift = kind;
      std::string padded = records + room;
      ReplaceSymbolInRecords(reinterpret_cast<unsigned char*>(padded.data()), records.size(), search);
      ASSERT_EQ(padded.substr(records.size()), room) << "the room behind the run was written";
      ASSERT_EQ(WithLengthBytesCut(padded.substr(0, records.size())), expected)
          << SiftName(kind) << " sift, " << size << " bytes, symbol 1 \"" << symbol1
          << "\", symbol 2 \"" << symbol2 << "\", round " << round;
    }
  }
}

}  // namespace
