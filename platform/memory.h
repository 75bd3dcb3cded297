#pragma once

#include <cstdint>
#include <string>

// Bytes of memory the program can still take without the system running out:
// what Linux counts as available (MemAvailable), and within memory cgroups
// what the tightest limit leaves (memory.max less memory.current, at every
// level up to the root). UINT64_MAX when nothing is known. `root` is put
// before /proc and /sys, for tests.
uint64_t AvailableMemory(const std::string& root = "");

// Throws Failure("Out of system resources") unless `bytes` can be taken and a
// reserve for the rest of the program still remains.
void RequireMemory(uint64_t bytes);
