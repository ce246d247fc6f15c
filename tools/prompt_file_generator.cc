/*
 * Turns a seed into prompt records, kept in a string or written to a file, and separately lays out
 * configuration bytes. Each random draw advances the one state word in PromptGenerator, so a
 * record depends on the seed and on every draw before it. PromptFileBytes and WritePromptFile both
 * seed a generator and loop over NextPromptRecord, which keeps their output equal. Adding,
 * dropping or reordering a draw or a table entry changes what existing seeds give.
 */
#include "tools/prompt_file_generator.h"

#include <algorithm>
#include <array>
#include <cstdio>

// A small generator of our own (splitmix64), so a seed gives the same file
// with every compiler and library.
static std::uint64_t NextRandom(PromptGenerator& generator) {
  std::uint64_t z = (generator.state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// A number from 0 to limit - 1.
static std::size_t Pick(PromptGenerator& generator, std::size_t limit) {
  // limit must not be 0. The remainder is taken in 64 bits before narrowing, so a 32-bit build
  // picks the same number.
  return static_cast<std::size_t>(NextRandom(generator) % limit);
}

static constexpr std::array<std::string_view, 12> kColourCodes = {
    "@0E@", "@07@", "@1F@", "@0F@", "@0B@", "@0A@", "@0C@", "@09@", "@4F@", "@3F@", "@0D@", "@70@",
};

// No entry is empty, so MakePromptText never returns an empty text; NextPromptRecord needs that
// for its stale tail.
static constexpr std::array<std::string_view, 40> kPromptWords = {
    "Enter your first name",
    "Enter your last name",
    "Password",
    "Main Menu",
    "Command",
    "Press [ENTER] to continue",
    "Sorry, that is not a valid choice.",
    "Time left today:",
    "minutes",
    "Message Menu",
    "File Menu",
    "Download which file?",
    "Upload a file",
    "Thank you for calling!",
    "Read new messages",
    "Join which conference?",
    "More [Y]es, [N]o, [C]ontinuous?",
    "Log off now?",
    "Bulletins",
    "Who is online",
    "Scanning for new files...",
    "Your choice",
    "Quit",
    "Help",
    "Expert mode is now",
    "ON",
    "OFF",
    "Enter the message subject",
    "To:",
    "From:",
    "Private message?",
    "Protocol:",
    "Zmodem",
    "Transfer aborted.",
    "Your account has been created.",
    "Please wait...",
    "Checking your mail...",
    "You have new mail waiting!",
    "Chat with the SysOp",
    "The SysOp is not available right now.",
};

// Builds one prompt text of at most 160 characters.
static std::string MakePromptText(PromptGenerator& generator) {
  std::string text;
  const std::size_t parts = 1 + Pick(generator, 6);
  for (std::size_t part = 0; part < parts; ++part) {
    if (Pick(generator, 3) != 0) {
      std::string code(kColourCodes[Pick(generator, kColourCodes.size())]);
      // Now and then a code typed in lower case, as some SysOps do.
      if (Pick(generator, 25) == 0)
        std::transform(code.begin(), code.end(), code.begin(), [](char ch) {
          // Digits and the @ signs pass through: "@0E@" becomes "@0e@".
          return (ch >= 'A' && ch <= 'F') ? static_cast<char>(ch + ('a' - 'A')) : ch;
        });
      text += code;
    }
    text += kPromptWords[Pick(generator, kPromptWords.size())];
    if (part + 1 < parts) text += ' ';
  }
  if (Pick(generator, 2) == 0) text += "@07@";
  // A few prompts are drawn out to the full width with a rule.
  if (Pick(generator, 20) == 0) text.resize(kPromptTextCapacity, '\xC4');
  // Six parts can overrun the width; the cut may fall inside a word or a colour code.
  if (text.size() > kPromptTextCapacity) text.resize(kPromptTextCapacity);
  return text;
}

void SeedPromptGenerator(PromptGenerator& generator, std::uint64_t seed) { generator.state = seed; }

PromptRecord NextPromptRecord(PromptGenerator& generator) {
  PromptRecord record;
  const std::size_t kind = Pick(generator, 100);
  std::string text;
  if (kind >= 8) text = MakePromptText(generator);  // 8 in 100 are empty
  // About one record in five was shortened at some time and still holds the
  // tail of its longer, earlier text after the new one.
  if (kind < 3 || kind >= 80) {
    const std::string earlier = MakePromptText(generator);
    // The new text must end up shorter than the earlier one, or no tail would show. For an earlier
    // text of 100 characters the draw is 0 to 100; 80 gives 80 * 3 / 4 = 60, so 40 old characters
    // stay. A text already shorter, such as the empty one of kinds 0 to 2, is kept.
    if (text.size() >= earlier.size()) text.resize(Pick(generator, earlier.size() + 1) * 3 / 4);
    std::copy(earlier.begin(), earlier.end(), record.bytes.begin() + 1);
  }
  record.bytes[0] = static_cast<std::uint8_t>(text.size());
  // Laid over the earlier text, so this copy has to come second; the other order would overwrite
  // the new text.
  std::copy(text.begin(), text.end(), record.bytes.begin() + 1);
  return record;
}

std::string PromptFileBytes(std::size_t records, std::uint64_t seed) {
  PromptGenerator generator;
  SeedPromptGenerator(generator, seed);
  std::string bytes;
  bytes.reserve(records * kPromptRecordSize);
  for (std::size_t i = 0; i < records; ++i) {
    const PromptRecord record = NextPromptRecord(generator);
    bytes.append(reinterpret_cast<const char*>(record.bytes.data()), record.bytes.size());
  }
  return bytes;
}

bool WritePromptFile(const std::string& name, std::size_t records, std::uint64_t seed) {
  std::FILE* out = std::fopen(name.c_str(), "wb");
  if (out == nullptr) return false;
  PromptGenerator generator;
  SeedPromptGenerator(generator, seed);
  bool ok = true;
  for (std::size_t i = 0; i < records && ok; ++i) {
    const PromptRecord record = NextPromptRecord(generator);
    ok = std::fwrite(record.bytes.data(), 1, record.bytes.size(), out) == record.bytes.size();
  }
  // Buffered bytes may be written only at the close, so its result counts too. After a failure the
  // partial file stays.
  if (std::fclose(out) != 0) ok = false;
  return ok;
}

// Adds capacity + 1 bytes whatever the text's length, so the next field's offset is fixed. The
// length byte limits capacity to 255.
static void AppendField(std::string& bytes, std::string_view text, std::size_t capacity) {
  const std::size_t length = std::min(text.size(), capacity);
  bytes += static_cast<char>(length);
  bytes.append(text.substr(0, length));
  bytes.append(capacity - length, '\0');
}

std::string ConfigFileBytes(std::string_view bbsName, std::string_view sysOpName,
                            std::string_view reservedText, std::int32_t reservedValue) {
  std::string bytes;
  AppendField(bytes, bbsName, 32);
  AppendField(bytes, sysOpName, 32);
  AppendField(bytes, reservedText, 12);
  // Unsigned, so a negative value splits into its two's complement bytes: -2 becomes 0xFFFFFFFE,
  // stored as FE FF FF FF.
  const auto value = static_cast<std::uint32_t>(reservedValue);
  for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((value >> shift) & 0xFF);
  return bytes;
}
