#include "map/text_file.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "map/line_scan.h"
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
    file.copyAllowance.Allow(kChunkBytes);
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
    // The bytes are kept, but the map is still opened by its name: one that
    // has gone since is not found.
    CheckSystem(FindFile(file.name), file.name);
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

std::size_t TakeEvenLines(TextFile& file, std::size_t length, std::size_t most, std::string& text) {
  RequireReading(file);
  const unsigned char* at = file.buffer.get() + file.bufferPos;
  const unsigned char* end = file.buffer.get() + file.bufferEnd;
  // Where the next line is not like that, as between lines of other lengths,
  // no room is made: making it would cost more than the line.
  if (most == 0 || EvenLineAt(at, end, length) == 0) return 0;
  // Room for as many lines as the buffer can hold whole, written in place,
  // and for what the copy writes after them.
  const std::size_t whole = std::min(most, static_cast<std::size_t>(end - at) / (length + 1));
  const std::size_t start = text.size();
  text.resize(start + whole * length + kEvenLinesSlack);
  const EvenLines taken = CopyEvenLines(at, end, length, whole, text.data() + start);
  text.resize(start + taken.lines * length);
  Consume(file, taken.bytes);
  return taken.lines;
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
