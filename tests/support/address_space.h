#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

// Bytes of address space the process holds now.
rlim_t AddressSpaceInUse();

// Runs `draw` with the address space limited to what is in use now and
// `spare` bytes more.
template <class Draw>
void WithAddressSpaceLimited(rlim_t spare, Draw draw) {
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = AddressSpaceInUse() + spare;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  draw();
  ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
}
