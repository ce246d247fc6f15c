// Every input of a fuzz target's kept corpus, run through the very target
// (its LLVMFuzzerTestOneInput) in an ordinary build, so that a case the
// fuzzer once found stays tried. The corpus is built into the program
// (tests/fuzz/corpus/<target>/, see cmake/embed-corpus.cmake), which is how
// it reaches a build whose tests run in DOSBox or Wine too.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "fuzz/kept_corpus.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

TEST(TARV_FUZZ_SUITE, EveryKeptInputRunsClean) {
  ASSERT_GT(kKeptCorpusSize, 0u) << "the kept corpus is empty";
  for (std::size_t i = 0; i < kKeptCorpusSize; ++i) {
    const KeptInput& kept = kKeptCorpus[i];
    gFuzzInputLabel = kept.name;
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(kept.bytes), kept.size),
              0)
        << kept.name;
  }
  gFuzzInputLabel.clear();
}

}  // namespace
