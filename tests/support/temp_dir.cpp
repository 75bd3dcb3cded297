#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace {

// The program's file names are UTF-8 on Windows too; the C++ library takes
// narrow names there in the ANSI code page.
std::filesystem::path FilePath(const std::string& name) {
#ifdef _WIN32
  return std::filesystem::path(reinterpret_cast<const char8_t*>(name.c_str()));
#else
  return name;
#endif
}

}  // namespace

TempDir::TempDir() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
#ifdef _WIN32
  std::random_device random;
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const std::filesystem::path folder = base / ("trasomat-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(folder)) {
      const std::u8string name = folder.generic_u8string();
      path_.assign(name.begin(), name.end());
    }
  }
  if (path_.empty()) throw std::runtime_error("cannot make a temporary folder");
#else
  std::string pattern = (base / "trasomat-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
#endif
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(FilePath(path_), ignored);
}

std::string TempDir::Write(std::string_view name, std::string_view bytes) const {
  std::string file = PathOf(name);
  std::ofstream out(FilePath(file), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file);
  return file;
}

std::string TempDir::WriteSparse(std::string_view name, std::string_view bytes,
                                 int64_t size) const {
  std::string file = Write(name, bytes);
  std::error_code failed;
  std::filesystem::resize_file(FilePath(file), static_cast<std::uintmax_t>(size), failed);
  if (failed) throw std::runtime_error("cannot extend " + file);
  return file;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(FilePath(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
