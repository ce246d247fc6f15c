// The Windows build, zezera21.exe, run under Wine in the same tmux harness as
// the Linux program: Wine's console shows the program's cell buffer in the
// pane, so the screen can be read back and set beside the Linux build's.
#pragma once

#include <string>
#include <vector>

#include "e2e/config_screens.h"
#include "e2e/e2e_fixture.h"
#include "e2e/process_run.h"

inline constexpr const char* kWindowsProgramPath = TARV_WINDOWS_EXE;

// The words that start a Windows program: the quiet Wine wrapper with its
// prefix and the Wine loader.
std::vector<std::string> WineLauncher();

// Runs a Windows program under Wine, without a terminal, and waits for it.
ProcessResult RunUnderWine(const std::vector<std::string>& args, const ProcessOptions& options);

// Sets or clears a file's hidden mark as Windows sees it, with Wine's attrib.
void SetHiddenMark(const std::string& directory, const std::string& name, bool hidden);

struct WindowsProgramInTerminal : ConfigModeScreens {
  WindowsProgramInTerminal() {
    program = kWindowsProgramPath;
    launcher = WineLauncher();
  }
};
