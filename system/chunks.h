#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Chunks of memory for the picture's record: 2 MiB each, on Linux aligned to
// 2 MiB, so that the system can back each with one huge page. Takes one when the
// memory for it is there (checked unless `checked` says it was already),
// else throws Failure("Out of system resources").
void* MapChunk(bool checked);
void UnmapChunk(void* chunk);
constexpr size_t kChunkBytes = size_t{2} << 20;

// Append-only storage of T in chunks: growing never copies what is held.
// Cleared, it keeps its chunks for what is stored next, so that their pages
// need not be taken from the system again; Release gives them back. New
// chunks are taken without checking the memory again while `allowance`, the
// bytes known to be there, covers them.
template <class T>
class Chunks {
 public:
  static constexpr uint64_t kPerChunk = kChunkBytes / sizeof(T);

  explicit Chunks(uint64_t& allowance) : allowance_(allowance) {}
  Chunks(const Chunks&) = delete;
  Chunks& operator=(const Chunks&) = delete;
  ~Chunks() { Release(); }

  uint64_t size() const { return size_; }
  // Bytes held, the chunks kept for reuse among them.
  uint64_t bytes() const { return chunks_.size() * kChunkBytes; }
  T& operator[](uint64_t i) { return chunks_[i / kPerChunk][i % kPerChunk]; }
  const T& operator[](uint64_t i) const { return chunks_[i / kPerChunk][i % kPerChunk]; }
  T& back() { return (*this)[size_ - 1]; }
  // Elements i, i + 1, ... up to the end of i's chunk, in a row.
  const T* Run(uint64_t i, uint64_t& count) const {
    count = kPerChunk - i % kPerChunk;
    return &(*this)[i];
  }

  void push_back(const T& value) {
    if (size_ == chunks_.size() * kPerChunk) Grow();
    (*this)[size_++] = value;
  }

  // Appends count elements from `from`, copied as bytes. Nothing is appended
  // when the memory for them cannot be had.
  void Append(const T* from, uint64_t count) {
    while (size_ + count > chunks_.size() * kPerChunk) Grow();
    while (count > 0) {
      const uint64_t room = kPerChunk - size_ % kPerChunk;
      const uint64_t n = count < room ? count : room;
      std::memcpy(&(*this)[size_], from, n * sizeof(T));
      size_ += n;
      from += n;
      count -= n;
    }
  }

  void clear() { size_ = 0; }

  void Release() {
    for (T* chunk : chunks_) UnmapChunk(chunk);
    chunks_.clear();
    size_ = 0;
  }

 private:
  void Grow() {
    chunks_.reserve(chunks_.size() + 1);
    const bool allowed = allowance_ >= kChunkBytes;
    chunks_.push_back(static_cast<T*>(MapChunk(allowed)));
    if (allowed) allowance_ -= kChunkBytes;
  }

  uint64_t& allowance_;
  std::vector<T*> chunks_;
  uint64_t size_ = 0;
};
