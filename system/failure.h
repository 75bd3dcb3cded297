#pragma once

#include <exception>
#include <string>

// A failure that ends the command it happens in. It carries the result code
// (0 where there is none) and the message shown to the user.
class Failure : public std::exception {
 public:
  Failure(int code, std::string message) : code_(code), message_(std::move(message)) {}

  int code() const noexcept { return code_; }
  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  int code_;
  std::string message_;
};
