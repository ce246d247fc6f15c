// What each system's twin (src/platform/posix/, windows/, dos/) must define,
// in one list: the rest of the headers here is the shared part's, defined
// once in src/platform/ for every system. A new system is a new folder that
// defines all of this, in files of the same names (and whatever else it
// needs inside, under names of its own).
//
// file_calls.cc (platform/file_calls.h)
//   SystemFileCalls   the table of the system's file calls, every entry
//                     filled and named (.Read = ...), the directory search
//                     (FileExists) and the name lookup (ResolveFileName)
//                     among them; each read and write notes itself with
//                     NoteReadCall / NoteWriteCall
//   HoldStops, ReleaseStops
// file_exists.cc, file_names.cc, file_moves.cc, directory_lock.cc
//                     the table's search, lookup, modes and replacement,
//                     and the directory's claim
// device_signals.cc (platform/device_signals.h)
//   InstallConsoleSignalHandlers, whose handlers note the events with
//                     NoteBreakSignal, NoteTerminalResized, NoteContinued and
//                     run RunBreakHook / RunEndingHook
// device_io.cc (platform/device_io.h)
//   WriteAllBytes, WriteMessage, MonotonicMs, CoarseMonotonicMs,
//   SleepWholeMs, ReadKeyBytes, IsTerminalInput, DiscardTerminalInput
// platform_device.cc (platform/screen_device.h)
//   OpenPlatformScreenDevice
// command_line_source.cc (platform/command_line_source.h)
//   ProcessCommandLine
// run_time_start.cc (platform/run_time_start.h)
//   StartRunTime
// an error map       the system's own error codes as the DOS numbers of
//                     platform/error_numbers.h, named for what it maps:
//                     error_from_errno (POSIX), error_from_last_error
//                     (Windows), error_from_dos_call (DOS)
//
// Shared, never in a twin: Files and UseFileCalls with FileExists and
// ResolveFileName over the table (file_calls.cc), the call counts
// (call_counts.cc), the signal counts and hooks (signal_counts.cc), the disk
// steps (disk_steps.cc), the headless device (headless_device.cc) and its
// piped keys (piped_keys.cc).
#pragma once

#include "platform/command_line_source.h"
#include "platform/device_io.h"
#include "platform/device_signals.h"
#include "platform/directory_search.h"
#include "platform/disk_steps.h"
#include "platform/error_numbers.h"
#include "platform/file_calls.h"
#include "platform/file_names.h"
#include "platform/run_time_start.h"
#include "platform/screen_device.h"
