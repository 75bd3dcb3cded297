#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "system/failure.h"

// Chunks of memory for the picture's record: 2 MiB each, on Linux aligned to
// 2 MiB, so that the system can back each with one huge page. Takes one when the
// memory for it is there (checked unless `checked` says it was already),
// else throws Failure("Out of system resources").
void* MapChunk(bool checked);
void UnmapChunk(void* chunk);
constexpr size_t kChunkBytes = size_t{2} << 20;

// Gives the system back what the heap holds free, where the heap would keep
// it for later (a large map's vectors and strings, once they are freed).
void GiveBackFreeHeap();

// The memory a record may take, a chunk at a time, checked as it grows: a
// check makes room for a quarter of what was taken before (at least a chunk),
// so that a record of a gigabyte checks the memory some two dozen times, not
// at every chunk. Where that much is not there, one chunk more is checked.
class ChunkAllowance {
 public:
  // Room for one chunk more: throws Failure("Out of system resources") when
  // the memory for it is not there.
  void TakeChunk();
  // The next chunk is checked again, as the first one is.
  void Reset() { left_ = taken_ = 0; }
  // Up to `bytes` may be taken without the memory checked, for one who has
  // checked it already.
  void Allow(uint64_t bytes) { left_ = bytes; }

 private:
  uint64_t left_ = 0;   // bytes checked and not taken yet
  uint64_t taken_ = 0;  // bytes taken since Reset
};

// Append-only storage of T in chunks: growing never copies what is held,
// but for the first chunk, which starts small on the heap and doubles until
// it has a chunk's size, so that a small record holds little (and no huge
// page of its own). Cleared, it keeps its chunks for what is stored next, so
// that their pages need not be taken from the system again, until KeepAtMost
// or Release gives them back. New chunks (the first when it is made) are
// taken through the allowance.
template <class T>
class Chunks {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  static constexpr uint64_t kPerChunk = kChunkBytes / sizeof(T);

  explicit Chunks(ChunkAllowance& allowance) : allowance_(allowance) {}
  Chunks(const Chunks&) = delete;
  Chunks& operator=(const Chunks&) = delete;
  ~Chunks() { Release(); }

  uint64_t size() const { return size_; }
  // Bytes held, the chunks kept for reuse among them.
  uint64_t bytes() const { return Capacity() * sizeof(T); }
  T& operator[](uint64_t i) { return chunks_[i / kPerChunk][i % kPerChunk]; }
  const T& operator[](uint64_t i) const { return chunks_[i / kPerChunk][i % kPerChunk]; }
  T& back() { return (*this)[size_ - 1]; }
  // Elements i, i + 1, ... up to the end of i's chunk, in a row.
  const T* Run(uint64_t i, uint64_t& count) const {
    count = kPerChunk - i % kPerChunk;
    return &(*this)[i];
  }

  void push_back(const T& value) {
    if (size_ == Capacity()) Grow();
    (*this)[size_++] = value;
  }

  // Appends count elements from `from`, copied as bytes. Nothing is appended
  // when the memory for them cannot be had.
  void Append(const T* from, uint64_t count) {
    while (size_ + count > Capacity()) Grow();
    while (count > 0) {
      const uint64_t room = kPerChunk - size_ % kPerChunk;
      const uint64_t n = count < room ? count : room;
      std::memcpy(&(*this)[size_], from, n * sizeof(T));
      size_ += n;
      from += n;
      count -= n;
    }
  }

  // Room for count <= kPerChunk elements in a row at the end, in one chunk:
  // the rest of the last chunk is passed over when they do not fit in it.
  // Gives the index of the first; nothing changes when the memory for them
  // cannot be had.
  uint64_t TakeInOneChunk(uint64_t count) {
    const uint64_t room = kPerChunk - size_ % kPerChunk;
    const uint64_t first = count <= room ? size_ : size_ + room;
    while (first + count > Capacity()) Grow();
    size_ = first + count;
    return first;
  }

  // The last count elements are no longer held (their memory is kept).
  void GiveBackLast(uint64_t count) { size_ -= count; }

  void clear() { size_ = 0; }

  // Gives back the chunks kept for reuse beyond `bytes` held in all.
  void KeepAtMost(uint64_t bytes) {
    const uint64_t used = (size_ + kPerChunk - 1) / kPerChunk;
    uint64_t kept = (bytes + kChunkBytes - 1) / kChunkBytes;
    if (kept < used) kept = used;
    while (chunks_.size() > kept) {
      if (chunks_.size() == 1)
        std::free(chunks_.back());
      else
        UnmapChunk(chunks_.back());
      chunks_.pop_back();
    }
    if (chunks_.empty()) {
      std::vector<T*>().swap(chunks_);
      firstCapacity_ = 0;
    } else if (chunks_.size() == 1) {
      ShrinkFirst(bytes / sizeof(T) > size_ ? bytes / sizeof(T) : size_);
    }
  }

  void Release() {
    clear();
    KeepAtMost(0);
  }

 private:
  // The first chunk's first size, in elements.
  static constexpr uint64_t kFirstElements = (uint64_t{4} << 10) / sizeof(T);

  uint64_t Capacity() const {
    return chunks_.empty() ? 0 : firstCapacity_ + (chunks_.size() - 1) * kPerChunk;
  }

  void Grow() {
    if (!chunks_.empty() && firstCapacity_ == kPerChunk) {
      chunks_.reserve(chunks_.size() + 1);
      allowance_.TakeChunk();
      chunks_.push_back(static_cast<T*>(MapChunk(true)));
      return;
    }
    // The first chunk twice as large (realloc moves it without copying where
    // the heap can).
    const uint64_t doubled = firstCapacity_ == 0 ? kFirstElements : 2 * firstCapacity_;
    const uint64_t capacity = doubled < kPerChunk ? doubled : kPerChunk;
    if (chunks_.empty()) {
      chunks_.reserve(1);
      allowance_.TakeChunk();
    }
    void* first = std::realloc(chunks_.empty() ? nullptr : chunks_[0], capacity * sizeof(T));
    if (!first) throw Failure(0, "Out of system resources");
    if (chunks_.empty())
      chunks_.push_back(static_cast<T*>(first));
    else
      chunks_[0] = static_cast<T*>(first);
    firstCapacity_ = capacity;
  }

  // The first chunk, when it is all there is, no larger than it needs to be
  // for `count` elements.
  void ShrinkFirst(uint64_t count) {
    uint64_t capacity = kFirstElements;
    while (capacity < count && capacity < kPerChunk) capacity *= 2;
    if (capacity >= firstCapacity_) return;
    if (void* first = std::realloc(chunks_[0], capacity * sizeof(T))) {
      chunks_[0] = static_cast<T*>(first);
      firstCapacity_ = capacity;
    }
  }

  ChunkAllowance& allowance_;
  std::vector<T*> chunks_;      // the first from the heap, the others from MapChunk
  uint64_t firstCapacity_ = 0;  // elements
  uint64_t size_ = 0;
};
