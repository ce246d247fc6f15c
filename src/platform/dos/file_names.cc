// File names on DOS: the file system ignores letter case itself, so a name
// is used as typed.
#include "platform/file_names.h"

std::string ResolveFileName(const std::string& typed) { return typed; }
