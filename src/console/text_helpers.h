// Shared helpers of the whole program: upper-casing a short text and the
// directory search that tells whether an ordinary file exists.
#pragma once

#include "dos/short_text.h"

// A copy in which a-z become A-Z; every other byte, the accented letters of
// code page 437 included, stays.
ShortText UpperCaseText(std::string_view text);

// True when a directory search for the name finds at least one ordinary file.
// The name may hold a directory path and the wildcards * and ?; only its
// first 79 characters count. Hidden files (on POSIX systems names beginning
// with "."; on Windows the hidden and system marks), directories and special
// files never match; letter case is ignored. Never stops the program: any
// failure of the search gives false. The search is the system's
// (platform/*/file_exists.cc).
bool FileExists(std::string_view name);
