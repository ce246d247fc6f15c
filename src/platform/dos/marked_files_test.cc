// Files with DOS's hidden or system mark: the directory search never finds
// them, and what takes a name anew (TARV.CFG made with the defaults, the
// log) refuses such a file with 005 rather than replace the SysOp's own.
// DOSBox keeps the marks only on a drive of its own (a disk image); where
// the drive drops them, the tests say so and skip.
#include <gtest/gtest.h>

#include <dpmi.h>
#include <go32.h>
#include <sys/movedata.h>

#include <cstring>
#include <string>

#include "platform/directory_search.h"
#include "platform/dos/dos_calls.h"
#include "platform/error_numbers.h"
#include "platform/file_calls.h"
#include "support/temp_dir.h"

#include <filesystem>

namespace {

// One sector of the 1.44 MB floppy in drive A: through the BIOS (int 13h),
// read or written at a sector number counted from 0.
bool FloppySector(int lba, bool write, unsigned char* sector) {
  if (write) dosmemput(sector, 512, __tb);
  __dpmi_regs regs{};
  regs.h.ah = write ? 0x03 : 0x02;
  regs.h.al = 1;
  regs.h.ch = static_cast<unsigned char>(lba / 36);
  regs.h.cl = static_cast<unsigned char>(lba % 18 + 1);
  regs.h.dh = static_cast<unsigned char>((lba / 18) % 2);
  regs.h.dl = 0;
  regs.x.es = static_cast<unsigned short>(__tb >> 4);
  regs.x.bx = static_cast<unsigned short>(__tb & 0x0F);
  __dpmi_int(0x13, &regs);
  if ((regs.x.flags & 1) != 0) return false;
  if (!write) dosmemget(__tb, 512, sector);
  return true;
}

// The marks set on a file in the floppy's root directory. DOSBox's drives
// take no mark through DOS (its call answers yes and keeps nothing), so the
// marks go straight into the directory entry, as another system's ATTRIB
// would have left them; name is the entry's eleven characters.
bool Mark(const char* name, unsigned marks) {
  for (int lba = 19; lba < 33; ++lba) {  // the root directory
    unsigned char sector[512];
    if (!FloppySector(lba, false, sector)) return false;
    for (int entry = 0; entry < 512; entry += 32) {
      if (std::memcmp(sector + entry, name, 11) != 0) continue;
      sector[entry + 11] = static_cast<unsigned char>(sector[entry + 11] | marks);
      if (!FloppySector(lba, true, sector)) return false;
      unsigned attributes = 0;
      return DosGetAttributes("A:\\" +
                                  std::string(name, 8).substr(0, std::string(name, 8).find(' ')) +
                                  "." + std::string(name + 8, 3),
                              attributes) == 0 &&
             (attributes & marks) == marks;
    }
  }
  return false;
}

void RemoveFiles() {
  for (const char* name : {"A:\\MARKED.DAT", "A:\\PLAIN.DAT", "A:\\TARV.CFG"}) {
    DosSetAttributes(name, 0);
    DosDelete(name);
  }
}

// The tests' files lie in the root of A:, where Mark finds them.
class MarkedFiles : public testing::Test {
 protected:
  void SetUp() override {
    std::error_code error;
    if (!std::filesystem::is_directory("A:/", error))
      GTEST_SKIP() << "no floppy image in A: (cmake/dosbox-run -f)";
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path("A:/");
    RemoveFiles();
  }
  void TearDown() override {
    if (saved_.empty()) return;
    RemoveFiles();
    std::filesystem::current_path(saved_);
  }

 private:
  std::filesystem::path saved_;
};

const struct {
  const char* what;
  unsigned marks;
} kMarks[] = {
    {"hidden", kDosAttributeHidden},
    {"system", kDosAttributeSystem},
    {"hidden and system", kDosAttributeHidden | kDosAttributeSystem},
};

TEST_F(MarkedFiles, AreNeverFoundByTheDirectorySearch) {
  for (const auto& m : kMarks) {
    RemoveFiles();
    WriteFileBytes("MARKED.DAT", "x");
    if (!Mark("MARKED  DAT", m.marks)) GTEST_SKIP() << "this drive keeps no " << m.what << " mark";
    EXPECT_FALSE(FileExists("MARKED.DAT")) << m.what;
    EXPECT_FALSE(FileExists("MARKED.*")) << m.what;
    EXPECT_FALSE(FileExists("*.DAT")) << m.what;
    WriteFileBytes("PLAIN.DAT", "y");
    EXPECT_TRUE(FileExists("*.DAT")) << m.what << ": the plain file beside it is found";
  }
}

TEST_F(MarkedFiles, AreNotTakenAnewAsTheProgramsOwn) {
  for (const auto& m : kMarks) {
    RemoveFiles();
    WriteFileBytes("TARV.CFG", "the SysOp's settings");
    if (!Mark("TARV    CFG", m.marks)) GTEST_SKIP() << "this drive keeps no " << m.what << " mark";
    std::string target;
    EXPECT_EQ(SystemFileCalls().OwnFilePath("TARV.CFG", target), kErrorAccessDenied) << m.what;
    OpenedFile opened;
    EXPECT_EQ(SystemFileCalls().OpenOwn("TARV.CFG", OwnFileUse::kRewrite, opened),
              kErrorAccessDenied)
        << m.what;
    DosSetAttributes("TARV.CFG", 0);
    EXPECT_EQ(ReadFileBytes("TARV.CFG"), "the SysOp's settings") << m.what;
  }
}

}  // namespace
