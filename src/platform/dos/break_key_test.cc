// The break key on DOS where no SIGINT comes (under HDPMI32, Ctrl-C and
// Ctrl-Break reach the program as BIOS keys only): the screen device finds
// it in the BIOS's keyboard buffer or break flag whenever the console
// flushes, which it does during a pass, and raises the break there.
#include <gtest/gtest.h>

#include <dpmi.h>
#include <go32.h>
#include <sys/farptr.h>

#include <cstdint>

#include "platform/device_signals.h"
#include "platform/dos/bios.h"
#include "platform/dos/video_device.h"
#include "screen/screen_model.h"

namespace {

// Puts a key word into the BIOS's buffer as the keyboard would (int 16h,
// function 05h).
void StoreKey(std::uint16_t word) {
  __dpmi_regs regs{};
  regs.h.ah = 0x05;
  regs.x.cx = word;
  __dpmi_int(0x16, &regs);
}

int gHookRuns = 0;
void CountHook() { ++gHookRuns; }

class BreakKey : public testing::Test {
 protected:
  void SetUp() override {
    BiosDiscardKeys();
    _farpokeb(_dos_ds, 0x471, static_cast<unsigned char>(_farpeekb(_dos_ds, 0x471) & 0x7F));
    gHookRuns = 0;
    SetBreakHook(CountHook);
  }
  void TearDown() override {
    SetBreakHook(nullptr);
    BiosDiscardKeys();
  }
};

TEST_F(BreakKey, IsFoundAnywhereInTheBufferAndEmptiesIt) {
  const struct {
    const char* what;
    std::uint16_t first;
    std::uint16_t second;
  } cases[] = {
      {"Ctrl-C", 0x2E03, 0},
      {"Ctrl-Break", 0x0000, 0},
      {"Ctrl-C behind a letter", 0x1E61, 0x2E03},
      {"Ctrl-Break behind Enter", 0x1C0D, 0x0000},
  };
  for (const auto& c : cases) {
    StoreKey(c.first);
    if (c.second != 0 || c.first == 0x1C0D) StoreKey(c.second);
    EXPECT_TRUE(BiosTakeBreakKey()) << c.what;
    EXPECT_FALSE(BiosKeyWaiting()) << c.what << ": the keys typed ahead go with the break";
    EXPECT_FALSE(BiosTakeBreakKey()) << c.what << ": taken once";
  }
}

TEST_F(BreakKey, LeavesOtherKeysAlone) {
  StoreKey(0x1E61);  // a
  StoreKey(0x4800);  // up arrow
  EXPECT_FALSE(BiosTakeBreakKey());
  ASSERT_TRUE(BiosKeyWaiting());
  EXPECT_EQ(BiosReadKey(), 0x1E61);
  EXPECT_EQ(BiosReadKey(), 0x4800);
}

TEST_F(BreakKey, BiosBreakFlagCounts) {
  _farpokeb(_dos_ds, 0x471, static_cast<unsigned char>(_farpeekb(_dos_ds, 0x471) | 0x80));
  EXPECT_TRUE(BiosTakeBreakKey());
  EXPECT_EQ(_farpeekb(_dos_ds, 0x471) & 0x80, 0) << "the flag is cleared";
  EXPECT_FALSE(BiosTakeBreakKey());
}

// Ctrl-Break as the BIOS gives it: int 1Bh, which the C library's handler
// counts once the program asked it to.
TEST_F(BreakKey, CtrlBreakThroughInt1BCounts) {
  CountCtrlBreak();
  EXPECT_FALSE(BiosTakeBreakKey());
  __dpmi_regs regs{};
  __dpmi_simulate_real_mode_interrupt(0x1B, &regs);
  EXPECT_TRUE(BiosTakeBreakKey());
  EXPECT_FALSE(BiosTakeBreakKey()) << "taken once";
}

// What a pass sees: the console's flush during the work finds the key and
// runs the break hook, which the console's next step acts on.
TEST_F(BreakKey, FlushDuringWorkRaisesTheBreak) {
  DosVideoDevice device;
  ScreenModel screen;
  device.Cleared(screen);
  ModelClear(screen);
  const unsigned before = BreakSignalCount();
  device.Flush(screen);
  EXPECT_EQ(gHookRuns, 0) << "no key, no break";
  StoreKey(0x2E03);
  device.Flush(screen);
  EXPECT_EQ(gHookRuns, 1);
  EXPECT_EQ(BreakSignalCount(), before + 1);
  StoreKey(0x0000);
  device.Flush(screen);
  EXPECT_EQ(gHookRuns, 2);
}

}  // namespace
