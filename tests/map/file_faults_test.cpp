// Real file and memory situations around loading a map, drawing it and making
// the output file. Each case runs in a child process of its own and tells how
// it ended; each then loads a good map again, to show that the program goes
// on working.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "map/map_picture.h"
#include "map/map_state.h"
#include "map/output_scan.h"
#include "picture/surface.h"
#include "tests/support/address_space.h"
#include "tests/support/asan.h"
#include "tests/support/child_process.h"
#include "tests/support/load_map.h"
#include "tests/support/synthetic_glyphs.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kGoodMap = "S.X\r\n:.C\r\n";  // 3 by 2
constexpr uid_t kNobody = 65534;

// Descriptors open now, counted without opening one.
int OpenDescriptors() {
  int count = 0;
  for (int fd = 0; fd < 1024; ++fd)
    if (::fcntl(fd, F_GETFD) != -1) ++count;
  return count;
}

std::string FailureText(const Failure& failure) {
  return std::to_string(failure.code()) + " " + failure.message();
}

// The picture the loads draw on: each case runs in a process of its own.
Surface& Picture() {
  static Surface picture{TestGlyphs()};
  return picture;
}

// What a read hook throws to stop a load, as the user's cancel does.
struct Cancelled {};

// Stops the load when `stop` says so before a read; the hook goes with it.
class CancelWhen {
 public:
  explicit CancelWhen(std::function<bool(const TextFile&)> stop) {
    mapState.InputFile.turn = [stop](const ReadProgress&) {
      if (stop(mapState.InputFile)) throw Cancelled();
    };
  }
  ~CancelWhen() { mapState.InputFile.turn = nullptr; }
};

// What a command left open that it should have closed.
std::string LeftOpen(int descriptorsBefore) {
  std::string left;
  if (mapState.InputFile.mode != TextFile::Mode::Closed) left += " (map left open)";
  if (mapState.OutputFile.mode != TextFile::Mode::Closed) left += " (output left open)";
  if (OpenDescriptors() != descriptorsBefore) left += " (descriptor left open)";
  return left;
}

// Loads the map as the load command does (measure, grid, text): "3 by 2", or
// the failure. `between` runs after the measuring, before the drawing.
std::string Load(
    const std::string& name, const std::function<void()>& between = [] {}) {
  int before = OpenDescriptors();
  std::string outcome;
  try {
    MeasureMap(name);
    between();
    // The drawing's turns go where the reads' turns go, as in the program.
    DrawMap(Picture(), mapState.InputFile.turn);
    outcome = std::to_string(mapState.MapWidth) + " by " + std::to_string(mapState.MapHeight);
  } catch (const Failure& failure) {
    outcome = FailureText(failure);
  } catch (const Cancelled&) {
    outcome = "cancelled";
  }
  return outcome + LeftOpen(before);
}

std::vector<Color> Pixels() {
  std::vector<Color> pixels;
  for (int32_t y = 0; y < Picture().Height(); ++y)
    for (int32_t x = 0; x < Picture().Width(); ++x) pixels.push_back(Picture().PixelAt(x, y));
  return pixels;
}

// Empty when the picture is the one a load of `reference` draws.
std::string PictureDiffersFrom(const std::string& reference) {
  std::vector<Color> drawn = Pixels();
  if (drawn.empty()) return " (no picture)";
  Load(reference);
  return Pixels() == drawn ? "" : " (picture differs from " + reference + ")";
}

// Makes the output file from the map last loaded: "empty", or the failure.
std::string Output(const std::string& name) {
  int before = OpenDescriptors();
  std::string outcome;
  mapState.OutputFileName = name;
  try {
    GenerateOutputFile();
    struct stat info;
    outcome = ::stat(name.c_str(), &info) == 0 && info.st_size == 0 ? "empty" : "not empty";
  } catch (const Failure& failure) {
    outcome = FailureText(failure);
  } catch (const Cancelled&) {
    struct stat info;
    outcome = ::stat(name.c_str(), &info) == 0 && info.st_size == 0 ? "cancelled, empty"
                                                                    : "cancelled, not empty";
  }
  return outcome + LeftOpen(before);
}

// Loads the map, then makes the output file from it.
std::string LoadThenOutput(const std::string& map, const std::string& output) {
  std::string loaded = Load(map);
  return loaded + "; output " + Output(output);
}

std::string Skip(const std::string& why) {
  return "skip: " + why + ": " + std::strerror(errno);
}

// Mounts a small file system of its own on `folder`, seen only by this
// process, which must be a child of the tests. Empty, or why it could not.
std::string MountSmallFileSystem(const std::string& folder, const char* options) {
  if (::unshare(CLONE_NEWNS) != 0) return Skip("no mount namespace");
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return Skip("mounts cannot be made private");
  ::mkdir(folder.c_str(), 0755);
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options) != 0) return Skip("no tmpfs mount");
  return "";
}

// Becomes a user without privileges, so that file modes hold even for root;
// a user who is not root is one already. Empty, or why it could not.
std::string DropPrivileges() {
  if (::geteuid() != 0) return "";
  if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
      ::setresuid(kNobody, kNobody, kNobody) != 0)
    return Skip("cannot become an unprivileged user");
  return "";
}

// Fills the file system at `folder` with empty files until no more can be made.
void UseUpInodes(const std::string& folder) {
  for (int i = 0; i < 1000; ++i) {
    int fd = ::open((folder + "/fill" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0) return;
    ::close(fd);
  }
}

void UseUpSpace(const std::string& file) {
  std::ofstream out(file, std::ios::binary);
  std::string block(4096, 'x');
  for (int i = 0; i < 1000 && out; ++i) out.write(block.data(), block.size()) << std::flush;
}

struct Fault {
  const char* situation;
  std::string (*run)(const TempDir& dir, const std::string& goodMap);
  const char* outcome;  // then "; then 3 by 2": a later load succeeds
  friend void PrintTo(const Fault& f, std::ostream* os) { *os << f.situation; }
};

std::string MapIsAFolder(const TempDir& dir, const std::string&) {
  return Load(dir.path());
}

std::string MapIsAFifoWithoutWriter(const TempDir& dir, const std::string&) {
  std::string fifo = dir.PathOf("fifo");
  if (::mkfifo(fifo.c_str(), 0644) != 0) return Skip("no FIFO");
  return Load(fifo);
}

// The reads wait for a writer that never writes, until the user stops them:
// some turns of the wait go by first.
std::string MapIsAFifoWhoseWriterNeverWritesCancelled(const TempDir& dir, const std::string&) {
  std::string fifo = dir.PathOf("fifo");
  if (::mkfifo(fifo.c_str(), 0644) != 0) return Skip("no FIFO");
  int writer = ::open(fifo.c_str(), O_RDWR);
  int turns = 0;
  CancelWhen stop([&](const TextFile& file) { return file.consumed == 0 && ++turns > 5; });
  std::string outcome = Load(fifo);
  ::close(writer);
  return outcome;
}

// Gives the FIFO a writer of its own, another process, that writes the pieces
// with a pause after each and then closes it. The FIFO is open for writing
// before this returns, so a reader that comes later waits for the pieces
// rather than finding no writer.
struct Piece {
  std::string_view bytes;
  int pauseMs;
};
pid_t StartWriter(const std::string& fifo, const std::vector<Piece>& pieces) {
  const int fd = ::open(fifo.c_str(), O_RDWR);  // does not wait for a reader
  const pid_t writer = ::fork();
  if (writer == 0) {
    // Only system calls here: the child of a process with threads.
    for (const Piece& piece : pieces) {
      if (::write(fd, piece.bytes.data(), piece.bytes.size()) < 0) ::_exit(1);
      const timespec pause{0, piece.pauseMs * 1'000'000L};
      ::nanosleep(&pause, nullptr);
    }
    ::_exit(0);
  }
  ::close(fd);
  return writer;
}

// A writer that sends its map in pieces, with pauses inside a line, between
// the CR and the LF of a line end, and after a 0x1A inside a line, where the
// measuring stops: a FIFO can be read only once, and the drawing takes what a
// file of the same bytes gives, through the 0x1A up to the one that begins a
// line, from what the measuring kept.
std::string MapIsAFifoWrittenInPieces(const TempDir& dir, const std::string&) {
  std::string fifo = dir.PathOf("fifo");
  if (::mkfifo(fifo.c_str(), 0644) != 0) return Skip("no FIFO");
  const std::vector<Piece> pieces = {{"S.", 100},    {"X\r", 300},     {"\n:.", 150},
                                     {"C\r\n", 100}, {"..\x1A", 200},  {":\n", 50},
                                     {"\x1A", 0},    {"never read", 0}};
  std::string bytes;
  for (const Piece& piece : pieces) bytes += piece.bytes;
  const pid_t writer = StartWriter(fifo, pieces);
  std::string outcome = Load(fifo);
  ::waitpid(writer, nullptr, 0);
  return outcome + PictureDiffersFrom(dir.Write("same-bytes.txt", bytes));
}

// Twenty rows of "XS..:..C", a row at a time.
constexpr std::string_view kRow = "XS..:..C\n";
std::vector<Piece> TwentyRows() {
  return std::vector<Piece>(20, Piece{kRow, 5});
}
std::string TwentyRowsInAFile(const TempDir& dir) {
  std::string bytes;
  for (int i = 0; i < 20; ++i) bytes += kRow;
  return dir.Write("twenty-rows.txt", bytes);
}

// Loads a FIFO whose writer writes the twenty rows once, with a pause after
// each, and then closes it.
std::string LoadAFifoFedOnce(const TempDir& dir) {
  const std::string fifo = dir.PathOf("fifo");
  if (::mkfifo(fifo.c_str(), 0644) != 0) return Skip("no FIFO");
  const pid_t writer = StartWriter(fifo, TwentyRows());
  std::string outcome = Load(fifo);
  ::waitpid(writer, nullptr, 0);
  return outcome;
}

// The copy goes with the next load, which PictureDiffersFrom makes.
std::string MapIsAFifoFedOnce(const TempDir& dir, const std::string&) {
  const std::string outcome = LoadAFifoFedOnce(dir);
  if (outcome.starts_with("skip: ")) return outcome;
  const std::string differs = PictureDiffersFrom(TwentyRowsInAFile(dir));
  return outcome + differs +
         (mapState.InputFile.copied.bytes() == 0 ? "" : " (copy kept after the next load)");
}

// A pipe, named as the program's own descriptor of its reading end, which
// holds the map whole and has no writer left.
std::string MapIsAPipe(const TempDir& dir, const std::string&) {
  int ends[2];
  if (::pipe(ends) != 0) return Skip("no pipe");
  for (int i = 0; i < 20; ++i)
    if (::write(ends[1], kRow.data(), kRow.size()) != static_cast<ssize_t>(kRow.size()))
      return Skip("the pipe takes no map");
  ::close(ends[1]);
  std::string outcome = Load("/proc/self/fd/" + std::to_string(ends[0]));
  ::close(ends[0]);
  return outcome + PictureDiffersFrom(TwentyRowsInAFile(dir));
}

// The output command reads the map through once more, from the bytes kept:
// the FIFO has no writer any more. One that has gone since is not found, as
// any map that has.
std::string OutputAfterAFifoLoad(const TempDir& dir, bool fifoDeleted) {
  std::string outcome = LoadAFifoFedOnce(dir);
  if (outcome.starts_with("skip: ")) return outcome;
  if (fifoDeleted) ::unlink(dir.PathOf("fifo").c_str());
  outcome += "; output " + Output(dir.PathOf("out.txt"));
  return outcome + ", " + std::to_string(mapState.InputFile.consumed) + " bytes read";
}

std::string OutputAfterAFifoLoad(const TempDir& dir, const std::string&) {
  return OutputAfterAFifoLoad(dir, false);
}

std::string OutputAfterTheFifoLoadedIsDeleted(const TempDir& dir, const std::string&) {
  return OutputAfterAFifoLoad(dir, true);
}

std::string MapMissing(const TempDir& dir, const std::string&) {
  return Load(dir.PathOf("missing.txt"));
}

std::string MapInAMissingFolder(const TempDir& dir, const std::string&) {
  return Load(dir.PathOf("missing/map.txt"));
}

std::string MapNameTooLong(const TempDir& dir, const std::string&) {
  return Load(dir.PathOf(std::string(300, 'n') + ".txt"));
}

std::string MapPathThroughAFile(const TempDir&, const std::string& goodMap) {
  return Load(goodMap + "/map.txt");
}

std::string MapBehindALinkLoop(const TempDir& dir, const std::string&) {
  ::symlink(dir.PathOf("b").c_str(), dir.PathOf("a").c_str());
  ::symlink(dir.PathOf("a").c_str(), dir.PathOf("b").c_str());
  return Load(dir.PathOf("a"));
}

std::string MapReadRefused(const TempDir& dir, const std::string&) {
  std::string secret = dir.Write("secret.txt", kGoodMap);
  ::chmod(secret.c_str(), ::geteuid() == 0 ? 0600 : 0);  // root owns it: nobody may read it
  ::chmod(dir.path().c_str(), 0755);
  std::string refused = DropPrivileges();
  return refused.empty() ? Load(secret) : refused;
}

std::string NoDescriptorsLeft(const TempDir&, const std::string& goodMap) {
  rlimit limit{64, 64};
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return Skip("cannot lower the descriptor limit");
  std::vector<int> held;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) held.push_back(fd);
  std::string outcome = Load(goodMap);
  for (int fd : held) ::close(fd);
  return outcome;
}

std::string MapOnAReadOnlyFileSystem(const TempDir& dir, const std::string&) {
  std::string fs = dir.PathOf("fs");
  std::string refused = MountSmallFileSystem(fs, "size=64k,nr_inodes=16");
  if (!refused.empty()) return refused;
  std::ofstream(fs + "/map.txt", std::ios::binary) << kGoodMap;
  if (::mount("tmpfs", fs.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) != 0)
    return Skip("no read-only remount");
  return LoadThenOutput(fs + "/map.txt", fs + "/out.txt");
}

std::string OutputInAMissingFolder(const TempDir& dir, const std::string& goodMap) {
  return LoadThenOutput(goodMap, dir.PathOf("missing/out.txt"));
}

std::string OutputIsAFolder(const TempDir& dir, const std::string& goodMap) {
  return LoadThenOutput(goodMap, dir.path());
}

std::string OutputIsAFifoWithoutReader(const TempDir& dir, const std::string& goodMap) {
  std::string fifo = dir.PathOf("fifo");
  if (::mkfifo(fifo.c_str(), 0644) != 0) return Skip("no FIFO");
  return LoadThenOutput(goodMap, fifo);
}

std::string OutputRefused(const TempDir& dir, const std::string& goodMap) {
  ::chmod(dir.path().c_str(), ::geteuid() == 0 ? 0755 : 0555);  // root's: nobody may add files
  std::string refused = DropPrivileges();
  if (!refused.empty()) return refused;
  return LoadThenOutput(goodMap, dir.PathOf("out.txt"));
}

std::string OutputOnAFileSystemWithoutInodes(const TempDir& dir, const std::string& goodMap) {
  std::string fs = dir.PathOf("fs");
  std::string refused = MountSmallFileSystem(fs, "size=64k,nr_inodes=4");
  if (!refused.empty()) return refused;
  UseUpInodes(fs);
  return LoadThenOutput(goodMap, fs + "/out.txt");
}

std::string OutputOnAFileSystemWithoutSpace(const TempDir& dir, const std::string& goodMap) {
  std::string fs = dir.PathOf("fs");
  std::string refused = MountSmallFileSystem(fs, "size=64k,nr_inodes=16");
  if (!refused.empty()) return refused;
  UseUpSpace(fs + "/fill");
  return LoadThenOutput(goodMap, fs + "/out.txt");
}

// What was drawn before a failure stays: "; grid 60 by 40 kept". Without a
// picture its memory is given back.
std::string GridKept() {
  if (!Picture().HasPicture())
    return Picture().RecordBytes() == 0 ? "; no picture" : "; no picture, its record kept";
  return "; grid " + std::to_string(Picture().Width()) + " by " +
         std::to_string(Picture().Height()) +
         (Picture().PixelAt(0, 0) == kBlack && Picture().PixelAt(20, 10) == kBlack ? " kept"
                                                                                   : " lost");
}

std::string MapDeletedBeforeDrawing(const TempDir& dir, const std::string&) {
  std::string map = dir.Write("map.txt", kGoodMap);
  std::string outcome = Load(map, [&] { ::unlink(map.c_str()); });
  return outcome + GridKept();
}

std::string MapReplacedByAFolderBeforeDrawing(const TempDir& dir, const std::string&) {
  std::string map = dir.Write("map.txt", kGoodMap);
  std::string outcome = Load(map, [&] {
    ::unlink(map.c_str());
    ::mkdir(map.c_str(), 0755);
  });
  return outcome + GridKept();
}

std::string MapReplacedByAFifoBeforeDrawing(const TempDir& dir, const std::string&) {
  std::string map = dir.Write("map.txt", kGoodMap);
  return Load(map, [&] {
    ::unlink(map.c_str());
    ::mkfifo(map.c_str(), 0644);
  });
}

std::string MapReadRefusedBeforeDrawing(const TempDir& dir, const std::string&) {
  std::string map = dir.Write("map.txt", kGoodMap);
  ::chmod(dir.path().c_str(), 0755);
  if (::geteuid() == 0 && ::chown(map.c_str(), kNobody, kNobody) != 0)
    return Skip("cannot give the map away");
  std::string refused = DropPrivileges();
  if (!refused.empty()) return refused;
  std::string outcome = Load(map, [&] { ::chmod(map.c_str(), 0); });
  return outcome + GridKept();
}

// Lines added below the measured map are drawn below the picture, outside it.
std::string MapGrownBeforeDrawing(const TempDir& dir, const std::string& goodMap) {
  std::string map = dir.Write("map.txt", kGoodMap);
  std::string outcome = Load(map, [&] {
    std::ofstream(map, std::ios::binary | std::ios::app) << "XXXXXXXX\r\n....\r\n::::\r\n";
  });
  return outcome + PictureDiffersFrom(goodMap);
}

std::string MapShrunkBeforeDrawing(const TempDir& dir, const std::string&) {
  std::string map = dir.Write("map.txt", kGoodMap);
  std::string outcome = Load(map, [&] { ::truncate(map.c_str(), 5); });  // "S.X\r\n"
  return outcome + PictureDiffersFrom(dir.Write("first-line.txt", "S.X\r\n\r\n"));
}

// A picture of 4,000,000 by 2,000,000 pixels is more than any machine holds.
std::string MapTooLargeForAPicture(const TempDir& dir, const std::string&) {
  // A first line of zero bytes one character wider than a picture can be.
  std::string map = dir.WriteSparse("map.txt", "", int64_t{INT32_MAX / CellSize + 1});
  std::string outcome = Load(map);
  return outcome + (Picture().HasPicture() ? " (a picture is left)" : "");
}

constexpr off_t kTebibyte = off_t{1} << 40;
constexpr off_t kEnoughToStop = 16 << 20;  // far more than one read takes

// A first line far too long for a picture ends the load once it passes the
// widest picture, long before the line would end.
std::string MapIsDevZero(const TempDir&, const std::string&) {
  return Load("/dev/zero");
}

// The measuring would read a terabyte of one line; the user stops it.
std::string HugeMapCancelledWhileMeasuring(const TempDir& dir, const std::string&) {
  std::string map = dir.WriteSparse("huge.txt", "\n", kTebibyte);
  CancelWhen stop([](const TextFile& file) { return file.consumed > kEnoughToStop; });
  return Load(map);
}

// The map is measured as three lines; before the drawing it is replaced by one
// whose third line runs for a terabyte, and the user stops the drawing there.
// The first two lines stay drawn, and what was read of the third.
std::string MapCancelledWhileDrawing(const TempDir& dir, const std::string&) {
  std::string map = dir.Write("map.txt", "S.X\r\n:.C\r\n...\r\n");
  std::string huge = dir.WriteSparse("huge.txt", "S.X\r\n:.C\r\n", kTebibyte);
  bool drawing = false;
  CancelWhen stop([&](const TextFile& file) { return drawing && file.consumed > kEnoughToStop; });
  std::string outcome = Load(map, [&] {
    ::rename(huge.c_str(), map.c_str());
    drawing = true;
  });
  outcome += GridKept();
  return outcome +
         PictureDiffersFrom(dir.Write("two-lines.txt", std::string("S.X\r\n:.C\r\n\0\0\0", 13)));
}

// A third line of 8 MB is read at once and then drawn for a while, with no
// read in between; the user stops it in the first 65,536 characters.
std::string MapCancelledWhileDrawingALongLine(const TempDir& dir, const std::string&) {
  std::string map = dir.WriteSparse("long-line.txt", "S.X\r\n:.C\r\n", 8 << 20);
  bool drawing = false;
  CancelWhen stop([&](const TextFile&) { return drawing && mapState.CursorRow > 3; });
  std::string outcome = Load(map, [&] { drawing = true; });
  outcome += GridKept();
  // Rows of four columns, from row 3 on.
  return outcome +
         (mapState.CursorRow <= 3 + 65536 / 4 + 1 ? "; stopped in the line" : "; drawn on");
}

// A hundred million empty lines measure 0 by 100,000,000; the picture has no
// width, so the grid draws nothing, and the user stops the drawing once it
// has read its first piece.
std::string HundredMillionEmptyLinesCancelledWhileDrawing(const TempDir& dir, const std::string&) {
  std::string map = dir.Write("empty-lines.txt", std::string(100'000'000, '\n'));
  bool drawing = false;
  CancelWhen stop([&](const TextFile& file) { return drawing && file.consumed > 0; });
  std::string outcome = Load(map, [&] { drawing = true; });
  return outcome + "; picture " + std::to_string(Picture().Width()) + " by " +
         std::to_string(Picture().Height());
}

// Shows the process a memory cgroup of the test's own, version 1 or 2, in
// place of the system's: its /proc/self/mountinfo and /proc/self/cgroup are
// bound over by ones that name a folder of the test as the only cgroup mount.
// The cgroup has a limit of `limit` bytes, `usage` of them charged and
// `cache` of those clean page cache. Empty, or why it could not.
std::string ShowCgroup(const TempDir& dir, int version, uint64_t limit, uint64_t usage,
                       uint64_t cache) {
  const std::string mount = dir.PathOf("cgroup"), number = std::to_string(usage);
  ::mkdir(mount.c_str(), 0755);
  if (version == 2) {
    std::ofstream(mount + "/memory.max") << limit << "\n";
    std::ofstream(mount + "/memory.current") << usage << "\n";
    std::ofstream(mount + "/memory.stat")
        << "anon " << usage - cache << "\nfile " << cache << "\ninactive_file " << cache / 2
        << "\nactive_file " << cache - cache / 2 << "\nfile_dirty 0\n";
  } else {
    std::ofstream(mount + "/memory.limit_in_bytes") << limit << "\n";
    std::ofstream(mount + "/memory.usage_in_bytes") << usage << "\n";
    std::ofstream(mount + "/memory.stat")
        << "total_rss " << usage - cache << "\ntotal_cache " << cache << "\ntotal_inactive_file "
        << cache / 2 << "\ntotal_active_file " << cache - cache / 2 << "\ntotal_dirty 0\n";
  }
  const std::string mountinfo = dir.Write(
      "mountinfo",
      "30 25 0:26 / " + mount +
          (version == 2 ? " rw - cgroup2 cgroup2 rw\n" : " rw - cgroup cgroup rw,memory\n"));
  const std::string cgroup = dir.Write("cgroup-of-self", version == 2 ? "0::/\n" : "4:memory:/\n");
  if (::unshare(CLONE_NEWNS) != 0) return Skip("no mount namespace");
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return Skip("mounts cannot be made private");
  const std::string self = "/proc/" + std::to_string(::getpid());
  if (::mount(mountinfo.c_str(), (self + "/mountinfo").c_str(), nullptr, MS_BIND, nullptr) != 0 ||
      ::mount(cgroup.c_str(), (self + "/cgroup").c_str(), nullptr, MS_BIND, nullptr) != 0)
    return Skip("cannot bind over /proc/self");
  return "";
}

// The system's cgroups seen again.
void ShowSystemCgroups() {
  const std::string self = "/proc/" + std::to_string(::getpid());
  ::umount2((self + "/cgroup").c_str(), MNT_DETACH);
  ::umount2((self + "/mountinfo").c_str(), MNT_DETACH);
}

constexpr uint64_t kMiB = uint64_t{1} << 20;

// Loads the good map in a cgroup of 200 MiB: "3 by 2" when what it holds is
// mostly page cache, which the kernel gives back; a failure when the
// processes hold it.
std::string LoadInCgroup(const TempDir& dir, const std::string& goodMap, int version,
                         uint64_t cache) {
  const std::string refused = ShowCgroup(dir, version, 200 * kMiB, 200 * kMiB, cache);
  if (!refused.empty()) return refused;
  std::string outcome = Load(goodMap);
  outcome += GridKept();
  ShowSystemCgroups();
  return outcome;
}

std::string CgroupV2FullOfPageCache(const TempDir& dir, const std::string& goodMap) {
  return LoadInCgroup(dir, goodMap, 2, 190 * kMiB);
}
std::string CgroupV1FullOfPageCache(const TempDir& dir, const std::string& goodMap) {
  return LoadInCgroup(dir, goodMap, 1, 190 * kMiB);
}
std::string CgroupV2UsedToItsLimit(const TempDir& dir, const std::string& goodMap) {
  return LoadInCgroup(dir, goodMap, 2, 0);
}
std::string CgroupV1UsedToItsLimit(const TempDir& dir, const std::string& goodMap) {
  return LoadInCgroup(dir, goodMap, 1, 0);
}

// A map of 10,000 by 10,000 characters, 100 MB, each row the `kinds` of
// characters by turns. Of the 26 letters, its characters change from cell to
// cell among more than a block of cells can code in a few bits, so that its
// text needs 100 MB of the picture's record, a byte a cell; of the legend's
// five characters about half a byte a cell; of one character about 1 MB.
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
std::string WriteLargeMap(const TempDir& dir, std::string_view kinds = kLetters) {
  std::string row(10'000, ' ');
  for (size_t x = 0; x < row.size(); ++x) row[x] = kinds[x % kinds.size()];
  row += '\n';
  std::ofstream out(dir.PathOf("large.txt"), std::ios::binary);
  for (int y = 0; y < 10'000; ++y) out << row;
  return dir.PathOf("large.txt");
}

// Whether the drawing of the text had begun: its first step moves the cursor.
std::string TextReached() {
  return mapState.CursorRow == 1 && mapState.CursorColumn == 0 ? "; no text drawn"
                                                               : "; stopped in the text";
}

// Where the memory is about what the map needs, either ending is sound: the
// map loads whole, or it fails before anything is drawn.
std::string HeldOrRefused(const std::string& outcome) {
  if (outcome == "10000 by 10000" && Picture().Width() == 200'000) return "held or refused";
  if (outcome == "0 Out of system resources" && GridKept() == "; no picture")
    return "held or refused";
  return outcome + GridKept();
}

// Limits the address space to what is in use now and `spare` bytes more, or
// to `spare` alone when `fromNothing`. Empty, or why it could not.
std::string LimitAddressSpace(rlim_t spare, bool fromNothing) {
#ifdef TRASOMAT_ASAN
  return "skip: the sanitizer's shadow memory takes more address space than any limit";
#endif
  const rlim_t inUse = fromNothing ? 0 : AddressSpaceInUse();
  rlimit limit;
  if (::getrlimit(RLIMIT_AS, &limit) != 0) return Skip("no address-space limit");
  limit.rlim_cur = inUse + spare;
  if (::setrlimit(RLIMIT_AS, &limit) != 0) return Skip("cannot limit the address space");
  return "";
}

// A device that never ends, whose first line is longer than 128 MiB of
// address space can keep with its picture: its bytes are kept until the room
// runs out, before the line is measured, and then given back.
std::string MapIsDevZeroIn128MiBOfAddressSpace(const TempDir&, const std::string&) {
  const std::string refused = LimitAddressSpace(128 * kMiB, false);
  if (!refused.empty()) return refused;
  std::string outcome = Load("/dev/zero");
  return outcome + GridKept() + "; width " + std::to_string(mapState.MapWidth) +
         (mapState.InputFile.copied.bytes() == 0 ? "; copy given back" : "; copy held");
}

// As under "prlimit --as=700M".
std::string LargeMapIn700MBOfAddressSpace(const TempDir& dir, const std::string&) {
  const std::string map = WriteLargeMap(dir);
  const std::string refused = LimitAddressSpace(700 * kMiB, true);
  return refused.empty() ? HeldOrRefused(Load(map)) : refused;
}

// The record's memory is checked as the text grows: the map fails in the
// middle of its text, when the record cannot take another chunk.
std::string LargeMapWithAddressSpaceForLessThanItsText(const TempDir& dir, const std::string&) {
  const std::string map = WriteLargeMap(dir);
  const std::string refused = LimitAddressSpace(64 * kMiB, false);
  if (!refused.empty()) return refused;
  std::string outcome = Load(map);
  return outcome + GridKept() + TextReached();
}

// Of one character, the same map's cells are kept as runs, in far less than
// a byte a cell; of the legend's characters, in 4 bits a cell: either is
// shown where a byte a cell would not fit.
std::string LoadInLessThanAByteACell(const TempDir& dir, std::string_view kinds) {
  const std::string map = WriteLargeMap(dir, kinds);
  const std::string refused = LimitAddressSpace(64 * kMiB, false);
  if (!refused.empty()) return refused;
  const std::string outcome = Load(map);
  return outcome + GridKept();
}
std::string LargeMapOfOneCharacterWithAddressSpaceForLessThanAByteACell(const TempDir& dir,
                                                                        const std::string&) {
  return LoadInLessThanAByteACell(dir, "X");
}
std::string LargeMapOfTheLegendWithAddressSpaceForLessThanAByteACell(const TempDir& dir,
                                                                     const std::string&) {
  return LoadInLessThanAByteACell(dir, "X.:SC");
}

// Measured as a first line of 10,000 characters over empty lines, the map
// needs little room for its text; before the drawing it becomes the full
// map, whose record then cannot grow. The load ends as any whose record
// cannot grow: no picture, its memory given back.
std::string LargeMapGrownBeforeDrawingBeyondTheAddressSpace(const TempDir& dir,
                                                            const std::string&) {
  const std::string full = WriteLargeMap(dir);
  const std::string map =
      dir.Write("sparse-text.txt", std::string(10'000, 'X') + std::string(10'000, '\n'));
  const std::string refused = LimitAddressSpace(64 * kMiB, false);
  if (!refused.empty()) return refused;
  std::string outcome = Load(map, [&] { ::rename(full.c_str(), map.c_str()); });
  return outcome + GridKept() + TextReached();
}

std::string LargeMapInACgroupV1Of200MB(const TempDir& dir, const std::string&) {
  const std::string map = WriteLargeMap(dir);
  const std::string refused = ShowCgroup(dir, 1, 200 * kMiB, 30 * kMiB, 10 * kMiB);
  if (!refused.empty()) return refused;
  const std::string outcome = HeldOrRefused(Load(map));
  ShowSystemCgroups();
  return outcome;
}

// The output command reads the map file through once more: for ever from
// /dev/zero, for hours from a terabyte. The user stops it.
std::string OutputFromDevZeroCancelled(const TempDir& dir, const std::string&) {
  const std::string loaded = Load("/dev/zero");
  CancelWhen stop([](const TextFile& file) { return file.consumed > kEnoughToStop; });
  return loaded + "; output " + Output(dir.Write("out.txt", "earlier output"));
}

std::string OutputFromAHugeMapCancelled(const TempDir& dir, const std::string&) {
  const std::string map = dir.WriteSparse("huge.txt", "S.X\r\n", kTebibyte);
  std::string loaded;
  {
    CancelWhen stop([](const TextFile& file) { return file.consumed > kEnoughToStop; });
    loaded = Load(map);
  }
  CancelWhen stop([](const TextFile& file) { return file.consumed > kEnoughToStop; });
  return loaded + "; output " + Output(dir.Write("out.txt", "earlier output"));
}

// A hundred million lines of "a" measure 1 by 100,000,000; the grid draws a
// row line for each, giving the load its turns meanwhile, and the user stops
// it there, before the text is read again.
std::string HundredMillionLinesCancelledInTheGrid(const TempDir& dir, const std::string&) {
  const std::string map = dir.PathOf("tall.txt");
  std::string block;
  for (int i = 0; i < 500'000; ++i) block += "a\n";
  std::ofstream file(map, std::ios::binary);
  for (int i = 0; i < 200; ++i) file << block;
  file.close();
  bool drawing = false, inTheGrid = false;
  CancelWhen stop([&](const TextFile& file) {
    inTheGrid = drawing && file.mode == TextFile::Mode::Closed && Picture().HasPicture();
    return inTheGrid;
  });
  std::string outcome = Load(map, [&] { drawing = true; });
  return outcome + (inTheGrid ? " in the grid" : "") + "; picture " +
         std::to_string(Picture().Width()) + " by " + std::to_string(Picture().Height());
}

// A second line of 3 GiB, more characters than 32 bits count, is read and
// drawn a piece at a time, never held whole: the cursor stops where the rule
// puts it, after the last row whose text top fits 32 bits, the rest is read
// through, and the line is not kept.
std::string MapWithA3GiBLine(const TempDir& dir, const std::string&) {
  std::string map = dir.WriteSparse("long-line.txt", "ab\n", int64_t{3} << 30);
  std::string outcome = Load(map);
  outcome += "; cursor at " + std::to_string(mapState.CursorColumn) + ", " +
             std::to_string(mapState.CursorRow) + ", " + std::to_string(mapState.TextTop) +
             (mapState.LineText.empty() ? "; line not kept" : "; line kept");
  return outcome + PictureDiffersFrom(dir.Write("start.txt", std::string("ab\n\0\0", 5)));
}

// Waits, a bounded while, until the file holds at least `size` bytes.
bool GrownTo(const std::string& name, off_t size) {
  for (int i = 0; i < 10'000; ++i) {
    struct stat info;
    if (::stat(name.c_str(), &info) == 0 && info.st_size >= size) return true;
    ::usleep(1000);
  }
  return false;
}

// Another program appends lines to the map while it is measured, always ahead
// of the reading; the user stops the measuring.
std::string MapAppendedToWhileMeasured(const TempDir& dir, const std::string&) {
  std::string map = dir.Write("growing.txt", "S.X\r\n");
  std::string lines;
  while (lines.size() < TextFile::kBufferSize) lines += ":.C\r\n";
  const pid_t writer = ::fork();
  if (writer < 0) return Skip("no second process");
  if (writer == 0) {
    // Only system calls here: the child of a process with threads.
    int fd = ::open(map.c_str(), O_WRONLY | O_APPEND);
    for (off_t written = 0; fd >= 0 && written < (off_t{64} << 20);) {
      ssize_t put = ::write(fd, lines.data(), lines.size());
      if (put <= 0) break;
      written += put;
    }
    ::_exit(0);
  }
  CancelWhen stop([&](const TextFile& file) {
    if (file.consumed > kEnoughToStop) return true;
    if (!GrownTo(map, file.consumed + TextFile::kBufferSize))
      throw Failure(0, "the writer stopped");
    return false;
  });
  std::string outcome = Load(map);
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  return outcome;
}

class FileFaultTest : public testing::TestWithParam<Fault> {};

TEST_P(FileFaultTest, EndsAsExpectedAndALaterLoadSucceeds) {
  TempDir dir;
  std::string goodMap = dir.Write("good.txt", kGoodMap);
  ChildResult child = RunInChild(
      [&] {
        std::string outcome = GetParam().run(dir, goodMap);
        return outcome.starts_with("skip: ") ? outcome : outcome + "; then " + Load(goodMap);
      },
      20s);
  ASSERT_TRUE(child.finished) << "froze; said so far: " << child.output;
  ASSERT_EQ(child.exitCode, 0) << child.output;
  if (child.output.starts_with("skip: ")) GTEST_SKIP() << child.output.substr(6);
  EXPECT_EQ(child.output, std::string(GetParam().outcome) + "; then 3 by 2");
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileFaultTest,
    testing::Values(
        Fault{"map is a folder", MapIsAFolder, "5 File access denied"},
        Fault{"map is a FIFO without writer", MapIsAFifoWithoutWriter, "0 by 1"},
        Fault{"map is a FIFO whose writer never writes, cancelled",
              MapIsAFifoWhoseWriterNeverWritesCancelled, "cancelled"},
        Fault{"map is a FIFO written in pieces", MapIsAFifoWrittenInPieces, "3 by 3"},
        Fault{"map is a FIFO fed once", MapIsAFifoFedOnce, "8 by 20"},
        Fault{"map is a pipe", MapIsAPipe, "8 by 20"},
        Fault{"output after a FIFO load", OutputAfterAFifoLoad,
              "8 by 20; output empty, 180 bytes read"},
        Fault{"output after the FIFO loaded is deleted", OutputAfterTheFifoLoadedIsDeleted,
              "8 by 20; output 2 File not found, 0 bytes read"},
        Fault{"map missing", MapMissing, "2 File not found"},
        Fault{"map in a missing folder", MapInAMissingFolder, "3 Invalid filename"},
        Fault{"map name too long", MapNameTooLong, "3 Invalid filename"},
        Fault{"map path through a file", MapPathThroughAFile, "3 Invalid filename"},
        Fault{"map behind a link loop", MapBehindALinkLoop, "3 Invalid filename"},
        Fault{"map read refused", MapReadRefused, "5 File access denied"},
        Fault{"no descriptors left", NoDescriptorsLeft, "4 Too many open files"},
        Fault{"map deleted before drawing", MapDeletedBeforeDrawing,
              "2 File not found; grid 60 by 40 kept"},
        Fault{"map replaced by a folder before drawing", MapReplacedByAFolderBeforeDrawing,
              "5 File access denied; grid 60 by 40 kept"},
        Fault{"map replaced by a FIFO before drawing", MapReplacedByAFifoBeforeDrawing, "3 by 2"},
        Fault{"map read refused before drawing", MapReadRefusedBeforeDrawing,
              "5 File access denied; grid 60 by 40 kept"},
        Fault{"map grown before drawing", MapGrownBeforeDrawing, "3 by 2"},
        Fault{"map shrunk before drawing", MapShrunkBeforeDrawing, "3 by 2"},
        Fault{"map too large for a picture", MapTooLargeForAPicture, "0 Out of system resources"},
        Fault{"map is /dev/zero", MapIsDevZero, "0 Out of system resources"},
        Fault{"map is /dev/zero in 128 MiB of address space", MapIsDevZeroIn128MiBOfAddressSpace,
              "0 Out of system resources; no picture; width 0; copy given back"},
        Fault{"1 TiB map cancelled while measuring", HugeMapCancelledWhileMeasuring, "cancelled"},
        Fault{"map cancelled while drawing a long line", MapCancelledWhileDrawingALongLine,
              "cancelled; grid 60 by 60 kept; stopped in the line"},
        Fault{"100 million empty lines cancelled while drawing",
              HundredMillionEmptyLinesCancelledWhileDrawing, "cancelled; picture 0 by 2000000000"},
        Fault{"100 million lines cancelled in the grid", HundredMillionLinesCancelledInTheGrid,
              "cancelled in the grid; picture 20 by 2000000000"},
        Fault{"map with a 3 GiB line", MapWithA3GiBLine,
              "2 by 2; cursor at 3, 107374183, 2147483645; line not kept"},
        Fault{"map appended to while measured", MapAppendedToWhileMeasured, "cancelled"},
        Fault{"10000 x 10000 map in 700 MB of address space", LargeMapIn700MBOfAddressSpace,
              "held or refused"},
        Fault{"10000 x 10000 map with address space for less than its text",
              LargeMapWithAddressSpaceForLessThanItsText,
              "0 Out of system resources; no picture; stopped in the text"},
        Fault{"10000 x 10000 map of one character with address space for less than a byte a cell",
              LargeMapOfOneCharacterWithAddressSpaceForLessThanAByteACell,
              "10000 by 10000; grid 200000 by 200000 kept"},
        Fault{"10000 x 10000 map of the legend with address space for less than a byte a cell",
              LargeMapOfTheLegendWithAddressSpaceForLessThanAByteACell,
              "10000 by 10000; grid 200000 by 200000 kept"},
        Fault{"10000 x 10000 map grown before drawing beyond the address space",
              LargeMapGrownBeforeDrawingBeyondTheAddressSpace,
              "0 Out of system resources; no picture; stopped in the text"},
        Fault{"10000 x 10000 map in a cgroup v1 of 200 MB", LargeMapInACgroupV1Of200MB,
              "held or refused"},
        Fault{"cgroup v2 full of page cache", CgroupV2FullOfPageCache,
              "3 by 2; grid 60 by 40 kept"},
        Fault{"cgroup v1 full of page cache", CgroupV1FullOfPageCache,
              "3 by 2; grid 60 by 40 kept"},
        Fault{"cgroup v2 used to its limit", CgroupV2UsedToItsLimit,
              "0 Out of system resources; no picture"},
        Fault{"cgroup v1 used to its limit", CgroupV1UsedToItsLimit,
              "0 Out of system resources; no picture"},
        Fault{"map cancelled while drawing", MapCancelledWhileDrawing,
              "cancelled; grid 60 by 60 kept"},
        Fault{"output from /dev/zero cancelled", OutputFromDevZeroCancelled,
              "0 Out of system resources; output cancelled, empty"},
        Fault{"output from a 1 TiB map cancelled", OutputFromAHugeMapCancelled,
              "cancelled; output cancelled, empty"},
        Fault{"map and output on a read-only file system", MapOnAReadOnlyFileSystem,
              "3 by 2; output 5 File access denied"},
        Fault{"output in a missing folder", OutputInAMissingFolder,
              "3 by 2; output 3 Invalid filename"},
        Fault{"output is a folder", OutputIsAFolder, "3 by 2; output 5 File access denied"},
        Fault{"output is a FIFO without reader", OutputIsAFifoWithoutReader,
              "3 by 2; output 6 I/O error 6"},
        Fault{"output refused", OutputRefused, "3 by 2; output 5 File access denied"},
        Fault{"output on a file system without inodes", OutputOnAFileSystemWithoutInodes,
              "3 by 2; output 101 Disk full"},
        Fault{"output on a file system without space", OutputOnAFileSystemWithoutSpace,
              "3 by 2; output empty"}),
    [](const testing::TestParamInfo<Fault>& info) {
      std::string name;
      for (char c : std::string(info.param.situation)) name += std::isalnum(c) ? c : '_';
      return name;
    });

}  // namespace
