#pragma once

#include <string>

#include "system/failure.h"

// Result codes of the text-file layer itself. Every other code is a failure
// of the system, turned into a code by SystemFailureCode().
constexpr int kNotBound = 102;         // open through a handle never bound to a name
constexpr int kNotOpen = 103;          // close of a handle that is not open
constexpr int kNotOpenForInput = 104;  // read or end test on a handle not open for reading
constexpr int kNotAFileForOutput = 105;

// Codes with a message of their own.
constexpr int kFileNotFound = 2;
constexpr int kInvalidFileName = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kReadBeyondEnd = 100;
constexpr int kDiskFull = 101;
constexpr int kInvalidNumericInput = 106;

// Codes of the system's failures shown by their number.
constexpr int kReadFault = 30;
constexpr int kSharingViolation = 32;

// An input/output failure: its code and the message that goes with it.
class IoFailure : public Failure {
 public:
  explicit IoFailure(int code);
};

// The message for a result code: "File not found", "I/O error 32", ...
std::string IoMessage(int code);

// The code for a failed system call's errno; `name` is the file it was about.
int SystemFailureCode(int error, const std::string& name);
