// Made-up but realistic Wildcat prompt files for the demo, the tests and the
// benchmark: prompt texts with colour codes such as "@0E@", some records
// empty, some with stale bytes after the text; the same seed gives the same
// file. Also the bytes of a configuration file for the bundled sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "rewrite/prompt_record.h"

struct PromptGenerator {
  std::uint64_t state = 0;
};

void SeedPromptGenerator(PromptGenerator& generator, std::uint64_t seed);
// The next record: length 0 to 160, text of prompt words and colour codes,
// the bytes after the text zero or left over from a longer earlier text.
PromptRecord NextPromptRecord(PromptGenerator& generator);

// A whole prompt file of the given number of records, in memory.
std::string PromptFileBytes(std::size_t records, std::uint64_t seed);
// The same file written record by record (never held whole); false when the
// file cannot be created or written.
bool WritePromptFile(const std::string& name, std::size_t records, std::uint64_t seed);

// The 83 bytes of "TARV.CFG": three length-prefixed fields of capacity 32, 32
// and 12 (longer texts are clipped, unused bytes zero), then the value as a
// little-endian 32-bit integer.
std::string ConfigFileBytes(std::string_view bbsName, std::string_view sysOpName,
                            std::string_view reservedText, std::int32_t reservedValue);
