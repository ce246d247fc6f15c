// A layer over the file calls that makes chosen calls fail, in the manner of
// a wrapped environment: every call goes through to the calls that were in
// use when the layer was put on, unless a fault set up here answers it with
// a DOS error number instead. So "the 3rd write to TARVPRO.TMP gives a full
// disk", "the sync gives an I/O error", "the rename is refused", "the modes
// cannot be set" or "another run holds the claim" can be tried in process, on
// every system; so can a directory search that finds nothing and a name
// lookup that keeps the name as typed, as they do when the system fails
// them. It also notes the size each reserve asks for, and can shrink
// a file between two of its reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The kinds of call a fault can pick.
enum class FileCallKind {
  kOpenExisting,
  kOpenOwn,
  kCreateFresh,
  kRequireOwn,
  kSearch,      // FileExists: a fault finds no file
  kNameLookup,  // ResolveFileName: a fault keeps the name as typed
  kRead,
  kWrite,
  kReadAt,
  kSize,
  kSeek,
  kCut,
  kReserve,
  kSync,
  kStartWritingOut,
  kClose,
  kModes,
  kReplace,
  kClaim,
  kClaimCheck,
  kKinds,  // how many kinds there are, for a walk over all of them; no call
};

const char* FileCallKindName(FileCallKind kind);

struct FileFault {
  FileCallKind kind;
  int nth = 1;       // the nth call of that kind (on that file) fails, counting from 1
  int error = 0;     // the DOS number it gives
  std::string file;  // only calls on this name count (as the run time resolved it); empty: any
  std::size_t bytesTaken = 0;  // a failing write stores this many bytes first
  bool fromThenOn = false;     // every later call of that kind fails too
};

// Puts the layer on for its lifetime, over whatever calls are in use (the
// system's, or the power-loss recorder). One fault layer at a time.
class FaultyFileCalls {
 public:
  explicit FaultyFileCalls(std::vector<FileFault> faults);
  ~FaultyFileCalls();
  FaultyFileCalls(const FaultyFileCalls&) = delete;
  FaultyFileCalls& operator=(const FaultyFileCalls&) = delete;

  // How many faults have answered a call so far.
  int FaultsGiven() const;
  // How many calls of kind have come through so far, on any file.
  int CallsMade(FileCallKind kind) const;

  // Before the nth read of file (counting from 1), the file is cut to size
  // bytes through the descriptor being read, its position left where the
  // reads had left it, as another program shrinking it meanwhile would.
  void ShrinkBeforeRead(const std::string& file, int nth, std::int64_t size);
  // The size each reserve on file asked for, in order.
  std::vector<std::int64_t> ReservedSizes(const std::string& file) const;
};
