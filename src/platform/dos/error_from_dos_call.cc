/*
 * Settles a failed call's number in order of precedence: the device's code, then DOS's ranges,
 * then single cases.
 */
#include "platform/dos/error_from_dos_call.h"

#include "platform/error_numbers.h"

namespace {

constexpr int kDosWriteProtect = 19;    // the first of the device errors
constexpr int kDosGeneralFailure = 31;  // the last
constexpr int kDosSharingViolation = 32;
constexpr int kDosLockViolation = 33;
constexpr int kDosSharingBufferExceeded = 36;
constexpr int kDosDiskFull = 39;
constexpr int kDosNetworkAccessDenied = 65;
constexpr int kDosFileExists = 80;
constexpr int kDosHighestCriticalCode = 12;

}  // namespace

int DosErrorNumber(int dosError, int criticalCode) {
  if (dosError == kDosFailedByCriticalError || criticalCode != kNoCriticalError) {
    // A code in range outranks DOS's number: 5 with code 2 gives 152.
    if (criticalCode >= 0 && criticalCode <= kDosHighestCriticalCode) {
      return kErrorWriteProtected + criticalCode;
    }
    // A code out of range is dropped: 83 with 40 ends here, but 5 with 40 goes on and stays 5.
    if (dosError == kDosFailedByCriticalError) return kErrorHardwareFailure;
  }
  if (dosError >= 1 && dosError <= 18) return dosError;
  if (dosError >= kDosWriteProtect && dosError <= kDosGeneralFailure) {
    // 21 gives 150 + (21 - 19) = 152, matching device code 2.
    return kErrorWriteProtected + (dosError - kDosWriteProtect);
  }
  switch (dosError) {
    case kDosSharingViolation:
    case kDosLockViolation:
    case kDosSharingBufferExceeded:
    case kDosNetworkAccessDenied:
    case kDosFileExists: return kErrorAccessDenied;
    case kDosDiskFull: return kErrorDiskWrite;
    // Zero lands here too, so only failures may be passed in.
    default: return kErrorHardwareFailure;
  }
}
