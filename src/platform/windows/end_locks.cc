/*
 * Builds two critical sections on first use: each static pointer's initializer runs MadeLock once,
 * and later calls return that same section.
 */
#include "platform/windows/end_locks.h"

namespace {

CRITICAL_SECTION* MadeLock(CRITICAL_SECTION& section) {
  InitializeCriticalSection(&section);
  return &section;
}

}  // namespace

CRITICAL_SECTION& ConsoleLock() {
  static CRITICAL_SECTION section;
  static CRITICAL_SECTION* lock = MadeLock(section);
  return *lock;
}

CRITICAL_SECTION& StopLock() {
  static CRITICAL_SECTION section;
  static CRITICAL_SECTION* lock = MadeLock(section);
  return *lock;
}
