/*
 * Runs a child process to its end and gathers its output, times and memory use. RunProgram spawns
 * it with its standard output on a pipe, drains the pipe, and only then reaps the child with
 * wait4, which also delivers the resource usage. That order matters: a child that filled the pipe
 * would block for ever if the parent waited first.
 */
#include "bench/program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace {

// The pointers lead into the caller's strings, which must outlive the result and stay unchanged
// while it is used.
std::vector<char*> NullEnded(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::string ReadToEnd(int fd) {
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    // A signal can interrupt the read before any data arrives; that is not the end of the output.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;
    text.append(chunk, static_cast<std::size_t>(got));
  }
}

}  // namespace

int64_t MonotonicNs() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

std::string ThisExecutable() {
  return std::filesystem::read_symlink("/proc/self/exe").string();
}

ProgramRun RunProgram(const std::vector<std::string>& args,
                      const std::vector<std::string>& environment) {
  std::vector<std::string> argStrings = args;
  // The added settings first: the first of two with one name is the one read.
  std::vector<std::string> envStrings = environment;
  for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
  std::vector<char*> argv = NullEnded(argStrings);
  std::vector<char*> envp = NullEnded(envStrings);

  int out[2];
  // Close-on-exec keeps both original ends out of the started program; the copy that dup2 makes on
  // its standard output stays open.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  ProgramRun run;
  pid_t pid = 0;
  run.startedNs = MonotonicNs();
  // posix_spawn returns the error number itself, and argv[0] is taken as a path, without a search
  // of PATH.
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  // The parent must also give up its write end before reading, or ReadToEnd would never see the
  // end of the pipe.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    throw std::runtime_error("cannot start " + args[0]);
  }
  run.output = ReadToEnd(out[0]);
  ::close(out[0]);

  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.endedNs = MonotonicNs();
  // A child killed by signal 9 gives 128 + 9 = 137.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Linux counts ru_maxrss in units of 1024 bytes.
  run.peakRssBytes = int64_t{usage.ru_maxrss} * 1024;
  const auto ns = [](const timeval& t) {
    return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_usec * 1000;
  };
  run.cpuNs = ns(usage.ru_utime) + ns(usage.ru_stime);
  // Checked after the wait, so a failed child has already been reaped when this throws.
  if (run.exitCode != 0)
    throw std::runtime_error(args[0] + " ended with " + std::to_string(run.exitCode));
  return run;
}
