// The program's error number for a failed DOS call: what DOS returned in AX,
// and the device's code when the call failed through the critical-error
// handler (int 24h).
#pragma once

// DOS's own number for a call that the critical-error handler failed.
inline constexpr int kDosFailedByCriticalError = 83;
// No critical error came with the call.
inline constexpr int kNoCriticalError = -1;

// DOS keeps its numbers (2 file not found to 18 no more files); a sharing
// or lock violation and a file that exists already are access denied; a
// call failed at a critical error is 150 plus the device's code (0 write
// protected, 2 drive not ready, ... 12 general failure), as is a device
// error DOS reports directly (19 to 31); anything else is 162, a hardware
// failure.
int DosErrorNumber(int dosError, int criticalCode);
