#include "system/memory.h"

#include "system/failure.h"

namespace {

// Left to the rest of the program (painting, dialogs, the window toolkit) by
// any one request.
constexpr uint64_t kReserve = uint64_t{16} << 20;

}  // namespace

void RequireMemory(uint64_t bytes) {
  const uint64_t available = AvailableMemory();
  if (available < kReserve || bytes > available - kReserve)
    throw Failure(0, "Out of system resources");
}
