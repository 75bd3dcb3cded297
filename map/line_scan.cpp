#include "map/line_scan.h"

#include <emmintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

constexpr unsigned char kEndOfFileMark = 0x1A;
constexpr unsigned char kCr = '\r';
constexpr unsigned char kLf = '\n';

}  // namespace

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

namespace {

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
void CopyLines(char* out, const unsigned char* at, std::size_t length, std::size_t pitch) {
  if (length <= Width) {
    for (std::size_t line = 0; line < kLinesAtOnce; ++line)
      std::memcpy(out + line * length, at + line * pitch, Width);
    return;
  }
  for (std::size_t line = 0; line < kLinesAtOnce; ++line, at += pitch, out += length)
    for (std::size_t i = 0; i < length; i += Width) std::memcpy(out + i, at + i, Width);
}

void CopyLines(char* out, const unsigned char* at, std::size_t length, std::size_t pitch) {
  if (length <= 4)
    CopyLines<4>(out, at, length, pitch);
  else if (length <= 8)
    CopyLines<8>(out, at, length, pitch);
  else
    CopyLines<kVector>(out, at, length, pitch);
}

}  // namespace

EvenLines CopyEvenLines(const unsigned char* at, const unsigned char* end, std::size_t length,
                        std::size_t most, char* out) {
  const unsigned char* const start = at;
  std::size_t taken = 0;
  EvenLinesPattern pattern;
  // After lines that are not all alike, as many are taken one by one before
  // they are checked together again.
  std::size_t oneByOne = 0;
  while (taken < most && end - at > static_cast<std::ptrdiff_t>(length)) {
    const std::size_t pitch = at[length] == kLf ? length + 1 : length + 2;
    if (oneByOne == 0 && taken + kLinesAtOnce <= most && pitch <= kLongestPitch &&
        end - at >= static_cast<std::ptrdiff_t>(kLinesAtOnce * pitch + kVector)) {
      if (pattern.pitch != pitch) MakePattern(pattern, length, pitch);
      if (EvenLinesAt(at, pattern)) {
        CopyLines(out, at, length, pitch);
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
  return {taken, static_cast<std::size_t>(at - start)};
}
