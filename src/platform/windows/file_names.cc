// File names on Windows: the file system ignores letter case itself, so a
// name is used as typed.
#include "platform/windows/windows_files.h"

std::string WindowsResolveFileName(const std::string& typed) { return typed; }
