#include "map/text_file.h"

#include <emmintrin.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

namespace {

constexpr unsigned char kEndOfFileMark = 0x1A;
constexpr unsigned char kCr = '\r';
constexpr unsigned char kLf = '\n';

// How many handles of this program have each file open, for the sharing rule.
class OpenFiles {
 public:
  bool OpenForWriting(const struct stat& info) const {
    auto it = counts_.find({info.st_dev, info.st_ino});
    return it != counts_.end() && it->second.writers > 0;
  }
  bool Open(const struct stat& info) const { return counts_.contains({info.st_dev, info.st_ino}); }

  void Add(const TextFile& file) { ++CountOf(counts_[{file.device, file.inode}], file.mode); }

  void Remove(const TextFile& file) {
    auto it = counts_.find({file.device, file.inode});
    if (it == counts_.end()) return;
    --CountOf(it->second, file.mode);
    if (it->second.readers == 0 && it->second.writers == 0) counts_.erase(it);
  }

 private:
  struct Count {
    int readers = 0;
    int writers = 0;
  };
  static int& CountOf(Count& count, TextFile::Mode mode) {
    return mode == TextFile::Mode::Reading ? count.readers : count.writers;
  }
  std::map<std::pair<dev_t, ino_t>, Count> counts_;
};

OpenFiles openFiles;

[[noreturn]] void FailWithErrno(int error, const std::string& name) {
  throw IoFailure(SystemFailureCode(error, name));
}

void CloseDescriptor(int fd) {
  // Linux closes the descriptor even when close() reports EINTR.
  ::close(fd);
}

void RequireReading(const TextFile& file) {
  if (file.mode != TextFile::Mode::Reading) throw IoFailure(kNotOpenForInput);
}

// How long a read waits for a pipe's data at a time before it gives its turn
// again, in milliseconds.
constexpr int kWaitSlice = 20;

// Refills the buffer when it is used up, with as much as one read gives. A
// pipe or FIFO whose writer has not written yet is waited for, in slices with
// turns between them: only a read that gives nothing is the end. False
// at the end of the file.
bool FillBuffer(TextFile& file) {
  if (file.bufferPos < file.bufferEnd) return true;
  if (file.turn) file.turn(ProgressOf(file));
  ssize_t got;
  while ((got = ::read(file.fd, file.buffer.get(), TextFile::kBufferSize)) < 0) {
    if (errno == EINTR) continue;
    if (errno != EAGAIN) FailWithErrno(errno, file.name);
    pollfd ready{.fd = file.fd, .events = POLLIN, .revents = 0};
    if (::poll(&ready, 1, kWaitSlice) == 0 && file.turn) file.turn(ProgressOf(file));
  }
  file.bufferPos = 0;
  file.bufferEnd = static_cast<std::size_t>(got);
  return got > 0;
}

// What the buffer holds of the current line: its bytes up to its LF or to the
// end of the buffer, and whether the LF is among them. The buffer must not be
// used up.
struct LinePiece {
  const unsigned char* bytes;
  std::size_t length;  // the LF not counted
  bool ended;
};

LinePiece PieceOfLine(const TextFile& file) {
  const unsigned char* start = file.buffer.get() + file.bufferPos;
  const std::size_t available = file.bufferEnd - file.bufferPos;
  const void* lf = std::memchr(start, kLf, available);
  return {start,
          lf ? static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - start) : available,
          lf != nullptr};
}

void AppendWithoutCr(std::string& line, const unsigned char* bytes, std::size_t length) {
  const char* from = reinterpret_cast<const char*>(bytes);
  const char* end = from + length;
  while (from < end) {
    const char* cr = static_cast<const char*>(std::memchr(from, kCr, end - from));
    line.append(from, cr ? cr : end);
    from = cr ? cr + 1 : end;
  }
}

void Consume(TextFile& file, std::size_t count) {
  file.bufferPos += count;
  file.consumed += static_cast<off_t>(count);
}

// Opens the handle's file with the system's `flags` and keeps it open in
// `mode`, unless `refusal` gives a failure's code for it (0 for none); then
// the file is closed again and the open fails with that code.
template <typename Refusal>
void Open(TextFile& file, int flags, TextFile::Mode mode, Refusal refusal) {
  if (!file.bound) throw IoFailure(kNotBound);
  CloseQuietly(file);
  if (mode == TextFile::Mode::Reading && !file.buffer)
    file.buffer = std::make_unique_for_overwrite<unsigned char[]>(TextFile::kBufferSize);
  // Non-blocking, so that a pipe with nobody at its other end does not hang the open.
  const int fd = ::open(file.name.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) FailWithErrno(errno, file.name);
  struct stat info;
  const int failure =
      ::fstat(fd, &info) != 0 ? SystemFailureCode(errno, file.name) : refusal(fd, info);
  if (failure != 0) {
    CloseDescriptor(fd);
    throw IoFailure(failure);
  }
  file.fd = fd;
  file.mode = mode;
  file.device = info.st_dev;
  file.inode = info.st_ino;
  file.bufferPos = file.bufferEnd = 0;
  file.consumed = 0;
  openFiles.Add(file);
}

}  // namespace

TextFile::~TextFile() {
  CloseQuietly(*this);
}

void Bind(TextFile& file, const std::string& name) {
  CloseQuietly(file);
  file.name = name;
  file.bound = true;
}

void OpenForReading(TextFile& file) {
  Open(file, O_RDONLY, TextFile::Mode::Reading, [&](int, const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return kAccessDenied;
    if (openFiles.OpenForWriting(info)) return kSharingViolation;
    return 0;
  });
}

void OpenForWriting(TextFile& file) {
  // Not truncated at the open: the sharing rule is checked first.
  Open(file, O_WRONLY | O_CREAT, TextFile::Mode::Writing, [&](int fd, const struct stat& info) {
    if (!S_ISREG(info.st_mode) && !S_ISCHR(info.st_mode) && !S_ISFIFO(info.st_mode))
      return kNotAFileForOutput;
    if (openFiles.Open(info)) return kSharingViolation;
    if (S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0)
      return SystemFailureCode(errno, file.name);
    return 0;
  });
}

std::string ReadLine(TextFile& file) {
  std::string line;
  for (bool ended = false; !ended;) ended = ReadLinePiece(file, line);
  return line;
}

bool ReadLinePiece(TextFile& file, std::string& text) {
  RequireReading(file);
  if (file.consumed == 0 && AtEnd(file)) return true;
  if (!FillBuffer(file)) return true;
  const LinePiece piece = PieceOfLine(file);
  AppendWithoutCr(text, piece.bytes, piece.length);
  Consume(file, piece.length + piece.ended);
  return piece.ended;
}

void SkipLine(TextFile& file) {
  RequireReading(file);
  while (FillBuffer(file)) {
    const LinePiece piece = PieceOfLine(file);
    if (const void* mark = std::memchr(piece.bytes, kEndOfFileMark, piece.length)) {
      Consume(file, static_cast<const unsigned char*>(mark) - piece.bytes);
      return;
    }
    Consume(file, piece.length + piece.ended);
    if (piece.ended) return;
  }
}

namespace {

std::size_t CountLf(const unsigned char* bytes, std::size_t length) {
  std::size_t count = 0;
  // In blocks of a fixed size, which the compiler counts a vector at a time.
  constexpr std::size_t kBlock = 64;
  for (; length >= kBlock; bytes += kBlock, length -= kBlock) {
    uint8_t inBlock = 0;
    for (std::size_t i = 0; i < kBlock; ++i) inBlock += bytes[i] == kLf;
    count += inBlock;
  }
  for (std::size_t i = 0; i < length; ++i) count += bytes[i] == kLf;
  return count;
}

}  // namespace

int64_t SkipLines(TextFile& file, int64_t most) {
  int64_t skipped = 0;
  while (skipped < most && !AtEnd(file)) {
    // The lines that end in the buffer before any 0x1A are skipped together;
    // the line after them, which ends in a later buffer, at a 0x1A or at the
    // end of the file, is skipped by SkipLine.
    const unsigned char* start = file.buffer.get() + file.bufferPos;
    std::size_t available = file.bufferEnd - file.bufferPos;
    // A long line is skipped on its own: finding its end costs less than
    // counting through the buffer.
    constexpr std::size_t kNear = 256;
    if (!std::memchr(start, kLf, std::min(available, kNear))) {
      SkipLine(file);
      ++skipped;
      continue;
    }
    if (const void* mark = std::memchr(start, kEndOfFileMark, available))
      available = static_cast<const unsigned char*>(mark) - start;
    const void* lastLf = ::memrchr(start, kLf, available);
    const auto lines = lastLf ? static_cast<int64_t>(CountLf(start, available)) : 0;
    if (lines > most - skipped) {
      // The last lines to count: one at a time, within this buffer.
      for (; skipped < most && !AtEnd(file); ++skipped) SkipLine(file);
    } else if (lines > 0) {
      Consume(file, static_cast<const unsigned char*>(lastLf) - start + 1);
      skipped += lines;
    } else {
      SkipLine(file);
      ++skipped;
    }
  }
  return skipped;
}

namespace {

// The bytes a line of `length` bytes and its ending take at `at` when it is
// as TakeEvenLines wants it (the first byte not 0x1A, no CR or LF among the
// bytes, then an LF or a CR LF, all before `end`); 0 when it is not.
std::size_t EvenLineAt(const unsigned char* at, const unsigned char* end, std::size_t length) {
  if (end - at <= static_cast<std::ptrdiff_t>(length) || at[0] == kEndOfFileMark) return 0;
  for (std::size_t i = 0; i < length; ++i)
    if (at[i] == kCr || at[i] == kLf) return 0;
  if (at[length] == kLf) return length + 1;
  if (at[length] == kCr && end - at > static_cast<std::ptrdiff_t>(length + 1) &&
      at[length + 1] == kLf)
    return length + 2;
  return 0;
}

// Even lines are checked kLinesAtOnce at a time, a 16-byte vector at a time:
// so many lines at any pitch fill a whole number of vectors. Lines whose
// pitch is larger are checked one by one.
constexpr std::size_t kLinesAtOnce = 16;
constexpr std::size_t kLongestPitch = 128;
constexpr std::size_t kVector = 16;

// The check of many lines at once asks more than EvenLineAt: that every byte
// of the lines is above kLowest, which a CR, an LF and a 0x1A are not, and
// that each ending is its LF or CR LF. Lines with other low bytes fail it and
// are taken one by one.
constexpr unsigned char kLowest = kEndOfFileMark;

// For kLinesAtOnce lines of `length` bytes and their endings at `pitch`:
// `least` is kLowest + 1 where a line's byte is and 0xFF where its ending
// is; `expected` the same, but the ending's own bytes there. A byte at a
// place is as the check wants it when the smaller of it and `least` is
// `expected`.
struct EvenLinesPattern {
  std::size_t pitch = 0;
  alignas(kVector) unsigned char least[kLinesAtOnce * kLongestPitch];
  alignas(kVector) unsigned char expected[kLinesAtOnce * kLongestPitch];
};

void MakePattern(EvenLinesPattern& pattern, std::size_t length, std::size_t pitch) {
  const std::size_t bytes = kLinesAtOnce * pitch;
  std::memset(pattern.least, kLowest + 1, bytes);
  std::memset(pattern.expected, kLowest + 1, bytes);
  for (std::size_t line = 0; line < kLinesAtOnce; ++line) {
    const std::size_t lf = line * pitch + pitch - 1;
    pattern.least[lf] = 0xFF;
    pattern.expected[lf] = kLf;
    if (pitch == length + 2) {
      pattern.least[lf - 1] = 0xFF;
      pattern.expected[lf - 1] = kCr;
    }
  }
  pattern.pitch = pitch;
}

// Whether each of the kLinesAtOnce lines at `at` is as the pattern wants it.
bool EvenLinesAt(const unsigned char* at, const EvenLinesPattern& pattern) {
  __m128i right = _mm_set1_epi8(-1);
  for (std::size_t i = 0; i < kLinesAtOnce * pattern.pitch; i += kVector) {
    const auto load = [i](const unsigned char* from) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    };
    const __m128i least = _mm_min_epu8(load(at), load(pattern.least));
    right = _mm_and_si128(right, _mm_cmpeq_epi8(least, load(pattern.expected)));
  }
  return _mm_movemask_epi8(right) == 0xFFFF;
}

// Copies the `length` bytes of each of kLinesAtOnce lines at `pitch`, `Width`
// bytes at a time: up to Width − 1 bytes are read after the last line and
// written after its bytes. The narrowest copy that holds a line crosses the
// fewest cache lines.
template <std::size_t Width>
void CopyEvenLines(char* out, const unsigned char* at, std::size_t length, std::size_t pitch) {
  if (length <= Width) {
    for (std::size_t line = 0; line < kLinesAtOnce; ++line)
      std::memcpy(out + line * length, at + line * pitch, Width);
    return;
  }
  for (std::size_t line = 0; line < kLinesAtOnce; ++line, at += pitch, out += length)
    for (std::size_t i = 0; i < length; i += Width) std::memcpy(out + i, at + i, Width);
}

void CopyEvenLines(char* out, const unsigned char* at, std::size_t length, std::size_t pitch) {
  if (length <= 4)
    CopyEvenLines<4>(out, at, length, pitch);
  else if (length <= 8)
    CopyEvenLines<8>(out, at, length, pitch);
  else
    CopyEvenLines<kVector>(out, at, length, pitch);
}

}  // namespace

std::size_t TakeEvenLines(TextFile& file, std::size_t length, std::size_t most, std::string& text) {
  RequireReading(file);
  const unsigned char* at = file.buffer.get() + file.bufferPos;
  const unsigned char* end = file.buffer.get() + file.bufferEnd;
  // Room for as many lines as the buffer can hold whole, written in place,
  // and for what CopyEvenLines writes after them.
  const std::size_t whole = std::min(most, static_cast<std::size_t>(end - at) / (length + 1));
  const std::size_t start = text.size();
  text.resize(start + whole * length + kVector);
  char* out = text.data() + start;
  std::size_t taken = 0;
  EvenLinesPattern pattern;
  // After lines that are not all alike, as many are taken one by one before
  // they are checked together again.
  std::size_t oneByOne = 0;
  while (taken < whole && end - at > static_cast<std::ptrdiff_t>(length)) {
    const std::size_t pitch = at[length] == kLf ? length + 1 : length + 2;
    if (oneByOne == 0 && taken + kLinesAtOnce <= whole && pitch <= kLongestPitch &&
        end - at >= static_cast<std::ptrdiff_t>(kLinesAtOnce * pitch + kVector)) {
      if (pattern.pitch != pitch) MakePattern(pattern, length, pitch);
      if (EvenLinesAt(at, pattern)) {
        CopyEvenLines(out, at, length, pitch);
        taken += kLinesAtOnce;
        at += kLinesAtOnce * pitch;
        out += kLinesAtOnce * length;
        continue;
      }
      oneByOne = kLinesAtOnce;
    }
    const std::size_t step = EvenLineAt(at, end, length);
    if (step == 0) break;
    std::memcpy(out, at, length);
    ++taken;
    at += step;
    out += length;
    if (oneByOne > 0) --oneByOne;
  }
  text.resize(start + taken * length);
  Consume(file, at - (file.buffer.get() + file.bufferPos));
  return taken;
}

char ReadChar(TextFile& file) {
  RequireReading(file);
  if (!FillBuffer(file)) return static_cast<char>(kEndOfFileMark);
  char c = static_cast<char>(file.buffer[file.bufferPos]);
  Consume(file, 1);
  return c;
}

bool AtEnd(TextFile& file) {
  RequireReading(file);
  return !FillBuffer(file) || file.buffer[file.bufferPos] == kEndOfFileMark;
}

void Close(TextFile& file) {
  if (file.mode == TextFile::Mode::Closed) throw IoFailure(kNotOpen);
  openFiles.Remove(file);
  int fd = std::exchange(file.fd, -1);
  file.mode = TextFile::Mode::Closed;
  // Nothing is ever written through a handle, so nothing is pending; a failing
  // close still reports what the system says.
  if (::close(fd) != 0 && errno != EINTR) FailWithErrno(errno, file.name);
}

void CloseQuietly(TextFile& file) noexcept {
  if (file.mode == TextFile::Mode::Closed) return;
  openFiles.Remove(file);
  CloseDescriptor(std::exchange(file.fd, -1));
  file.mode = TextFile::Mode::Closed;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

off_t KnownSize(const TextFile& file) {
  struct stat info;
  if (file.mode == TextFile::Mode::Closed || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
    return -1;
  return info.st_size;
}

ReadProgress ProgressOf(const TextFile& file) {
  return {file.consumed, KnownSize(file)};
}
