#include "tests/support/address_space.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

uint64_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

void WithAddressSpaceLimited(uint64_t spare, const std::function<void()>& draw) {
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = AddressSpaceInUse() + spare;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  draw();
  ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
}
