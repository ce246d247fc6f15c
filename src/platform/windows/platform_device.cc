// Picks the device on Windows: the console when standard output is one,
// otherwise plain standard output with keys from standard input.
#include <windows.h>

#include <memory>

#include "platform/device_signals.h"
#include "platform/headless_device.h"
#include "platform/screen_device.h"
#include "platform/windows/console_device.h"

ScreenDevice* OpenPlatformScreenDevice() {
  static std::unique_ptr<ScreenDevice> device;
  if (device) return device.get();
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (output != INVALID_HANDLE_VALUE && output != nullptr && GetConsoleMode(output, &mode)) {
    // Keys come from the console itself even when standard input is
    // redirected, as a terminal's keys do.
    HANDLE input =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (input != INVALID_HANDLE_VALUE) {
      // The handlers come first, so a close during the switch of modes still
      // finds the modes to give back.
      InstallConsoleSignalHandlers(true);
      auto console = std::make_unique<WindowsConsoleDevice>(output, input);
      if (console->Ready()) {
        device = std::move(console);
        return device.get();
      }
    }
  }
  InstallConsoleSignalHandlers(false);
  device = std::make_unique<HeadlessDevice>(1, 0);
  return device.get();
}
