#include "runtime/runtime_error.h"

#include <cstdio>

#include "platform/device_io.h"
#include "runtime/halt.h"

std::string RuntimeErrorText(int code, ErrorPlace place) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.", code,
                static_cast<unsigned>(place.segment), static_cast<unsigned>(place.offset));
  return text;
}

void RunError(int code, ErrorPlace place) {
  // The console shows its last screen and gives the terminal back first, so
  // the message lands below that screen in the terminal's normal mode rather
  // than being painted over. Then straight to the descriptor: nothing of the
  // program's own buffers is flushed on the way out.
  RunStopHooks();
  // Nowhere to report it: the exit code still tells.
  std::string line = RuntimeErrorText(code, place);
  line.push_back('\n');
  WriteMessage(1, line);
  HaltProgram(code);
}
