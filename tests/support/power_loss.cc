#include "support/power_loss.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include "platform/disk_steps.h"
#include "platform/file_calls.h"
#include "support/temp_dir.h"

namespace {

// A torn file holds the new data up to one of these boundaries: a page of
// the system's cache, and a larger block a disk may write in one go.
constexpr std::size_t kTornBlocks[] = {4 * 1024, 64 * 1024};
// Random subsets of the unsynced writes that reach the disk, after each cut.
constexpr int kSurvivingSubsets = 4;

// A write or a cut since the file's last sync: a subset of them may be on
// the disk after a reboot.
struct Unsynced {
  std::size_t offset;
  std::string bytes;  // a cut when cut is set
  bool cut = false;
};

struct FileData {
  std::string durable;
  std::string current;
  std::vector<Unsynced> unsynced;
};

struct DiskModel {
  std::vector<FileData> files;
  std::map<std::string, std::size_t> entries;         // as the run made them
  std::map<std::string, std::size_t> durableEntries;  // as the last directory sync left them
};

struct OpenFile {
  std::size_t file;
  std::string name;
  bool appends;
};

// A step the system layer took during the call being recorded.
struct SeenStep {
  DiskStep step;
  int fd;
  std::string from;
  std::string to;
};

struct Recording {
  const FileCalls* below = nullptr;
  std::vector<SeenStep> seen;
  DiskModel model;
  std::map<int, OpenFile> open;
  std::vector<std::string> events;
  std::vector<DiskModel> afterEvent;  // [0]: before the first event
};

Recording* gRecording = nullptr;

void Saw(DiskStep step, int fd, const std::string& from, const std::string& to) {
  if (gRecording != nullptr) gRecording->seen.push_back(SeenStep{step, fd, from, to});
}

unsigned SeedOfRun() {
  static const unsigned seed = [] {
    if (const char* given = std::getenv("TARV_POWER_LOSS_SEED")) {
      return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
    }
    return std::random_device{}();
  }();
  return seed;
}

const FileCalls& Below() { return *gRecording->below; }

DiskModel& Model() { return gRecording->model; }

void Note(const std::string& event) {
  gRecording->events.push_back(event);
  gRecording->afterEvent.push_back(gRecording->model);
}

std::size_t NewFile() {
  Model().files.push_back(FileData{});
  return Model().files.size() - 1;
}

// A file the run opens that the record did not know yet is taken as it is
// on the disk.
std::size_t KnownFile(int fd, const std::string& path) {
  auto it = Model().entries.find(path);
  if (it != Model().entries.end()) return it->second;
  std::string bytes;
  std::int64_t size = 0;
  if (Below().Size(fd, size) == 0 && size > 0) {
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    Below().ReadAt(fd, bytes.data(), bytes.size(), 0, got);
    bytes.resize(got);
  }
  const std::size_t file = NewFile();
  Model().files[file] = FileData{bytes, bytes, {}};
  Model().entries[path] = file;
  Model().durableEntries[path] = file;
  return file;
}

void Remove(const std::string& path) {
  if (Model().entries.erase(path) != 0) Note("remove " + path);
}

void Create(const std::string& path, int fd, bool appends) {
  const std::size_t file = NewFile();
  Model().entries[path] = file;
  gRecording->open[fd] = OpenFile{file, path, appends};
  Note("create " + path);
}

void SyncDirectory() {
  Model().durableEntries = Model().entries;
  Note("sync the directory");
}

int OpenExisting(const std::string& path, OpenedFile& opened) {
  const int err = Below().OpenExisting(path, opened);
  if (err == 0) gRecording->open[opened.fd] = OpenFile{KnownFile(opened.fd, path), path, false};
  return err;
}

int OpenOwn(const std::string& path, OwnFileUse use, OpenedFile& opened) {
  const bool existed = Model().entries.count(path) != 0;
  const int err = Below().OpenOwn(path, use, opened);
  if (err != 0) return err;
  const bool appends = use != OwnFileUse::kReadWrite;
  if (use != OwnFileUse::kRewrite) {
    gRecording->open[opened.fd] = OpenFile{KnownFile(opened.fd, path), path, appends};
  } else if (existed) {
    const std::size_t file = Model().entries[path];
    Model().files[file].current.clear();
    Model().files[file].unsynced.push_back(Unsynced{0, std::string(), true});
    gRecording->open[opened.fd] = OpenFile{file, path, appends};
    Note("empty " + path);
  } else {
    Create(path, opened.fd, appends);
  }
  return 0;
}

int CreateFresh(const std::string& path, OpenedFile& opened) {
  const int err = Below().CreateFresh(path, opened);
  if (err != 0) return err;
  Remove(path);
  Create(path, opened.fd, false);
  return 0;
}

int OwnFilePath(const std::string& path, std::string& target) {
  return Below().OwnFilePath(path, target);
}

int Read(int fd, void* data, std::size_t count, std::size_t& got) {
  return Below().Read(fd, data, count, got);
}

void Wrote(int fd, std::int64_t at, const void* data, std::size_t count) {
  auto it = gRecording->open.find(fd);
  if (it == gRecording->open.end() || count == 0) return;
  std::string& bytes = Model().files[it->second.file].current;
  const std::size_t offset = it->second.appends ? bytes.size() : static_cast<std::size_t>(at);
  if (bytes.size() < offset + count) bytes.resize(offset + count, '\0');
  bytes.replace(offset, count, static_cast<const char*>(data), count);
  const std::string written(static_cast<const char*>(data), count);
  Model().files[it->second.file].unsynced.push_back(Unsynced{offset, written});
  Note("write " + std::to_string(count) + " bytes to " + it->second.name + " at " +
       std::to_string(offset));
}

int Write(int fd, const void* data, std::size_t count, std::size_t& done) {
  const std::int64_t at = Below().OffsetAtStop(fd);
  const int err = Below().Write(fd, data, count, done);
  Wrote(fd, at, data, done);
  return err;
}

int ReadAt(int fd, void* data, std::size_t count, std::int64_t offset, std::size_t& got) {
  return Below().ReadAt(fd, data, count, offset, got);
}

int Size(int fd, std::int64_t& size) { return Below().Size(fd, size); }

int Seek(int fd, std::int64_t offset) { return Below().Seek(fd, offset); }

int Cut(int fd, std::int64_t size) {
  const int err = Below().Cut(fd, size);
  auto it = gRecording->open.find(fd);
  if (err == 0 && it != gRecording->open.end()) {
    Model().files[it->second.file].current.resize(static_cast<std::size_t>(size), '\0');
    Model().files[it->second.file].unsynced.push_back(
        Unsynced{static_cast<std::size_t>(size), std::string(), true});
    Note("cut " + it->second.name + " at " + std::to_string(size));
  }
  return err;
}

// A reserve that lengthens the file is a change of size like a cut, not yet
// durable: a reboot may find the file as long or as it was. One that only
// sets room aside is no event.
int Reserve(int fd, std::int64_t size) {
  const int err = Below().Reserve(fd, size);
  auto it = gRecording->open.find(fd);
  std::int64_t now = 0;
  if (err == 0 && it != gRecording->open.end() && Below().Size(fd, now) == 0) {
    std::string& bytes = Model().files[it->second.file].current;
    if (static_cast<std::size_t>(now) > bytes.size()) {
      bytes.resize(static_cast<std::size_t>(now), '\0');
      Model().files[it->second.file].unsynced.push_back(
          Unsynced{static_cast<std::size_t>(now), std::string(), true});
      Note("reserve " + it->second.name + " to " + std::to_string(now));
    }
  }
  return err;
}

// Only a sync the system layer itself took makes the data durable: a call
// that returns 0 without one has not put anything on the disk.
int Sync(int fd) {
  gRecording->seen.clear();
  const int err = Below().Sync(fd);
  auto it = gRecording->open.find(fd);
  for (const SeenStep& seen : gRecording->seen) {
    if (seen.step != DiskStep::kDataSync || seen.fd != fd || it == gRecording->open.end()) continue;
    FileData& file = Model().files[it->second.file];
    file.durable = file.current;
    file.unsynced.clear();
    Note("sync " + it->second.name);
  }
  gRecording->seen.clear();
  return err;
}

// A request to write out, not a promise: nothing is counted as durable.
int StartWritingOut(int fd, std::int64_t offset, std::int64_t count) {
  return Below().StartWritingOut(fd, offset, count);
}

int Close(int fd) {
  gRecording->open.erase(fd);
  return Below().Close(fd);
}

int MatchModeAndOwner(int fd, const std::string& name, const std::string& model) {
  return Below().MatchModeAndOwner(fd, name, model);
}

int MatchModeAndOwnerOf(int fd, const std::string& name, int modelFd,
                        const std::string& modelName) {
  return Below().MatchModeAndOwnerOf(fd, name, modelFd, modelName);
}

// The replacement as the system layer took it: each rename and directory
// sync it reports, in its order; the removal of an old spelling, seen on the
// disk afterwards, comes after the first directory sync.
int Replace(int fd, const std::string& temporary, const std::string& target,
            const std::string& oldSpelling) {
  gRecording->seen.clear();
  const int err = Below().Replace(fd, temporary, target, oldSpelling);
  std::vector<SeenStep> seen;
  seen.swap(gRecording->seen);
  std::size_t file = Model().files.size();
  int directorySyncs = 0;
  auto removeOldSpelling = [&] {
    auto old = Model().entries.find(oldSpelling);
    if (file == Model().files.size() || oldSpelling == target || old == Model().entries.end() ||
        old->second == file || PathExists(oldSpelling)) {
      return;
    }
    Remove(oldSpelling);
  };
  for (const SeenStep& step : seen) {
    if (step.step == DiskStep::kRename) {
      auto moved = Model().entries.find(step.from);
      if (moved == Model().entries.end()) continue;
      file = moved->second;
      Model().entries.erase(moved);
      Model().entries[step.to] = file;
      Note("rename " + step.from + " over " + step.to);
    } else if (step.step == DiskStep::kDirectorySync) {
      if (directorySyncs++ > 0) removeOldSpelling();
      SyncDirectory();
    }
  }
  removeOldSpelling();
  auto it = gRecording->open.find(fd);
  if (it != gRecording->open.end() && file != Model().files.size()) it->second.name = target;
  return err;
}

// Neither the search nor the lookup changes the disk.
bool SearchFindsFile(std::string_view name) { return Below().FileExists(name); }

std::string NameOnDisk(const std::string& typed) { return Below().ResolveFileName(typed); }

int ClaimDirectory(const std::string& path, int waitMs) {
  return Below().ClaimDirectory(path, waitMs);
}

int RequireDirectoryClaim() { return Below().RequireDirectoryClaim(); }

void ReleaseDirectory() { Below().ReleaseDirectory(); }

std::int64_t OffsetAtStop(int fd) { return Below().OffsetAtStop(fd); }

bool WriteAtStop(int fd, const void* data, std::size_t count) {
  const std::int64_t at = Below().OffsetAtStop(fd);
  const bool whole = Below().WriteAtStop(fd, data, count);
  if (whole) Wrote(fd, at, data, count);
  return whole;
}

bool IdentityOf(int fd, FileIdentity& identity) { return Below().IdentityOf(fd, identity); }

// The removal at a stop: the name goes, as a cut may undo until the
// directory is synced.
void RemoveIfStillThereAtStop(const char* path, const FileIdentity& identity) {
  Below().RemoveIfStillThereAtStop(path, identity);
  Remove(path);
}

constexpr FileCalls kRecordingCalls{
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

DirectoryImage Image(const DiskModel& model, const std::map<std::string, std::size_t>& entries,
                     bool current) {
  DirectoryImage image;
  for (const auto& [name, file] : entries) {
    image[name] = current ? model.files[file].current : model.files[file].durable;
  }
  return image;
}

}  // namespace

PowerLossRecorder::PowerLossRecorder() {
  if (gRecording != nullptr) throw std::logic_error("a power-loss recorder is on already");
  gRecording = new Recording;
  gRecording->below = &Files();
  for (const std::string& name : DirectoryEntries()) {
    const std::string bytes = ReadFileBytes(name);
    const std::size_t file = NewFile();
    Model().files[file] = FileData{bytes, bytes, {}};
    Model().entries[name] = file;
  }
  Model().durableEntries = Model().entries;
  gRecording->afterEvent.push_back(Model());
  WatchDiskSteps(Saw);
  UseFileCalls(&kRecordingCalls);
}

void PowerLossRecorder::StopRecording() {
  WatchDiskSteps(nullptr);
  UseFileCalls(gRecording->below == &SystemFileCalls() ? nullptr : gRecording->below);
}

PowerLossRecorder::~PowerLossRecorder() {
  StopRecording();
  delete gRecording;
  gRecording = nullptr;
}

std::size_t PowerLossRecorder::Events() const { return gRecording->events.size(); }

std::string PowerLossRecorder::Event(std::size_t n) const {
  return n >= 1 && n <= gRecording->events.size() ? gRecording->events[n - 1] : "the start";
}

std::vector<RebootedDirectory> PowerLossRecorder::AfterCut(std::size_t n) const {
  const DiskModel& model = gRecording->afterEvent.at(n);
  std::vector<RebootedDirectory> ways;
  ways.push_back({"entries and data as last synced", Image(model, model.durableEntries, false)});
  ways.push_back({"entries as last made, data as last synced", Image(model, model.entries, false)});
  ways.push_back({"entries as last synced, every write on the disk",
                  Image(model, model.durableEntries, true)});
  // One file at a time torn: its new data on the disk up to a block
  // boundary, its old data beyond; under the entries as last synced and as
  // last made.
  for (const auto* entries : {&model.durableEntries, &model.entries}) {
    const char* which = entries == &model.entries ? " (entries as last made)" : "";
    for (const auto& [name, file] : *entries) {
      const FileData& data = model.files[file];
      if (data.current == data.durable) continue;
      for (std::size_t block : kTornBlocks) {
        for (std::size_t at = block; at < data.current.size(); at += block) {
          // A boundary of the larger block is torn once, with it.
          const std::size_t largest = kTornBlocks[std::size(kTornBlocks) - 1];
          if (block != largest && at % largest == 0) continue;
          DirectoryImage image = Image(model, *entries, false);
          std::string torn = data.current.substr(0, at);
          if (data.durable.size() > at) torn += data.durable.substr(at);
          image[name] = torn;
          ways.push_back({name + " torn after " + std::to_string(at) + " bytes" + which, image});
        }
      }
    }
  }
  // Some of the writes and cuts since each file's sync on the disk, others
  // not, as a disk that reorders its queue may leave them.
  std::mt19937 random(SeedOfRun() + static_cast<unsigned>(n));
  for (int subset = 0; subset < kSurvivingSubsets; ++subset) {
    DirectoryImage image = Image(model, model.entries, false);
    bool any = false;
    for (const auto& [name, file] : model.entries) {
      std::string bytes = model.files[file].durable;
      for (const Unsynced& change : model.files[file].unsynced) {
        if (random() % 2 == 0) continue;
        any = true;
        if (change.cut) {
          bytes.resize(change.offset, '\0');
          continue;
        }
        if (bytes.size() < change.offset + change.bytes.size())
          bytes.resize(change.offset + change.bytes.size(), '\0');
        bytes.replace(change.offset, change.bytes.size(), change.bytes);
      }
      image[name] = bytes;
    }
    if (any) {
      ways.push_back({"a random subset of the unsynced writes on the disk (TARV_POWER_LOSS_SEED=" +
                          std::to_string(SeedOfRun()) + ", subset " + std::to_string(subset + 1) +
                          ")",
                      image});
    }
  }
  return ways;
}

DirectoryImage PowerLossRecorder::AsLeft() const {
  return Image(gRecording->model, gRecording->model.entries, true);
}
