/*
 * Runs a function in a forked process and brings its string back through a pipe. The parent first
 * reads until the pipe closes, then polls for the exit, and one deadline covers both stages.
 * Reading comes first because a child with more output than the pipe holds would block in write
 * and never exit.
 */
#include "tests/support/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

void WriteAll(int fd, const std::string& text) {
  // A write may take just part of the text, so the loop goes on from the bytes already sent.
  for (std::size_t done = 0; done < text.size();) {
    ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    done += static_cast<std::size_t>(put);
  }
}

[[noreturn]] void RunChild(const std::function<std::string()>& body, int out) {
  std::string output;
  try {
    output = body();
  } catch (const std::exception& e) {
    output = std::string("exception: ") + e.what();
  }
  WriteAll(out, output);
  ::close(out);
  // exit, not _exit: the sanitizers' checks at exit run in the child too.
  std::exit(0);
}

// Never negative, because poll takes a negative timeout as waiting without end.
int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

ChildResult RunInChild(const std::function<std::string()>& body, std::chrono::milliseconds limit) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(pipeEnds[0]);
    // Does not return, so the child never runs the parent's code below.
    RunChild(body, pipeEnds[1]);
  }
  ::close(pipeEnds[1]);

  ChildResult result;
  Clock::time_point deadline = Clock::now() + limit;
  pollfd reader{pipeEnds[0], POLLIN, 0};
  // End of file can arrive here only because the parent has closed its own copy of the write end.
  for (;;) {
    int ready = ::poll(&reader, 1, MillisecondsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;  // the limit passed
    char chunk[512];
    ssize_t got = ::read(pipeEnds[0], chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // the child closed its end
    result.output.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(pipeEnds[0]);

  // The child ends soon after closing its end; wait for that within the limit.
  int status = 0;
  for (;;) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (MillisecondsLeft(deadline) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      // finished stays false and exitCode -1, but output read before the limit is kept.
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.finished = true;
  // A death by signal is told apart by adding 128: signal 11 gives 139.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}
