// Fuzz target: "TARV.CFG" of any bytes and any length (or none at all),
// loaded over a record the run already held, then saved. The load must take
// what the file holds of the 83-byte record and keep the rest of what was
// held, each text cut to its field's room; the save must write the 83 bytes
// back as they came, with only a length byte beyond its field's room cut.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/config_file.h"
#include "fuzz/fuzz_support.h"
#include "support/halt_capture.h"
#include "support/temp_dir.h"

namespace {

constexpr std::size_t kRecordSize = 83;
// Each text's place and room.
constexpr struct {
  std::size_t offset;
  std::size_t capacity;
} kTexts[] = {{0, 32}, {33, 32}, {66, 12}};

using Image = std::array<std::uint8_t, kRecordSize>;

// Whether a loaded text is the one the image gives, at every character the
// image knows (the bytes behind a held text that the file does not reach
// are whatever the run held there before, which the model does not know).
bool TextMatches(const ShortText& loaded, const Image& image,
                 const std::array<bool, kRecordSize>& known, std::size_t text) {
  const std::size_t offset = kTexts[text].offset;
  const std::size_t length = std::min<std::size_t>(image[offset], kTexts[text].capacity);
  if (loaded.size() != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (known[offset + 1 + i] && static_cast<std::uint8_t>(loaded[i]) != image[offset + 1 + i])
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  EnterEmptyScratchDirectory();
  FuzzInput input(data, size);
  const bool present = input.Byte() != 0xFF;
  const std::string file = input.Rest();

  // What the run held before: known texts and value, as a save would lay
  // them out.
  ConfigRecord& config = TheConfig();
  config.BbsName = "Lantern Hill BBS";
  config.SysOpName = "Night Owl";
  config.ReservedText = "RESERVED";
  config.ReservedValue = 0x01020304;
  Image image{};
  std::array<bool, kRecordSize> known{};
  const std::string held[] = {"Lantern Hill BBS", "Night Owl", "RESERVED"};
  for (std::size_t t = 0; t < 3; ++t) {
    image[kTexts[t].offset] = static_cast<std::uint8_t>(held[t].size());
    known[kTexts[t].offset] = true;
    for (std::size_t i = 0; i < held[t].size(); ++i) {
      image[kTexts[t].offset + 1 + i] = static_cast<std::uint8_t>(held[t][i]);
      known[kTexts[t].offset + 1 + i] = true;
    }
  }
  for (std::size_t i = 0; i < 4; ++i) {
    image[79 + i] = static_cast<std::uint8_t>(4 - i);
    known[79 + i] = true;
  }

  if (present) {
    WriteFileBytes(kConfigFileName, file);
    for (std::size_t i = 0; i < kRecordSize && i < file.size(); ++i) {
      image[i] = static_cast<std::uint8_t>(file[i]);
      known[i] = true;
    }
  }
  HaltOutcome outcome = RunUntilHalt([] { LoadOrCreateConfig(); });
  FUZZ_CHECK(!outcome.exitCode.has_value());
  if (present) {
    FUZZ_CHECK(TextMatches(config.BbsName, image, known, 0));
    FUZZ_CHECK(TextMatches(config.SysOpName, image, known, 1));
    FUZZ_CHECK(TextMatches(config.ReservedText, image, known, 2));
    const std::uint32_t value =
        image[79] | image[80] << 8 | image[81] << 16 | static_cast<std::uint32_t>(image[82]) << 24;
    FUZZ_CHECK(static_cast<std::uint32_t>(config.ReservedValue) == value);
    FUZZ_CHECK(ReadFileBytes(kConfigFileName) == file);
  } else {
    FUZZ_CHECK(ReadFileBytes(kConfigFileName).size() == kRecordSize);
  }

  if (present) {
    outcome = RunUntilHalt([] { SaveConfig(); });
    FUZZ_CHECK(!outcome.exitCode.has_value());
    Image saved = image;
    for (const auto& text : kTexts) {
      saved[text.offset] =
          static_cast<std::uint8_t>(std::min<std::size_t>(saved[text.offset], text.capacity));
    }
    const std::string written = ReadFileBytes(kConfigFileName);
    FUZZ_CHECK(written.size() == kRecordSize);
    for (std::size_t i = 0; i < kRecordSize; ++i) {
      FUZZ_CHECK(!known[i] || static_cast<std::uint8_t>(written[i]) == saved[i]);
    }
  }
  return 0;
}
