#include "e2e/piped_key_streams.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "e2e/process_run.h"

void PrintTo(const PipedKeyStream& stream, std::ostream* out) { *out << stream.name; }

const std::vector<PipedKeyStream>& PipedKeyStreams() {
  static const std::vector<PipedKeyStream> streams = {
      // Escape ends the entry at once, and the q after it is a key.
      {"EscapeThenMoreKeys", "g1X\x1bqq", 0, kPipedOldBbs, kPipedOldSysOp},
      {"EscapeOnTheMainScreenDoesNothing",
       "\x1bg1New\r\x1b"
       "2\x1bqq",
       0, "New", kPipedOldSysOp},
      {"EscapeAndBracketAreNoCursorKey", "g1\x1b[A2Ann\rqq", 0, kPipedOldBbs, "Ann"},
      // A byte above 127 is its code page character: 82h is e acute.
      {"BytesAbove127", "g1Y9\x82Y@\rqq", 0, "Y9\x82Y@", kPipedOldSysOp},
      {"BoxAndBlockBytes", "g2\xC9\xCD\xDB\xB0\rqq", 0, kPipedOldBbs, "\xC9\xCD\xDB\xB0"},
      // 127 is the house glyph; only 8 is Backspace.
      {"DeleteIsACharacter",
       "g1AB\x7f\x08\x08"
       "C\x7f\rqq",
       0, "AC\x7f", kPipedOldSysOp},
      // 0 begins a key without a character: 0 G is Home, which acts as G,
      // and in the field the 0 and the scan code are two characters.
      {"ZeroAndScanCodeOnTheMenus", std::string("\0G1Z\r\0Q\0Q", 10), 0, "Z", kPipedOldSysOp},
      {"ZeroAndScanCodeInTheField", std::string("g2A\0HB\rqq", 9), 0, kPipedOldBbs,
       std::string("A\0HB", 4)},
      // UTF-8 of a code page character is that character; a character the
      // code page lacks is its UTF-8 bytes, as an argument is.
      {"Utf8OfTheCodePage", "g1Caf\xC3\xA9 \xE2\x95\x94\rqq", 0, "Caf\x82 \xC9", kPipedOldSysOp},
      {"Utf8OutsideTheCodePage", "g1\xE2\x82\xAC\xE2\x98\x83\rqq", 0, "\xE2\x82\xAC\xE2\x98\x83",
       kPipedOldSysOp},
      {"BrokenUtf8IsItsBytes", "g1A\xC3\r2B\xE2\x95Z\rqq", 0, "A\xC3", "B\xE2\x95Z"},
      // Ctrl-C, as a byte or as the heart glyph of its code, is the break
      // key: nothing saved, the file as loaded.
      {"CtrlCBreaks", "g1New\x03\rqq", 255, kPipedOldBbs, kPipedOldSysOp},
      {"HeartIsCtrlC", "g1New\xE2\x99\xA5\rqq", 255, kPipedOldBbs, kPipedOldSysOp},
      // The end of the input is the break key too, even after a byte that
      // might have begun a UTF-8 character.
      {"EndAfterALeadByte", "g1New\r\xC3", 255, kPipedOldBbs, kPipedOldSysOp},
  };
  return streams;
}

std::string HexBytes(const std::string& bytes) {
  std::string text;
  for (char c : bytes) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned char>(c));
    text += hex;
  }
  return text;
}

PipedRun RunWithPipedKeys(const std::vector<std::string>& command, const std::string& keys,
                          bool oneByOne) {
  ScopedTempDir dir;
  WriteConfigFile(kPipedOldBbs, kPipedOldSysOp);
  ProcessOptions options;
  options.workDir = dir.path();
  options.newSession = true;  // no controlling terminal: keys from standard input
  ProcessResult result;
  if (!oneByOne) {
    WriteFileBytes("KEYS.BIN", keys);
    options.standardInput = dir.path() + "/KEYS.BIN";
    result = RunProcess(command, options);
  } else {
    RunningProcess process;
    StartProcess(process, command, options);
    EXPECT_TRUE(ReadOutputUntil(process, "[Q]uit & Save")) << process.output;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      if (!StillRunning(process)) break;  // a break key ended it early
      TypeInto(process, keys.substr(i, 1), i + 1 == keys.size());
    }
    result = FinishProcess(process);
  }
  return {result.exitCode, ReadConfigFields(ReadFileBytes("TARV.CFG")), result.standardOutput};
}
