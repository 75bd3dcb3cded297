// The main of the core tests: every test starts from the program as it starts.
#include <gtest/gtest.h>

#include "tests/support/program_start.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  StartEveryTestAfresh();
  return RUN_ALL_TESTS();
}
