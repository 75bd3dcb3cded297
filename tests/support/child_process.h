#pragma once

#include <chrono>
#include <functional>
#include <string>

// How a forked child ended.
struct ChildResult {
  bool finished = false;  // false: still running at the limit, and killed
  int exitCode = -1;      // when finished: 0 unless it crashed or leaked
  std::string output;     // what the body gave back
};

// Runs `body` in a forked child, so that what it changes of the process (its
// user, mounts, limits) ends with it, and gives back the string it returns
// (or the message of the exception it throws). A child that has not ended
// within `limit` is killed.
ChildResult RunInChild(const std::function<std::string()>& body, std::chrono::milliseconds limit);
