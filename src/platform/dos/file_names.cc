// File names on DOS: the file system ignores letter case itself, so a name
// is used as typed.
#include "platform/dos/dos_files.h"

std::string DosResolveFileName(const std::string& typed) { return typed; }
