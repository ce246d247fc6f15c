// The DOS error number of a failed Windows call, from GetLastError.
#pragma once

// Windows keeps DOS's own numbers for the errors both know (2 file not found
// to 18); the disk device's errors are DOS's critical errors, 150 and up.
int DosErrorFromWindows(unsigned long error);
