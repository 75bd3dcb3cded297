#pragma once

#include <cstdint>
#include <string>

// Bytes of memory the program can still take without the system running out
// or refusing it: the least of what Linux counts as available (MemAvailable);
// of what the tightest memory cgroup limit leaves, version 2 or 1, at every
// level up to the top one mounted (the limit less what is charged beyond the
// page cache the kernel can drop); and of the address-space limit (RLIMIT_AS)
// less the address space in use and room for the stacks of threads to come.
// UINT64_MAX when nothing is known. `root` is put before /proc and the cgroup
// mounts, for tests.
uint64_t AvailableMemory(const std::string& root = "");

// Throws Failure("Out of system resources") unless `bytes` can be taken and a
// reserve for the rest of the program still remains.
void RequireMemory(uint64_t bytes);
