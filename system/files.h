#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The system's files, as the text files of the map use them: open, read with
// waiting for a pipe, empty, close, and what a file is. File names are bytes:
// on Linux as the system has them, on Windows UTF-8.
//
// A function that can fail gives 0 or the system's own number for the
// failure (errno on Linux, GetLastError() on Windows); SystemFailureCode
// turns that number into the program's result code.

// A file the system has open: a descriptor on Linux, a HANDLE on Windows.
using FileHandle = intptr_t;
constexpr FileHandle kNoFileHandle = -1;

// What a file is known by whatever name it is opened through, while it
// exists: its device and inode on Linux, its volume's serial number and its
// file index on Windows.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t file = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

enum class FileKind {
  Disk,  // a file with a known size
  Folder,
  Device,  // a character device, as a terminal or /dev/null
  Pipe,    // a pipe or a FIFO
  Other,   // a socket, a block device, ...
};

struct OpenedFile {
  FileHandle handle = kNoFileHandle;
  FileKind kind = FileKind::Other;
  FileIdentity identity;
};

// Opens an existing file to read it from its start. Neither open waits for
// the other end of a pipe.
int OpenToRead(const std::string& name, OpenedFile& opened);

// Opens a file to write it, created when it does not exist, its content kept.
int OpenToWrite(const std::string& name, OpenedFile& opened);

// Reads up to `size` bytes into `into`, as many as one read of the system
// gives, and sets `got` to how many: 0 only at the end of the file. While a
// pipe has nothing to give yet, its data is waited for, in slices of 20 ms,
// with waiting() called after each slice that ended without data; what
// waiting() throws leaves the read.
int ReadSome(FileHandle file, unsigned char* into, std::size_t size, std::size_t& got,
             const std::function<void()>& waiting);

// Cuts an open disk file to no bytes.
int EmptyFile(FileHandle file);

// Closes the handle; it is closed even when the system reports a failure.
int CloseFileHandle(FileHandle file);

// The size of an open disk file in bytes; -1 for any other kind of file and
// when the system cannot tell.
int64_t KnownFileSize(FileHandle file);

// 0 when the name leads to an existing file, else the system's failure for
// it, as an open would give it.
int FindFile(const std::string& name);

// True when both names lead to the same existing file.
bool SameFile(const std::string& a, const std::string& b);

// The characters that separate the folders of a path: "/" on Linux, "\" and
// "/" on Windows.
std::string_view FolderSeparators();

// The codes the program gives the system's failures it tells apart; those it
// does not keep the system's own number (Windows' numbers being the codes).
constexpr int kFileNotFound = 2;
constexpr int kInvalidFileName = 3;  // a folder on the way does not exist, or no name at all
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kReadFault = 30;
constexpr int kSharingViolation = 32;
constexpr int kDiskFull = 101;

// The program's result code for the system's failure `error` in an operation
// on the file `name`. Windows' numbers are the codes, unchanged.
int SystemFailureCode(int error, const std::string& name);
