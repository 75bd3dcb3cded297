/*
 * Turns the errno of a failed system call into a result code, and a result code into its message.
 * IoFailure's constructor looks the message up itself, so whoever throws passes only the number.
 */
#include "map/io_failure.h"

#include <sys/stat.h>

#include <cerrno>

namespace {

// For "maps/a.txt" the folder asked about is "maps"; for "/a.txt" it is "/", as the cut would
// leave an empty name. A name without a slash lies in the current folder, taken to exist.
bool ParentFolderExists(const std::string& name) {
  std::string::size_type slash = name.find_last_of('/');
  if (slash == std::string::npos) return true;
  std::string folder = slash == 0 ? "/" : name.substr(0, slash);
  struct stat info;
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

IoFailure::IoFailure(int code) : Failure(code, IoMessage(code)) {}

std::string IoMessage(int code) {
  switch (code) {
    case kFileNotFound:
      return "File not found";
    case kInvalidFileName:
      return "Invalid filename";
    case kTooManyOpenFiles:
      return "Too many open files";
    case kAccessDenied:
      return "File access denied";
    case kReadBeyondEnd:
      return "Read beyond end of file";
    case kDiskFull:
      return "Disk full";
    case kInvalidNumericInput:
      return "Invalid numeric input";
    default:
      return "I/O error " + std::to_string(code);
  }
}

int SystemFailureCode(int error, const std::string& name) {
  switch (error) {
    case ENOENT:
      // ENOENT comes for a missing file and for a missing folder on its path alike; the parent
      // folder tells them apart.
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
      // Any other errno becomes the code unchanged: ENXIO, 6 on Linux, reads "I/O error 6".
      return error;
  }
}
