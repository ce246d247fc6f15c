/*
 * Runs a table of Windows errors through DosErrorFromWindows and compares each result with a DOS
 * number written as a literal, so a changed constant behind the mapping fails here too.
 */
#include "platform/windows/error_from_last_error.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

TEST(DosErrorFromWindows, MapsEachErrorToItsDosNumber) {
  // ERROR_CRC (23) has no case of its own and takes the range formula, 23 - 19 + 150 = 154; 0 lies
  // below that range and falls through to 162.
  const struct {
    unsigned long error;
    int dos;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, 2},
      {ERROR_PATH_NOT_FOUND, 3},
      {ERROR_TOO_MANY_OPEN_FILES, 4},
      {ERROR_ACCESS_DENIED, 5},
      {ERROR_INVALID_HANDLE, 6},
      {ERROR_NOT_SAME_DEVICE, 17},
      {ERROR_INVALID_NAME, 3},
      {ERROR_BAD_NETPATH, 3},
      {ERROR_SHARING_VIOLATION, 5},
      {ERROR_LOCK_VIOLATION, 5},
      {ERROR_ALREADY_EXISTS, 5},
      {ERROR_FILE_EXISTS, 5},
      {ERROR_DISK_FULL, 101},
      {ERROR_HANDLE_DISK_FULL, 101},
      {1295, 101},
      {ERROR_WRITE_PROTECT, 150},
      {ERROR_NOT_READY, 152},
      {ERROR_CRC, 154},
      {ERROR_SECTOR_NOT_FOUND, 158},
      {ERROR_GEN_FAILURE, 162},
      {ERROR_NO_MEDIA_IN_DRIVE, 152},
      {ERROR_NETWORK_ACCESS_DENIED, 5},
      {ERROR_CANT_RESOLVE_FILENAME, 3},
      {ERROR_NETNAME_DELETED, 152},
      {ERROR_INVALID_PARAMETER, 162},
      {0, 162},
  };
  for (const auto& c : cases) {
    // A mismatch does not end the loop, so the streamed number is what tells the failing rows
    // apart.
    EXPECT_EQ(DosErrorFromWindows(c.error), c.dos) << "error " << c.error;
  }
}

}  // namespace
