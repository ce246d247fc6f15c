// The lock between the main thread and the console's control handler, which
// runs on a thread of its own: while the main thread holds it, a closing
// window waits before it freezes the main thread and sends out what was
// written to files.
#pragma once

#include <windows.h>

CRITICAL_SECTION& StopLock();
