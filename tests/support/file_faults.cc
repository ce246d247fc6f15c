/*
 * Puts a layer over the file calls in use that can answer chosen calls with an error, take part of
 * a write, or cut a file just before a read. Each wrapper that can fail first counts its call and
 * looks for a matching fault, and goes on to the table below only when none answers. Descriptors
 * are traced back to the names they were opened under, so a fault can be aimed at one file. The
 * state is one module-wide Layer that lives exactly as long as the FaultyFileCalls object, and the
 * wrappers and queries depend on it.
 */
#include "support/file_faults.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string_view>

#include "platform/file_calls.h"

namespace {

struct Layer {
  const FileCalls* below = nullptr;
  std::vector<FileFault> faults;
  // A named call steps two counters, one under its own name and one under the empty name, which is
  // the total for its kind.
  std::map<std::pair<FileCallKind, std::string>, int>
      calls;                         // per kind and name, and per kind ("")
  std::map<int, std::string> names;  // open descriptors
  int given = 0;
  struct Shrink {
    std::string file;
    int nth;
    std::int64_t size;
  };
  std::vector<Shrink> shrinks;
  std::map<int, std::int64_t> readTo;  // where reads and seeks left each descriptor
  std::vector<std::pair<std::string, std::int64_t>> reserves;  // every reserve asked, in order
};

// Null while no layer is on. The functions below follow it unchecked, so they may run only between
// the constructor and the destructor.
Layer* gLayer = nullptr;

const FileCalls& Below() { return *gLayer->below; }

// A descriptor this layer did not see opened, or has seen closed, gives the empty name, so only
// faults without a file can match its calls.
std::string NameOf(int fd) {
  auto it = gLayer->names.find(fd);
  return it == gLayer->names.end() ? std::string() : it->second;
}

// Counts the call and returns the fault that answers it, if any.
const FileFault* FaultFor(FileCallKind kind, const std::string& name) {
  Layer& layer = *gLayer;
  // Both counters step before any fault is looked at, so calls answered by a fault count too. For
  // a fault on the 2nd write to A, the writes B, A, A give A the counts 1 and 2, and it answers
  // the third write.
  const int any = ++layer.calls[{kind, std::string()}];
  const int onName = name.empty() ? 0 : ++layer.calls[{kind, name}];
  for (const FileFault& fault : layer.faults) {
    if (fault.kind != kind) continue;
    // A fault without a file goes by the total for the kind; one that names another file gets 0
    // and is passed over.
    const int count = fault.file.empty() ? any : (fault.file == name ? onName : 0);
    if (count == 0) continue;
    // The first match in list order answers, so when two faults fit the same call the later one is
    // not given.
    if (count == fault.nth || (fault.fromThenOn && count > fault.nth)) {
      ++layer.given;
      return &fault;
    }
  }
  return nullptr;
}

// 0 tells the caller to go on to the layer below. A fault whose error is 0 therefore counts as
// given but lets the call through.
int Answer(FileCallKind kind, const std::string& name) {
  const FileFault* fault = FaultFor(kind, name);
  return fault != nullptr ? fault->error : 0;
}

// Only a successful open is recorded, under the path as the caller gave it. System descriptor
// numbers are reused, so the read position starts again from 0.
int Opened(int err, const std::string& path, const OpenedFile& opened) {
  if (err == 0) {
    gLayer->names[opened.fd] = path;
    gLayer->readTo[opened.fd] = 0;
  }
  return err;
}

int OpenExisting(const std::string& path, OpenedFile& opened) {
  if (const int err = Answer(FileCallKind::kOpenExisting, path)) return err;
  return Opened(Below().OpenExisting(path, opened), path, opened);
}

int OpenOwn(const std::string& path, OwnFileUse use, OpenedFile& opened) {
  if (const int err = Answer(FileCallKind::kOpenOwn, path)) return err;
  return Opened(Below().OpenOwn(path, use, opened), path, opened);
}

int CreateFresh(const std::string& path, OpenedFile& opened) {
  if (const int err = Answer(FileCallKind::kCreateFresh, path)) return err;
  return Opened(Below().CreateFresh(path, opened), path, opened);
}

int OwnFilePath(const std::string& path, std::string& target) {
  // Set before the fault is asked for, so a refused call still leaves the path in target.
  target = path;
  if (const int err = Answer(FileCallKind::kRequireOwn, path)) return err;
  return Below().OwnFilePath(path, target);
}

// A failed search finds nothing, and a failed lookup keeps the name as
// typed: what the system's calls give when the system fails them.
bool SearchFindsFile(std::string_view name) {
  if (Answer(FileCallKind::kSearch, std::string(name)) != 0) return false;
  return Below().FileExists(name);
}

std::string NameOnDisk(const std::string& typed) {
  if (Answer(FileCallKind::kNameLookup, typed) != 0) return typed;
  return Below().ResolveFileName(typed);
}

int Read(int fd, void* data, std::size_t count, std::size_t& got) {
  got = 0;
  const std::string name = NameOf(fd);
  if (const int err = Answer(FileCallKind::kRead, name)) return err;
  for (const Layer::Shrink& shrink : gLayer->shrinks) {
    // The count was stepped by Answer above, so this read is already included; a read answered by
    // a fault returns earlier and makes no cut. With nth 2 and size 100, after a first read of 512
    // bytes, the file is cut to 100 and the second read starts at 512, past the new end. The cut
    // and seeks go straight to the layer below, so they are not counted and meet no fault.
    if (!name.empty() && shrink.file == name &&
        gLayer->calls[{FileCallKind::kRead, name}] == shrink.nth) {
      // A cut may move the descriptor's position (DOS and Windows cut at
      // the position): it goes back to where the reads left it, as another
      // program's cut would leave it. The seek to the start first empties
      // what a drive keeps read ahead (DOSBox reads its host's files through
      // a buffer of 4 KiB that a cut leaves as it was), so no byte cut away
      // is read after all.
      if (const int err = Below().Cut(fd, shrink.size)) return err;
      if (const int err = Below().Seek(fd, 0)) return err;
      if (const int err = Below().Seek(fd, gLayer->readTo[fd])) return err;
    }
  }
  const int err = Below().Read(fd, data, count, got);
  // Advanced by what was really read, not by count, since a later cut seeks back to this position.
  gLayer->readTo[fd] += static_cast<std::int64_t>(got);
  return err;
}

int Write(int fd, const void* data, std::size_t count, std::size_t& done) {
  done = 0;
  if (const FileFault* fault = FaultFor(FileCallKind::kWrite, NameOf(fd))) {
    // Part of the data can reach the file before the error, as when a disk fills midway: with
    // count 4096 and bytesTaken 1000, 1000 bytes are passed down, done tells how many were taken,
    // and then the fault's error is returned. A real failure below is returned in its place.
    const std::size_t first = std::min(count, fault->bytesTaken);
    if (first > 0) {
      const int err = Below().Write(fd, data, first, done);
      if (err != 0) return err;
    }
    return fault->error;
  }
  return Below().Write(fd, data, count, done);
}

int ReadAt(int fd, void* data, std::size_t count, std::int64_t offset, std::size_t& got) {
  got = 0;
  if (const int err = Answer(FileCallKind::kReadAt, NameOf(fd))) return err;
  return Below().ReadAt(fd, data, count, offset, got);
}

int Size(int fd, std::int64_t& size) {
  if (const int err = Answer(FileCallKind::kSize, NameOf(fd))) return err;
  return Below().Size(fd, size);
}

int Seek(int fd, std::int64_t offset) {
  if (const int err = Answer(FileCallKind::kSeek, NameOf(fd))) return err;
  gLayer->readTo[fd] = offset;
  return Below().Seek(fd, offset);
}

int Cut(int fd, std::int64_t size) {
  if (const int err = Answer(FileCallKind::kCut, NameOf(fd))) return err;
  return Below().Cut(fd, size);
}

int Reserve(int fd, std::int64_t size) {
  // Recorded before the fault is asked for, so refused reserves are listed as well.
  gLayer->reserves.emplace_back(NameOf(fd), size);
  if (const int err = Answer(FileCallKind::kReserve, NameOf(fd))) return err;
  return Below().Reserve(fd, size);
}
int Sync(int fd) {
  if (const int err = Answer(FileCallKind::kSync, NameOf(fd))) return err;
  return Below().Sync(fd);
}

int StartWritingOut(int fd, std::int64_t offset, std::int64_t count) {
  if (const int err = Answer(FileCallKind::kStartWritingOut, NameOf(fd))) return err;
  return Below().StartWritingOut(fd, offset, count);
}

// The descriptor is gone whatever the close says, as with the system's.
int Close(int fd) {
  const std::string name = NameOf(fd);
  // The name is copied first because the fault is matched after this entry is gone. The real close
  // comes before that match, so a faulted close leaks no descriptor, and the fault's error takes
  // precedence over the real result.
  gLayer->names.erase(fd);
  const int err = Below().Close(fd);
  if (const int fault = Answer(FileCallKind::kClose, name)) return fault;
  return err;
}

int MatchModeAndOwner(int fd, const std::string& name, const std::string& model) {
  if (const int err = Answer(FileCallKind::kModes, name)) return err;
  return Below().MatchModeAndOwner(fd, name, model);
}

int MatchModeAndOwnerOf(int fd, const std::string& name, int modelFd,
                        const std::string& modelName) {
  if (const int err = Answer(FileCallKind::kModes, name)) return err;
  return Below().MatchModeAndOwnerOf(fd, name, modelFd, modelName);
}

int Replace(int fd, const std::string& temporary, const std::string& target,
            const std::string& oldSpelling) {
  // Matched by the temporary file's name; a fault that names the target does not fire here.
  if (const int err = Answer(FileCallKind::kReplace, temporary)) return err;
  return Below().Replace(fd, temporary, target, oldSpelling);
}

int ClaimDirectory(const std::string& path, int waitMs) {
  if (const int err = Answer(FileCallKind::kClaim, path)) return err;
  return Below().ClaimDirectory(path, waitMs);
}

int RequireDirectoryClaim() {
  // There is no name to match, so only a fault with an empty file can answer this call.
  if (const int err = Answer(FileCallKind::kClaimCheck, std::string())) return err;
  return Below().RequireDirectoryClaim();
}

// From here to the table the wrappers only pass on: these calls are not counted and cannot be made
// to fail.
void ReleaseDirectory() { Below().ReleaseDirectory(); }

std::int64_t OffsetAtStop(int fd) { return Below().OffsetAtStop(fd); }

bool WriteAtStop(int fd, const void* data, std::size_t count) {
  return Below().WriteAtStop(fd, data, count);
}

bool IdentityOf(int fd, FileIdentity& identity) { return Below().IdentityOf(fd, identity); }

void RemoveIfStillThereAtStop(const char* path, const FileIdentity& identity) {
  Below().RemoveIfStillThereAtStop(path, identity);
}

// Designated initializers must keep the order in which FileCalls declares its members, so a new
// call goes in at the matching place.
constexpr FileCalls kFaultyCalls{
    .OpenExisting = OpenExisting,
    .OpenOwn = OpenOwn,
    .CreateFresh = CreateFresh,
    .OwnFilePath = OwnFilePath,
    .FileExists = SearchFindsFile,
    .ResolveFileName = NameOnDisk,
    .Read = Read,
    .Write = Write,
    .ReadAt = ReadAt,
    .Size = Size,
    .Seek = Seek,
    .Cut = Cut,
    .Reserve = Reserve,
    .Sync = Sync,
    .StartWritingOut = StartWritingOut,
    .Close = Close,
    .MatchModeAndOwner = MatchModeAndOwner,
    .MatchModeAndOwnerOf = MatchModeAndOwnerOf,
    .Replace = Replace,
    .ClaimDirectory = ClaimDirectory,
    .RequireDirectoryClaim = RequireDirectoryClaim,
    .ReleaseDirectory = ReleaseDirectory,
    .OffsetAtStop = OffsetAtStop,
    .WriteAtStop = WriteAtStop,
    .IdentityOf = IdentityOf,
    .RemoveIfStillThereAtStop = RemoveIfStillThereAtStop,
};

}  // namespace

// Without a default label, a compiler that warns about unhandled enumerators can point out a new
// kind that has no text here.
const char* FileCallKindName(FileCallKind kind) {
  switch (kind) {
    case FileCallKind::kOpenExisting: return "open";
    case FileCallKind::kOpenOwn: return "open own file";
    case FileCallKind::kCreateFresh: return "create";
    case FileCallKind::kRequireOwn: return "look at own file";
    case FileCallKind::kSearch: return "directory search";
    case FileCallKind::kNameLookup: return "name lookup";
    case FileCallKind::kRead: return "read";
    case FileCallKind::kWrite: return "write";
    case FileCallKind::kReadAt: return "read at";
    case FileCallKind::kSize: return "size";
    case FileCallKind::kSeek: return "seek";
    case FileCallKind::kCut: return "cut";
    case FileCallKind::kReserve: return "reserve";
    case FileCallKind::kSync: return "sync";
    case FileCallKind::kStartWritingOut: return "start writing out";
    case FileCallKind::kClose: return "close";
    case FileCallKind::kModes: return "modes";
    case FileCallKind::kReplace: return "replace";
    case FileCallKind::kClaim: return "claim";
    case FileCallKind::kClaimCheck: return "claim still held";
    case FileCallKind::kKinds: break;
  }
  return "?";
}

FaultyFileCalls::FaultyFileCalls(std::vector<FileFault> faults) {
  // One layer of this kind at a time: its state is the module's.
  if (gLayer != nullptr) throw std::logic_error("a fault layer is on already");
  // The check above throws before anything is changed, so the layer already on keeps working.
  gLayer = new Layer;
  // Taken before the switch to kFaultyCalls; afterwards Files() could give this same table, and
  // each wrapper would call itself without end.
  gLayer->below = &Files();
  gLayer->faults = std::move(faults);
  UseFileCalls(&kFaultyCalls);
}

FaultyFileCalls::~FaultyFileCalls() {
  // The earlier table goes back before the layer is deleted, because a call through kFaultyCalls
  // after that would follow a dead pointer.
  UseFileCalls(gLayer->below == &SystemFileCalls() ? nullptr : gLayer->below);
  delete gLayer;
  gLayer = nullptr;
}

int FaultyFileCalls::FaultsGiven() const { return gLayer->given; }

int FaultyFileCalls::CallsMade(FileCallKind kind) const {
  // Looked up with find, so asking about a kind that was never called adds no entry. Calls
  // answered by a fault are included.
  auto it = gLayer->calls.find({kind, std::string()});
  return it == gLayer->calls.end() ? 0 : it->second;
}

void FaultyFileCalls::ShrinkBeforeRead(const std::string& file, int nth, std::int64_t size) {
  // nth counts reads of the file since the layer went on, not since this call: after three reads,
  // 4 means the next one.
  gLayer->shrinks.push_back({file, nth, size});
}

std::vector<std::int64_t> FaultyFileCalls::ReservedSizes(const std::string& file) const {
  std::vector<std::int64_t> sizes;
  for (const auto& [name, size] : gLayer->reserves) {
    if (name == file) sizes.push_back(size);
  }
  return sizes;
}
