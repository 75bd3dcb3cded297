// The memory check as every system has it, on the system's own figures.
#include <gtest/gtest.h>

#include "system/failure.h"
#include "system/memory.h"

namespace {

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
