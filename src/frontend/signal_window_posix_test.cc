// A signal that arrives right after a run has created its temporary file
// (TARVPRO.TMP for a prompt-file run, TARVCFG.TMP for a configuration save)
// ends the run without leaving that file behind: the file is created and
// its removal at a stop armed with stops held, so that the signal comes
// either before the file is there or after its removal is armed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "config/config_file.h"
#include "frontend/front_end.h"
#include "log/activity_log.h"
#include "platform/device_signals.h"
#include "platform/file_calls.h"
#include "runtime/command_line.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"
#include "tools/prompt_file_generator.h"

namespace {

// The system's calls, but a create that sends the process SIGTERM the
// moment the file is made, before the call returns.
FileCalls gSignalledCalls;

int CreateThenSignal(const std::string& path, OpenedFile& opened) {
  const int err = SystemFileCalls().CreateFresh(path, opened);
  raise(SIGTERM);
  return err;
}

struct WindowCase {
  const char* temporary;
  const char* commandLine;
  const char* keys;
};

TEST(SignalWindow, ASignalRightAfterTheTemporaryFileIsMadeRemovesIt) {
  for (const WindowCase& c : {WindowCase{"TARVPRO.TMP", "WCTEXT.DAT @0E@ @07@", ""},
                              WindowCase{"TARVCFG.TMP", "/C", "G1New Board\r\x1b\x01QQ"}}) {
    SCOPED_TRACE(c.temporary);
    ScopedTempDir dir;
    const std::string prompt = PromptFileBytes(300, 3);
    const std::string config = ConfigFileBytes("Harbour Light BBS", "Night SysOp", "", 0);
    WriteFileBytes("WCTEXT.DAT", prompt);
    WriteFileBytes(kConfigFileName, config);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      InstallConsoleSignalHandlers(false);
      ScriptedConsoleDevice& device = StartScriptedConsole();
      AddKeyScript(device, c.keys);
      SetCommandLineText(c.commandLine);
      gSignalledCalls = SystemFileCalls();
      gSignalledCalls.CreateFresh = CreateThenSignal;
      UseFileCalls(&gSignalledCalls);
      RunFrontEnd();
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_FALSE(PathExists(c.temporary));
    EXPECT_EQ(ReadFileBytes("WCTEXT.DAT"), prompt);
    EXPECT_EQ(ReadFileBytes(kConfigFileName), config);
  }
}

}  // namespace
