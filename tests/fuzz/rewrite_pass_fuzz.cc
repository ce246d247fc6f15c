// Fuzz target: the pass over a whole prompt file, for any symbols and any
// file: small files of the input's own bytes, and large ones that end at and
// around the edges of the blocks the pass reads and writes, with the input's
// bytes at the edge. The new file must be, byte for byte, the file changed
// record by record as the pass did before it worked in blocks; the mark must
// step once per record and no temporary file may be left.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "console/console.h"
#include "fuzz/fuzz_support.h"
#include "rewrite/prompt_record.h"
#include "rewrite/record_by_record_test_support.h"
#include "rewrite/rewrite_pass.h"
#include "runtime/binary_file.h"
#include "runtime/command_line.h"
#include "support/halt_capture.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"

namespace {

// Counts the mark's blocks as they are drawn.
class CountingDevice : public ScriptedConsoleDevice {
 public:
  void Glyph(std::uint8_t ch, std::uint8_t) override {
    if (ch == 0xDB) ++marks;
  }
  std::size_t marks = 0;
};

// A symbol of 1 to 24 characters, mostly of those the generated records are
// made of, so that it is found; never a blank, which would split it.
std::string TakeSymbol(FuzzInput& input) {
  static const std::string kAlphabet = "@@0Ee7AaBb#\x82\x90.";
  const std::size_t length = 1 + input.Byte() % 24;
  std::string symbol;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t b = input.Byte();
    symbol +=
        (b & 1) == 0 ? kAlphabet[(b >> 1) % kAlphabet.size()] : static_cast<char>(b > 32 ? b : '@');
  }
  return symbol;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  EnterEmptyScratchDirectory();
  FuzzInput input(data, size);
  const std::string symbol1 = TakeSymbol(input);
  const std::string symbol2 = TakeSymbol(input);
  const int cycle = 1 + input.Byte() % 8;
  const ProgressCadence cadence{cycle, 1 + input.Byte() % cycle};
  const std::uint8_t shape = input.Byte();
  std::string before;
  if (shape < 192) {
    before = input.Rest();
  } else {
    // One to three blocks, or that and the start of the record past them
    // (what one read takes), give or take up to two records.
    const std::size_t blocks = 1 + shape % 3;
    const std::size_t edge =
        blocks * kRewritePassBlock + ((shape & 4) != 0 ? kPromptRecordSize - 1 : 0);
    const int low = input.Byte();
    const int high = input.Byte();
    const int near = (low | high << 8) % (4 * static_cast<int>(kPromptRecordSize) + 1) -
                     2 * static_cast<int>(kPromptRecordSize);
    const auto length = static_cast<std::size_t>(static_cast<long>(edge) + near);
    before = GeneratedRecords(length, symbol1, input.Byte());
    const std::string patch = input.Rest();
    const std::size_t at = patch.size() < length ? length - patch.size() : 0;
    before.replace(at, std::min(patch.size(), length - at), patch.substr(0, length - at));
  }
  WriteFileBytes("WCTEXT.DAT", before);
  SetCommandLineText("WCTEXT.DAT " + symbol1 + " " + symbol2);
  FUZZ_CHECK(std::string(ParamStr(2)) == symbol1 && std::string(ParamStr(3)) == symbol2);

  static CountingDevice device;  // outlives the console's use of it
  device = CountingDevice{};
  StartScriptedConsole();
  ShutdownConsole();
  InitConsole(&device);
  const HaltOutcome outcome = RunUntilHalt([&] { RewritePromptFile(cadence); });
  FUZZ_CHECK(!outcome.exitCode.has_value());
  FUZZ_CHECK(ReadFileBytes("WCTEXT.DAT") == FileAsBefore(before, symbol1, symbol2));
  FUZZ_CHECK(device.marks == (before.size() + kPromptRecordSize - 1) / kPromptRecordSize);
  FUZZ_CHECK(!std::filesystem::exists(std::filesystem::symlink_status(kTemporaryFileName)));
  return 0;
}
