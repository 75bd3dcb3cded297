// Loads every input as a map file, the way the load command does, and checks
// the measured size against a plain count of the input's bytes.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "map/map_state.h"

namespace {

std::string folder;   // made once, removed at exit
std::string mapName;  // the file each input is written to

struct Size {
  int32_t width;
  int32_t height;
};

// The size by the reading rules, counted straight from the bytes. The width
// is the number of bytes other than CR before the first LF, none when the
// first byte is 0x1A. Every further line counts while the next byte is
// neither the end of the input nor a 0x1A; a line is skipped up to and
// including its LF, or up to a 0x1A inside it.
Size CountSize(const uint8_t* data, size_t size) {
  size_t i = 0;
  int32_t width = 0;
  if (size > 0 && data[0] != 0x1A) {
    for (; i < size && data[i] != '\n'; ++i)
      if (data[i] != '\r') ++width;
    if (i < size) ++i;
  }
  int32_t height = 1;
  while (i < size && data[i] != 0x1A) {
    ++height;
    while (i < size && data[i] != '\n' && data[i] != 0x1A) ++i;
    if (i < size && data[i] == '\n') ++i;
  }
  return {width, height};
}

[[noreturn]] void Fail(const char* what, int32_t got, int32_t expected) {
  std::fprintf(stderr, "load_fuzzer: %s is %d, the bytes say %d\n", what, got, expected);
  std::abort();
}

void WriteMap(const uint8_t* data, size_t size) {
  int fd = ::open(mapName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  for (size_t done = 0; done < size;) {
    ssize_t put = ::write(fd, data + done, size - done);
    if (put <= 0) std::abort();
    done += static_cast<size_t>(put);
  }
  ::close(fd);
}

void RemoveFiles() {
  ::unlink(mapName.c_str());
  ::rmdir(folder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/trasomat-fuzz-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  folder = pattern;
  mapName = folder + "/map.txt";
  std::atexit(RemoveFiles);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteMap(data, size);
  ResetMapState();
  mapState.InputFileName = mapName;
  ScanMapFile();  // a failure here escapes and counts as a crash

  Size expected = CountSize(data, size);
  if (mapState.MapWidth != expected.width) Fail("MapWidth", mapState.MapWidth, expected.width);
  if (mapState.MapHeight != expected.height) Fail("MapHeight", mapState.MapHeight, expected.height);
  if (mapState.InputFile.mode != TextFile::Mode::Closed) Fail("InputFile's mode", 1, 0);
  return 0;
}
