// Putting a finished temporary file in the place of the file it replaces,
// as the rewrite pass and the configuration's save both do: one sequence,
// so the two cannot drift apart in the order that keeps the old file or the
// new one whole at every moment.
#pragma once

#include <string>

#include "runtime/binary_file.h"
#include "runtime/runtime_error.h"

// Where a failure of each step stops the program: each caller keeps the
// places its runtime errors have always named.
struct ReplacementPlaces {
  ErrorPlace sync;            // the temporary file's data to the disk
  ErrorPlace closeSource;     // the file it was made from, when that is open
  ErrorPlace claimCheck;      // the directory's claim, asked once more
  ErrorPlace replace;         // the rename over the target
  ErrorPlace closeTemporary;  // the temporary file, once in its place
};

// Puts the finished temporary file (all of it written, its mode and owner
// already taken over) in the place of target. Its data goes to the disk
// first; then source, the file it was made from (nullptr: none is open), is
// closed. From there on a stop keeps the temporary file, whose presence
// tells that the rename was not made. The directory's claim must still hold
// (someone who may write the directory could have swapped the lock file,
// letting another run in: then this one gives way); then the rename over
// target, on the disk when it returns, the temporary file's close, and the
// claim given up.
void PutFinishedFileInPlace(BinaryFile& temporary, const std::string& target,
                            const ReplacementPlaces& places, BinaryFile* source = nullptr);
