// How many read and write calls the system's file calls have made, kept
// once for every system: each system's reads and writes note themselves
// here right where they make the call.
#include <atomic>

#include "platform/file_calls.h"

namespace {

// A write at a stop may be noted inside a signal handler: lock-free, so
// async-signal-safe.
static_assert(std::atomic<unsigned long long>::is_always_lock_free, "writes are noted in signal handlers");

std::atomic<unsigned long long> gReads{0};
std::atomic<unsigned long long> gWrites{0};

}  // namespace

void NoteReadCall() { gReads.fetch_add(1, std::memory_order_relaxed); }
void NoteWriteCall() { gWrites.fetch_add(1, std::memory_order_relaxed); }

FileCallCounts FileCallsMade() { return FileCallCounts{gReads.load(), gWrites.load()}; }
