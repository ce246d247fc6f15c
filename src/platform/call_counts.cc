// How many read and write calls the system's file calls have made, kept
// once for every system: each system's reads and writes note themselves
// here right where they make the call.
#include <atomic>
#include <cstddef>

#include "platform/file_calls.h"

namespace {

// A write at a stop may be noted inside a signal handler: lock-free, so
// async-signal-safe. A word of the machine, never wider: a 64-bit count on
// a 32-bit x86 would take cmpxchg8b, which DOSBox's processor (and a 486)
// does not have.
static_assert(std::atomic<std::size_t>::is_always_lock_free, "writes are noted in signal handlers");

std::atomic<std::size_t> gReads{0};
std::atomic<std::size_t> gWrites{0};

}  // namespace

void NoteReadCall() { gReads.fetch_add(1, std::memory_order_relaxed); }
void NoteWriteCall() { gWrites.fetch_add(1, std::memory_order_relaxed); }

FileCallCounts FileCallsMade() { return FileCallCounts{gReads.load(), gWrites.load()}; }
