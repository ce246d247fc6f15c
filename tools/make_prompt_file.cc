// make_prompt_file: writes a made-up Wildcat prompt file for the demo, the
// tests and the benchmark, or a configuration file for the bundled sample.
//
//   make_prompt_file OUT RECORDS [SEED]
//   make_prompt_file --config OUT [BBS_NAME [SYSOP_NAME]]
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "texts/house_texts.h"
#include "tools/prompt_file_generator.h"

static int Usage() {
  std::fprintf(stderr,
               "usage: make_prompt_file OUT RECORDS [SEED]\n"
               "       make_prompt_file --config OUT [BBS_NAME [SYSOP_NAME]]\n");
  return 2;
}

static bool ParseNumber(const char* text, unsigned long long& value) {
  char* end = nullptr;
  if (text[0] == '\0' || text[0] == '-') return false;
  value = std::strtoull(text, &end, 10);
  return *end == '\0';
}

static int WriteConfig(int argc, char** argv) {
  if (argc < 3 || argc > 5) return Usage();
  const std::string bbsName = argc > 3 ? argv[3] : kPlaceholderBbsName;
  const std::string sysOpName = argc > 4 ? argv[4] : "The SysOp";
  const std::string bytes = ConfigFileBytes(bbsName, sysOpName, kDefaultReservedText, 0);
  std::FILE* out = std::fopen(argv[2], "wb");
  bool ok = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (out != nullptr && std::fclose(out) != 0) ok = false;
  if (!ok) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--config") return WriteConfig(argc, argv);
  if (argc < 3 || argc > 4) return Usage();
  unsigned long long records = 0;
  unsigned long long seed = 1;
  if (!ParseNumber(argv[2], records) || (argc == 4 && !ParseNumber(argv[3], seed))) return Usage();
  // A 32-bit build counts records in 32 bits.
  if (records > std::numeric_limits<std::size_t>::max()) return Usage();
  if (!WritePromptFile(argv[1], static_cast<std::size_t>(records), seed)) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
