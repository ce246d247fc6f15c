// The timed wait on DOS: never shorter than asked, wherever in a clock tick
// it starts, and even where the BIOS's own wait (int 15h, function 86h)
// refuses or returns early, as it does while another wait holds its flag.
#include <gtest/gtest.h>

#include <go32.h>
#include <sys/farptr.h>
#include <time.h>

#include "platform/device_io.h"
#include "platform/dos/bios.h"

namespace {

TEST(TicksCoveringMs, CoverTheWaitFromAnyPointOfATick) {
  for (int ms : {1, 10, 54, 55, 56, 109, 110, 500, 2000}) {
    const std::uint64_t ticks = TicksCoveringMs(ms);
    // A wait that starts at the very end of a tick has one tick less.
    EXPECT_GE((ticks - 1) * 65536 * 1000, static_cast<std::uint64_t>(ms) * 1193180) << ms << " ms";
    // And no more than one tick beyond that.
    EXPECT_LT((ticks - 2) * 65536 * 1000, static_cast<std::uint64_t>(ms) * 1193180) << ms << " ms";
  }
  EXPECT_EQ(TicksCoveringMs(0), 0u);
}

// The BIOS keeps a flag at 0040:00A0 while its wait runs; with it set the
// BIOS refuses a second wait, and DJGPP's delay() then counts whole ticks,
// rounded down, so it returns within the current tick.
class BiosWaitBusy : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = _farpeekb(_dos_ds, 0x4A0);
    _farpokeb(_dos_ds, 0x4A0, 1);
  }
  void TearDown() override { _farpokeb(_dos_ds, 0x4A0, saved_); }

 private:
  unsigned char saved_ = 0;
};

// Starts a wait part way through a tick: at a tick's start, then the given
// milliseconds on, by the fine clock.
void IntoATick(int ms) {
  const std::uint32_t tick = BiosTicks();
  while (BiosTicks() == tick) {
  }
  const uclock_t from = uclock();
  while ((uclock() - from) * 1000 < static_cast<uclock_t>(ms) * UCLOCKS_PER_SEC) {
  }
}

TEST_F(BiosWaitBusy, WaitIsNeverShorterThanAsked) {
  uclock();  // the fine clock set going
  const struct {
    int intoTick;
    int ms;
  } cases[] = {{35, 30}, {50, 30}, {5, 30}, {35, 60}, {50, 100}, {20, 2}};
  for (const auto& c : cases) {
    IntoATick(c.intoTick);
    const uclock_t start = uclock();
    SleepWholeMs(c.ms);
    const uclock_t took = uclock() - start;
    EXPECT_GE(took * 1000, static_cast<uclock_t>(c.ms) * UCLOCKS_PER_SEC)
        << c.ms << " ms asked " << c.intoTick << " ms into a tick, "
        << took * 1000 / UCLOCKS_PER_SEC << " ms waited";
  }
}

}  // namespace
