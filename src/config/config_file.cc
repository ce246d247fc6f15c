#include "config/config_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/directory_search.h"
#include "platform/file_calls.h"
#include "platform/file_names.h"
#include "runtime/binary_file.h"
#include "runtime/file_replacement.h"
#include "runtime/runtime_error.h"
#include "texts/house_texts.h"

// Where each field lies in the file's 83 bytes.
static constexpr std::size_t kBbsNameOffset = 0;
static constexpr std::size_t kSysOpNameOffset = 33;
static constexpr std::size_t kReservedTextOffset = 66;
static constexpr std::size_t kReservedValueOffset = 79;
static constexpr std::size_t kNameCapacity = 32;
static constexpr std::size_t kReservedTextCapacity = 12;
static constexpr std::size_t kTextBlockSize = 79;  // block 1: the three text fields
static constexpr std::size_t kValueBlockSize = 4;  // block 2: the reserved value
static constexpr std::size_t kRecordSize = kTextBlockSize + kValueBlockSize;

// Each file operation's own place, so a runtime error names the call.
static constexpr ErrorPlace kLoadOpen{kSegmentConfig, 0x0001};
static constexpr ErrorPlace kLoadReadTexts{kSegmentConfig, 0x0002};
static constexpr ErrorPlace kLoadReadValue{kSegmentConfig, 0x0003};
static constexpr ErrorPlace kLoadClose{kSegmentConfig, 0x0004};
static constexpr ErrorPlace kNewCreate{kSegmentConfig, 0x0005};
static constexpr ErrorPlace kNewWriteTexts{kSegmentConfig, 0x0006};
static constexpr ErrorPlace kNewWriteValue{kSegmentConfig, 0x0007};
static constexpr ErrorPlace kNewClose{kSegmentConfig, 0x0008};
static constexpr ErrorPlace kSaveCreate{kSegmentConfig, 0x0009};
static constexpr ErrorPlace kSaveWriteTexts{kSegmentConfig, 0x000A};
static constexpr ErrorPlace kSaveWriteValue{kSegmentConfig, 0x000B};
static constexpr ErrorPlace kSaveClose{kSegmentConfig, 0x000C};

// The file is written whole beside the old one and renamed into its place,
// so a save that fails leaves the old file as it was.
static constexpr const char* kConfigTemporaryName = "TARVCFG.TMP";
// A save waits this long for a prompt-file run in the same directory to give
// up the directory's claim (see below) before it stops with error 5.
static constexpr int kClaimWaitMs = 30000;

static ConfigRecord gConfig;
// The record as it lies on disk. The bytes behind each text's length are
// kept here between load and save, so they go back to the file as they came,
// and a short file only overwrites the bytes it holds.
static std::array<std::uint8_t, kRecordSize> gImage{};
static BinaryFile gConfigFile;

static void StoreText(const ShortText& text, std::size_t offset, std::size_t capacity) {
  std::size_t length = text.size() < capacity ? text.size() : capacity;
  gImage[offset] = static_cast<std::uint8_t>(length);
  for (std::size_t i = 0; i < length; ++i) {
    gImage[offset + 1 + i] = static_cast<std::uint8_t>(text[i]);
  }
}

// A length byte beyond the field's capacity only comes from a damaged file;
// it is cut to the capacity so no text reaches into the next field.
static ShortText FetchText(std::size_t offset, std::size_t capacity) {
  std::size_t length = gImage[offset] < capacity ? gImage[offset] : capacity;
  return ShortText(reinterpret_cast<const char*>(&gImage[offset + 1]), length);
}

static void RecordToImage() {
  StoreText(gConfig.BbsName, kBbsNameOffset, kNameCapacity);
  StoreText(gConfig.SysOpName, kSysOpNameOffset, kNameCapacity);
  StoreText(gConfig.ReservedText, kReservedTextOffset, kReservedTextCapacity);
  auto value = static_cast<std::uint32_t>(gConfig.ReservedValue);
  for (std::size_t i = 0; i < kValueBlockSize; ++i) {
    gImage[kReservedValueOffset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

static void ImageToRecord() {
  gConfig.BbsName = FetchText(kBbsNameOffset, kNameCapacity);
  gConfig.SysOpName = FetchText(kSysOpNameOffset, kNameCapacity);
  gConfig.ReservedText = FetchText(kReservedTextOffset, kReservedTextCapacity);
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < kValueBlockSize; ++i) {
    value |= static_cast<std::uint32_t>(gImage[kReservedValueOffset + i]) << (8 * i);
  }
  gConfig.ReservedValue = static_cast<std::int32_t>(value);
}

static void WriteRecord(ErrorPlace texts, ErrorPlace value) {
  RecordToImage();
  WriteBinary(gConfigFile, gImage.data(), kTextBlockSize, texts);
  WriteBinary(gConfigFile, gImage.data() + kReservedValueOffset, kValueBlockSize, value);
}

// Writes the record as the whole new content of the file. The temporary file
// has a name of its own that others could plant, so the save takes the
// directory's claim, as a prompt-file run does for its temporary file. A run
// holds it only while it rewrites its prompt file, up to the replacement; the
// save waits for that rather than lose the SysOp's changes, and gives the
// claim up as soon as the file is in place. A link or anything but a regular
// file at "TARV.CFG" is refused before anything is written.
static void WriteWholeFile(ErrorPlace create, ErrorPlace texts, ErrorPlace value,
                           ErrorPlace close) {
  // A link of the SysOp's own at "TARV.CFG" is followed: the file it names
  // is the one replaced, through a temporary file beside it.
  std::string target;
  StopOnError(Files().OwnFilePath(ResolveFileName(kConfigFileName), target), create);
  const std::size_t slash = target.rfind('/');
  const std::string temporaryName = slash == std::string::npos
                                        ? kConfigTemporaryName
                                        : target.substr(0, slash + 1) + kConfigTemporaryName;
  ClaimDirectoryOf(temporaryName, kClaimWaitMs, create);
  std::string checked;
  StopOnError(Files().OwnFilePath(target, checked), create);
  CreateTemporaryBinary(gConfigFile, temporaryName, create);
  WriteRecord(texts, value);
  MatchModeAndOwner(gConfigFile, target, close);
  // Every step of the replacement stops at the save's closing place.
  PutFinishedFileInPlace(gConfigFile, target,
                         ReplacementPlaces{.sync = close,
                                           .closeSource = close,
                                           .claimCheck = close,
                                           .replace = close,
                                           .closeTemporary = close});
}

ConfigRecord& TheConfig() { return gConfig; }

void LoadOrCreateConfig() {
  if (FileExists(kConfigFileName)) {
    // What the file does not reach keeps what the record held before.
    RecordToImage();
    OpenOwnBinary(gConfigFile, kConfigFileName, kLoadOpen);
    ReadBinary(gConfigFile, gImage.data(), kTextBlockSize, kLoadReadTexts);
    ReadBinary(gConfigFile, gImage.data() + kReservedValueOffset, kValueBlockSize, kLoadReadValue);
    CloseBinary(gConfigFile, kLoadClose);
    ImageToRecord();
    return;
  }
  gConfig.BbsName = ClipText(kPlaceholderBbsName, kNameCapacity);
  gConfig.SysOpName = "The SysOp";
  gConfig.ReservedText = ClipText(kDefaultReservedText, kReservedTextCapacity);
  gConfig.ReservedValue = 0;
  WriteWholeFile(kNewCreate, kNewWriteTexts, kNewWriteValue, kNewClose);
}

void SaveConfig() { WriteWholeFile(kSaveCreate, kSaveWriteTexts, kSaveWriteValue, kSaveClose); }
