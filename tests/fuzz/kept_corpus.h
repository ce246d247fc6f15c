// A fuzz target's kept corpus as built into its replay program.
#pragma once

#include <cstddef>

struct KeptInput {
  const char* name;  // the file's name in the corpus
  const char* bytes;
  std::size_t size;
};

extern const KeptInput kKeptCorpus[];
extern const std::size_t kKeptCorpusSize;
