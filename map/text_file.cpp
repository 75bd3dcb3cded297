#include "map/text_file.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <utility>

#include "system/memory.h"

namespace {

constexpr unsigned char kEndOfFileMark = 0x1A;
constexpr unsigned char kCr = '\r';
constexpr unsigned char kLf = '\n';

// How many handles of this program have each file open, for the sharing rule.
class OpenFiles {
 public:
  bool OpenForWriting(const FileIdentity& identity) const {
    auto it = counts_.find(identity);
    return it != counts_.end() && it->second.writers > 0;
  }
  bool Open(const FileIdentity& identity) const { return counts_.contains(identity); }

  void Add(const TextFile& file) { ++CountOf(counts_[file.identity], file.mode); }

  void Remove(const TextFile& file) {
    auto it = counts_.find(file.identity);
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
  std::map<FileIdentity, Count> counts_;
};

OpenFiles openFiles;

// Fails with the code of the system's failure `error`, unless there is none.
void CheckSystem(int error, const std::string& name) {
  if (error != 0) throw IoFailure(SystemFailureCode(error, name));
}

void RequireReading(const TextFile& file) {
  if (file.mode != TextFile::Mode::Reading) throw IoFailure(kNotOpenForInput);
}

// Keeps the bytes a read gave (less than a chunk), for the later readings.
// The picture keeps about a byte for each character it draws: a chunk more is
// taken only while the memory holds the copy twice over, so a map whose bytes
// and picture cannot both be held fails here, before more of it is read.
void Keep(TextFile& file, const unsigned char* bytes, std::size_t count) {
  if (file.copied.size() + count > file.copied.bytes()) {
    RequireMemory(file.copied.bytes() + 2 * kChunkBytes);
    file.copyAllowance = kChunkBytes;
  }
  file.copied.Append(bytes, count);
}

// The next bytes of the copy, as many as a read from the file would give.
std::size_t ReadCopy(TextFile& file) {
  const auto from = static_cast<uint64_t>(file.consumed);
  if (from >= file.copied.size()) return 0;
  uint64_t count = 0;
  const unsigned char* run = file.copied.Run(from, count);
  count = std::min<uint64_t>({count, file.copied.size() - from, TextFile::kBufferSize});
  std::memcpy(file.buffer.get(), run, count);
  return static_cast<std::size_t>(count);
}

// Refills the buffer when it is used up, with as much as one read gives. A
// pipe or FIFO whose writer has not written yet is waited for, in slices with
// turns between them: only a read that gives nothing is the end. False
// at the end of the file.
bool FillBuffer(TextFile& file) {
  if (file.bufferPos < file.bufferEnd) return true;
  const auto giveTurn = [&file] {
    if (file.turn) file.turn(ProgressOf(file));
  };
  giveTurn();
  std::size_t got = 0;
  if (file.copy == TextFile::Copy::Whole) {
    got = ReadCopy(file);
  } else {
    CheckSystem(ReadSome(file.handle, file.buffer.get(), TextFile::kBufferSize, got, giveTurn),
                file.name);
    if (file.copy == TextFile::Copy::Taking) Keep(file, file.buffer.get(), got);
  }
  file.bufferPos = 0;
  file.bufferEnd = got;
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
  file.consumed += static_cast<int64_t>(count);
}

// Opens the handle's file in `mode` and keeps it open, unless `refusal`
// gives a failure's code for it (0 for none); then the file is closed again
// and the open fails with that code. A handle that reads its copy opens no
// file, and shares none: the bytes are its own.
template <typename Refusal>
void Open(TextFile& file, TextFile::Mode mode, Refusal refusal) {
  if (!file.bound) throw IoFailure(kNotBound);
  CloseQuietly(file);
  if (mode == TextFile::Mode::Reading && !file.buffer)
    file.buffer = std::make_unique_for_overwrite<unsigned char[]>(TextFile::kBufferSize);
  file.bufferPos = file.bufferEnd = 0;
  file.consumed = 0;
  if (mode == TextFile::Mode::Reading && file.copy == TextFile::Copy::Whole) {
    file.mode = mode;
    return;
  }
  OpenedFile opened;
  CheckSystem(mode == TextFile::Mode::Reading ? OpenToRead(file.name, opened)
                                              : OpenToWrite(file.name, opened),
              file.name);
  if (const int failure = refusal(opened); failure != 0) {
    CloseFileHandle(opened.handle);
    throw IoFailure(failure);
  }
  file.handle = opened.handle;
  file.mode = mode;
  file.identity = opened.identity;
  openFiles.Add(file);
  if (mode == TextFile::Mode::Reading && file.copy == TextFile::Copy::Unread)
    file.copy = opened.kind == FileKind::Pipe || opened.kind == FileKind::Device
                    ? TextFile::Copy::Taking
                    : TextFile::Copy::None;
}

// Closes the handle, and gives the system's failure of the close: 0 for
// none, as for a handle that reads its copy. A copy that its reading did not
// finish is of no use to a later one.
int CloseHandle(TextFile& file) {
  const FileHandle handle = std::exchange(file.handle, kNoFileHandle);
  if (handle != kNoFileHandle) openFiles.Remove(file);
  file.mode = TextFile::Mode::Closed;
  if (file.copy == TextFile::Copy::Taking) {
    file.copied.Release();
    file.copy = TextFile::Copy::None;
  }
  return handle != kNoFileHandle ? CloseFileHandle(handle) : 0;
}

}  // namespace

TextFile::~TextFile() {
  CloseQuietly(*this);
}

void Bind(TextFile& file, const std::string& name) {
  CloseQuietly(file);
  file.name = name;
  file.bound = true;
  file.copied.Release();
  file.copy = TextFile::Copy::Unread;
}

void OpenForReading(TextFile& file) {
  Open(file, TextFile::Mode::Reading, [&](const OpenedFile& opened) {
    if (opened.kind == FileKind::Folder) return kAccessDenied;
    if (openFiles.OpenForWriting(opened.identity)) return kSharingViolation;
    return 0;
  });
}

void KeepTheRest(TextFile& file) {
  RequireReading(file);
  if (file.copy != TextFile::Copy::Taking) return;
  // The readings stop where a line begins with a 0x1A; within a line they
  // read on. The copy tells whether the byte before the next one ends a line.
  while (FillBuffer(file)) {
    const bool lineBegins = file.consumed == 0 || file.copied[file.consumed - 1] == kLf;
    if (lineBegins && file.buffer[file.bufferPos] == kEndOfFileMark) break;
    const LinePiece piece = PieceOfLine(file);
    Consume(file, piece.length + piece.ended);
  }
  file.copy = TextFile::Copy::Whole;
}

void OpenForWriting(TextFile& file) {
  // Not truncated at the open: the sharing rule is checked first.
  Open(file, TextFile::Mode::Writing, [&](const OpenedFile& opened) {
    const FileKind kind = opened.kind;
    if (kind != FileKind::Disk && kind != FileKind::Device && kind != FileKind::Pipe)
      return kNotAFileForOutput;
    if (openFiles.Open(opened.identity)) return kSharingViolation;
    const int error = kind == FileKind::Disk ? EmptyFile(opened.handle) : 0;
    return error != 0 ? SystemFailureCode(error, file.name) : 0;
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

// The last LF of the bytes, null when there is none: searched from their end
// a 16-byte vector at a time, as no function of the standard library does.
const unsigned char* LastLf(const unsigned char* bytes, std::size_t length) {
  constexpr std::size_t kWidth = sizeof(__m128i);
  const __m128i lf = _mm_set1_epi8(kLf);
  for (; length >= kWidth; length -= kWidth) {
    const __m128i piece =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + length - kWidth));
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(piece, lf)));
    if (found != 0) return bytes + length - kWidth + std::bit_width(found) - 1;
  }
  while (length > 0)
    if (bytes[--length] == kLf) return bytes + length;
  return nullptr;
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
    const unsigned char* lastLf = LastLf(start, available);
    const auto lines = lastLf ? static_cast<int64_t>(CountLf(start, available)) : 0;
    if (lines > most - skipped) {
      // The last lines to count: one at a time, within this buffer.
      for (; skipped < most && !AtEnd(file); ++skipped) SkipLine(file);
    } else if (lines > 0) {
      Consume(file, lastLf - start + 1);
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
  // Nothing is ever written through a handle, so nothing is pending; a failing
  // close still reports what the system says.
  CheckSystem(CloseHandle(file), file.name);
}

void CloseQuietly(TextFile& file) noexcept {
  if (file.mode != TextFile::Mode::Closed) CloseHandle(file);
}

int64_t KnownSize(const TextFile& file) {
  if (file.mode == TextFile::Mode::Closed) return -1;
  if (file.copy == TextFile::Copy::Whole) return static_cast<int64_t>(file.copied.size());
  return KnownFileSize(file.handle);
}

ReadProgress ProgressOf(const TextFile& file) {
  return {file.consumed, KnownSize(file)};
}
