#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A fresh folder for one test, removed with all it holds when the test ends.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string PathOf(std::string_view name) const { return path_ + "/" + std::string(name); }
  // Writes the bytes to the named file and gives its full path.
  std::string Write(std::string_view name, std::string_view bytes) const;
  // Writes the bytes, then zero bytes up to `size` that take no room on disk.
  std::string WriteSparse(std::string_view name, std::string_view bytes, int64_t size) const;

 private:
  std::string path_;
};

// The bytes a file holds now.
std::string ReadWholeFile(const std::string& path);
