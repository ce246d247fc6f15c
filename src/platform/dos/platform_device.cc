// Picks the device on DOS: the PC's own screen when standard output is the
// console, otherwise plain standard output (as DOS text in code page 437)
// with keys from standard input.
#include <memory>

#include "platform/device_signals.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/video_device.h"
#include "platform/headless_device.h"
#include "platform/screen_device.h"

ScreenDevice* OpenPlatformScreenDevice() {
  static std::unique_ptr<ScreenDevice> device;
  if (device) return device.get();
  unsigned information = 0;
  const bool console = DosDeviceInformation(1, information) == 0 &&
                       (information & (kDosDeviceIsCharacterDevice | kDosDeviceIsConsoleOutput)) ==
                           (kDosDeviceIsCharacterDevice | kDosDeviceIsConsoleOutput);
  InstallConsoleSignalHandlers(console);
  if (console) {
    device = std::make_unique<DosVideoDevice>();
  } else {
    device = std::make_unique<HeadlessDevice>(1, 0, TextEncoding::kCp437);
  }
  return device.get();
}
