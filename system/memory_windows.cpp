#include "system/memory.h"

#include <windows.h>

#include <psapi.h>

#include <algorithm>

namespace {

// The threads the program may yet start, as ExpectMoreThreads was told.
uint64_t threadsToCome = 0;

uint64_t Less(uint64_t a, uint64_t b) {
  return a > b ? a - b : 0;
}

// The address space a new thread's stack reserves: the program's default,
// from its own header.
uint64_t ThreadStackBytes() {
  const auto* base = reinterpret_cast<const unsigned char*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  return nt->OptionalHeader.SizeOfStackReserve;
}

MEMORYSTATUSEX Status() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status))
    status.ullAvailPhys = status.ullAvailPageFile = status.ullAvailVirtual = UINT64_MAX;
  return status;
}

// The memory this process has committed, which a job's limits count.
uint64_t CommittedByProcess() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(),
                               reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                               sizeof counters))
    return 0;
  return counters.PrivateUsage;
}

// What the memory limits of the job the process runs in leave, UINT64_MAX
// where it runs in none or the job sets none: the limit of each process, and
// that of the whole job, less what this process has committed. A job that
// limits a program's memory is most often the program's own; where other
// processes share it, their part is not counted here, and the system's
// refusal of a chunk is what stops the load.
uint64_t JobRoom() {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  if (!QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &limits, sizeof limits,
                                 nullptr))
    return UINT64_MAX;
  const DWORD flags = limits.BasicLimitInformation.LimitFlags;
  uint64_t room = UINT64_MAX;
  const uint64_t committed = CommittedByProcess();
  if (flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY)
    room = std::min<uint64_t>(room, Less(limits.ProcessMemoryLimit, committed));
  if (flags & JOB_OBJECT_LIMIT_JOB_MEMORY)
    room = std::min<uint64_t>(room, Less(limits.JobMemoryLimit, committed));
  return room;
}

}  // namespace

// Windows' figures come from the system's functions, not from files: `root`
// is not used. Memory: the physical memory the system counts as available,
// what it can still commit (physical memory and paging file) and what the
// job's limits leave. Address space: the process's free address space, which
// in a 32-bit process runs out long before the rest, less the stacks of the
// threads still to come.
MemoryRoom RoomLeft(const std::string&) {
  const MEMORYSTATUSEX status = Status();
  return {std::min({status.ullAvailPhys, status.ullAvailPageFile, JobRoom()}),
          Less(status.ullAvailVirtual, threadsToCome * ThreadStackBytes())};
}

// Windows tells the threads a process runs only through a snapshot of all
// the system's: those to come are counted beyond the running ones.
void ExpectMoreThreads(int count, const std::string&) {
  threadsToCome = static_cast<uint64_t>(count);
}

// Windows' threads share the process's heap already.
void ShareTheHeapAmongThreads() {}
