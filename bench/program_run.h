#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A program the benchmarks started and waited for, in a process of its own,
// so that its start, its first work and its peak memory are its own and
// nothing the benchmark process did before.
struct ProgramRun {
  std::string output;        // what it wrote to its standard output
  int exitCode = -1;         // 128 + the signal when a signal ended it
  int64_t startedNs = 0;     // MonotonicNs() just before the process was made
  int64_t endedNs = 0;       // MonotonicNs() once it had ended
  int64_t peakRssBytes = 0;  // its peak resident memory, as the kernel counted it
  int64_t cpuNs = 0;         // its user and system time, all threads
};

// Runs `args` (the program's path first) with `environment` added to the
// benchmark's own, its standard error thrown away, and waits for it. Throws
// std::runtime_error when it cannot be started or does not end with 0.
ProgramRun RunProgram(const std::vector<std::string>& args,
                      const std::vector<std::string>& environment = {});

// CLOCK_MONOTONIC in nanoseconds: one clock for every process on the machine,
// so a child's report of when something happened compares with startedNs.
int64_t MonotonicNs();

// The path of the running executable, to run it again in another mode.
std::string ThisExecutable();
