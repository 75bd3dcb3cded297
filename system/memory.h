#pragma once

#include <cstdint>
#include <string>

// Bytes of memory the program can still take without the system running out
// or refusing it, by the system's own figures; UINT64_MAX when nothing is
// known. On Linux the least of what it counts as available (MemAvailable), of
// what the tightest memory cgroup limit leaves, and of the room left under
// the address-space limit (see memory_linux.cpp). `root` is put before the
// files those figures are read from (/proc and the cgroup mounts), for tests;
// a system whose figures come from no files does not use it.
uint64_t AvailableMemory(const std::string& root = "");

// Throws Failure("Out of system resources") unless `bytes` can be taken and a
// reserve for the rest of the program still remains.
void RequireMemory(uint64_t bytes);
