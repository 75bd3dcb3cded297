#include "system/memory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "system/failure.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint64_t kUnlimited1 = 9223372036854771712u;  // version 1's "no limit"

// A made-up /proc, with the cgroup hierarchies mounted under the same folder.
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
  // Version 2 mounted at /sys/fs/cgroup, version 1's memory controller at
  // /sys/fs/cgroup/memory, each showing its hierarchy from `shown` down; the
  // program in the cgroups `path` of each; the `others` mounts come first.
  void Mounts(const std::string& shown = "/", const std::string& others = "") const {
    File("/proc/self/mountinfo",
         others +
             "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
             "30 25 0:26 " +
             shown +
             " /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw\n"
             "36 32 0:33 " +
             shown +
             " /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
             "37 32 0:34 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n");
  }
  void InCgroups(const std::string& path) const {
    File("/proc/self/cgroup", "5:cpu:/elsewhere\n4:memory:" + path + "\n0::" + path + "\n");
  }
  // A version 2 cgroup holding `current` bytes, `cache` of them clean page
  // cache (half on each list) and `dirty` more cache not yet written.
  void Cgroup2(const std::string& path, const std::string& max, uint64_t current,
               uint64_t cache = 0, uint64_t dirty = 0) const {
    const std::string folder = "/sys/fs/cgroup" + path;
    File(folder + "/memory.max", max + "\n");
    File(folder + "/memory.current", std::to_string(current) + "\n");
    File(folder + "/memory.stat", "anon 1000\nfile " + std::to_string(cache + dirty) +
                                      "\ninactive_file " + std::to_string(cache / 2 + dirty) +
                                      "\nactive_file " + std::to_string(cache - cache / 2) +
                                      "\nfile_dirty " + std::to_string(dirty) +
                                      "\nfile_writeback 0\n");
  }
  // The same for version 1, whose unlimited limit is a huge number; its
  // memory.stat tells the tightest limit of the cgroup and those above it.
  void Cgroup1(const std::string& path, uint64_t limit, uint64_t usage, uint64_t cache = 0,
               uint64_t dirty = 0, uint64_t tightestAbove = kUnlimited1) const {
    const std::string folder = "/sys/fs/cgroup/memory" + path;
    File(folder + "/memory.limit_in_bytes", std::to_string(limit) + "\n");
    File(folder + "/memory.usage_in_bytes", std::to_string(usage) + "\n");
    File(folder + "/memory.stat",
         "cache 0\nhierarchical_memory_limit " + std::to_string(std::min(limit, tightestAbove)) +
             "\ntotal_cache " + std::to_string(cache + dirty) + "\ntotal_inactive_file " +
             std::to_string(cache / 2 + dirty) + "\ntotal_active_file " +
             std::to_string(cache - cache / 2) + "\ntotal_dirty " + std::to_string(dirty) +
             "\ntotal_writeback 0\n");
  }
  uint64_t Available() const { return AvailableMemory(dir_.path()); }
  const std::string& root() const { return dir_.path(); }

 private:
  TempDir dir_;
};

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

TEST(AvailableMemoryTest, IsWhatTheSystemCountsAsAvailable) {
  FakeSystem system;
  system.MemAvailable(8 * 1024 * 1024);
  EXPECT_EQ(system.Available(), 8 * kGiB);
}

TEST(AvailableMemoryTest, IsTheTightestCgroupLimitLessWhatItHoldsAtAnyLevel) {
  FakeSystem system;
  system.MemAvailable(20 * 1024 * 1024);
  system.Mounts();
  system.InCgroups("/user.slice/session-2.scope");
  system.Cgroup2("/user.slice", std::to_string(12 * kGiB), 9 * kGiB);
  system.Cgroup2("/user.slice/session-2.scope", "max", 5 * kGiB);
  EXPECT_EQ(system.Available(), 3 * kGiB);

  system.Cgroup2("/user.slice/session-2.scope", std::to_string(2 * kGiB), 2 * kGiB + 1);
  EXPECT_EQ(system.Available(), 0u);  // a cgroup over its limit leaves nothing

  // Version 1 at the same time: the tighter of the two counts.
  system.Cgroup2("/user.slice/session-2.scope", "max", 5 * kGiB);
  system.Cgroup1("", kUnlimited1, 10 * kGiB);
  system.Cgroup1("/user.slice", 4 * kGiB, 3 * kGiB);
  system.Cgroup1("/user.slice/session-2.scope", kUnlimited1, kGiB, 0, 0, 4 * kGiB);
  EXPECT_EQ(system.Available(), kGiB);
}

// The page cache, the map file's own among it, is given back on demand; the
// part not yet written to disk and what the processes hold are not.
TEST(AvailableMemoryTest, ACgroupsPageCacheIsRoomAndItsRealUsageIsNot) {
  struct Case {
    const char* what;
    uint64_t usage, cache, dirty;
    uint64_t room;
  };
  const Case cases[] = {
      {"full of clean cache", 1014 * kMiB, 1000 * kMiB, 0, 1010 * kMiB},
      {"full of cache, most of it dirty", 1014 * kMiB, 100 * kMiB, 900 * kMiB, 110 * kMiB},
      {"used to its limit", kGiB, 0, 0, 0},
      {"used to its limit, cache aside", kGiB + 200 * kMiB, 200 * kMiB, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSystem version2, version1;
    for (const FakeSystem* system : {&version2, &version1}) {
      system->MemAvailable(20 * 1024 * 1024);
      system->Mounts();
      system->InCgroups("/app");
    }
    version2.Cgroup2("/app", std::to_string(kGiB), c.usage, c.cache, c.dirty);
    version1.Cgroup1("", kUnlimited1, 2 * kGiB);
    version1.Cgroup1("/app", kGiB, c.usage, c.cache, c.dirty);
    EXPECT_EQ(version2.Available(), c.room);
    EXPECT_EQ(version1.Available(), c.room);
  }
}

// In a container the mounts show the container's own cgroup as their top,
// and the program's path may name the host's hierarchy or only "/".
TEST(AvailableMemoryTest, ACgroupMountShowingPartOfTheHierarchyIsReadFromItsTop) {
  for (const char* path : {"/docker/c1", "/docker/c1/app", "/"}) {
    SCOPED_TRACE(path);
    FakeSystem system;
    system.MemAvailable(20 * 1024 * 1024);
    system.Mounts("/docker/c1");
    system.InCgroups(path);
    system.Cgroup1("", 512 * kMiB, 100 * kMiB);
    system.Cgroup1("/app", kUnlimited1, 50 * kMiB, 0, 0, 512 * kMiB);
    EXPECT_EQ(system.Available(), 412 * kMiB);
  }
}

// The mount table is long where snaps or containers are: the cgroup mounts
// may come after thousands of bytes, wherever a read of it ends, and after
// lines of any length (an overlay's list of layers).
TEST(AvailableMemoryTest, CgroupMountsAreFoundAfterLongMountLines) {
  FakeSystem system;
  system.MemAvailable(20 * 1024 * 1024);
  system.InCgroups("/app");
  system.Cgroup2("/app", std::to_string(600 * kMiB), 100 * kMiB);
  system.Cgroup1("", kUnlimited1, 2 * kGiB);
  auto mountsAfter = [&](size_t length) {
    system.Mounts("/", "99 28 0:40 / /var/lib/layers rw - overlay overlay rw,lowerdir=" +
                           std::string(length, 'l') + "\n");
  };
  for (uint64_t room1 : {400 * kMiB, UINT64_MAX}) {
    system.Cgroup1("/app", room1 == UINT64_MAX ? kUnlimited1 : room1 + 100 * kMiB, 100 * kMiB);
    const uint64_t room = std::min(room1, 500 * kMiB);
    // Steps shorter than a cgroup mount's line, so that some read ends in it.
    for (size_t length = 0; length < 20'000; length += 37) {
      mountsAfter(length);
      ASSERT_EQ(system.Available(), room) << "after a line of " << length;
    }
    mountsAfter(1'000'000);
    EXPECT_EQ(system.Available(), room);
  }
}

// The files are read a buffer of 16 KiB at a time. A line longer than that is
// passed over, all of it; a line that a read ends within is read whole; a last
// line without its line feed counts, up to its last byte, also when it only
// just fits.
TEST(AvailableMemoryTest, LinesCountWholeAndLinesTooLongNotAtAll) {
  constexpr size_t kBuffer = 16 << 10;
  const std::string limit = std::to_string(600 * kMiB);  // 500 MiB left by the cgroup
  const std::string meminfo = "MemAvailable:   409600 kB\n";
  struct Case {
    const char* what;
    std::string file, text;
    uint64_t room;
  };
  const Case cases[] = {
      {"a limit without its line feed", "/sys/fs/cgroup/app/memory.max", limit, 500 * kMiB},
      {"a limit at the end of a last line a byte shorter than the buffer",
       "/sys/fs/cgroup/app/memory.max", std::string(kBuffer - 1 - limit.size(), ' ') + limit,
       500 * kMiB},
      {"a limit at the end of a last line longer than the buffer", "/sys/fs/cgroup/app/memory.max",
       std::string(kBuffer, ' ') + limit, 20 * kGiB},
      {"a figure at the end of a line longer than the buffer", "/proc/meminfo",
       "Filler:" + std::string(kBuffer, ' ') + "MemAvailable: 1 kB\n" + meminfo, 400 * kMiB},
      {"a figure in a line the first read ends within", "/proc/meminfo",
       "Filler:" + std::string(kBuffer - 24, ' ') + "\n" + meminfo, 400 * kMiB},
      {"the same, more after it than the buffer has room for", "/proc/meminfo",
       "Filler:" + std::string(kBuffer - 24, ' ') + "\n" + meminfo + std::string(kBuffer, '\n'),
       400 * kMiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSystem system;
    system.MemAvailable(20 * 1024 * 1024);
    system.Mounts();
    system.InCgroups("/app");
    system.Cgroup2("/app", limit, 100 * kMiB);
    system.File(c.file, c.text);
    EXPECT_EQ(system.Available(), c.room);
  }
}

TEST(AvailableMemoryTest, AnUnlimitedCgroupLeavesTheSystemsFigure) {
  FakeSystem system;
  system.MemAvailable(1024);
  system.Mounts();
  system.InCgroups("/");
  system.Cgroup2("", "max", 5 * kGiB);
  system.Cgroup1("", kUnlimited1, 5 * kGiB);
  EXPECT_EQ(system.Available(), 1024u * 1024);
}

// "Max address space" of /proc/self/limits: `soft` bytes, or "unlimited".
void LimitAddressSpace(const FakeSystem& system, const std::string& soft) {
  system.File("/proc/self/limits",
              "Limit                     Soft Limit           Hard Limit           Units\n"
              "Max data size             1000                 unlimited            bytes\n"
              "Max address space         " +
                  soft + "            unlimited            bytes\n");
}

// /proc/self/status of a process holding 400 MiB of address space in `threads` threads.
void Status(const FakeSystem& system, int threads) {
  system.File("/proc/self/status",
              "Name:\ttrasomat\nVmPeak:\t  500000 kB\nVmSize:\t  409600 kB\n"
              "Threads:\t" +
                  std::to_string(threads) + "\n");
}

TEST(AvailableMemoryTest, AnAddressSpaceLimitLeavesItLessTheAddressSpaceInUse) {
  FakeSystem system;
  system.MemAvailable(20 * 1024 * 1024);
  Status(system, 3);
  // Nothing is held back for threads that nobody expects.
  LimitAddressSpace(system, std::to_string(700 * kMiB));
  EXPECT_EQ(system.Available(), 300 * kMiB);
  EXPECT_EQ(RoomLeft(system.root()).memory, 20 * kGiB);
  LimitAddressSpace(system, std::to_string(300 * kMiB));
  EXPECT_EQ(system.Available(), 0u);
  LimitAddressSpace(system, "unlimited");
  EXPECT_EQ(system.Available(), 20 * kGiB);
}

// Each thread that may still start takes a stack of the default size, which
// RLIMIT_STACK sets; one that runs already is in the address space in use.
TEST(AvailableMemoryTest, TheStacksOfThreadsStillToComeAreKeptBackFromTheAddressSpace) {
  FakeSystem system;
  system.MemAvailable(20 * 1024 * 1024);
  LimitAddressSpace(system, std::to_string(700 * kMiB));
  Status(system, 3);
  ExpectMoreThreads(2, system.root());
  const uint64_t twoToCome = system.Available();
  Status(system, 4);
  const uint64_t oneToCome = system.Available();
  Status(system, 5);
  EXPECT_EQ(system.Available(), 300 * kMiB);
  Status(system, 6);  // one more than expected
  EXPECT_EQ(system.Available(), 300 * kMiB);
  ExpectMoreThreads(0);  // as many as this process runs

  const uint64_t stack = 300 * kMiB - oneToCome;
  EXPECT_EQ(twoToCome, 300 * kMiB - 2 * stack);
  rlimit limit;
  ASSERT_EQ(::getrlimit(RLIMIT_STACK, &limit), 0);
  if (limit.rlim_cur != RLIM_INFINITY) {
    EXPECT_GE(stack, limit.rlim_cur);
    EXPECT_LE(stack, limit.rlim_cur + kMiB);  // and its guard
  }
}

TEST(AvailableMemoryTest, NothingKnownIsNoLimit) {
  FakeSystem system;
  EXPECT_EQ(system.Available(), UINT64_MAX);
}

}  // namespace
