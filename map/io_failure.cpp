#include "map/io_failure.h"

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
