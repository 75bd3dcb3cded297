#include "platform/memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/failure.h"

namespace {

// Left to the rest of the program (painting, dialogs, Qt) by any one request.
constexpr uint64_t kReserve = uint64_t{16} << 20;

// Kept back within an address-space limit for the threads the program starts
// later: Qt starts painting threads as it needs them, up to one for each
// processor, and ends them when idle, each with a stack of 8 MiB mapped whole.
// One that cannot be started leaves the painting waiting for good.
constexpr uint64_t kThreadStacks = uint64_t{16} * (8 << 20);

// A cgroup limit this high is no limit.
constexpr uint64_t kNoLimit = uint64_t{1} << 62;

// The whole of a small file, as those of /proc and the cgroups are; empty
// when it cannot be read. Read often, while a picture grows: no stream.
std::string ReadFile(const std::string& name) {
  std::string text;
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(chunk, static_cast<size_t>(got));
  }
  ::close(fd);
  return text;
}

std::vector<std::string_view> Split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find_first_of(separators, at), text.size());
    if (end > at) parts.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

std::vector<std::string_view> Lines(std::string_view text) {
  return Split(text, "\n");
}

std::vector<std::string_view> Words(std::string_view line) {
  return Split(line, " \t");
}

// A word that is a number and nothing else ("max" and "unlimited" are none).
std::optional<uint64_t> Number(std::string_view word) {
  uint64_t number;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return number;
}

// A file that holds one number.
std::optional<uint64_t> ReadNumber(const std::string& name) {
  const std::string text = ReadFile(name);
  const std::vector<std::string_view> words = Split(text, " \t\n");
  return words.size() == 1 ? Number(words[0]) : std::nullopt;
}

// The number after `key` in lines of "key number ...", as in /proc/meminfo
// and memory.stat; nothing when no line has the key.
std::optional<uint64_t> KeyedNumber(std::string_view text, std::string_view key) {
  for (std::string_view line : Lines(text)) {
    const std::vector<std::string_view> words = Words(line);
    if (words.size() >= 2 && words[0] == key) return Number(words[1]);
  }
  return std::nullopt;
}

bool ListHas(std::string_view commaSeparated, std::string_view item) {
  const std::vector<std::string_view> items = Split(commaSeparated, ",");
  return std::find(items.begin(), items.end(), item) != items.end();
}

uint64_t Less(uint64_t a, uint64_t b) {
  return a > b ? a - b : 0;
}

uint64_t MemAvailable(const std::string& root) {
  const std::optional<uint64_t> kilobytes =
      KeyedNumber(ReadFile(root + "/proc/meminfo"), "MemAvailable:");
  return kilobytes ? *kilobytes * 1024 : UINT64_MAX;
}

// The address-space limit (RLIMIT_AS) less the address space in use and the
// threads' stacks: past it every mapping fails, however much memory the
// system has.
uint64_t AddressSpaceRoom(const std::string& root) {
  std::optional<uint64_t> limit;
  // "Max address space   <soft> <hard> bytes", the soft one "unlimited" or a number.
  const std::string limits = ReadFile(root + "/proc/self/limits");
  for (std::string_view line : Lines(limits)) {
    const std::vector<std::string_view> words = Words(line);
    if (words.size() >= 4 && words[0] == "Max" && words[1] == "address" && words[2] == "space")
      limit = Number(words[3]);
  }
  if (!limit) return UINT64_MAX;
  const std::optional<uint64_t> inUse =
      KeyedNumber(ReadFile(root + "/proc/self/status"), "VmSize:");  // in kB
  return inUse ? Less(*limit, *inUse * 1024 + kThreadStacks) : UINT64_MAX;
}

// Where a cgroup hierarchy is mounted: the folder `point` shows the cgroup
// `cgroupRoot` of the hierarchy.
struct Mount {
  std::string cgroupRoot, point;
};

// The mount of cgroup version 2, or of version 1 with the memory controller,
// from /proc/self/mountinfo: "id parent dev root point options ... - type
// source super-options".
std::optional<Mount> CgroupMount(std::string_view mountinfo, bool version2) {
  for (std::string_view line : Lines(mountinfo)) {
    const std::vector<std::string_view> words = Words(line);
    const auto dash = std::find(words.begin(), words.end(), "-");
    if (dash - words.begin() < 5 || words.end() - dash < 4) continue;
    const std::string_view type = dash[1], options = dash[3];
    if (version2 ? type == "cgroup2" : type == "cgroup" && ListHas(options, "memory"))
      return Mount{std::string(words[3]), std::string(words[4])};
  }
  return std::nullopt;
}

// The program's cgroup in that hierarchy, from /proc/self/cgroup: the path
// after "0::" for version 2, after "N:...memory...:" for version 1.
std::optional<std::string> CgroupPath(std::string_view cgroups, bool version2) {
  for (std::string_view line : Lines(cgroups)) {
    const size_t first = line.find(':'), second = line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    if (version2 ? line.starts_with("0::") : ListHas(controllers, "memory"))
      return std::string(line.substr(second + 1));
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
  const std::optional<uint64_t> limit = ReadNumber(folder + "/" + files.limit);
  // Version 1 writes no limit as a number beyond any memory, near 2^63.
  if (!limit || *limit >= kNoLimit) return UINT64_MAX;
  const std::optional<uint64_t> usage = ReadNumber(folder + "/" + files.usage);
  if (!usage) return UINT64_MAX;
  const std::string stat = ReadFile(folder + "/memory.stat");
  auto figure = [&stat](const char* key) { return KeyedNumber(stat, key).value_or(0); };
  const uint64_t cache = figure(files.inactiveFile) + figure(files.activeFile);
  const uint64_t droppable = Less(cache, figure(files.dirty) + figure(files.writeback));
  return Less(*limit, Less(*usage, droppable));
}

// The tightest room left by the memory cgroups of one version, at every level
// from the program's own up to the top one that is mounted.
uint64_t CgroupRoom(const std::string& root, std::string_view mountinfo, std::string_view cgroups,
                    bool version2) {
  const std::optional<Mount> mount = CgroupMount(mountinfo, version2);
  const std::optional<std::string> path = CgroupPath(cgroups, version2);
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
  // Version 1 tells at the program's own level the tightest limit of all
  // those above it: where that is none, no level needs reading.
  if (!version2) {
    const std::optional<uint64_t> above = KeyedNumber(
        ReadFile(root + mount->point + below + "/memory.stat"), "hierarchical_memory_limit");
    if (above && *above >= kNoLimit) return UINT64_MAX;
  }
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
  const std::string mountinfo = ReadFile(root + "/proc/self/mountinfo");
  const std::string cgroups = ReadFile(root + "/proc/self/cgroup");
  return std::min({MemAvailable(root), CgroupRoom(root, mountinfo, cgroups, true),
                   CgroupRoom(root, mountinfo, cgroups, false), AddressSpaceRoom(root)});
}

void RequireMemory(uint64_t bytes) {
  const uint64_t available = AvailableMemory();
  if (available < kReserve || bytes > available - kReserve)
    throw Failure(0, "Out of system resources");
}
