#include "rewrite/rewrite_pass.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "console/console.h"
#include "dos/binary_file.h"
#include "dos/command_line.h"
#include "dos/runtime_error.h"
#include "dos/short_text.h"
#include "rewrite/prompt_record.h"
#include "rewrite/replace_symbol.h"

// The places of the pass's file operations, for the runtime-error message.
static constexpr ErrorPlace kPlaceOpenPrompt{kSegmentRewrite, 0x0001};
static constexpr ErrorPlace kPlaceCreateTemporary{kSegmentRewrite, 0x0002};
static constexpr ErrorPlace kPlaceEndTest{kSegmentRewrite, 0x0003};
static constexpr ErrorPlace kPlaceReadRecord{kSegmentRewrite, 0x0004};
static constexpr ErrorPlace kPlaceWriteRecord{kSegmentRewrite, 0x0005};
static constexpr ErrorPlace kPlaceSyncTemporary{kSegmentRewrite, 0x0006};
static constexpr ErrorPlace kPlaceClosePrompt{kSegmentRewrite, 0x0007};
static constexpr ErrorPlace kPlaceCloseTemporary{kSegmentRewrite, 0x0008};
static constexpr ErrorPlace kPlaceReplacePrompt{kSegmentRewrite, 0x0009};

// The mark: a full block in dark grey on black, drawn one column right of
// the File bar's first cell so that the first backspace lands on it.
static constexpr int kMarkStartColumn = 18;
static constexpr int kMarkRow = 9;
static constexpr int kMarkColor = 8;
static constexpr int kMarkBackground = 8;  // the console keeps 8 mod 8: black
static constexpr std::string_view kMarkStay = "\x08\xDB";
static constexpr std::string_view kMarkAdvance = "\x08 \xDB";

static BinaryFile promptFile;
static BinaryFile temporaryFile;
// The one record in memory; never cleared between records. The room behind
// it is read, never written, by the symbol search.
static struct {
  alignas(16) std::uint8_t bytes[kPromptRecordSize + kReadableBeyondText];
} record;

// Rewrites the record's text within the bytes that were read: a record cut
// short by the end of the file is searched over the characters it has, and
// its length byte, like any other, goes back as at most 160.
static void RewriteRecord(std::size_t bytesRead, const SymbolSearch& search) {
  if (bytesRead == 0) return;
  const std::size_t length = std::min<std::size_t>(record.bytes[0], kPromptTextCapacity);
  const std::size_t searched = std::min(length, bytesRead - 1);
  // The text is replaced where it lies: the result has its length, so it
  // would be copied back to the very same bytes.
  ReplaceSymbolInPaddedText(reinterpret_cast<char*>(record.bytes + 1), searched, search);
  record.bytes[0] = static_cast<std::uint8_t>(length);
}

void RewritePromptFile(const ProgressCadence& cadence) {
  const std::string promptName = ParamStr(1);
  const ShortText symbol1 = ParamStr(2);
  const ShortText symbol2 = ParamStr(3);
  const SymbolSearch search = PrepareSymbolSearch(symbol1, symbol2);

  // All runs in a directory share the temporary file's name. The claim comes
  // before the prompt file is opened: a run that opened the prompt file just
  // before another run replaced it, and got the claim just after, would read
  // the contents from before that replacement and write them back without
  // the other run's change. A second run stops here, at the temporary file's
  // place, having changed nothing; the first one goes on as if alone.
  ClaimDirectoryOf(kTemporaryFileName, kClaimAtOnce, kPlaceCreateTemporary);
  OpenBinary(promptFile, promptName, kPlaceOpenPrompt);
  CreateTemporaryBinary(temporaryFile, kTemporaryFileName, kPlaceCreateTemporary);

  MoveCursor(kMarkStartColumn, kMarkRow);
  SetTextColor(kMarkColor);
  SetTextBackground(kMarkBackground);

  int state = 1;
  while (!AtEndOfFile(promptFile, kPlaceEndTest)) {
    // One write per step, so the break key takes effect at the mark.
    WriteText(state >= cadence.firstAdvancingState ? kMarkAdvance : kMarkStay);
    state = state >= cadence.cycleLength ? 1 : state + 1;

    const std::size_t bytesRead =
        ReadBinary(promptFile, record.bytes, kPromptRecordSize, kPlaceReadRecord);
    RewriteRecord(bytesRead, search);
    // Exactly the bytes read go out, so the file keeps its size and a short
    // last record gains no bytes of the record before it. A write the disk
    // does not take whole stops the program before the prompt file is touched.
    WriteBinary(temporaryFile, record.bytes, bytesRead, kPlaceWriteRecord);
  }

  // The rewritten file, with the prompt file's mode and owner, is on the disk
  // before it takes the prompt file's place, and it takes it in one step:
  // there is never a moment without a prompt file. It stays open through the
  // rename, so the rename can make sure it moves this very file.
  // A stop before the replacement removes the temporary file again, so a
  // disk it filled is free again: a new file that cannot be given the old
  // one's mode and owner goes too. From the claim's check on it is kept.
  MatchModeAndOwnerOf(temporaryFile, promptFile, kPlaceReplacePrompt);
  SyncBinary(temporaryFile, kPlaceSyncTemporary);
  CloseBinary(promptFile, kPlaceClosePrompt);
  KeepTemporaryAtStop(temporaryFile, true);
  // Someone who may write the directory could have swapped the lock file
  // during the pass, letting another run in: then this one gives way.
  RequireDirectoryClaim(kPlaceReplacePrompt);
  ReplaceFileAtomically(temporaryFile, promptName, kPlaceReplacePrompt);
  CloseBinary(temporaryFile, kPlaceCloseTemporary);
  ReleaseDirectory();
}
