#include "system/files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

FileKind KindOf(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return FileKind::Disk;
  if (S_ISDIR(info.st_mode)) return FileKind::Folder;
  if (S_ISCHR(info.st_mode)) return FileKind::Device;
  if (S_ISFIFO(info.st_mode)) return FileKind::Pipe;
  return FileKind::Other;
}

FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

int Open(const std::string& name, int flags, OpenedFile& opened) {
  // Non-blocking, so that a pipe with nobody at its other end does not hang the open.
  const int fd = ::open(name.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  opened = {fd, KindOf(info), IdentityOf(info)};
  return 0;
}

// How long a read waits for a pipe's data at a time, in milliseconds.
constexpr int kWaitSlice = 20;

bool ParentFolderExists(const std::string& name) {
  std::string::size_type slash = name.find_last_of('/');
  if (slash == std::string::npos) return true;
  std::string folder = slash == 0 ? "/" : name.substr(0, slash);
  struct stat info;
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

int OpenToRead(const std::string& name, OpenedFile& opened) {
  return Open(name, O_RDONLY, opened);
}

int OpenToWrite(const std::string& name, OpenedFile& opened) {
  return Open(name, O_WRONLY | O_CREAT, opened);
}

int ReadSome(FileHandle file, unsigned char* into, std::size_t size, std::size_t& got,
             const std::function<void()>& waiting) {
  const int fd = static_cast<int>(file);
  ssize_t read;
  while ((read = ::read(fd, into, size)) < 0) {
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return errno;
    pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
    if (::poll(&ready, 1, kWaitSlice) == 0 && waiting) waiting();
  }
  got = static_cast<std::size_t>(read);
  return 0;
}

int EmptyFile(FileHandle file) {
  return ::ftruncate(static_cast<int>(file), 0) == 0 ? 0 : errno;
}

int CloseFileHandle(FileHandle file) {
  // Linux closes the descriptor even when close() reports EINTR.
  return ::close(static_cast<int>(file)) == 0 || errno == EINTR ? 0 : errno;
}

int64_t KnownFileSize(FileHandle file) {
  struct stat info;
  if (::fstat(static_cast<int>(file), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return info.st_size;
}

int FindFile(const std::string& name) {
  struct stat info;
  return ::stat(name.c_str(), &info) == 0 ? 0 : errno;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         IdentityOf(first) == IdentityOf(second);
}

std::string_view FolderSeparators() {
  return "/";
}

int SystemFailureCode(int error, const std::string& name) {
  switch (error) {
    case ENOENT:
      return ParentFolderExists(name) ? kFileNotFound : kInvalidFileName;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
      return kInvalidFileName;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return kAccessDenied;
    case ENOSPC:
    case EDQUOT:
      return kDiskFull;
    // EIO's number is that of access denied; report it as the read fault it is.
    case EIO:
      return kReadFault;
    default:
      return error;
  }
}
