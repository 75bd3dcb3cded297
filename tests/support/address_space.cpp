/*
 * Multiplies the first number of /proc/self/statm, the total mapped pages, by the page size.
 */
#include "tests/support/address_space.h"

#include <unistd.h>

#include <fstream>

rlim_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}
