// The pass over a whole prompt file: each record changed as ReplaceSymbol
// changes it, a block of records at a time, into "TARVPRO.TMP", the progress
// mark stepping once for each record, and the temporary file then taking the
// prompt file's place.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "runtime/binary_file.h"

inline constexpr const char* kTemporaryFileName = "TARVPRO.TMP";

// The pass reads the file a block of this many bytes at a time (and the rest
// of the record that crosses its end): a file buffer's size, and no less
// than 192 KiB where those are smaller (on DOS, whose memory keeps them at
// 48 KiB): each block costs a DOS pass about a millisecond beside its bytes.
// More would not leave the program room in 3 MiB.
inline constexpr std::size_t kRewritePassBlock =
    std::max<std::size_t>(kBinaryBufferSize, 192 * 1024);

// A module's progress cadence: a cycle of states 1..cycleLength; in the
// states from firstAdvancingState to cycleLength the mark advances, in the
// others it is drawn again in place.
struct ProgressCadence {
  int cycleLength;
  int firstAdvancingState;
};

// Rewrites the prompt file named by argument 1 with symbol 1 (argument 2)
// and symbol 2 (argument 3), all exactly as typed.
void RewritePromptFile(const ProgressCadence& cadence);
