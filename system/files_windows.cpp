#include "system/files.h"

#include <windows.h>

#include <cwctype>
#include <string>

namespace {

// How long a read waits for a pipe's data at a time, in milliseconds.
constexpr DWORD kWaitSlice = 20;

// Each read asks the system for at most this much, which a ReadFile's DWORD holds.
constexpr std::size_t kLargestRead = std::size_t{1} << 30;

HANDLE HandleOf(FileHandle file) {
  return reinterpret_cast<HANDLE>(file);
}

// The name as the system's file functions take it: UTF-16. Fails with the
// system's own code for bytes that are no UTF-8.
int WideName(const std::string& name, std::wstring& wide) {
  wide.clear();
  if (name.empty()) return 0;
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(),
                                         static_cast<int>(name.size()), nullptr, 0);
  if (length == 0) return static_cast<int>(GetLastError());
  wide.resize(static_cast<std::size_t>(length));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()),
                      wide.data(), length);
  return 0;
}

// \\.\pipe\NAME or \\?\pipe\NAME, either slash, in any case.
bool IsPipeName(std::wstring name) {
  for (wchar_t& c : name) c = c == L'/' ? L'\\' : towlower(c);
  return name.starts_with(L"\\\\.\\pipe\\") || name.starts_with(L"\\\\?\\pipe\\");
}

FileKind KindOf(HANDLE file, const BY_HANDLE_FILE_INFORMATION* information) {
  switch (GetFileType(file)) {
    case FILE_TYPE_DISK:
      if (information && (information->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return FileKind::Folder;
      return FileKind::Disk;
    case FILE_TYPE_CHAR:
      return FileKind::Device;
    case FILE_TYPE_PIPE:
      return FileKind::Pipe;
    default:
      return FileKind::Other;
  }
}

// A disk file is known by its volume and file index. A pipe or a device has
// none that the system tells: each open one is a file of its own, known by
// its handle while it is open.
FileIdentity IdentityOf(HANDLE file, const BY_HANDLE_FILE_INFORMATION* information) {
  if (!information) return {UINT64_MAX, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(file))};
  return {information->dwVolumeSerialNumber,
          (uint64_t{information->nFileIndexHigh} << 32) | information->nFileIndexLow};
}

// Opens the file for `access`; while it is open others may read it but not
// write it. `disposition` is OPEN_EXISTING or OPEN_ALWAYS.
int Open(const std::string& name, DWORD access, DWORD disposition, OpenedFile& opened) {
  std::wstring wide;
  if (const int error = WideName(name, wide); error != 0) return error;
  const HANDLE file = CreateFileW(wide.c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  BY_HANDLE_FILE_INFORMATION information;
  const bool known = GetFileInformationByHandle(file, &information);
  const BY_HANDLE_FILE_INFORMATION* found = known ? &information : nullptr;
  opened = {reinterpret_cast<FileHandle>(file), KindOf(file, found), IdentityOf(file, found)};
  return 0;
}

// The identity of the file a name leads to, opened for no access at all, so
// that no other handle's sharing refuses it; folders too.
bool IdentityOfName(const std::string& name, FileIdentity& identity) {
  std::wstring wide;
  if (WideName(name, wide) != 0 || wide.empty()) return false;
  const HANDLE file =
      CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  const bool known = GetFileInformationByHandle(file, &information);
  if (known) identity = IdentityOf(file, &information);
  CloseHandle(file);
  return known;
}

// The writer is done with the pipe: it closed its end, or, as the server
// of a named pipe, cut the pipe's connection.
bool WriterGone(DWORD error) {
  return error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED;
}

// True when the pipe holds bytes to be read now, or when asking it failed
// otherwise than by the writer's going, which the read itself then reports.
// `ended` once the writer is gone and nothing is left.
bool PipeHasData(HANDLE pipe, bool& ended) {
  DWORD available = 0;
  ended = false;
  if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
    ended = WriterGone(GetLastError());
    return !ended;
  }
  return available > 0;
}

}  // namespace

int OpenToRead(const std::string& name, OpenedFile& opened) {
  return Open(name, GENERIC_READ, OPEN_EXISTING, opened);
}

int OpenToWrite(const std::string& name, OpenedFile& opened) {
  return Open(name, GENERIC_WRITE, OPEN_ALWAYS, opened);
}

int ReadSome(FileHandle file, unsigned char* into, std::size_t size, std::size_t& got,
             const std::function<void()>& waiting) {
  const HANDLE handle = HandleOf(file);
  got = 0;
  // A read of a pipe would wait for its writer without end: the pipe is asked
  // first, and waited for in slices while it holds nothing.
  if (GetFileType(handle) == FILE_TYPE_PIPE) {
    for (bool ended = false; !PipeHasData(handle, ended);) {
      if (ended) return 0;
      Sleep(kWaitSlice);
      if (waiting) waiting();
    }
  }
  DWORD read = 0;
  const auto asked = static_cast<DWORD>(size < kLargestRead ? size : kLargestRead);
  if (!ReadFile(handle, into, asked, &read, nullptr)) {
    const DWORD error = GetLastError();
    // The writer gone: the pipe's end. A message longer than the read gives
    // what fits, the rest at the next read.
    if (WriterGone(error)) return 0;
    if (error != ERROR_MORE_DATA) return static_cast<int>(error);
  }
  got = read;
  return 0;
}

int EmptyFile(FileHandle file) {
  const HANDLE handle = HandleOf(file);
  const LARGE_INTEGER start{};
  if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle))
    return static_cast<int>(GetLastError());
  return 0;
}

int CloseFileHandle(FileHandle file) {
  return CloseHandle(HandleOf(file)) ? 0 : static_cast<int>(GetLastError());
}

int64_t KnownFileSize(FileHandle file) {
  const HANDLE handle = HandleOf(file);
  LARGE_INTEGER size;
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !GetFileSizeEx(handle, &size))
    return -1;
  return size.QuadPart;
}

// A named pipe is there only while its server keeps it open: the writer of a
// map is done with it once it is read, and the pipe then has gone with it.
// A name of a pipe is found whatever the system says of it now.
int FindFile(const std::string& name) {
  std::wstring wide;
  if (const int error = WideName(name, wide); error != 0) return error;
  if (IsPipeName(wide)) return 0;
  return GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES
             ? 0
             : static_cast<int>(GetLastError());
}

bool SameFile(const std::string& a, const std::string& b) {
  FileIdentity first, second;
  return IdentityOfName(a, first) && IdentityOfName(b, second) && first == second;
}

std::string_view FolderSeparators() {
  return "\\/";
}

// Windows' own numbers are the program's codes: 2 file not found, 3 path not
// found, 4 too many open files, 5 access denied, 32 sharing violation, 112
// disk full, ...
int SystemFailureCode(int error, const std::string&) {
  return error;
}
