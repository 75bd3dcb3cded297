#pragma once

#include <gtest/gtest.h>

#include "map/text_file.h"

// The code of the I/O failure the operation ends with, its message checked
// against the code's; 0 when it succeeds.
int CodeOf(auto&& operation) {
  try {
    operation();
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.message(), IoMessage(failure.code()));
    return failure.code();
  }
  return 0;
}
