#include "platform/dos/bios.h"

#include "platform/device_io.h"
#include "platform/device_signals.h"
#include "platform/dos/bios_keys.h"
#include "platform/screen_device.h"

#include <dpmi.h>
#include <go32.h>
#include <sys/farptr.h>
#include <sys/movedata.h>

namespace {

constexpr unsigned long kVideoMemory = 0xB8000;

// Both key calls test this bit, so that the check and the read use the same set of calls and agree
// on which keys count.
bool EnhancedKeyboard() { return (_farpeekb(_dos_ds, 0x496) & 0x10) != 0; }

}  // namespace

bool BiosKeyWaiting() {
  __dpmi_regs regs{};
  regs.h.ah = EnhancedKeyboard() ? 0x11 : 0x01;
  __dpmi_int(0x16, &regs);
  return (regs.x.flags & 0x40) == 0;  // ZF clear: a key waits
}

std::uint16_t BiosReadKey() {
  __dpmi_regs regs{};
  regs.h.ah = EnhancedKeyboard() ? 0x10 : 0x00;
  __dpmi_int(0x16, &regs);
  return regs.x.ax;
}

void CountCtrlBreak() { _go32_want_ctrl_break(1); }

bool BiosTakeBreakKey() {
  // Ctrl-Break sets bit 7 of 0040:0071, puts a key word of 0 in the buffer
  // and calls int 1Bh, whose handler (the C library's) counts it; Ctrl-C is
  // a key with character 3. Under some DPMI hosts neither raises SIGINT, so
  // the program looks for itself.
  const unsigned char breakFlag = _farpeekb(_dos_ds, 0x471);
  bool found = (breakFlag & 0x80) != 0;
  if (_go32_was_ctrl_break_hit() != 0) found = true;
  // The buffer: head and tail as offsets in segment 40h, within the bounds
  // the AT BIOS keeps at 0040:0080 and 0040:0082 (before it, 1Eh to 3Eh).
  unsigned start = _farpeekw(_dos_ds, 0x480);
  unsigned end = _farpeekw(_dos_ds, 0x482);
  if (start == 0 || end <= start || end > 0x100) {
    start = 0x1E;
    end = 0x3E;
  }
  const unsigned head = _farpeekw(_dos_ds, 0x41A);
  const unsigned tail = _farpeekw(_dos_ds, 0x41C);
  if (head < start || head >= end || tail < start || tail >= end) return found;
  for (unsigned at = head; !found && at != tail; at = at + 2 >= end ? start : at + 2) {
    const std::uint16_t word = _farpeekw(_dos_ds, 0x400 + at);
    found = word == 0 || (word & 0xFF) == 3;
  }
  if (!found) return false;
  _farpokeb(_dos_ds, 0x471, static_cast<unsigned char>(breakFlag & 0x7F));
  _farpokew(_dos_ds, 0x41A, static_cast<std::uint16_t>(tail));
  return true;
}

// The bound of 64 ends the loop even if keys keep arriving.
void BiosDiscardKeys() {
  for (int n = 0; n < 64 && BiosKeyWaiting(); ++n) BiosReadKey();
}

int WaitForBiosKey(int timeoutMs, unsigned& breaksSeen) {
  const std::uint64_t deadline =
      timeoutMs >= 0 ? MonotonicMs() + static_cast<std::uint64_t>(timeoutMs) : 0;
  for (;;) {
    const unsigned breaks = BreakSignalCount();
    if (breaks != breaksSeen) {
      breaksSeen = breaks;
      return kReadTimeout;
    }
    // A Ctrl-Break the C library counted leaves no key to read.
    if (_go32_was_ctrl_break_hit() != 0) {
      RaiseBreakSignal();
      continue;
    }
    if (BiosKeyWaiting()) return PcKeyFromBiosWord(BiosReadKey());
    if (timeoutMs >= 0 && MonotonicMs() >= deadline) return kReadTimeout;
    // Under a multitasker (Windows, OS/2, DOSEMU) the time goes to others.
    __dpmi_yield();
  }
}

BiosVideoState BiosVideo() {
  BiosVideoState state;
  state.mode = _farpeekb(_dos_ds, 0x449) & 0x7F;
  state.columns = _farpeekw(_dos_ds, 0x44A);
  // The row count is kept from the EGA on; before it, 25.
  const int lastRow = _farpeekb(_dos_ds, 0x484);
  // The byte holds the last row's number from 0: 49 means 50 rows.
  state.rows = lastRow == 0 ? 25 : lastRow + 1;
  state.page = _farpeekb(_dos_ds, 0x462);
  return state;
}

void BiosSetTextMode() {
  __dpmi_regs regs{};
  regs.x.ax = 0x0003;
  __dpmi_int(0x10, &regs);
}

void BiosShowPageZero() {
  __dpmi_regs regs{};
  regs.x.ax = 0x0500;
  __dpmi_int(0x10, &regs);
}

void BiosSetCursor(int column, int row) {
  __dpmi_regs regs{};
  regs.h.ah = 0x02;
  regs.h.bh = 0;
  regs.h.dh = static_cast<unsigned char>(row);
  regs.h.dl = static_cast<unsigned char>(column);
  __dpmi_int(0x10, &regs);
}

void BiosCursor(int& column, int& row) {
  __dpmi_regs regs{};
  regs.h.ah = 0x03;
  regs.h.bh = 0;
  __dpmi_int(0x10, &regs);
  column = regs.h.dl;
  row = regs.h.dh;
}

void BiosBell() {
  __dpmi_regs regs{};
  regs.x.ax = 0x0E07;
  regs.x.bx = 0;
  __dpmi_int(0x10, &regs);
}

std::uint32_t BiosTicks() { return _farpeekl(_dos_ds, 0x46C); }

void PutScreenCells(int offset, const std::uint16_t* cells, int count) {
  dosmemput(cells, static_cast<std::size_t>(count) * 2,
            kVideoMemory + static_cast<unsigned long>(offset) * 2);
}

void GetScreenCells(int offset, std::uint16_t* cells, int count) {
  dosmemget(kVideoMemory + static_cast<unsigned long>(offset) * 2,
            static_cast<std::size_t>(count) * 2, cells);
}
