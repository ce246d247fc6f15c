// DOS's own file and device calls (int 21h through the DPMI host), each
// returning 0 or the program's error number (platform/error_numbers.h): DOS's
// number, or 150 plus the device's code when the call failed at a critical
// error. Names are DOS names in the program's code page, at most 8.3 per part.
// Only this file's implementation needs DJGPP's own headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The access and sharing bits of an open (int 21h function 3Dh). Sharing
// counts only where SHARE (or a network redirector) is loaded.
inline constexpr unsigned kDosReadOnly = 0x00;
inline constexpr unsigned kDosWriteOnly = 0x01;
inline constexpr unsigned kDosReadWrite = 0x02;
inline constexpr unsigned kDosDenyAll = 0x10;
inline constexpr unsigned kDosDenyWrite = 0x20;

// The attribute bits of a directory entry.
inline constexpr unsigned kDosAttributeReadOnly = 0x01;
inline constexpr unsigned kDosAttributeHidden = 0x02;
inline constexpr unsigned kDosAttributeSystem = 0x04;
inline constexpr unsigned kDosAttributeLabel = 0x08;
inline constexpr unsigned kDosAttributeDirectory = 0x10;
inline constexpr unsigned kDosAttributeArchive = 0x20;

// What a handle's device information (IOCTL 4400h) says.
inline constexpr unsigned kDosDeviceIsCharacterDevice = 0x80;
inline constexpr unsigned kDosDeviceIsConsoleInput = 0x01;
inline constexpr unsigned kDosDeviceIsConsoleOutput = 0x02;

int DosOpen(const std::string& name, unsigned mode, int& handle);
// Creates a file that must not exist yet (function 5Bh).
int DosCreateNew(const std::string& name, int& handle);
int DosRead(int handle, void* data, std::size_t count, std::size_t& got);
// Writes what DOS takes; done may fall short of count on a full disk. A
// write of no bytes cuts the file at the position.
int DosWrite(int handle, const void* data, std::size_t count, std::size_t& done);
// Moves the position: from the start (0), the position (1) or the end (2).
int DosSeek(int handle, int from, std::int64_t offset, std::int64_t& position);
// Writes DOS's buffers of the file and its directory entry out (function
// 68h; before DOS 3.3 a duplicate handle is closed, which does the same).
int DosCommit(int handle);
int DosClose(int handle);
int DosDelete(const std::string& name);
int DosRename(const std::string& from, const std::string& to);
int DosGetAttributes(const std::string& name, unsigned& attributes);
int DosSetAttributes(const std::string& name, unsigned attributes);
int DosDeviceInformation(int handle, unsigned& information);
// Duplicates a handle onto another one (function 46h).
int DosForceDuplicate(int handle, int onto);

// Writes every dirty buffer of every drive out (function 0Dh).
void DosFlushAllBuffers();
// Whether SHARE is installed (int 2Fh AX=1000h), so that the sharing bits of
// an open are kept.
bool ShareInstalled();

// The search of a directory (functions 4Eh and 4Fh), one entry at a time.
struct DosFoundEntry {
  unsigned attributes = 0;
  std::string name;
};
struct DosSearch {
  alignas(4) unsigned char area[288] = {};  // the C library's record of the search
};
int DosFindFirst(const std::string& pattern, unsigned attributes, DosSearch& search,
                 DosFoundEntry& found);
int DosFindNext(DosSearch& search, DosFoundEntry& found);

// Puts the program's critical-error handler in place (int 24h): it fails the
// call rather than asking "Abort, Retry, Fail?", and notes the device's code
// for the call's error number. DOS puts the old handler back when the program
// ends. Safe to call again.
void InstallCriticalErrorHandler();
// The device's code that the handler noted since the last call, or
// kNoCriticalError (platform/dos/error_from_dos_call.h); the note is taken.
int TakeCriticalErrorCode();
