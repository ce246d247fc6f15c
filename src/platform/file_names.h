// File names as DOS treats them: without regard to letter case. A name that
// does not exist as typed finds an entry of its directory that differs only
// in the case of its letters (platform/<system>/file_names.cc). The lookup is
// reached through the table of file calls (platform/file_calls.h), so that a
// test's layer over them sees it and can make it fail.
#pragma once

#include <string>

// The name under which the file exists on disk: the name itself when it
// exists as typed, otherwise the first entry (in byte order) of the same
// directory whose name equals it ignoring the case of a-z, otherwise the name
// as typed (so that a create makes it with that spelling).
std::string ResolveFileName(const std::string& typed);
