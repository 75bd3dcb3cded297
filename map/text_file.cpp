#include "map/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

namespace {

constexpr unsigned char kEndOfFileMark = 0x1A;
constexpr unsigned char kCr = '\r';
constexpr unsigned char kLf = '\n';

// How many handles of this program have each file open, for the sharing rule.
struct OpenCount {
  int readers = 0;
  int writers = 0;
};
std::map<std::pair<dev_t, ino_t>, OpenCount> openFiles;

OpenCount& CountOf(const TextFile& file) {
  return openFiles[{file.device, file.inode}];
}

bool OpenElsewhere(const struct stat& info) {
  auto it = openFiles.find({info.st_dev, info.st_ino});
  return it != openFiles.end() && (it->second.readers > 0 || it->second.writers > 0);
}

bool OpenForWritingElsewhere(const struct stat& info) {
  auto it = openFiles.find({info.st_dev, info.st_ino});
  return it != openFiles.end() && it->second.writers > 0;
}

void Forget(const TextFile& file) {
  auto it = openFiles.find({file.device, file.inode});
  if (it == openFiles.end()) return;
  (file.mode == TextFile::Mode::Reading ? it->second.readers : it->second.writers)--;
  if (it->second.readers == 0 && it->second.writers == 0) openFiles.erase(it);
}

[[noreturn]] void FailWithErrno(int error, const std::string& name) {
  throw IoFailure(SystemFailureCode(error, name));
}

void CloseDescriptor(int fd) {
  // Linux closes the descriptor even when close() reports EINTR.
  ::close(fd);
}

bool ParentFolderExists(const std::string& name) {
  std::string::size_type slash = name.find_last_of('/');
  if (slash == std::string::npos) return true;
  std::string folder = slash == 0 ? "/" : name.substr(0, slash);
  struct stat info;
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void RequireReading(const TextFile& file) {
  if (file.mode != TextFile::Mode::Reading) throw IoFailure(kNotOpenForInput);
}

// Refills the buffer when it is used up, with as much as one read gives. False
// at the end of the file.
bool FillBuffer(TextFile& file) {
  if (file.bufferPos < file.bufferEnd) return true;
  if (file.beforeRead) file.beforeRead({file.consumed, KnownSize(file)});
  ssize_t got;
  do {
    got = ::read(file.fd, file.buffer.get(), TextFile::kBufferSize);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    // A pipe with a writer that has not written yet: treat as the end rather than wait.
    if (errno == EAGAIN)
      got = 0;
    else
      FailWithErrno(errno, file.name);
  }
  file.bufferPos = 0;
  file.bufferEnd = static_cast<std::size_t>(got);
  return got > 0;
}

const unsigned char* Unread(const TextFile& file) {
  return file.buffer.get() + file.bufferPos;
}

std::size_t UnreadCount(const TextFile& file) {
  return file.bufferEnd - file.bufferPos;
}

void AppendWithoutCr(std::string& line, const unsigned char* bytes, std::size_t length) {
  const char* from = reinterpret_cast<const char*>(bytes);
  const char* end = from + length;
  while (from < end) {
    const char* cr = static_cast<const char*>(std::memchr(from, kCr, end - from));
    line.append(from, cr ? cr : end);
    from = cr ? cr + 1 : end;
  }
}

void Consume(TextFile& file, std::size_t count) {
  file.bufferPos += count;
  file.consumed += static_cast<off_t>(count);
}

void Register(TextFile& file, int fd, const struct stat& info, TextFile::Mode mode) {
  file.fd = fd;
  file.mode = mode;
  file.device = info.st_dev;
  file.inode = info.st_ino;
  file.bufferPos = file.bufferEnd = 0;
  file.consumed = 0;
  OpenCount& count = CountOf(file);
  (mode == TextFile::Mode::Reading ? count.readers : count.writers)++;
}

}  // namespace

IoFailure::IoFailure(int code) : Failure(code, IoMessage(code)) {}

std::string IoMessage(int code) {
  switch (code) {
    case 2:
      return "File not found";
    case 3:
      return "Invalid filename";
    case 4:
      return "Too many open files";
    case 5:
      return "File access denied";
    case 100:
      return "Read beyond end of file";
    case 101:
      return "Disk full";
    case 106:
      return "Invalid numeric input";
    default:
      return "I/O error " + std::to_string(code);
  }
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
      return 30;
    default:
      return error;
  }
}

TextFile::~TextFile() {
  CloseQuietly(*this);
}

void Bind(TextFile& file, const std::string& name) {
  CloseQuietly(file);
  file.name = name;
  file.bound = true;
}

void OpenForReading(TextFile& file) {
  if (!file.bound) throw IoFailure(kNotBound);
  CloseQuietly(file);
  if (!file.buffer)
    file.buffer = std::make_unique_for_overwrite<unsigned char[]>(TextFile::kBufferSize);
  // Non-blocking, so that a pipe nobody writes to does not hang the open.
  int fd = ::open(file.name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) FailWithErrno(errno, file.name);
  struct stat info;
  int failure = 0;
  if (::fstat(fd, &info) != 0)
    failure = SystemFailureCode(errno, file.name);
  else if (S_ISDIR(info.st_mode))
    failure = kAccessDenied;
  else if (OpenForWritingElsewhere(info))
    failure = kSharingViolation;
  if (failure != 0) {
    CloseDescriptor(fd);
    throw IoFailure(failure);
  }
  Register(file, fd, info, TextFile::Mode::Reading);
}

void OpenForWriting(TextFile& file) {
  if (!file.bound) throw IoFailure(kNotBound);
  CloseQuietly(file);
  // Not truncated at the open: the sharing rule is checked first.
  int fd = ::open(file.name.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) FailWithErrno(errno, file.name);
  struct stat info;
  int failure = 0;
  if (::fstat(fd, &info) != 0)
    failure = SystemFailureCode(errno, file.name);
  else if (!S_ISREG(info.st_mode) && !S_ISCHR(info.st_mode) && !S_ISFIFO(info.st_mode))
    failure = kNotAFileForOutput;
  else if (OpenElsewhere(info))
    failure = kSharingViolation;
  else if (S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0)
    failure = SystemFailureCode(errno, file.name);
  if (failure != 0) {
    CloseDescriptor(fd);
    throw IoFailure(failure);
  }
  Register(file, fd, info, TextFile::Mode::Writing);
}

std::string ReadLine(TextFile& file, std::size_t enough) {
  RequireReading(file);
  std::string line;
  if (file.consumed == 0 && AtEnd(file)) return line;
  while (FillBuffer(file)) {
    const unsigned char* start = Unread(file);
    std::size_t available = UnreadCount(file);
    const void* lf = std::memchr(start, kLf, available);
    std::size_t length = lf ? static_cast<const unsigned char*>(lf) - start : available;
    AppendWithoutCr(line, start, length);
    if (line.size() > static_cast<std::size_t>(INT32_MAX)) throw IoFailure(kValueTooLarge);
    Consume(file, lf ? length + 1 : length);
    if (lf || line.size() > enough) break;
  }
  return line;
}

void SkipLine(TextFile& file) {
  RequireReading(file);
  while (FillBuffer(file)) {
    const unsigned char* start = Unread(file);
    std::size_t available = UnreadCount(file);
    const void* lf = std::memchr(start, kLf, available);
    std::size_t length = lf ? static_cast<const unsigned char*>(lf) - start : available;
    if (const void* mark = std::memchr(start, kEndOfFileMark, length)) {
      Consume(file, static_cast<const unsigned char*>(mark) - start);
      return;
    }
    Consume(file, lf ? length + 1 : length);
    if (lf) return;
  }
}

char ReadChar(TextFile& file) {
  RequireReading(file);
  if (!FillBuffer(file)) return static_cast<char>(kEndOfFileMark);
  char c = static_cast<char>(*Unread(file));
  Consume(file, 1);
  return c;
}

bool AtEnd(TextFile& file) {
  RequireReading(file);
  return !FillBuffer(file) || *Unread(file) == kEndOfFileMark;
}

void Close(TextFile& file) {
  if (file.mode == TextFile::Mode::Closed) throw IoFailure(kNotOpen);
  Forget(file);
  int fd = std::exchange(file.fd, -1);
  file.mode = TextFile::Mode::Closed;
  // Nothing is ever written through a handle, so nothing is pending; a failing
  // close still reports what the system says.
  if (::close(fd) != 0 && errno != EINTR) FailWithErrno(errno, file.name);
}

void CloseQuietly(TextFile& file) noexcept {
  if (file.mode == TextFile::Mode::Closed) return;
  Forget(file);
  CloseDescriptor(std::exchange(file.fd, -1));
  file.mode = TextFile::Mode::Closed;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

off_t KnownSize(const TextFile& file) {
  struct stat info;
  if (file.mode == TextFile::Mode::Closed || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
    return -1;
  return info.st_size;
}
