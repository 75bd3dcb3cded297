#include "platform/memory.h"

#include <algorithm>
#include <fstream>
#include <optional>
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

// The number after `key` in lines of "key number ...", as in /proc/meminfo
// and memory.stat; nothing when no line has the key.
std::optional<uint64_t> KeyedNumber(const std::string& text, std::string_view key) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word;
    uint64_t number;
    if (words >> word && word == key && words >> number) return number;
  }
  return std::nullopt;
}

uint64_t Less(uint64_t a, uint64_t b) {
  return a > b ? a - b : 0;
}

uint64_t MemAvailable(const std::string& root) {
  std::string meminfo;
  ReadFile(root + "/proc/meminfo", meminfo);
  const std::optional<uint64_t> kilobytes = KeyedNumber(meminfo, "MemAvailable:");
  return kilobytes ? *kilobytes * 1024 : UINT64_MAX;
}

// The address-space limit (RLIMIT_AS) less the address space in use: past it
// every mapping fails, however much memory the system has.
uint64_t AddressSpaceRoom(const std::string& root) {
  std::string limits, status;
  ReadFile(root + "/proc/self/limits", limits);
  ReadFile(root + "/proc/self/status", status);
  std::istringstream lines(limits);
  std::string line;
  uint64_t limit = UINT64_MAX;
  // "Max address space   <soft> <hard> bytes", the soft one "unlimited" or a number.
  while (std::getline(lines, line))
    if (line.starts_with("Max address space")) {
      std::istringstream words(line.substr(17));
      if (!(words >> limit)) limit = UINT64_MAX;
    }
  const std::optional<uint64_t> inUse = KeyedNumber(status, "VmSize:");  // in kB
  return limit == UINT64_MAX || !inUse ? UINT64_MAX : Less(limit, *inUse * 1024);
}

// Where a cgroup hierarchy is mounted: the folder `point` shows the cgroup
// `cgroupRoot` of the hierarchy.
struct Mount {
  std::string cgroupRoot, point;
};

// The mount of cgroup version 2, or of version 1 with the memory controller,
// from /proc/self/mountinfo: "id parent dev root point options ... - type
// source super-options".
std::optional<Mount> CgroupMount(const std::string& root, bool version2) {
  std::string mountinfo;
  ReadFile(root + "/proc/self/mountinfo", mountinfo);
  std::istringstream lines(mountinfo);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string skip, cgroupRoot, point, word, type, source, options;
    words >> skip >> skip >> skip >> cgroupRoot >> point;
    while (words >> word && word != "-") {
    }
    words >> type >> source >> options;
    const bool memory = ("," + options + ",").find(",memory,") != std::string::npos;
    if (version2 ? type == "cgroup2" : type == "cgroup" && memory) return Mount{cgroupRoot, point};
  }
  return std::nullopt;
}

// The program's cgroup in that hierarchy, from /proc/self/cgroup: the path
// after "0::" for version 2, after "N:...memory...:" for version 1.
std::optional<std::string> CgroupPath(const std::string& root, bool version2) {
  std::string text;
  ReadFile(root + "/proc/self/cgroup", text);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t first = line.find(':'), second = line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    if (version2 ? line.starts_with("0::")
                 : ("," + controllers + ",").find(",memory,") != std::string::npos)
      return line.substr(second + 1);
  }
  return std::nullopt;
}

// The names a cgroup version gives its figures.
struct CgroupFiles {
  const char* limit;  // holds "max" where there is none, which reads as no number
  const char* usage;
  // Keys of memory.stat, counted over the cgroup and those below it.
  const char* inactiveFile;
  const char* activeFile;
  const char* dirty;
  const char* writeback;
};
constexpr CgroupFiles kVersion2{"memory.max",  "memory.current", "inactive_file",
                                "active_file", "file_dirty",     "file_writeback"};
constexpr CgroupFiles kVersion1{"memory.limit_in_bytes", "memory.usage_in_bytes",
                                "total_inactive_file",   "total_active_file",
                                "total_dirty",           "total_writeback"};

// What one cgroup's limit leaves, UINT64_MAX where it has none. Its usage
// counts the page cache too, that of the map file itself among it, which the
// kernel drops when memory is wanted: that part is room. The cache is taken
// as a whole, both of its lists: a load reads its map twice, and a page read
// a second time moves to the active list, so the inactive list alone would
// leave out the very cache the last load filled. Shared memory and tmpfs
// files are on neither list. Pages not yet written back (dirty or under
// writeback) are not room: they cannot be dropped at once, and a cgroup whose
// cache is mostly dirty is the one whose processes the kernel kills.
uint64_t CgroupLevelRoom(const std::string& folder, const CgroupFiles& files) {
  uint64_t limit, usage;
  if (!ReadNumber(folder + "/" + files.limit, limit) ||
      !ReadNumber(folder + "/" + files.usage, usage))
    return UINT64_MAX;
  std::string stat;
  ReadFile(folder + "/memory.stat", stat);
  auto figure = [&stat](const char* key) { return KeyedNumber(stat, key).value_or(0); };
  const uint64_t cache = figure(files.inactiveFile) + figure(files.activeFile);
  const uint64_t droppable = Less(cache, figure(files.dirty) + figure(files.writeback));
  return Less(limit, Less(usage, droppable));
}

// The tightest room left by the memory cgroups of one version, at every level
// from the program's own up to the top one that is mounted.
uint64_t CgroupRoom(const std::string& root, bool version2) {
  const std::optional<Mount> mount = CgroupMount(root, version2);
  std::optional<std::string> path = CgroupPath(root, version2);
  if (!mount || !path) return UINT64_MAX;
  // The path below the mount's own cgroup; within a cgroup namespace it may
  // lie outside it, and then the mount's cgroup is the only one seen.
  std::string below;
  if (mount->cgroupRoot == "/")
    below = *path;
  else if (path->starts_with(mount->cgroupRoot + "/"))
    below = path->substr(mount->cgroupRoot.size());
  if (below == "/") below.clear();
  const CgroupFiles& files = version2 ? kVersion2 : kVersion1;
  uint64_t room = UINT64_MAX;
  while (true) {
    room = std::min(room, CgroupLevelRoom(root + mount->point + below, files));
    if (below.empty()) break;
    below.erase(below.find_last_of('/'));
  }
  return room;
}

}  // namespace

uint64_t AvailableMemory(const std::string& root) {
  return std::min({MemAvailable(root), CgroupRoom(root, true), CgroupRoom(root, false),
                   AddressSpaceRoom(root)});
}

void RequireMemory(uint64_t bytes) {
  const uint64_t available = AvailableMemory();
  if (available < kReserve || bytes > available - kReserve)
    throw Failure(0, "Out of system resources");
}
