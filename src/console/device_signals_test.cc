#include "console/device_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "dos/binary_file.h"
#include "support/temp_dir.h"

namespace {

constexpr ErrorPlace kPlace{kSegmentRewrite, 0x0001};

BinaryFile gFile;

// A signal that ends the program, with or without a terminal, first sends
// out what was written to binary files but still sat in their buffers, as
// DOS would write a program's files out when it ends; then the signal takes
// its usual course.
TEST(DeviceSignals, ASignalThatEndsTheProgramSendsOutWhatWasWritten) {
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    ScopedTempDir dir;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      InstallConsoleSignalHandlers(false);
      CreateBinary(gFile, "TARVPRO.TMP", kPlace);
      WriteBinary(gFile, "record 1,", 9, kPlace);
      WriteBinary(gFile, "record 2", 8, kPlace);
      raise(signal);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    EXPECT_EQ(ReadFileBytes("TARVPRO.TMP"), "record 1,record 2");
  }
}

}  // namespace
