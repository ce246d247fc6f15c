// The DOS layer's own faults: DOS's error numbers as the program's, the
// critical-error handler (int 24h) failing the call with the device's code,
// the command tail as the prefix holds it, the BIOS's key words, and the
// directory search's answers.
#include <gtest/gtest.h>

#include <dpmi.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "platform/device_signals.h"
#include "platform/directory_search.h"
#include "platform/dos/bios_keys.h"
#include "platform/dos/command_tail.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/error_from_dos_call.h"
#include "platform/error_numbers.h"
#include "platform/file_calls.h"
#include "platform/screen_device.h"
#include "support/temp_dir.h"

namespace {

TEST(DosErrorNumber, MapsDosAndCriticalErrorsToTheProgramsNumbers) {
  const struct {
    int dosError;
    int criticalCode;
    int expected;
  } cases[] = {
      {2, kNoCriticalError, 2},
      {3, kNoCriticalError, 3},
      {4, kNoCriticalError, 4},
      {5, kNoCriticalError, 5},
      {6, kNoCriticalError, 6},
      {15, kNoCriticalError, 15},
      {18, kNoCriticalError, 18},
      {32, kNoCriticalError, 5},
      {33, kNoCriticalError, 5},
      {80, kNoCriticalError, 5},
      {39, kNoCriticalError, 101},
      {19, kNoCriticalError, 150},
      {21, kNoCriticalError, 152},
      {31, kNoCriticalError, 162},
      {83, 0, 150},
      {83, 2, 152},
      {83, 12, 162},
      {83, kNoCriticalError, 162},
      {83, 40, 162},
      {5, 2, 152},
      {99, kNoCriticalError, 162},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DosErrorNumber(c.dosError, c.criticalCode), c.expected)
        << "DOS error " << c.dosError << ", critical code " << c.criticalCode;
  }
}

// DOS calls int 24h from real mode with the device's code in DI; the
// handler must answer "fail" (AL 3) and note the code for the call.
TEST(CriticalErrorHandler, FailsTheCallAndNotesTheDevicesCode) {
  InstallCriticalErrorHandler();
  TakeCriticalErrorCode();
  for (int code : {0, 2, 12}) {
    __dpmi_regs regs{};
    regs.x.di = static_cast<unsigned short>(code);
    regs.x.ax = 0x1A00;  // a disk error while writing, drive A:
    __dpmi_simulate_real_mode_interrupt(0x24, &regs);
    EXPECT_EQ(regs.h.al, 3) << "code " << code;
    const int noted = TakeCriticalErrorCode();
    EXPECT_EQ(noted, code);
    EXPECT_EQ(DosErrorNumber(83, noted), 150 + code);
    EXPECT_EQ(TakeCriticalErrorCode(), kNoCriticalError) << "the note is taken once";
  }
}

std::string Tail(const std::string& bytes) {
  unsigned char area[128] = {};
  for (std::size_t i = 0; i < bytes.size() && i < sizeof area; ++i)
    area[i] = static_cast<unsigned char>(bytes[i]);
  return CommandTailText(area, sizeof area);
}

TEST(CommandTailText, TakesTheTailAsThePrefixHoldsIt) {
  EXPECT_EQ(Tail(std::string("\x00\r", 2)), "");
  EXPECT_EQ(Tail("\x16 WCTEXT.DAT @0E@ @07@\r"), " WCTEXT.DAT @0E@ @07@");
  // Quotes, wildcards and "@" mean nothing here.
  EXPECT_EQ(Tail("\x0E \"a b\" *.* @x\r"), " \"a b\" *.* @x");
  // No more than the length byte says, and nothing from a carriage return on.
  EXPECT_EQ(Tail("\x03 abcdef\r"), " ab");
  EXPECT_EQ(Tail("\x09 ab\rcdef\r"), " ab");
  // A length byte beyond the prefix's 127 characters is cut there.
  std::string full(1, '\xFF');
  full += std::string(127, 'x');
  EXPECT_EQ(Tail(full), std::string(127, 'x'));
}

TEST(PcKeyFromBiosWord, GivesCharactersAndScanCodes) {
  const struct {
    std::uint16_t word;
    int key;
  } cases[] = {
      {0x1E61, 'a'},
      {0x1C0D, 13},
      {0x011B, 27},
      {0x0E08, 8},
      {0x2E03, 3},
      {0x0000, 3},  // Ctrl-Break
      {0x3B00, kScanCodeKey + 0x3B},
      {0x48E0, kScanCodeKey + 0x48},
      {0x4800, kScanCodeKey + 0x48},
      {0x8500, kScanCodeKey + 0x85},
      {0x00E0, 0xE0},
      {0x0082, 0x82},  // Alt+digits
  };
  for (const auto& c : cases) EXPECT_EQ(PcKeyFromBiosWord(c.word), c.key) << std::hex << c.word;
}

TEST(FileExistsOnDos, FindsOrdinaryFilesOnlyAndTakesWildcards) {
  ScopedTempDir dir;
  WriteFileBytes("PLAIN.DAT", "x");
  ASSERT_TRUE(std::filesystem::create_directory("SUBDIR.DAT"));
  EXPECT_TRUE(FileExists("PLAIN.DAT"));
  EXPECT_TRUE(FileExists("plain.dat"));
  EXPECT_TRUE(FileExists("*.DAT"));
  EXPECT_TRUE(FileExists("P?AIN.*"));
  EXPECT_FALSE(FileExists("SUBDIR.DAT")) << "a directory never matches";
  EXPECT_FALSE(FileExists("SUB*.*"));
  EXPECT_FALSE(FileExists("MISSING.DAT"));
  EXPECT_FALSE(FileExists("NODIR\\PLAIN.DAT"));
  EXPECT_FALSE(FileExists(""));
}

// The replacement closes and renames the file, yet its handle goes on as
// the file in its new place, at the same position.
TEST(DosReplace, KeepsTheHandleAsTheReplacedFile) {
  ScopedTempDir dir;
  WriteFileBytes("OLD.DAT", "old");
  OpenedFile fresh;
  ASSERT_EQ(SystemFileCalls().CreateFresh("NEW.TMP", fresh), 0);
  std::size_t done = 0;
  ASSERT_EQ(SystemFileCalls().Write(fresh.fd, "new", 3, done), 0);
  ASSERT_EQ(SystemFileCalls().Sync(fresh.fd), 0);
  ASSERT_EQ(SystemFileCalls().Replace(fresh.fd, "NEW.TMP", "OLD.DAT", "OLD.DAT"), 0);
  EXPECT_EQ(SystemFileCalls().Write(fresh.fd, "er", 2, done), 0);
  EXPECT_EQ(SystemFileCalls().Close(fresh.fd), 0);
  EXPECT_EQ(ReadFileBytes("OLD.DAT"), "newer");
  EXPECT_FALSE(PathExists("NEW.TMP"));
}

TEST(DosFiles, RefuseDevicesAndDirectoriesAndReportDosErrors) {
  ScopedTempDir dir;
  ASSERT_TRUE(std::filesystem::create_directory("FOLDER"));
  OpenedFile opened;
  EXPECT_EQ(SystemFileCalls().OpenExisting("NUL", opened), kErrorAccessDenied);
  EXPECT_EQ(SystemFileCalls().OpenExisting("FOLDER", opened), kErrorAccessDenied);
  EXPECT_EQ(SystemFileCalls().OpenExisting("MISSING.DAT", opened), kErrorFileNotFound);
  EXPECT_EQ(SystemFileCalls().OpenExisting("NODIR\\X.DAT", opened), kErrorPathNotFound);
  EXPECT_EQ(SystemFileCalls().CreateFresh("FOLDER", opened), kErrorAccessDenied);
}

// Without SHARE (DOSBox has none) DOS keeps no sharing: the claim is
// granted and held until it is given up, and no lock file is made.
TEST(DosClaim, IsGrantedWithoutShareAndHeldUntilReleased) {
  ScopedTempDir dir;
  if (ShareInstalled()) GTEST_SKIP() << "SHARE is loaded";
  EXPECT_EQ(SystemFileCalls().RequireDirectoryClaim(), kErrorAccessDenied);
  EXPECT_EQ(SystemFileCalls().ClaimDirectory("TARVPRO.TMP", kClaimAtOnce), 0);
  EXPECT_EQ(SystemFileCalls().RequireDirectoryClaim(), 0);
  EXPECT_FALSE(PathExists("TARVPRO.LCK"));
  SystemFileCalls().ReleaseDirectory();
  EXPECT_EQ(SystemFileCalls().RequireDirectoryClaim(), kErrorAccessDenied);
}

// A file added to takes every write at its end, wherever its position is;
// a file made anew replaces what stood at its name.
TEST(DosFiles, AppendAtTheEndAndCreateFreshOverAnOldFile) {
  ScopedTempDir dir;
  WriteFileBytes("LOG.TXT", "one\r\n");
  OpenedFile log;
  ASSERT_EQ(SystemFileCalls().OpenOwn("LOG.TXT", OwnFileUse::kAppend, log), 0);
  EXPECT_EQ(log.size, 5);
  ASSERT_EQ(SystemFileCalls().Seek(log.fd, 0), 0);
  std::size_t done = 0;
  ASSERT_EQ(SystemFileCalls().Write(log.fd, "two\r\n", 5, done), 0);
  ASSERT_EQ(SystemFileCalls().Close(log.fd), 0);
  EXPECT_EQ(ReadFileBytes("LOG.TXT"), "one\r\ntwo\r\n");

  OpenedFile fresh;
  ASSERT_EQ(SystemFileCalls().CreateFresh("LOG.TXT", fresh), 0);
  EXPECT_EQ(fresh.size, 0);
  ASSERT_EQ(SystemFileCalls().Write(fresh.fd, "new", 3, done), 0);
  std::int64_t size = -1;
  ASSERT_EQ(SystemFileCalls().Size(fresh.fd, size), 0);
  EXPECT_EQ(size, 3);
  ASSERT_EQ(SystemFileCalls().Cut(fresh.fd, 1), 0);
  ASSERT_EQ(SystemFileCalls().Close(fresh.fd), 0);
  EXPECT_EQ(ReadFileBytes("LOG.TXT"), "n");
}

int gBreakHookRuns = 0;
void CountBreakHook() { ++gBreakHookRuns; }

// DJGPP raises SIGINT for Ctrl-C and Ctrl-Break: the handler notes the
// break and runs the console's hook, and the program goes on.
TEST(DosSignals, BreakSignalIsNotedAndRunsTheHook) {
  InstallConsoleSignalHandlers(true);
  SetBreakHook(CountBreakHook);
  const unsigned before = BreakSignalCount();
  raise(SIGINT);
  EXPECT_EQ(BreakSignalCount(), before + 1);
  EXPECT_EQ(gBreakHookRuns, 1);
  SetBreakHook(nullptr);
}

}  // namespace
