// The pass over a whole prompt file: each record changed as ReplaceSymbol
// changes it, a block of records at a time, into "TARVPRO.TMP", the progress
// mark stepping once for each record, and the temporary file then taking the
// prompt file's place.
#pragma once

#include <cstdint>

inline constexpr const char* kTemporaryFileName = "TARVPRO.TMP";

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
