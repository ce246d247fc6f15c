// The two locks between the main thread and the console's control handler,
// which runs on a thread of its own. When a window is closed the handler
// takes both for good, then freezes the main thread: never inside a write to
// the console (the console lock) nor while a file buffer is rearranged (the
// stop lock), so what it sends out and gives back is whole.
#pragma once

#include <windows.h>

CRITICAL_SECTION& ConsoleLock();
CRITICAL_SECTION& StopLock();
