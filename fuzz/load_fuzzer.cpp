// Loads every input as a map file, the way the load command does: measures
// it, draws its picture and its text. Checks the measured size and where the
// text cursor ends against plain counts of the input's bytes, and random
// rectangles of the picture against the same drawing done pixel by pixel,
// both with glyphs made up from the bytes. Then keeps the input, as runs of
// a few kinds of bytes, as the picture keeps its cells, and reads them back.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "map/map_picture.h"
#include "map/map_state.h"
#include "picture/cell_bytes.h"
#include "tests/support/load_map.h"
#include "tests/support/pixel_surface.h"
#include "tests/support/synthetic_glyphs.h"

namespace {

std::string folder;   // made once, removed at exit
std::string mapName;  // the file each input is written to
Surface* picture;     // the picture every load draws on, as Image1's

// Pictures beyond this many pixels are not drawn, so that an input cannot ask
// for gigabytes.
constexpr int64_t kMaxPicturePixels = 4 << 20;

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

struct Cursor {
  int32_t column;
  int32_t row;
  int32_t top;
};

// Where the text cursor ends, counted from the bytes. The text reader reads
// lines up to each LF, CRs not counted, 0x1A inside a line counted as a
// character, until a line that starts with 0x1A or the end. Each line takes
// its length plus one steps, and the steps run on from line to line through
// rows of width + 1 columns. The cursor stops at the last step that keeps its
// row's text top and its column within 32 bits.
Cursor CountCursor(const uint8_t* data, size_t size, int32_t width) {
  int64_t steps = 0;
  for (size_t i = 0; i < size && data[i] != 0x1A;) {
    ++steps;
    for (; i < size && data[i] != '\n'; ++i)
      if (data[i] != '\r') ++steps;
    if (i < size) ++i;
  }
  if (steps == 0) return {0, 1, 5};
  int64_t columns = int64_t{width} + 1;
  constexpr int64_t kLastRow = (int64_t{INT32_MAX} + 15) / CellSize;
  // Only a width of INT32_MAX lets the column reach INT32_MAX, in the first row.
  steps = std::min(steps, width == INT32_MAX ? int64_t{INT32_MAX} : kLastRow * columns);
  auto row = static_cast<int32_t>(1 + (steps - 1) / columns);
  return {static_cast<int32_t>((steps - 1) % columns + 1), row, CellSize * row - 15};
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

// A few rectangles of the picture, chosen from the input so that a finding
// repeats, painted and read pixel by pixel against `expected`.
void ComparePicture(const PixelSurface& expected, const uint8_t* data, size_t size) {
  const int32_t width = picture->Width(), height = picture->Height();
  if (width == 0 || height == 0) return;
  std::seed_seq seed(data, data + size);
  std::mt19937 random(seed);
  for (int i = 0; i < 4; ++i) {
    const int32_t w = std::uniform_int_distribution<int32_t>(1, std::min(width, 64))(random);
    const int32_t h = std::uniform_int_distribution<int32_t>(1, std::min(height, 64))(random);
    const int32_t left = std::uniform_int_distribution<int32_t>(0, width - w)(random);
    const int32_t top = std::uniform_int_distribution<int32_t>(0, height - h)(random);
    const std::string difference = AreaDifference(*picture, expected, left, top, w, h);
    if (!difference.empty()) {
      std::fprintf(stderr, "load_fuzzer: %s\n", difference.c_str());
      std::abort();
    }
  }
}

// The input as cells: each byte b a run of b / 32 + 1 cells of the byte
// kKinds[b % 32], so that blocks of runs, of codes among palettes of every
// size and of plain bytes follow one another. Appended in pieces the input
// chooses, written and read 16 cells at a time and a cell at a time, the
// cells read back from cells all over them are the cells appended.
void CompareCells(const uint8_t* data, size_t size) {
  static const std::string kKinds(
      "X.:SCx \0\xFF\x80\x7F\x01\x02\x03"
      "abcdefghijklmnopqr",
      32);
  std::string cells;
  for (size_t i = 0; i < size; ++i) cells.append(data[i] / 32 + 1u, kKinds[data[i] % 32]);
  const auto* bytes = reinterpret_cast<const unsigned char*>(cells.data());
  for (const bool shuffles : {false, ProcessorShuffles()}) {
    ChunkAllowance allowance;
    CellBytes kept(allowance, shuffles);
    for (size_t at = 0, i = 0; at < cells.size(); ++i) {
      const size_t piece = std::min<size_t>(cells.size() - at, 1 + data[i % size] * 9u);
      kept.Append(bytes + at, piece);
      at += piece;
    }
    if (kept.size() != cells.size())
      Fail("the cells kept", static_cast<int32_t>(kept.size()), static_cast<int32_t>(cells.size()));
    unsigned char buffer[CellBytes::kBlockCells];
    for (uint64_t first = 0; first < cells.size(); first += 37) {
      const uint64_t count = std::min<uint64_t>(cells.size() - first, 1 + first * 131 % 1024);
      if (std::memcmp(kept.Cells(first, count, buffer), bytes + first, count) != 0) {
        std::fprintf(stderr, "load_fuzzer: cells %llu .. %llu read back differ\n",
                     static_cast<unsigned long long>(first),
                     static_cast<unsigned long long>(first + count - 1));
        std::abort();
      }
    }
  }
}

// The size measured, which the input's bytes give.
void CheckSize(Size expected) {
  if (mapState.MapWidth != expected.width) Fail("MapWidth", mapState.MapWidth, expected.width);
  if (mapState.MapHeight != expected.height) Fail("MapHeight", mapState.MapHeight, expected.height);
  if (mapState.InputFile.mode != TextFile::Mode::Closed) Fail("InputFile's mode", 1, 0);
}

void RemoveFiles() {
  ::unlink(mapName.c_str());
  ::rmdir(folder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  picture = new Surface(TestGlyphs());
  char pattern[] = "/tmp/trasomat-fuzz-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  folder = pattern;
  mapName = folder + "/map.txt";
  std::atexit(RemoveFiles);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteMap(data, size);
  // A failure of the load escapes and counts as a crash.
  const Size expected = CountSize(data, size);
  CompareCells(data, size);
  int64_t pixels = int64_t{CellSize} * CellSize * expected.width * expected.height;
  if (pixels > kMaxPicturePixels) {
    MeasureMap(mapName);
    CheckSize(expected);
    return 0;
  }
  PixelSurface expectedPicture(TestGlyphs());
  TeeDrawing both(*picture, expectedPicture);
  LoadMap(mapName, both);
  CheckSize(expected);
  if (picture->Width() != CellSize * expected.width)
    Fail("the picture's width", picture->Width(), CellSize * expected.width);
  if (picture->Height() != CellSize * expected.height)
    Fail("the picture's height", picture->Height(), CellSize * expected.height);
  Cursor cursor = CountCursor(data, size, expected.width);
  if (mapState.CursorColumn != cursor.column)
    Fail("CursorColumn", mapState.CursorColumn, cursor.column);
  if (mapState.CursorRow != cursor.row) Fail("CursorRow", mapState.CursorRow, cursor.row);
  if (mapState.TextTop != cursor.top) Fail("TextTop", mapState.TextTop, cursor.top);
  ComparePicture(expectedPicture, data, size);
  return 0;
}
