#include "system/memory.h"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The most threads the program runs at once, as ExpectMoreThreads was told;
// 0 until it is.
uint64_t mostThreads = 0;

// A cgroup limit this high is no limit.
constexpr uint64_t kNoLimit = uint64_t{1} << 62;

// Longer lines of the files read here are passed over; theirs are far shorter.
constexpr size_t kLineBuffer = 16 << 10;

// Calls visit(line) with each line of a file of /proc or a cgroup, without
// its line feed, until visit returns false; nothing when the file cannot be
// opened. They are read on the way to a load's first picture: into the
// stack, no stream, no heap, and nothing past what is wanted.
template <class Visit>
void ForEachLine(const std::string& name, Visit visit) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char buffer[kLineBuffer];
  size_t held = 0;       // the start of a line not yet ended, at the buffer's start
  bool tooLong = false;  // within a line that did not fit
  bool wanted = true;
  while (wanted) {
    const ssize_t got = ::read(fd, buffer + held, sizeof buffer - held);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (held > 0 && !tooLong) visit(std::string_view(buffer, held));
      break;
    }
    const char* start = buffer;
    const char* const end = buffer + held + got;
    while (wanted) {
      const char* feed = static_cast<const char*>(std::memchr(start, '\n', end - start));
      if (!feed) break;
      if (!tooLong) wanted = visit(std::string_view(start, feed - start));
      tooLong = false;
      start = feed + 1;
    }
    held = end - start;
    if (held == sizeof buffer) {
      tooLong = true;
      held = 0;
    }
    std::memmove(buffer, start, held);
  }
  ::close(fd);
}

// The words of a line, one by one, separated by spaces and tabs.
class Words {
 public:
  explicit Words(std::string_view line) : rest_(line) {}
  bool Next(std::string_view& word) {
    size_t at = 0;
    while (at < rest_.size() && IsSpace(rest_[at])) ++at;
    if (at == rest_.size()) return false;
    size_t end = at;
    while (end < rest_.size() && !IsSpace(rest_[end])) ++end;
    word = rest_.substr(at, end - at);
    rest_.remove_prefix(end);
    return true;
  }

 private:
  static bool IsSpace(char c) { return c == ' ' || c == '\t'; }
  std::string_view rest_;
};

// A word that is a number and nothing else ("max" and "unlimited" are none).
std::optional<uint64_t> Number(std::string_view word) {
  uint64_t number;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return number;
}

// A file that holds one number.
std::optional<uint64_t> ReadNumber(const std::string& name) {
  std::optional<uint64_t> number;
  int count = 0;
  ForEachLine(name, [&](std::string_view line) {
    Words words(line);
    for (std::string_view word; words.Next(word);)
      if (++count == 1) number = Number(word);
    return count <= 1;
  });
  return count == 1 ? number : std::nullopt;
}

// The numbers after `keys` in lines of "key number ...", as in /proc/meminfo
// and memory.stat, each from the first line with its key; nothing for a key
// no line has. The file is read only as far as the last key found.
template <size_t N>
std::array<std::optional<uint64_t>, N> ReadKeyedNumbers(const std::string& name,
                                                        const std::array<const char*, N>& keys) {
  std::array<std::optional<uint64_t>, N> numbers;
  std::array<bool, N> found{};
  size_t left = N;
  ForEachLine(name, [&](std::string_view line) {
    Words words(line);
    std::string_view key, number;
    if (!words.Next(key) || !words.Next(number)) return true;
    for (size_t k = 0; k < N; ++k)
      if (!found[k] && key == keys[k]) {
        found[k] = true;
        numbers[k] = Number(number);
        --left;
      }
    return left > 0;
  });
  return numbers;
}

bool ListHas(std::string_view commaSeparated, std::string_view item) {
  while (true) {
    const size_t comma = commaSeparated.find(',');
    if (commaSeparated.substr(0, comma) == item) return true;
    if (comma == std::string_view::npos) return false;
    commaSeparated.remove_prefix(comma + 1);
  }
}

uint64_t Less(uint64_t a, uint64_t b) {
  return a > b ? a - b : 0;
}

uint64_t MemAvailable(const std::string& root) {
  const std::optional<uint64_t> kilobytes =
      ReadKeyedNumbers(root + "/proc/meminfo", std::array{"MemAvailable:"})[0];
  return kilobytes ? *kilobytes * 1024 : UINT64_MAX;
}

// The address space a new thread's stack takes, mapped whole when it starts:
// the default size (RLIMIT_STACK's, unless that is unlimited) and its guard.
uint64_t ThreadStackBytes() {
  pthread_attr_t attributes;
  if (::pthread_getattr_default_np(&attributes) != 0) return uint64_t{8} << 20;
  size_t stack = 0, guard = 0;
  ::pthread_attr_getstacksize(&attributes, &stack);
  ::pthread_attr_getguardsize(&attributes, &guard);
  ::pthread_attr_destroy(&attributes);
  return stack + guard;
}

// What /proc/self/status tells of the address space in use and the threads.
struct ProcessStatus {
  std::optional<uint64_t> addressSpace;  // bytes
  std::optional<uint64_t> threads;
};

ProcessStatus ReadProcessStatus(const std::string& root) {
  const auto figures =
      ReadKeyedNumbers(root + "/proc/self/status", std::array{"VmSize:", "Threads:"});
  return {figures[0] ? std::optional<uint64_t>(*figures[0] * 1024) : std::nullopt, figures[1]};
}

// The address-space limit (RLIMIT_AS) less the address space in use and the
// stacks of the threads still to come: past it every mapping fails, however
// much memory the system has.
uint64_t AddressSpaceRoom(const std::string& root) {
  std::optional<uint64_t> limit;
  // "Max address space   <soft> <hard> bytes", the soft one "unlimited" or a number.
  ForEachLine(root + "/proc/self/limits", [&limit](std::string_view line) {
    Words words(line);
    std::string_view word[4];
    for (std::string_view& w : word)
      if (!words.Next(w)) return true;
    if (word[0] != "Max" || word[1] != "address" || word[2] != "space") return true;
    limit = Number(word[3]);
    return false;
  });
  if (!limit) return UINT64_MAX;
  const ProcessStatus status = ReadProcessStatus(root);
  if (!status.addressSpace) return UINT64_MAX;
  const uint64_t toCome = Less(mostThreads, status.threads.value_or(mostThreads));
  return Less(*limit, *status.addressSpace + toCome * ThreadStackBytes());
}

// The program's cgroup in each hierarchy, from /proc/self/cgroup: the path
// after "0::" for version 2, after "N:...memory...:" for version 1.
struct CgroupPaths {
  std::optional<std::string> version2, version1;
};

CgroupPaths ReadCgroupPaths(const std::string& root) {
  CgroupPaths paths;
  ForEachLine(root + "/proc/self/cgroup", [&paths](std::string_view line) {
    const size_t first = line.find(':'), second = line.find(':', first + 1);
    if (second == std::string_view::npos) return true;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    if (!paths.version2 && line.starts_with("0::")) paths.version2 = path;
    if (!paths.version1 && ListHas(controllers, "memory")) paths.version1 = path;
    return !paths.version2 || !paths.version1;
  });
  return paths;
}

// Where a cgroup hierarchy is mounted: the folder `point` shows the cgroup
// `cgroupRoot` of the hierarchy.
struct Mount {
  std::string cgroupRoot, point;
};

struct CgroupMounts {
  std::optional<Mount> version2, version1;
};

// The first mount of cgroup version 2, and of version 1 with the memory
// controller, from /proc/self/mountinfo ("id parent dev root point options
// ... - type source super-options"), of those versions `wanted` asks for:
// the file is read only until they are found.
CgroupMounts ReadCgroupMounts(const std::string& root, const CgroupPaths& wanted) {
  CgroupMounts mounts;
  ForEachLine(root + "/proc/self/mountinfo", [&](std::string_view line) {
    Words words(line);
    std::string_view head[5], word;
    for (std::string_view& w : head)
      if (!words.Next(w)) return true;
    while (words.Next(word) && word != "-") {
    }
    std::string_view type, source, options;
    if (word != "-" || !words.Next(type) || !words.Next(source) || !words.Next(options))
      return true;
    std::optional<Mount>* mount = nullptr;
    if (type == "cgroup2") mount = &mounts.version2;
    if (type == "cgroup" && ListHas(options, "memory")) mount = &mounts.version1;
    if (mount && !*mount) *mount = Mount{std::string(head[3]), std::string(head[4])};
    return (wanted.version2 && !mounts.version2) || (wanted.version1 && !mounts.version1);
  });
  return mounts;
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

// What a cgroup's memory.stat tells: the page cache the kernel can drop at
// once and, in version 1, the tightest limit of the cgroup and those above it.
struct CgroupStat {
  uint64_t droppable = 0;
  std::optional<uint64_t> hierarchicalLimit;
};

// The cache is taken as a whole, both of its lists: a load reads its map
// twice, and a page read a second time moves to the active list, so the
// inactive list alone would leave out the very cache the last load filled.
// Shared memory and tmpfs files are on neither list. Pages not yet written
// back (dirty or under writeback) are not droppable: they cannot be dropped
// at once, and a cgroup whose cache is mostly dirty is the one whose processes
// the kernel kills.
CgroupStat ReadCgroupStat(const std::string& folder, const CgroupFiles& files) {
  const auto figures = ReadKeyedNumbers(
      folder + "/memory.stat", std::array{files.inactiveFile, files.activeFile, files.dirty,
                                          files.writeback, "hierarchical_memory_limit"});
  auto figure = [&figures](size_t k) { return figures[k].value_or(0); };
  return {Less(figure(0) + figure(1), figure(2) + figure(3)), figures[4]};
}

// What one cgroup's limit leaves, UINT64_MAX where it has none. Its usage
// counts the page cache too, that of the map file itself among it, which the
// kernel drops when memory is wanted: that part is room. `stat` is the
// cgroup's memory.stat where it was read already.
uint64_t CgroupLevelRoom(const std::string& folder, const CgroupFiles& files,
                         const std::optional<CgroupStat>& stat) {
  const std::optional<uint64_t> limit = ReadNumber(folder + "/" + files.limit);
  // Version 1 writes no limit as a number beyond any memory, near 2^63.
  if (!limit || *limit >= kNoLimit) return UINT64_MAX;
  const std::optional<uint64_t> usage = ReadNumber(folder + "/" + files.usage);
  if (!usage) return UINT64_MAX;
  const uint64_t droppable = (stat ? *stat : ReadCgroupStat(folder, files)).droppable;
  return Less(*limit, Less(*usage, droppable));
}

// The tightest room left by the memory cgroups of one version, at every level
// from the program's own up to the top one that is mounted.
uint64_t CgroupRoom(const std::string& root, const std::optional<Mount>& mount,
                    const std::optional<std::string>& path, bool version2) {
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
  std::optional<CgroupStat> ownStat;
  if (!version2) {
    ownStat = ReadCgroupStat(root + mount->point + below, files);
    if (ownStat->hierarchicalLimit && *ownStat->hierarchicalLimit >= kNoLimit) return UINT64_MAX;
  }
  uint64_t room = CgroupLevelRoom(root + mount->point + below, files, ownStat);
  while (!below.empty()) {
    const size_t slash = below.find_last_of('/');
    below.resize(slash == std::string::npos ? 0 : slash);
    room = std::min(room, CgroupLevelRoom(root + mount->point + below, files, std::nullopt));
  }
  return room;
}

}  // namespace

MemoryRoom RoomLeft(const std::string& root) {
  const CgroupPaths paths = ReadCgroupPaths(root);
  const CgroupMounts mounts = ReadCgroupMounts(root, paths);
  return {std::min({MemAvailable(root), CgroupRoom(root, mounts.version2, paths.version2, true),
                    CgroupRoom(root, mounts.version1, paths.version1, false)}),
          AddressSpaceRoom(root)};
}

void ShareTheHeapAmongThreads() {
  ::mallopt(M_ARENA_MAX, 1);
}

void ExpectMoreThreads(int count, const std::string& root) {
  mostThreads = ReadProcessStatus(root).threads.value_or(0) + static_cast<uint64_t>(count);
}
