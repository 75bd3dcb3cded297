#include "system/memory.h"

#include <algorithm>

#include "system/failure.h"

namespace {

// Left of memory to the rest of the program (painting, dialogs, the window
// toolkit) by any one request: a margin too, as the system's figures lag
// behind and past them the program is killed.
constexpr uint64_t kMemoryReserve = uint64_t{16} << 20;

// Left of address space to painting and dialogs by any one request: a dialog
// shown for the first time, a failure box and the painting of the view take
// a few MiB besides the threads' stacks, which RoomLeft counts already.
constexpr uint64_t kAddressSpaceReserve = uint64_t{4} << 20;

bool Leaves(uint64_t room, uint64_t bytes, uint64_t reserve) {
  return room >= reserve && bytes <= room - reserve;
}

}  // namespace

uint64_t AvailableMemory(const std::string& root) {
  const MemoryRoom room = RoomLeft(root);
  return std::min(room.memory, room.addressSpace);
}

void RequireMemory(uint64_t bytes) {
  const MemoryRoom room = RoomLeft();
  if (!Leaves(room.memory, bytes, kMemoryReserve) ||
      !Leaves(room.addressSpace, bytes, kAddressSpaceReserve))
    throw Failure(0, "Out of system resources");
}
