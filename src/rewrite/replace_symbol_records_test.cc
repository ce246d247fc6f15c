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
      {"@0E@", "@07@"},  {"@", "#"},  {"ABAC", "ABAD"},
      {"@0E@", "@0f@X"}, {"@@", "a"}, {"@0e@", "@07@"},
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
    const std::size_t size = round % 3 == 0 ? random() % (6 * kPromptRecordSize)
                                            : (1 + random() % 5) * kPromptRecordSize;
    const std::string item =
        random() % 2 == 0 ? symbol1 : symbol1.substr(0, symbol1.size() / 2 + 1);
    const std::string records = GeneratedRecords(size, item, static_cast<unsigned>(round));
    const std::string expected = FileAsBefore(records, symbol1, symbol2);
    const std::string room = draw(kReadableBeyondText);
    SymbolSearch search = PrepareSymbolSearch(symbol1, symbol2);
    const SiftKind best = search.sift;
    for (const SiftKind kind : {SiftKind::kByteByByte, SiftKind::kSixteen, SiftKind::kThirtyTwo}) {
      if (kind > best) continue;
      search.sift = kind;
      std::string padded = records + room;
      ReplaceSymbolInRecords(reinterpret_cast<unsigned char*>(padded.data()), records.size(),
                             search);
      ASSERT_EQ(padded.substr(records.size()), room) << "the room behind the run was written";
      ASSERT_EQ(WithLengthBytesCut(padded.substr(0, records.size())), expected)
          << SiftName(kind) << " sift, " << size << " bytes, symbol 1 \"" << symbol1
          << "\", symbol 2 \"" << symbol2 << "\", round " << round;
    }
  }
}

// Records packed with occurrences, as colour-heavy prompt files are: whole
// ones back to back and after a blank, ones that overlap, ones cut by a
// failed partial match or by the text's end, in both letter cases, at every
// place against the 16- and 32-byte groups the sifts take (the pieces'
// lengths vary, and the runs start at every offset of a group), with each
// sift the processor has, against the record-by-record pass.
TEST(ReplaceSymbolInRecords, ChangesDenseRecordsAsTheRecordByRecordPassDid) {
  std::mt19937 random(33);
  const std::pair<std::string, std::string> symbols[] = {
      {"@0E@", "@07@"},
      {"@0E@", "#"},
      {"@@", "a"},
      {"@", "#"},
      {"ABAB", "ABAC"},
      {"AAA", "BBBB"},
      {"@0E@X@", "123456"},
      {"@0E@", "@0E@"},
      // The anchor (a character that is no letter) at each of a colour
      // code's places, and replacements that hold it again.
      {"#EAB", "1234"},
      {"AB#C", "@07@"},
      {"ABC#", "xyz!"},
      {"@0E@", "0000"},
      {"E0@@", "@E0@"},
  };
  for (int round = 0; round < 4000; ++round) {
    const auto& [symbol1, symbol2] = symbols[round % std::size(symbols)];
    // symbol 1 with its letters small, which the record's side folds.
    std::string small = symbol1;
    for (char& ch : small) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + ('a' - 'A'));
    }
    std::string spaced = symbol1;
    spaced += ' ';
    const std::string pieces[] = {
        symbol1,           symbol1, spaced, " ", symbol1.substr(0, symbol1.size() - 1),
        symbol1.substr(1), "e",     "0",    "@", small};
    // A few bytes first, so the records lie at every offset of a group.
    const std::size_t lead = random() % 32;
    const std::size_t records = 1 + random() % 12;
    std::string run(lead, '.');
    for (std::size_t k = 0; k < records; ++k) {
      std::string text;
      while (text.size() < kPromptTextCapacity) text += pieces[random() % std::size(pieces)];
      text.resize(kPromptTextCapacity);
      // Mostly the whole text; now and then a length that cuts an
      // occurrence, or one past 160.
      const std::size_t length =
          random() % 3 == 0 ? random() % 256 : kPromptTextCapacity - random() % 4;
      run += static_cast<char>(length);
      run += text;
    }
    // Now and then the last record cut short.
    if (random() % 4 == 0) run.resize(run.size() - 1 - random() % (kPromptRecordSize - 1));
    const std::string records_ = run.substr(lead);
    const std::string expected = FileAsBefore(records_, symbol1, symbol2);
    const std::string room(kReadableBeyondText, symbol1[0]);
    SymbolSearch search = PrepareSymbolSearch(symbol1, symbol2);
    const SiftKind best = search.sift;
    for (const SiftKind kind : {SiftKind::kByteByByte, SiftKind::kSixteen, SiftKind::kThirtyTwo}) {
      if (kind > best) continue;
      search.sift = kind;
      std::string padded = run + room;
      ReplaceSymbolInRecords(reinterpret_cast<unsigned char*>(padded.data() + lead),
                             records_.size(), search);
      ASSERT_EQ(padded.substr(0, lead), run.substr(0, lead)) << "bytes before the run were written";
      ASSERT_EQ(padded.substr(lead + records_.size()), room)
          << "the room behind the run was written";
      ASSERT_EQ(WithLengthBytesCut(padded.substr(lead, records_.size())), expected)
          << SiftName(kind) << " sift, " << records_.size() << " bytes from offset " << lead
          << ", symbol 1 \"" << symbol1 << "\", symbol 2 \"" << symbol2 << "\", round " << round;
    }
  }
}

}  // namespace
