#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "map/io_failure.h"
#include "system/chunks.h"
#include "system/files.h"

// How far a read has got: the bytes taken from the file so far, of how many
// (-1 when the system does not know, as for a device or a FIFO).
struct ReadProgress {
  int64_t bytesRead;
  int64_t size;
};

// A turn that a long read or drawing gives whoever runs it, with how far the
// reading of its file has got, so that a long load can show how far it is and
// be stopped: what the turn throws ends the operation, as a failure would.
using Turn = std::function<void(const ReadProgress&)>;

// A text file, read ahead in large pieces. A handle is bound to a name,
// opened for reading or writing, and closed again; it keeps its name when
// closed, so the same file can be opened again through it. What a read gives
// never depends on where the pieces end.
//
// Every operation below throws IoFailure when it fails.
struct TextFile {
  enum class Mode { Closed, Reading, Writing };
  static constexpr std::size_t kBufferSize = 64 * 1024;

  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();

  std::string name;
  bool bound = false;
  Mode mode = Mode::Closed;
  FileHandle handle = kNoFileHandle;
  FileIdentity identity;                    // of the open file, for the sharing rule
  std::unique_ptr<unsigned char[]> buffer;  // kBufferSize bytes, from the first open for reading
  std::size_t bufferPos = 0;                // next unread byte of buffer
  std::size_t bufferEnd = 0;                // bytes held in buffer
  int64_t consumed = 0;                     // bytes of the file taken by reads so far

  // A file that can be read only once, a FIFO, a pipe or a character device,
  // is kept in memory by the first reading after the bind, the measuring of
  // the map: once KeepTheRest has read all of it that any reading can, every
  // later reading through the handle reads the copy, not the file, until the
  // handle is bound anew. A copy that the first reading did not finish is
  // given up at its close; the later readings then read the file.
  enum class Copy {
    Unread,  // bound, not read yet
    None,    // the file is read from the system each time
    Taking,  // the first reading keeps what it reads
    Whole,   // the readings read the copy
  };
  Copy copy = Copy::None;
  ChunkAllowance copyAllowance;  // see Keep in text_file.cpp
  Chunks<unsigned char> copied{copyAllowance};

  // Given before each read from the system, when set, and every 20 ms while
  // a read waits for a pipe's data.
  Turn turn;
};

// Gives the handle the name and marks it closed; the copy of the file it read
// before is gone. Cannot fail.
void Bind(TextFile& file, const std::string& name);

// Opens an existing file at its start. A FIFO opens at once: with no writer
// it reads as an empty file; with one, its reads wait for the writer's data
// until the writer closes it. Fails with 32 while the same file is
// open for writing through another handle. An open handle is closed first.
// Where the handle holds a whole copy of the file, the open reads that and
// opens no file.
void OpenForReading(TextFile& file);

// For the first reading of a file that can be read only once: reads on to the
// end of the file, or to a 0x1A that begins a line, where every reading
// stops, keeping all of it, so that the later readings read the copy. The
// copy needs room in memory twice over, for its bytes and for the text of
// theirs the picture keeps; without it the read fails with
// Failure("Out of system resources"). Does nothing for any other file.
void KeepTheRest(TextFile& file);

// Creates the file, or empties it if it exists. Fails with 32 while the same
// file is open through another handle. An open handle is closed first.
void OpenForWriting(TextFile& file);

// The next line: every byte up to the next LF or the end of the file, CRs
// removed; its LF is consumed. A 0x1A inside a line is an ordinary byte, but
// one that is the file's first byte ends the file here too. At the end of the
// file it gives an empty line. However long the line, it is given whole: a
// reader that cannot hold any line reads it with ReadLinePiece.
std::string ReadLine(TextFile& file);

// The line a piece at a time: appends to `text` what of the current line one
// read from the system gives (at most kBufferSize bytes, CRs removed) and
// consumes it. True when that ends the line, its LF consumed or the file at
// its end; ReadLine is this until it is true.
bool ReadLinePiece(TextFile& file, std::string& text);

// Consumes bytes up to and including the next LF; stops, without consuming,
// before a 0x1A and at the end of the file.
void SkipLine(TextFile& file);

// Skips lines while the file is not at its end, up to `most` of them, and
// gives how many: the same as SkipLine and a count for each line while
// !AtEnd, with the lines a buffer holds counted together.
int64_t SkipLines(TextFile& file, int64_t most);

// Takes up to `most` lines from what the buffer holds already, without a read
// from the system, as long as each is `length` bytes (no CR, no LF among
// them, the first not 0x1A) and then an LF or a CR LF: what ReadLine gives
// for each is its `length` bytes, which are appended to `text`. Gives how
// many lines it took, 0 when the next one is not like that or not whole in
// the buffer.
std::size_t TakeEvenLines(TextFile& file, std::size_t length, std::size_t most, std::string& text);

// The next byte, unchanged; 0x1A at the end of the file.
char ReadChar(TextFile& file);

// True when no byte remains or the next byte is 0x1A.
bool AtEnd(TextFile& file);

// Closes the file; the handle keeps its name.
void Close(TextFile& file);

// Closes the handle if it is open, ignoring any failure. For the way out of a
// command that has already failed.
void CloseQuietly(TextFile& file) noexcept;

// Closes the file when the scope is left by a failure; the way out of a
// command that succeeds closes it itself, with its result checked.
class ClosedOnFailure {
 public:
  explicit ClosedOnFailure(TextFile& file) : file_(file) {}
  ClosedOnFailure(const ClosedOnFailure&) = delete;
  ClosedOnFailure& operator=(const ClosedOnFailure&) = delete;
  ~ClosedOnFailure() { CloseQuietly(file_); }

 private:
  TextFile& file_;
};

// The size of the open file in bytes when the system knows it, as for a
// regular file, or of the copy it is read from; -1 for a device, a FIFO, a
// socket read from the system.
int64_t KnownSize(const TextFile& file);

// How far the file has been read since it was opened, as its turns are told.
ReadProgress ProgressOf(const TextFile& file);
