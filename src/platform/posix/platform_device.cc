// Picks the device on POSIX systems: the controlling terminal when /dev/tty
// can be opened, otherwise plain standard output with keys from standard
// input.
#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "platform/device_signals.h"
#include "platform/headless_device.h"
#include "platform/posix/terminal_device.h"
#include "platform/posix/terminal_facts.h"
#include "platform/screen_device.h"

ScreenDevice* OpenPlatformScreenDevice() {
  static std::unique_ptr<ScreenDevice> device;
  if (device) return device.get();
  // The controlling terminal, even when standard input and output are
  // redirected: the screen belongs on the terminal, as on the PC.
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0 && isatty(fd) == 1) {
    // The handlers come first, so a signal during the switch to raw mode
    // still finds the terminal's modes to give back.
    InstallConsoleSignalHandlers(true);
    const TerminalKind kind = ChooseTerminalKind(GatherTerminalFacts(fd));
    auto terminal = std::make_unique<TerminalDevice>(fd, true, kind);
    if (terminal->Ready()) {
      device = std::move(terminal);
      return device.get();
    }
    terminal.reset();  // closes fd
  } else if (fd >= 0) {
    close(fd);
  }
  InstallConsoleSignalHandlers(false);
  device = std::make_unique<HeadlessDevice>(1, 0);
  return device.get();
}
