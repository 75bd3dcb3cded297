#include "tests/support/address_space.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <psapi.h>

#include <vector>

namespace {

// All the free address space of the process taken up (reserved, not
// committed) as long as this lives, but for `spare` bytes, and given back
// after. The spare bytes are left in pieces of 64 KiB, each between two taken
// ones: enough for the heap, too little for a chunk of the picture's record,
// whatever the system says of the room (wine tells a 32-bit process it has
// 4 GiB, whatever it holds).
class AddressSpaceTaken {
 public:
  explicit AddressSpaceTaken(uint64_t spare) {
    constexpr SIZE_T kPiece = SIZE_T{64} << 10;
    std::vector<void*> kept;
    for (uint64_t left = spare; left >= kPiece; left -= kPiece) {
      kept.push_back(VirtualAlloc(nullptr, kPiece, MEM_RESERVE, PAGE_NOACCESS));
      Take(kPiece);
    }
    for (SIZE_T size = SIZE_T{1} << 31; size >= kPiece;)
      if (!Take(size)) size /= 2;
    for (void* piece : kept)
      if (piece) VirtualFree(piece, 0, MEM_RELEASE);
  }
  ~AddressSpaceTaken() {
    for (void* taken : taken_) VirtualFree(taken, 0, MEM_RELEASE);
  }
  AddressSpaceTaken(const AddressSpaceTaken&) = delete;
  AddressSpaceTaken& operator=(const AddressSpaceTaken&) = delete;

 private:
  bool Take(SIZE_T size) {
    void* taken = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
    if (taken) taken_.push_back(taken);
    return taken != nullptr;
  }

 private:
  std::vector<void*> taken_;
};

// The process in a job of its own whose memory limit is set as long as this
// lives, and lifted after; the process stays in the job.
class JobLimit {
 public:
  explicit JobLimit(uint64_t limit) : job_(CreateJobObjectW(nullptr, nullptr)) {
    if (!job_ || !AssignProcessToJobObject(job_, GetCurrentProcess())) return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    limits.ProcessMemoryLimit = static_cast<SIZE_T>(limit);
    SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    // What the system tells of the job is what counts: wine forgets the limit.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION kept{};
    set_ = QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &kept, sizeof kept,
                                     nullptr) &&
           (kept.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_PROCESS_MEMORY);
  }
  ~JobLimit() {
    if (!job_) return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION none{};
    SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &none, sizeof none);
    CloseHandle(job_);
  }
  JobLimit(const JobLimit&) = delete;
  JobLimit& operator=(const JobLimit&) = delete;

  bool Set() const { return set_; }

 private:
  HANDLE job_;
  bool set_ = false;
};

uint64_t Committed() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  K32GetProcessMemoryInfo(GetCurrentProcess(),
                          reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
  return counters.PrivateUsage;
}

}  // namespace

uint64_t AddressSpaceInUse() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  GlobalMemoryStatusEx(&status);
  return status.ullTotalVirtual - status.ullAvailVirtual;
}

void WithAddressSpaceLimited(uint64_t spare, const std::function<void()>& draw) {
  if constexpr (sizeof(void*) == 4) {
    const AddressSpaceTaken taken(spare);
    draw();
  } else {
    const JobLimit limit(Committed() + spare);
    if (!limit.Set()) GTEST_SKIP() << "the system keeps no memory limit for a job";
    draw();
  }
}
