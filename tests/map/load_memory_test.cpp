// A thousand loads of maps of changing sizes in one process: the memory in
// use never grows beyond what the largest map and its picture need. A small
// map loads in little more address space than the process holds, and the
// memory of large maps is given back once a small one is loaded.
#ifdef _WIN32
#include <windows.h>

#include <psapi.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif
#include <gtest/gtest.h>
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "map/map_picture.h"
#include "map/map_state.h"
#include "picture/surface.h"
#include "system/chunks.h"
#include "system/failure.h"
#include "tests/support/address_space.h"
#include "tests/support/asan.h"
#ifndef _WIN32
#include "tests/support/child_process.h"
#endif
#include "tests/support/load_map.h"
#include "tests/support/synthetic_glyphs.h"
#include "tests/support/temp_dir.h"

#ifdef TRASOMAT_ASAN
// From the sanitizer run time, clang's and gcc's alike.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

constexpr int kLoads = 1000;
constexpr int kWarmUpLoads = 100;
constexpr int kMaxWidth = 40;
constexpr int kMaxHeight = 30;
constexpr int64_t kLargestPictureBytes = int64_t{4} * CellSize * kMaxWidth * CellSize * kMaxHeight;

// Bytes the program holds on its heap now.
int64_t HeapInUse() {
#if defined(TRASOMAT_ASAN)
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#elif defined(_WIN32)
  // The C library's heap, block by block.
  int64_t used = 0;
  _HEAPINFO block{};
  while (_heapwalk(&block) == _HEAPOK)
    if (block._useflag == _USEDENTRY) used += static_cast<int64_t>(block._size);
  return used;
#else
  struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
#endif
}

int64_t ResidentBytes() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return static_cast<int64_t>(counters.WorkingSetSize);
#else
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return static_cast<int64_t>(resident) * ::sysconf(_SC_PAGESIZE);
#endif
}

// Map i of the run: sizes that change from load to load, every one of them at
// most kMaxWidth by kMaxHeight; load 0 is the largest.
std::string MapNumber(int i) {
  int width = i == 0 ? kMaxWidth : 1 + (i * 37) % kMaxWidth;
  int height = i == 0 ? kMaxHeight : 1 + (i * 53) % kMaxHeight;
  std::string row;
  for (int x = 0; x < width; ++x) row += ".:XSC"[(x + i) % 5];
  row += "\r\n";
  std::string map;
  for (int y = 0; y < height; ++y) map += row;
  return map;
}

#ifndef _WIN32  // a child process with a limit of its own, as only Linux has them
constexpr uint64_t kMiB = uint64_t{1} << 20;

// How a load of `map` ends in a child process whose address space is limited
// to what it holds and `spare` bytes more, as under "prlimit --as": "3 by 2"
// or the failure's message.
std::string LoadWithSpareAddressSpace(const std::string& map, uint64_t spare) {
  const ChildResult child = RunInChild(
      [&] {
        Surface picture{TestGlyphs()};
        rlimit limit;
        if (::getrlimit(RLIMIT_AS, &limit) != 0) return std::string("no limit");
        limit.rlim_cur = AddressSpaceInUse() + spare;
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return std::string("no limit");
        try {
          LoadMap(map, picture);
        } catch (const Failure& failure) {
          return failure.message();
        }
        return std::to_string(mapState.MapWidth) + " by " + std::to_string(mapState.MapHeight);
      },
      std::chrono::seconds(20));
  return child.finished && child.exitCode == 0 ? child.output : "crashed: " + child.output;
}

// The smallest spare address space in which a 3 x 2 map loads, found by
// halving: what the load needs beyond what the process holds without a map
// is the record's chunks and the few MiB the memory check leaves to painting
// and dialogs, no fixed reserve. Below it the memory check refuses the load.
TEST(LoadMemoryTest, ASmallMapLoadsInLittleMoreAddressSpaceThanTheProcessHolds) {
#ifdef TRASOMAT_ASAN
  GTEST_SKIP() << "the sanitizer's shadow memory takes more address space than any limit";
#endif
  TempDir dir;
  const std::string map = dir.Write("map.txt", "S.X\r\n:.C\r\n");
  Surface picture{TestGlyphs()};
  LoadMap(map, picture);
  const uint64_t record = picture.RecordBytes();

  uint64_t refused = 0, loaded = 64 * kMiB;
  ASSERT_EQ(LoadWithSpareAddressSpace(map, loaded), "3 by 2");
  while (loaded - refused > kMiB / 4) {
    const uint64_t spare = (refused + loaded) / 2;
    const std::string outcome = LoadWithSpareAddressSpace(map, spare);
    if (outcome == "3 by 2") {
      loaded = spare;
    } else {
      ASSERT_EQ(outcome, "Out of system resources") << "with " << spare << " bytes spare";
      refused = spare;
    }
  }
  std::printf("a 3 x 2 map loads with %.2f MiB of address space spare; its record holds %.2f MiB\n",
              static_cast<double>(loaded) / kMiB, static_cast<double>(record) / kMiB);
  EXPECT_LE(loaded, record + 8 * kMiB);
}
#endif

TEST(LoadMemoryTest, AThousandLoadsStayWithinTheLargestMap) {
  TempDir dir;
  Surface picture{TestGlyphs()};
  std::string name = dir.PathOf("map.txt");
  // The first loads, the largest among them, fill the allocator's caches.
  for (int i = 0; i < kWarmUpLoads; ++i) {
    dir.Write("map.txt", MapNumber(i));
    LoadMap(name, picture);
  }
  int64_t heapAfterWarmUp = HeapInUse();
  int64_t residentAfterWarmUp = ResidentBytes();

  int64_t heapPeak = 0, residentPeak = 0;
  for (int i = kWarmUpLoads; i < kLoads; ++i) {
    dir.Write("map.txt", MapNumber(i));
    LoadMap(name, picture);
    heapPeak = std::max(heapPeak, HeapInUse());
    residentPeak = std::max(residentPeak, ResidentBytes());
  }
  int64_t residentGrowth = residentPeak - residentAfterWarmUp;

  std::printf("heap in use after %d loads: %lld bytes; peak over the next %d: %lld bytes\n",
              kWarmUpLoads, static_cast<long long>(heapAfterWarmUp), kLoads - kWarmUpLoads,
              static_cast<long long>(heapPeak));
  std::printf("largest picture: %lld KiB\n", static_cast<long long>(kLargestPictureBytes / 1024));
  std::printf("resident after %d loads: %lld KiB; peak growth over the next %d: %lld KiB\n",
              kWarmUpLoads, static_cast<long long>(residentAfterWarmUp / 1024),
              kLoads - kWarmUpLoads, static_cast<long long>(residentGrowth / 1024));
  // A few bytes kept per load would add up to more than this over 900 loads.
  EXPECT_LE(heapPeak, heapAfterWarmUp + 4096);
#ifndef TRASOMAT_ASAN  // ASan keeps freed memory aside on purpose
  // The record's chunks may be backed by huge pages: the kernel can turn the
  // few small pages a chunk has in use into a whole huge page at any time,
  // which makes up to a chunk of each kind resident at once.
  EXPECT_LE(residentGrowth, kLargestPictureBytes + 2 * static_cast<int64_t>(kChunkBytes));
#endif
}

#ifndef _WIN32  // a child process of its own, and Linux's heap
// Large maps of every kind the record keeps, then a small one, in a child
// process of its own: what it holds after the small map is within a few MiB
// of what it held after that map before the large ones.
TEST(LoadMemoryTest, ALargeMapsMemoryIsGivenBackOnceASmallOneIsLoaded) {
#ifdef TRASOMAT_ASAN
  GTEST_SKIP() << "ASan keeps freed memory aside on purpose";
#endif
  using namespace std::chrono_literals;
  TempDir dir;
  const std::string small = dir.Write("small.txt", MapNumber(0));
  std::string changing, coded, ragged, wide;
  for (int r = 0; r < 4000; ++r) {
    for (int c = 0; c < 4000; ++c) {
      changing += static_cast<char>('A' + (c + r) % 26);  // plain bytes
      coded += ".:XSC"[(c + r) % 5];                      // codes of 4 bits
    }
    changing += "\n";
    coded += "\n";
  }
  for (int r = 0; r < 400'000; ++r) ragged += std::string(1 + r % 4, 'X') + "\n";
  wide = std::string(8'000'000, ':') + "\n" + std::string(8'000'000, 'X') + "\n";
  const std::string large[] = {dir.Write("changing.txt", changing), dir.Write("coded.txt", coded),
                               dir.Write("ragged.txt", ragged), dir.Write("wide.txt", wide)};
  const ChildResult child = RunInChild(
      [&] {
        // The heap as a fresh process has it, without what the test freed
        // before the fork.
        ::malloc_trim(0);
        Surface picture{TestGlyphs()};
        LoadMap(small, picture);
        const int64_t before = ResidentBytes();
        int64_t largest = 0;
        for (const std::string& map : large) {
          LoadMap(map, picture);
          largest = std::max(largest, ResidentBytes());
        }
        LoadMap(small, picture);
        const int64_t after = ResidentBytes();
        return std::to_string((largest - before) >> 10) + " KiB more with the large maps, " +
               std::to_string((after - before) >> 10) + " KiB more after the small one";
      },
      60s);
  ASSERT_TRUE(child.finished && child.exitCode == 0) << child.output;
  std::printf("%s\n", child.output.c_str());
  long largeKiB = 0, afterKiB = 0;
  ASSERT_EQ(std::sscanf(child.output.c_str(), "%ld KiB more with the large maps, %ld", &largeKiB,
                        &afterKiB),
            2)
      << child.output;
  // The changing map alone keeps 16 MB; what is left is at most a chunk or
  // two kept for the small map's next load.
  EXPECT_GE(largeKiB, 12 << 10);
  EXPECT_LE(afterKiB, 4 << 10);
}
#endif

}  // namespace
