// Keys piped into the real program without a terminal: every byte is one PC
// key, so a stream gives the same stored names, exit code and output whether
// it is there from the start or comes one byte at a time with pauses longer
// than a terminal's escape timeout.
#include <gtest/gtest.h>

#include "e2e/piped_key_streams.h"

namespace {

struct PipedKeysHeadless : testing::TestWithParam<PipedKeyStream> {};

TEST_P(PipedKeysHeadless, GiveTheSameNamesAtOnceAndOneByOne) {
  const PipedKeyStream& stream = GetParam();
  const ConfigFields expected{83, stream.bbsName, stream.sysOpName, "", 0};
  std::string outputs[2];
  for (bool oneByOne : {false, true}) {
    SCOPED_TRACE(std::string(oneByOne ? "one by one: " : "at once: ") + HexBytes(stream.keys));
    const PipedRun run = RunWithPipedKeys({kProgramPath, "/C"}, stream.keys, oneByOne);
    EXPECT_EQ(run.exitCode, stream.exitCode) << run.output;
    EXPECT_EQ(run.config, expected);
    outputs[oneByOne] = run.output;
  }
  // The screens written are the program's, not the keys' timing: typing
  // into a field writes nothing more, and a break writes its screen once
  // more only because the ^C changed it, at either speed.
  EXPECT_EQ(outputs[1], outputs[0]) << HexBytes(stream.keys);
}

INSTANTIATE_TEST_SUITE_P(Streams, PipedKeysHeadless, testing::ValuesIn(PipedKeyStreams()),
                         [](const testing::TestParamInfo<PipedKeyStream>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
