// The activity log "TARVLOG.LOG": the lines each prompt-file run, missing-file
// report and configuration change leaves, through a 128-byte buffer.
#pragma once

#include <string_view>

inline constexpr const char* kLogFileName = "TARVLOG.LOG";

// Opens the log for appending when it exists, else creates it empty.
void OpenLog();
// Appends the text (a short text: its first 255 characters) and a line end.
void WriteLogLine(std::string_view text);
// Writes out the buffer and closes the log.
void CloseLog();
