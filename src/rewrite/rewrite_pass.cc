#include "rewrite/rewrite_pass.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "console/console.h"
#include "rewrite/prompt_record.h"
#include "rewrite/replace_symbol.h"
#include "runtime/binary_file.h"
#include "runtime/command_line.h"
#include "runtime/file_replacement.h"
#include "runtime/runtime_error.h"
#include "runtime/short_text.h"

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

// The pass reads a block of records at a time into one buffer, changes them
// where they lie and writes the same bytes out. The file is read in blocks
// that end at the start of a record past a block's size, so that every
// write but the last one is a whole block at a whole block's offset (which
// costs the system's cache least) and no record but the last is ever cut.
// What follows the last block written, fewer bytes than a record, moves to
// the front. The room behind the bytes is read, never written, by the
// symbol search.
// No smaller than a file's buffer, a block's read and write go straight
// between the file and this buffer.
static constexpr std::size_t kPassBlock = kRewritePassBlock;
static_assert(kPassBlock >= kBinaryBufferSize, "a block goes straight to and from the file");
static constexpr std::size_t kPassRead = kPassBlock + kPromptRecordSize - 1;
// A cache line's alignment where the object files can give it: the build
// names the most they align to (TARV_MAX_ALIGNMENT; DJGPP's COFF objects
// align to 16 bytes at most).
#ifndef TARV_MAX_ALIGNMENT
#error "TARV_MAX_ALIGNMENT: the build names the most the object files align to"
#endif
static constexpr std::size_t kPassAlignment = TARV_MAX_ALIGNMENT < 64 ? TARV_MAX_ALIGNMENT : 64;
static struct { alignas(kPassAlignment) std::uint8_t bytes[kPassRead + kReadableBeyondText]; } pass;

// The mark's step for each record from first on that lies whole in the
// buffer before end; each record's length byte goes back as at most 160.
// Returns where the next record starts. The steps that keep the mark where
// it is are written together, which makes all but the first almost free;
// each still ends as a write, so the break key takes effect at the mark.
static std::size_t StepThroughRecords(std::size_t first, std::size_t end, int& state,
                                      const ProgressCadence& cadence) {
  std::size_t at = first;
  std::size_t stays = 0;  // steps that keep the mark in place, not yet written
  while (at < end) {
    std::size_t steps = 1;
    if (state >= cadence.firstAdvancingState) {
      WriteTextTimes(kMarkStay, stays);
      stays = 0;
      WriteText(kMarkAdvance);
      state = state >= cadence.cycleLength ? 1 : state + 1;
    } else {
      // The states up to the next advancing one, or to the cycle's end, all
      // keep the mark in place: their records are counted in one go.
      const int lastStay = std::min(cadence.firstAdvancingState - 1, cadence.cycleLength);
      steps = std::min(static_cast<std::size_t>(lastStay - state) + 1,
                       (end - at + kPromptRecordSize - 1) / kPromptRecordSize);
      stays += steps;
      state += static_cast<int>(steps);
      if (state > cadence.cycleLength) state = 1;
    }
    for (; steps > 0; --steps, at += kPromptRecordSize) {
      if (pass.bytes[at] > kPromptTextCapacity) pass.bytes[at] = kPromptTextCapacity;
    }
  }
  WriteTextTimes(kMarkStay, stays);
  return at;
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

  // The disk's room for the whole new file is taken first: a disk too small
  // for it stops the run here, before anything is written, as a full disk
  // would at the first write it does not take.
  const std::int64_t reserved = promptFile.knownSize;
  ReserveBinary(temporaryFile, reserved, kPlaceWriteRecord);

  int state = 1;
  std::size_t held = 0;     // bytes of the file in the buffer, not yet written
  std::size_t changed = 0;  // of them, those of records already changed
  for (;;) {
    // Asks the system only once the reads have come short of a block, so a
    // file that grows meanwhile is read on, one that shrinks ends the pass.
    const bool atEnd = AtEndOfFile(promptFile, kPlaceEndTest);
    if (!atEnd)
      held += ReadBinary(promptFile, pass.bytes + held, kPassRead - held, kPlaceReadRecord);
    // The records that lie whole in the buffer, and at the end of the file
    // the one cut short there, which is changed within the bytes it has.
    const std::size_t records =
        atEnd ? held : changed + (held - changed) / kPromptRecordSize * kPromptRecordSize;
    ReplaceSymbolInRecords(pass.bytes + changed, records - changed, search);
    changed = StepThroughRecords(changed, records, state, cadence);
    // Exactly the bytes read go out, so the file keeps its size and a short
    // last record gains no bytes of the record before it. A write the disk
    // does not take whole stops the program before the prompt file is touched.
    if (atEnd) {
      if (held != 0) WriteBinary(temporaryFile, pass.bytes, held, kPlaceWriteRecord);
      break;
    }
    if (changed >= kPassBlock) {
      WriteBinary(temporaryFile, pass.bytes, kPassBlock, kPlaceWriteRecord);
      held -= kPassBlock;
      changed -= kPassBlock;
      std::memmove(pass.bytes, pass.bytes + kPassBlock, held);
    }
  }
  // A file that shrank during the pass leaves part of the room unwritten.
  if (temporaryFile.position < reserved) CutBinaryAtPosition(temporaryFile, kPlaceWriteRecord);

  // The rewritten file, with the prompt file's mode and owner, is on the disk
  // before it takes the prompt file's place, and it takes it in one step:
  // there is never a moment without a prompt file. It stays open through the
  // rename, so the rename can make sure it moves this very file.
  // A stop before the replacement removes the temporary file again, so a
  // disk it filled is free again: a new file that cannot be given the old
  // one's mode and owner goes too. From the claim's check on it is kept.
  MatchModeAndOwnerOf(temporaryFile, promptFile, kPlaceReplacePrompt);
  PutFinishedFileInPlace(temporaryFile, promptName,
                         ReplacementPlaces{.sync = kPlaceSyncTemporary,
                                           .closeSource = kPlaceClosePrompt,
                                           .claimCheck = kPlaceReplacePrompt,
                                           .replace = kPlaceReplacePrompt,
                                           .closeTemporary = kPlaceCloseTemporary},
                         &promptFile);
}
