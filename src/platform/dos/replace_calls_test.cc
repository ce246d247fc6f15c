// The replacement's DOS calls in their order, as DOS itself sees them: a
// few bytes of real-mode code put before DOS's int 21h note each call (AX
// and CX) and pass it on. The order is what keeps the prompt file whole
// across a power cut: the new file committed and closed, the old one
// erased, DOS's buffers written out, the rename, the archive mark set on
// the new file, the buffers written out again.
#include <gtest/gtest.h>

#include <dpmi.h>
#include <go32.h>
#include <sys/movedata.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/file_calls.h"
#include "support/temp_dir.h"

namespace {

// The recorder's memory: its code at 0, the count of calls at 40h, DOS's
// own vector at 44h and the calls noted from 50h, AX and CX of each (64 of
// them, then around again).
//   push bx
//   mov bx, cs:[40h]
//   and bx, 3Fh
//   shl bx, 2
//   mov cs:[bx+50h], ax
//   mov cs:[bx+52h], cx
//   inc word cs:[40h]
//   pop bx
//   jmp far cs:[44h]
constexpr unsigned char kRecorderCode[] = {0x53, 0x2E, 0x8B, 0x1E, 0x40, 0x00, 0x83, 0xE3, 0x3F,
                                           0xC1, 0xE3, 0x02, 0x2E, 0x89, 0x87, 0x50, 0x00, 0x2E,
                                           0x89, 0x8F, 0x52, 0x00, 0x2E, 0xFF, 0x06, 0x40, 0x00,
                                           0x5B, 0x2E, 0xFF, 0x2E, 0x44, 0x00};
constexpr unsigned kCountAt = 0x40;
constexpr unsigned kVectorAt = 0x44;
constexpr unsigned kNotedAt = 0x50;
constexpr unsigned kNotedCalls = 64;
constexpr unsigned kImageSize = kNotedAt + kNotedCalls * 4;

struct DosCall {
  unsigned ax;
  unsigned cx;
};

class DosCallRecorder {
 public:
  DosCallRecorder() {
    segment_ = __dpmi_allocate_dos_memory(kImageSize / 16, &selector_);
    if (segment_ == -1) return;
    linear_ = static_cast<unsigned long>(segment_) << 4;
    unsigned char image[kImageSize] = {};
    std::memcpy(image, kRecorderCode, sizeof kRecorderCode);
    __dpmi_get_real_mode_interrupt_vector(0x21, &old_);
    std::memcpy(image + kVectorAt, &old_.offset16, 2);
    std::memcpy(image + kVectorAt + 2, &old_.segment, 2);
    dosmemput(image, sizeof image, linear_);
    __dpmi_raddr mine{};
    mine.offset16 = 0;
    mine.segment = static_cast<unsigned short>(segment_);
    installed_ = __dpmi_set_real_mode_interrupt_vector(0x21, &mine) == 0;
  }
  ~DosCallRecorder() {
    Stop();
    if (segment_ != -1) __dpmi_free_dos_memory(selector_);
  }
  DosCallRecorder(const DosCallRecorder&) = delete;
  DosCallRecorder& operator=(const DosCallRecorder&) = delete;

  bool Installed() const { return installed_; }
  void Stop() {
    if (installed_) __dpmi_set_real_mode_interrupt_vector(0x21, &old_);
    installed_ = false;
  }
  // The calls made since the start, oldest first.
  std::vector<DosCall> Calls() const {
    unsigned short count = 0;
    dosmemget(linear_ + kCountAt, 2, &count);
    unsigned short noted[kNotedCalls * 2] = {};
    dosmemget(linear_ + kNotedAt, sizeof noted, noted);
    std::vector<DosCall> calls;
    const unsigned first = count > kNotedCalls ? count - kNotedCalls : 0;
    for (unsigned i = first; i < count; ++i) {
      calls.push_back({noted[(i % kNotedCalls) * 2], noted[(i % kNotedCalls) * 2 + 1]});
    }
    return calls;
  }

 private:
  int segment_ = -1;
  int selector_ = 0;
  unsigned long linear_ = 0;
  __dpmi_raddr old_{};
  bool installed_ = false;
};

// The calls that are steps of the order, by name; the attribute set names
// the archive mark when it sets it.
std::string Named(const std::vector<DosCall>& calls) {
  std::string text;
  for (const DosCall& call : calls) {
    switch (call.ax >> 8) {
      case 0x68: text += "commit "; break;
      case 0x3E: text += "close "; break;
      case 0x41: text += "erase "; break;
      case 0x0D: text += "flush "; break;
      case 0x56: text += "rename "; break;
      case 0x43:
        if ((call.ax & 0xFF) == 1) text += (call.cx & 0x20) != 0 ? "archive " : "marks ";
        break;
      default: break;  // seeks, the open again: not steps of the order
    }
  }
  return text;
}

TEST(DosReplaceCalls, CommitCloseEraseFlushRenameArchiveFlushInThisOrder) {
  ScopedTempDir dir;
  WriteFileBytes("OLD.DAT", "old");
  OpenedFile fresh;
  ASSERT_EQ(SystemFileCalls().CreateFresh("NEW.TMP", fresh), 0);
  std::size_t done = 0;
  ASSERT_EQ(SystemFileCalls().Write(fresh.fd, "new", 3, done), 0);
  ASSERT_EQ(SystemFileCalls().Sync(fresh.fd), 0);
  DosCallRecorder recorder;
  ASSERT_TRUE(recorder.Installed());
  const int replaced = SystemFileCalls().Replace(fresh.fd, "NEW.TMP", "OLD.DAT", "OLD.DAT");
  recorder.Stop();
  ASSERT_EQ(replaced, 0);
  EXPECT_EQ(Named(recorder.Calls()), "commit close erase flush rename archive flush ");
  EXPECT_EQ(SystemFileCalls().Close(fresh.fd), 0);
  EXPECT_EQ(ReadFileBytes("OLD.DAT"), "new");
}

}  // namespace
