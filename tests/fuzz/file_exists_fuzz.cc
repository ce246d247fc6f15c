// Fuzz target: FileExists' wildcard matching, on a scratch directory of a few
// entries the input names (ordinary files, hidden ones, directories, links
// to a file and dangling links), against a model of the DOS directory
// search: the first 79 characters of the pattern count; a pattern without
// wildcards is the whole name in either case; otherwise the name before the
// last dot and the extension after it are each compared as DOS compares the
// blank-padded fields of a search, "?" standing for any character or for
// the padding and "*" filling the rest of its field with "?"; only ordinary
// files (a link's target counts) that are not hidden are found.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/directory_search.h"
#include "screen/cp437.h"

namespace {

// The padding past a field's end, which only "?" matches.
constexpr int kPadding = -1;

int FieldAt(std::string_view field, std::size_t i) {
  return i < field.size() ? FoldLetter(static_cast<unsigned char>(field[i])) : kPadding;
}

bool FieldMatches(std::string_view pattern, std::string_view field) {
  const std::size_t width = pattern.size() > field.size() ? pattern.size() : field.size();
  for (std::size_t i = 0; i < width; ++i) {
    if (i < pattern.size() && pattern[i] == '*') return true;  // the rest is all "?"
    if (i < pattern.size() && pattern[i] == '?') continue;
    if (FieldAt(pattern, i) != FieldAt(field, i)) return false;
  }
  return true;
}

std::pair<std::string_view, std::string_view> Fields(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

bool ModelMatches(std::string_view pattern, std::string_view name) {
  if (pattern.find_first_of("*?") == std::string_view::npos) {
    if (pattern.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (FieldAt(pattern, i) != FieldAt(name, i)) return false;
    }
    return true;
  }
  const auto [patternName, patternExtension] = Fields(pattern);
  const auto [entryName, entryExtension] = Fields(name);
  return FieldMatches(patternName, entryName) && FieldMatches(patternExtension, entryExtension);
}

enum class EntryKind { kFile, kDirectory, kLinkToFile, kDanglingLink };

std::string TakeName(FuzzInput& input, std::string_view alphabet, std::size_t most) {
  const std::size_t length = input.Byte() % (most + 1);
  std::string name;
  for (std::size_t i = 0; i < length; ++i) name += alphabet[input.Byte() % alphabet.size()];
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  EnterEmptyScratchDirectory();
  namespace fs = std::filesystem;
  FuzzInput input(data, size);
  // A directory of its own, so the scratch directory's other files (the
  // link's target) stay out of the search.
  fs::create_directory("d");
  { std::ofstream("target.x") << "x"; }
  const std::size_t entries = input.Byte() % 6;
  std::vector<std::pair<std::string, EntryKind>> made;
  for (std::size_t e = 0; e < entries; ++e) {
    const auto kind = static_cast<EntryKind>(input.Byte() % 4);
    const std::string name = TakeName(input, "aAbB.xX~1", 12);
    if (name.empty() || name == "." || name == ".." || fs::exists(fs::symlink_status("d/" + name)))
      continue;
    switch (kind) {
      case EntryKind::kFile: {
        std::ofstream("d/" + name) << "x";
      } break;
      case EntryKind::kDirectory: fs::create_directory("d/" + name); break;
      case EntryKind::kLinkToFile: fs::create_symlink("../target.x", "d/" + name); break;
      case EntryKind::kDanglingLink: fs::create_symlink("../none", "d/" + name); break;
    }
    made.emplace_back(name, kind);
  }
  // Mostly short patterns; now and then one past the 79 characters that count.
  const std::uint8_t length = input.Byte();
  std::string pattern = TakeName(input, "aAbB.xX~1*?", 16);
  if ((length & 7) == 0) pattern = std::string(64 + length % 32, '?') + pattern;

  bool expected = false;
  const std::string counted = ("d/" + pattern).substr(0, 79).substr(2);
  for (const auto& [name, kind] : made) {
    const bool ordinary = kind == EntryKind::kFile || kind == EntryKind::kLinkToFile;
    if (ordinary && name[0] != '.' && !counted.empty() && ModelMatches(counted, name))
      expected = true;
  }
  FUZZ_CHECK(FileExists("d/" + pattern) == expected);
  return 0;
}
