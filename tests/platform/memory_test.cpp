#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/failure.h"
#include "tests/support/temp_dir.h"

namespace {

// A made-up /proc and /sys/fs/cgroup under a test folder.
class FakeSystem {
 public:
  void File(const std::string& name, const std::string& text) const {
    const std::filesystem::path path = dir_.path() + name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  void MemAvailable(uint64_t kilobytes) const {
    File("/proc/meminfo",
         "MemTotal:       24000000 kB\nMemFree:         1000 kB\nMemAvailable:   " +
             std::to_string(kilobytes) + " kB\nBuffers:         10 kB\n");
  }
  void Cgroup(const std::string& path, const std::string& max, uint64_t current) const {
    File("/sys/fs/cgroup" + path + "/memory.max", max + "\n");
    File("/sys/fs/cgroup" + path + "/memory.current", std::to_string(current) + "\n");
  }
  uint64_t Available() const { return AvailableMemory(dir_.path()); }

 private:
  TempDir dir_;
};

constexpr uint64_t kGiB = uint64_t{1} << 30;

TEST(AvailableMemoryTest, IsWhatTheSystemCountsAsAvailable) {
  FakeSystem system;
  system.MemAvailable(8 * 1024 * 1024);
  EXPECT_EQ(system.Available(), 8 * kGiB);
}

TEST(AvailableMemoryTest, IsTheTightestCgroupLimitLessWhatItHoldsAtAnyLevel) {
  FakeSystem system;
  system.MemAvailable(20 * 1024 * 1024);
  system.File("/proc/self/cgroup", "0::/user.slice/session-2.scope\n");
  system.Cgroup("/user.slice", std::to_string(12 * kGiB), 9 * kGiB);
  system.Cgroup("/user.slice/session-2.scope", "max", 5 * kGiB);
  EXPECT_EQ(system.Available(), 3 * kGiB);

  system.Cgroup("/user.slice/session-2.scope", std::to_string(2 * kGiB), 2 * kGiB + 1);
  EXPECT_EQ(system.Available(), 0u);  // a cgroup over its limit leaves nothing
}

TEST(AvailableMemoryTest, AnUnlimitedCgroupLeavesTheSystemsFigure) {
  FakeSystem system;
  system.MemAvailable(1024);
  system.File("/proc/self/cgroup", "0::/\n");
  system.Cgroup("", "max", 5 * kGiB);
  EXPECT_EQ(system.Available(), 1024u * 1024);
}

TEST(AvailableMemoryTest, NothingKnownIsNoLimit) {
  FakeSystem system;
  EXPECT_EQ(system.Available(), UINT64_MAX);
}

TEST(RequireMemoryTest, FailsForMoreThanThereIsAndPassesForLittle) {
  EXPECT_NO_THROW(RequireMemory(1 << 20));
  try {
    RequireMemory(AvailableMemory());
    FAIL() << "all the available memory was granted";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), "Out of system resources");
  }
}

}  // namespace
