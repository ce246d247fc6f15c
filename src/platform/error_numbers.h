// The DOS error numbers in which the system's calls report a failure: what
// every call of src/platform/ returns instead of the system's own code, and
// what the run time's stop then prints.
#pragma once

inline constexpr int kErrorNone = 0;
inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorPathNotFound = 3;
inline constexpr int kErrorTooManyOpenFiles = 4;
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorInvalidHandle = 6;
inline constexpr int kErrorDiskWrite = 101;  // disk full: fewer bytes stored than asked
inline constexpr int kErrorFileNotOpen = 103;
inline constexpr int kErrorWriteProtected = 150;
inline constexpr int kErrorDriveNotReady = 152;
inline constexpr int kErrorHardwareFailure = 162;
