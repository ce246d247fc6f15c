// The pass as it was made before it changed whole blocks of records where
// they lie: record by record, each one's text copied out, through
// ReplaceSymbol and back. The tests hold the block pass to it byte for byte.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include "rewrite/prompt_record.h"
#include "rewrite/replace_symbol.h"

// One record of up to 161 bytes (fewer for a last record cut short): its
// text is the length byte's count of characters, at most 160 and no more
// than were read; the length byte goes back as at most 160; the rest stays.
inline std::string RecordAsBefore(std::string record, const std::string& symbol1,
                                  const std::string& symbol2) {
  if (record.empty()) return record;
  const std::size_t length =
      std::min<std::size_t>(static_cast<std::uint8_t>(record[0]), kPromptTextCapacity);
  const std::size_t searched = std::min(length, record.size() - 1);
  const ShortText text = ReplaceSymbol(ShortText(record.substr(1, searched)), symbol1, symbol2);
  record.replace(1, searched, text.data(), text.size());
  record[0] = static_cast<char>(length);
  return record;
}

inline std::string FileAsBefore(const std::string& file, const std::string& symbol1,
                                const std::string& symbol2) {
  std::string out;
  for (std::size_t at = 0; at < file.size(); at += kPromptRecordSize) {
    out += RecordAsBefore(file.substr(at, kPromptRecordSize), symbol1, symbol2);
  }
  return out;
}

// Records that make the scan work hard: bytes drawn mostly from those of the
// symbols tried (both letter cases, a code page letter), every length byte
// from 0 to 255 in turn, and in each record an occurrence of item, placed
// one byte further on in the next, so that occurrences stand at every place
// of a record, across its text's end and across its length byte, wherever a
// block's edge falls. The seed also shifts both, so that short runs (and
// their last record) see every length byte and every place too.
inline std::string GeneratedRecords(std::size_t size, const std::string& item, unsigned seed) {
  std::mt19937 random(seed);
  const std::string alphabet = "@@@@0EeAaBbCD#\x82\x90 .";
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = alphabet[random() % alphabet.size()];
  for (std::size_t k = 0; k * kPromptRecordSize < size; ++k) {
    const std::size_t first = k * kPromptRecordSize;
    bytes[first] = static_cast<char>((k + seed) % 256);
    const std::size_t at = first + (k + seed / 256) % kPromptRecordSize;
    for (std::size_t i = 0; i < item.size() && at + i < size; ++i) bytes[at + i] = item[i];
  }
  return bytes;
}

// The sift's name in a failing test's message.
inline const char* SiftName(SiftKind kind) {
  switch (kind) {
    case SiftKind::kByteByByte: return "byte-by-byte";
    case SiftKind::kSixteen: return "16-wide";
    case SiftKind::kThirtyTwo: return "32-wide";
  }
  return "unknown";
}
