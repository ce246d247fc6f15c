// The one sequence that puts a finished temporary file in its target's
// place, for the rewrite pass and the configuration's save.
#include "runtime/file_replacement.h"

void PutFinishedFileInPlace(BinaryFile& temporary, const std::string& target,
                            const ReplacementPlaces& places, BinaryFile* source) {
  SyncBinary(temporary, places.sync);
  if (source != nullptr) CloseBinary(*source, places.closeSource);
  KeepTemporaryAtStop(temporary, true);
  RequireDirectoryClaim(places.claimCheck);
  ReplaceFileAtomically(temporary, target, places.replace);
  CloseBinary(temporary, places.closeTemporary);
  ReleaseDirectory();
}
