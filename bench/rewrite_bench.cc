// The rewrite pass against a plain copy of the same prompt file, the symbol
// replacement on its own, and the search over blocks of records in memory
// with each sift (0: byte by byte, as on DOS; 1: 16 at a time; 2: 32). The pass should stay
// within 1.2 times the copy (same 161-byte reads and writes, fsync and rename) and hold one record
// in memory whatever the file's size, so max_rss_kb stays flat from the
// small file to the large one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/headless_device.h"
#include "rewrite/prompt_record.h"
#include "rewrite/replace_symbol.h"
#include "rewrite/rewrite_pass.h"
#include "runtime/command_line.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"
#include "tools/prompt_file_generator.h"

namespace {

constexpr ProgressCadence kWctextCadence{14, 14};
constexpr std::uint64_t kSeed = 390;

// One scratch directory and a headless console for the whole run.
void EnterScratch() {
  static std::unique_ptr<ScopedTempDir> scratch;
  if (!scratch) {
    scratch = std::make_unique<ScopedTempDir>();
    StartScriptedConsole();
  }
}

std::size_t RecordsFor(std::int64_t megabytes) {
  return static_cast<std::size_t>(megabytes) * 1000 * 1000 / kPromptRecordSize;
}

// The prompt file of the given size, generated once, named after its size.
std::string PromptFileOf(std::int64_t megabytes) {
  EnterScratch();
  const std::string name = std::string("P").append(std::to_string(megabytes)).append("MB.DAT");
  if (access(name.c_str(), F_OK) != 0 && !WritePromptFile(name, RecordsFor(megabytes), kSeed)) {
    std::perror(name.c_str());
    std::exit(1);
  }
  return name;
}

long MaxResidentKb() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void ReportSize(benchmark::State& state, std::int64_t megabytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(RecordsFor(megabytes) * kPromptRecordSize));
  state.counters["max_rss_kb"] = static_cast<double>(MaxResidentKb());
}

void BM_RewritePass(benchmark::State& state) {
  const std::int64_t megabytes = state.range(0);
  const std::string name = PromptFileOf(megabytes);
  bool forth = true;
  for (auto _ : state) {
    // Back and forth, so every pass has the same replacements to make.
    SetCommandLineText(name + (forth ? " @0E@ @07@" : " @07@ @0E@"));
    forth = !forth;
    RewritePromptFile(kWctextCadence);
  }
  ReportSize(state, megabytes);
}

void Fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

// What the pass does with the files, without the replacement and the mark:
// 161-byte reads and writes into a new file, fsync, and rename over the old.
void BM_PlainCopy(benchmark::State& state) {
  const std::int64_t megabytes = state.range(0);
  const std::string name = PromptFileOf(megabytes);
  const std::string copy = "COPY.TMP";
  PromptRecord record;
  for (auto _ : state) {
    const int in = open(name.c_str(), O_RDWR);
    const int out = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) Fail("open");
    for (;;) {
      const ssize_t got = read(in, record.bytes.data(), record.bytes.size());
      if (got < 0) Fail("read");
      if (got == 0) break;
      if (write(out, record.bytes.data(), static_cast<std::size_t>(got)) != got) Fail("write");
    }
    if (fsync(out) != 0 || close(in) != 0 || close(out) != 0) Fail("close");
    if (std::rename(copy.c_str(), name.c_str()) != 0) Fail("rename");
  }
  ReportSize(state, megabytes);
}

// The copy again with the pass's end-of-file test before each record (the
// position and the size asked of the system), to show what that test costs.
void BM_PlainCopyWithEndTest(benchmark::State& state) {
  const std::int64_t megabytes = state.range(0);
  const std::string name = PromptFileOf(megabytes);
  const std::string copy = "COPY.TMP";
  PromptRecord record;
  for (auto _ : state) {
    const int in = open(name.c_str(), O_RDWR);
    const int out = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) Fail("open");
    for (;;) {
      struct stat st {};
      const off_t position = lseek(in, 0, SEEK_CUR);
      if (position < 0 || fstat(in, &st) != 0) Fail("end test");
      if (position >= st.st_size) break;
      const ssize_t got = read(in, record.bytes.data(), record.bytes.size());
      if (got < 0) Fail("read");
      if (write(out, record.bytes.data(), static_cast<std::size_t>(got)) != got) Fail("write");
    }
    if (fsync(out) != 0 || close(in) != 0 || close(out) != 0) Fail("close");
    if (std::rename(copy.c_str(), name.c_str()) != 0) Fail("rename");
  }
  ReportSize(state, megabytes);
}

// One step of the progress mark once the status screen is drawn (after a
// clear), on the scripted console and on the real headless device, whose
// clock is read at every write; nothing needs painting at a step.
void MarkSteps(benchmark::State& state) {
  ClearScreen();
  MoveCursor(18, 9);
  for (auto _ : state) {
    WriteText("\x08\xDB");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_MarkStep(benchmark::State& state) {
  EnterScratch();
  MarkSteps(state);
}

void BM_MarkStepHeadless(benchmark::State& state) {
  EnterScratch();
  static HeadlessDevice device(open("/dev/null", O_WRONLY | O_CLOEXEC), -1);
  ShutdownConsole();
  InitConsole(&device);
  MarkSteps(state);
  StartScriptedConsole();
}

void BM_ReplaceSymbol(benchmark::State& state) {
  PromptGenerator generator;
  SeedPromptGenerator(generator, kSeed);
  std::vector<ShortText> texts;
  std::size_t characters = 0;
  for (int i = 0; i < 10000; ++i) {
    const PromptRecord record = NextPromptRecord(generator);
    texts.emplace_back(reinterpret_cast<const char*>(record.bytes.data() + 1), record.bytes[0]);
    characters += texts.back().size();
  }
  for (auto _ : state) {
    for (const ShortText& text : texts)
      benchmark::DoNotOptimize(ReplaceSymbol(text, "@0E@", "@07@"));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * characters));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
}

// The pass's own call: each record's text replaced where it lies, in a
// copy of the record as the pass has it after the read.
void BM_ReplaceSymbolInPlace(benchmark::State& state) {
  PromptGenerator generator;
  SeedPromptGenerator(generator, kSeed);
  std::vector<PromptRecord> records;
  for (int i = 0; i < 10000; ++i) records.push_back(NextPromptRecord(generator));
  PromptRecord work;
  for (auto _ : state) {
    for (const PromptRecord& record : records) {
      work = record;
      const std::size_t length = std::min<std::size_t>(work.bytes[0], kPromptTextCapacity);
      ReplaceSymbolInPlace(reinterpret_cast<char*>(work.bytes.data() + 1), length, "@0E@", "@07@");
      benchmark::DoNotOptimize(work);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records.size()));
}

// The pass's search over whole blocks of records in memory, no file in
// the way: the generator's records (a colour code or two in most) and dense
// ones, ten items each ("Menu @0E@ " ten times), with every sift the
// processor has. Back and forth, so every round has the same replacements.
void RecordsSearch(benchmark::State& state, const std::string& records) {
  const auto kind = static_cast<SiftKind>(state.range(0));
  SymbolSearch forth = PrepareSymbolSearch("@0E@", "@07@");
  SymbolSearch back = PrepareSymbolSearch("@07@", "@0E@");
  if (kind > forth.sift) {
    state.SkipWithError("the processor lacks this sift");
    return;
  }
  forth.sift = kind;
  back.sift = kind;
  std::string buffer = records;
  buffer.append(kReadableBeyondText, '\0');
  bool there = true;
  for (auto _ : state) {
    ReplaceSymbolInRecords(reinterpret_cast<unsigned char*>(buffer.data()), records.size(),
                           there ? forth : back);
    there = !there;
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(records.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(records.size() / kPromptRecordSize));
}

void BM_RecordsSearchSparse(benchmark::State& state) {
  static const std::string records = PromptFileBytes(10000, kSeed);
  RecordsSearch(state, records);
}

void BM_RecordsSearchDense(benchmark::State& state) {
  static const std::string records = [] {
    std::string record(1, '\x64');
    for (int i = 0; i < 10; ++i) record += "Menu @0E@ ";
    record.resize(kPromptRecordSize, '\0');
    std::string all;
    for (int i = 0; i < 10000; ++i) all += record;
    return all;
  }();
  RecordsSearch(state, records);
}

// Pass and copy side by side for each size, small first, so the resident
// size after the small pass is the baseline the large one is held to.
BENCHMARK(BM_RewritePass)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainCopy)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RewritePass)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainCopy)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainCopyWithEndTest)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MarkStep);
BENCHMARK(BM_MarkStepHeadless);
BENCHMARK(BM_ReplaceSymbol)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplaceSymbolInPlace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordsSearchSparse)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordsSearchDense)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
