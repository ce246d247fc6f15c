/*
 * Pins DetectCpu to class 4, then uses that same number as the index into CpuNames, whose used
 * entries must each fit in five characters.
 */
#include "console/cpu_detect.h"

#include <gtest/gtest.h>

TEST(CpuDetect, EveryProcessorThisRunsOnIsShownAs80486) {
  std::uint8_t cpu = DetectCpu();
  EXPECT_EQ(cpu, 4);
  EXPECT_EQ(CpuNames[cpu], "80486");
}

TEST(CpuDetect, NamesTableAndTheirFieldCapacity) {
  const char* expected[] = {"8086", "80286", "80386", "80486"};
  for (std::size_t index = 1; index <= 4; ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(CpuNames[index], expected[index - 1]);
    EXPECT_LE(CpuNames[index].size(), 5u);  // a short text of capacity 5
  }
}
