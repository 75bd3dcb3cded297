#include "platform/memory.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/failure.h"

namespace {

// Left to the rest of the program (painting, dialogs, Qt) by any one request.
constexpr uint64_t kReserve = uint64_t{16} << 20;

bool ReadFile(const std::string& name, std::string& text) {
  std::ifstream file(name);
  if (!file) return false;
  std::ostringstream contents;
  contents << file.rdbuf();
  text = contents.str();
  return true;
}

bool ReadNumber(const std::string& name, uint64_t& number) {
  std::ifstream file(name);
  return static_cast<bool>(file >> number);
}

uint64_t MemAvailable(const std::string& root) {
  std::ifstream meminfo(root + "/proc/meminfo");
  std::string key;
  uint64_t kilobytes;
  std::string unit;
  while (meminfo >> key >> kilobytes) {
    std::getline(meminfo, unit);
    if (key == "MemAvailable:") return kilobytes * 1024;
  }
  return UINT64_MAX;
}

// The program's cgroup (version 2): the path after "0::" in /proc/self/cgroup.
std::string CgroupPath(const std::string& root) {
  std::string text;
  if (!ReadFile(root + "/proc/self/cgroup", text)) return {};
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind("0::", 0) == 0) return line.substr(3);
  return {};
}

uint64_t CgroupRoom(const std::string& root) {
  std::string path = CgroupPath(root);
  if (path.empty()) return UINT64_MAX;
  uint64_t room = UINT64_MAX;
  const std::string base = root + "/sys/fs/cgroup";
  while (true) {
    uint64_t limit, current;
    // "max" where there is no limit does not read as a number.
    if (ReadNumber(base + path + "/memory.max", limit) &&
        ReadNumber(base + path + "/memory.current", current))
      room = std::min(room, limit > current ? limit - current : 0);
    if (path.empty() || path == "/") break;
    path.erase(path.find_last_of('/'));
  }
  return room;
}

}  // namespace

uint64_t AvailableMemory(const std::string& root) {
  return std::min(MemAvailable(root), CgroupRoom(root));
}

void RequireMemory(uint64_t bytes) {
  const uint64_t available = AvailableMemory();
  if (available < kReserve || bytes > available - kReserve)
    throw Failure(0, "Out of system resources");
}
