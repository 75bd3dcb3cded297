#include "system/memory.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "system/failure.h"

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

MEMORYSTATUSEX Status() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  GlobalMemoryStatusEx(&status);
  return status;
}

// The least of the system's figures, physical memory, commit and address
// space alike: in a 32-bit process the address space, well below the rest.
TEST(AvailableMemoryTest, IsTheLeastOfWhatTheSystemHasLeft) {
  const MEMORYSTATUSEX before = Status();
  const uint64_t available = AvailableMemory();
  const MEMORYSTATUSEX after = Status();
  for (auto figure : {&MEMORYSTATUSEX::ullAvailPhys, &MEMORYSTATUSEX::ullAvailPageFile,
                      &MEMORYSTATUSEX::ullAvailVirtual})
    EXPECT_LE(available, std::max(before.*figure, after.*figure));
  EXPECT_GT(available, 16 * kMiB);
  if constexpr (sizeof(void*) == 4) {
    EXPECT_LE(available, uint64_t{4} << 30);
  }
}

// A job's memory limits, the process's own and the whole job's, less what the
// process has committed; lifted again after. Skipped where the system keeps
// no such limit (wine forgets it).
TEST(AvailableMemoryTest, IsNoMoreThanTheJobsLimitsLeave) {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  ASSERT_NE(job, nullptr);
  ASSERT_TRUE(AssignProcessToJobObject(job, GetCurrentProcess()));
  for (const DWORD flag : {JOB_OBJECT_LIMIT_PROCESS_MEMORY, JOB_OBJECT_LIMIT_JOB_MEMORY}) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = flag;
    // Well above what the process holds, well below what the machine has.
    const uint64_t limit = 300 * kMiB;
    limits.ProcessMemoryLimit = limits.JobMemoryLimit = static_cast<SIZE_T>(limit);
    ASSERT_TRUE(
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION kept{};
    ASSERT_TRUE(QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &kept,
                                          sizeof kept, nullptr));
    const uint64_t available = AvailableMemory();
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION none{};
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &none, sizeof none);
    if (!(kept.BasicLimitInformation.LimitFlags & flag)) {
      CloseHandle(job);
      GTEST_SKIP() << "the system keeps no memory limit for a job";
    }
    EXPECT_LT(available, limit) << flag;
    EXPECT_GT(available, limit / 2) << flag;
  }
  CloseHandle(job);
}

}  // namespace
