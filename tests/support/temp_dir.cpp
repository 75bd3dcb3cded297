/*
 * Builds a test's folder with mkdtemp, fills it through Write, on which WriteSparse rests, and
 * deletes the tree with the object.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "trasomat-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real name only after this call.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // With the error code, a failed removal does not throw out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(std::string_view name, std::string_view bytes) const {
  std::string file = PathOf(name);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file);
  return file;
}

std::string TempDir::WriteSparse(std::string_view name, std::string_view bytes,
                                 int64_t size) const {
  std::string file = Write(name, bytes);
  // Write has closed its stream by now; a size below the bytes written would cut them off.
  if (::truncate(file.c_str(), size) != 0) throw std::runtime_error("cannot extend " + file);
  return file;
}

// A file that cannot be opened reads as empty.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
