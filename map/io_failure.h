#pragma once

#include <string>

#include "system/failure.h"
#include "system/files.h"

// Result codes of the text-file layer itself. Every other code is a failure
// of the system, turned into a code by SystemFailureCode() (system/files.h).
constexpr int kNotBound = 102;         // open through a handle never bound to a name
constexpr int kNotOpen = 103;          // close of a handle that is not open
constexpr int kNotOpenForInput = 104;  // read or end test on a handle not open for reading
constexpr int kNotAFileForOutput = 105;

// Codes with a message of their own, besides the system's 2, 3, 4, 5 and 101.
constexpr int kReadBeyondEnd = 100;
constexpr int kInvalidNumericInput = 106;

// An input/output failure: its code and the message that goes with it.
class IoFailure : public Failure {
 public:
  explicit IoFailure(int code);
};

// The message for a result code: "File not found", "I/O error 32", ...
std::string IoMessage(int code);
