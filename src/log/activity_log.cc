#include "log/activity_log.h"

#include "platform/directory_search.h"
#include "runtime/runtime_error.h"
#include "runtime/short_text.h"
#include "runtime/text_file.h"

// The places of the log's file operations, for the runtime-error message.
static constexpr ErrorPlace kPlaceAppend{kSegmentLog, 0x0001};
static constexpr ErrorPlace kPlaceCreate{kSegmentLog, 0x0002};
static constexpr ErrorPlace kPlaceWriteLine{kSegmentLog, 0x0003};
static constexpr ErrorPlace kPlaceClose{kSegmentLog, 0x0004};

// The one log of the program, open only between OpenLog and CloseLog.
static TextFile logFile;

void OpenLog() {
  // A stop leaves the file variable open with its buffer; starting from an
  // empty one keeps anything of an earlier log out of this one.
  logFile = TextFile{};
  if (FileExists(kLogFileName)) {
    AppendText(logFile, kLogFileName, kPlaceAppend);
  } else {
    RewriteText(logFile, kLogFileName, kPlaceCreate);
  }
}

void WriteLogLine(std::string_view text) {
  WriteTextLine(logFile, ClipText(text), kPlaceWriteLine);
}

void CloseLog() { CloseText(logFile, kPlaceClose); }
