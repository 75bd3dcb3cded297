#pragma once

#include <cstddef>

// Line ends found in a buffer of a map file many lines at a time, for the
// text file's readers: what they give is what reading line by line gives.

// How many LFs the bytes hold.
std::size_t CountLf(const unsigned char* bytes, std::size_t length);

// The last LF of the bytes, null when there is none.
const unsigned char* LastLf(const unsigned char* bytes, std::size_t length);

// The bytes a line of `length` bytes and its ending take at `at` when it is
// as CopyEvenLines wants it (the first byte not 0x1A, no CR or LF among the
// bytes, then an LF or a CR LF, all before `end`); 0 when it is not.
std::size_t EvenLineAt(const unsigned char* at, const unsigned char* end, std::size_t length);

// Bytes CopyEvenLines may write after the lines it copies.
constexpr std::size_t kEvenLinesSlack = 16;

struct EvenLines {
  std::size_t lines;  // taken
  std::size_t bytes;  // of the buffer they took, their endings included
};

// Takes up to `most` lines from the bytes at `at`, before `end`, as long as
// each is `length` bytes (no CR, no LF among them, the first not 0x1A) and
// then an LF or a CR LF, and copies each one's `length` bytes to `out`, one
// after another; `out` has room for `most` lines and kEvenLinesSlack bytes.
EvenLines CopyEvenLines(const unsigned char* at, const unsigned char* end, std::size_t length,
                        std::size_t most, char* out);
