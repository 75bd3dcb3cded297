#pragma once

#include <cstdint>
#include <functional>

// Bytes of address space the process holds now.
uint64_t AddressSpaceInUse();

// Runs `draw` with the memory the process can take limited to `spare` bytes
// more than it holds now: on Linux its address space (RLIMIT_AS); on Windows
// the free address space of a 32-bit process, all of it but `spare` taken
// up, and in a 64-bit one the memory limit of a job the process is put in.
// Where the system keeps no such limit (wine keeps none for jobs), the test
// is skipped instead: the caller returns when IsSkipped().
void WithAddressSpaceLimited(uint64_t spare, const std::function<void()>& draw);
