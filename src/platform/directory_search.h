// The directory search a system must provide (platform/<system>/file_exists.cc),
// reached through the table of file calls (platform/file_calls.h), so that a
// test's layer over them sees it and can make it fail.
#pragma once

#include <string_view>

// True when a directory search for the name finds at least one ordinary file.
// The name may hold a directory path and the wildcards * and ?; only its
// first 79 characters count. Hidden files (on POSIX systems names beginning
// with "."; on Windows the hidden and system marks), directories and special
// files never match; letter case is ignored. Any failure of the search gives
// false.
bool FileExists(std::string_view name);
