#pragma once

#include <cstdint>
#include <string>

// What the system leaves the program, by its own figures, in bytes;
// UINT64_MAX where nothing is known. `root` is put before the files those
// figures are read from (/proc and the cgroup mounts), for tests; a system
// whose figures come from no files does not use it.
struct MemoryRoom {
  // Memory the program can still take without the system running out: past
  // it the program is killed or the system swaps. On Linux the least of what
  // the system counts as available (MemAvailable) and of what the tightest
  // memory cgroup limit leaves (see memory_linux.cpp).
  uint64_t memory;
  // Address space the program can still map: past it a mapping fails. On
  // Linux the address-space limit (RLIMIT_AS) less the address space in use
  // and less the stacks of the threads still to come (ExpectMoreThreads).
  uint64_t addressSpace;
};
MemoryRoom RoomLeft(const std::string& root = "");

// The less of the two.
uint64_t AvailableMemory(const std::string& root = "");

// Tells the memory check that the program may yet start up to `count`
// threads beyond those running now, as a front end knows of its toolkit. The
// room for the stacks of those not running is then kept back from the address
// space, each as large as a new thread's stack is by default; a thread that
// cannot be started may leave the program waiting for it for good. Until it
// is told, no threads beyond those running are expected.
void ExpectMoreThreads(int count, const std::string& root = "");

// Has every thread started from now on take its memory from the heap of the
// program's first thread. On Linux the C library would give each new thread
// a heap of its own, with 64 MiB of address space reserved for it (and 128
// MiB mapped for a moment to place it), or, where an address-space limit
// leaves no room for that, a page for every allocation; the program's threads
// seldom allocate at once. For start-up, before the first thread starts.
void ShareTheHeapAmongThreads();

// Throws Failure("Out of system resources") unless `bytes` can be taken and a
// reserve for the rest of the program still remains: of memory, a margin
// against being killed; of address space, what painting and dialogs take.
void RequireMemory(uint64_t bytes);
