// The claim a run lays on a directory while it makes, fills and renames one
// of the program's temporary files there, so two runs never share one. The
// system drops the claim when the process ends, however it ends.
#pragma once

#include <string>

#include "dos/runtime_error.h"

// No waiting: a directory that another run holds stops the program at once.
inline constexpr int kClaimAtOnce = 0;

// Claims the directory that holds path (a temporary file's name). While
// another process holds it, checks again now and then for up to waitMs, then
// stops with runtime error 5 at place, having changed nothing. The claim lasts
// until ReleaseDirectory or the end of the process; claiming the directory
// already held again is no change, claiming another one gives up the first.
void ClaimDirectoryOf(const std::string& path, int waitMs, ErrorPlace place);

// Error 5 at place unless the claim still holds (on POSIX systems: the lock
// file's name still holds the very file that is locked), made just before a
// temporary file takes its target's place.
void RequireDirectoryClaim(ErrorPlace place);

// Gives the claim up; nothing happens when none is held.
void ReleaseDirectory();
