// Keys piped into the real program without a terminal: every byte is one PC
// key, so a stream gives the same stored names and exit code whether it is
// there from the start or comes one byte at a time with pauses longer than a
// terminal's escape timeout.
#include <gtest/gtest.h>

#include "e2e/piped_key_streams.h"

namespace {

struct PipedKeysHeadless : testing::TestWithParam<PipedKeyStream> {};

TEST_P(PipedKeysHeadless, GiveTheSameNamesAtOnceAndOneByOne) {
  const PipedKeyStream& stream = GetParam();
  const ConfigFields expected{83, stream.bbsName, stream.sysOpName, "", 0};
  for (bool oneByOne : {false, true}) {
    SCOPED_TRACE(std::string(oneByOne ? "one by one: " : "at once: ") + HexBytes(stream.keys));
    const PipedRun run = RunWithPipedKeys({kProgramPath, "/C"}, stream.keys, oneByOne);
    EXPECT_EQ(run.exitCode, stream.exitCode) << run.output;
    EXPECT_EQ(run.config, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, PipedKeysHeadless, testing::ValuesIn(PipedKeyStreams()),
                         [](const testing::TestParamInfo<PipedKeyStream>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
