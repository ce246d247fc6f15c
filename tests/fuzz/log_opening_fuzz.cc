// Fuzz target: the activity log's opening, for an existing log of any bytes
// and any length (end-of-file marks anywhere, any line ends) or none, then a
// few lines of any bytes written and the log closed. The log must be the old
// one cut at the first end-of-file mark of its last 128 bytes (a mark before
// those stays), followed by each line's first 255 characters and a carriage
// return and line feed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "log/activity_log.h"
#include "support/halt_capture.h"
#include "support/temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  EnterEmptyScratchDirectory();
  FuzzInput input(data, size);
  const std::uint8_t shape = input.Byte();
  std::vector<std::string> lines;
  for (int i = 0; i < shape % 4; ++i) {
    const std::size_t low = input.Byte();
    const std::size_t length = low + (input.Byte() & 1u) * 256u;
    lines.push_back(input.Bytes(length));
  }
  const bool present = (shape & 0x80) == 0;
  const std::string old = input.Rest();

  std::string expected;
  if (present) {
    WriteFileBytes(kLogFileName, old);
    const std::size_t tail = old.size() < 128 ? 0 : old.size() - 128;
    const std::size_t mark = old.find('\x1A', tail);
    expected = mark == std::string::npos ? old : old.substr(0, mark);
  }
  for (const std::string& line : lines) expected += line.substr(0, 255) + "\r\n";

  const HaltOutcome outcome = RunUntilHalt([&] {
    OpenLog();
    for (const std::string& line : lines) WriteLogLine(line);
    CloseLog();
  });
  FUZZ_CHECK(!outcome.exitCode.has_value());
  FUZZ_CHECK(ReadFileBytes(kLogFileName) == expected);
  return 0;
}
