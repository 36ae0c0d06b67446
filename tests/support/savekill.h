// Kills a save at random moments. Each save runs in a child of its own,
// forked from the caller with everything the save needs already made; the
// first runs to its end and shows how long a save takes, the others are
// killed (SIGKILL) at a moment drawn from that span. After each kill the
// caller's check looks at what is on the disk.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>

namespace savekill {

struct Result {
  int killed = 0;        // saves the kill ended before they were done
  int tries = 0;
  std::string problems;  // what the checks said, one line each
};

namespace detail {

// Starts `save` in a child and returns once the child is about to save.
inline pid_t start(const std::function<void()> &save) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    char c = 's';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    close(ready[1]);
    save();
    _exit(0);
  }
  close(ready[1]);
  char c;
  while (pid > 0 && read(ready[0], &c, 1) < 0 && errno == EINTR) {
  }
  close(ready[0]);
  return pid;
}

inline int reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace detail

// How many kills a test makes: its own number, or RUNSHOW_KILLS when set
// (a longer measuring run, `RUNSHOW_KILLS=50 ctest -R ...`).
inline int rounds(int usual) {
  const char *v = std::getenv("RUNSHOW_KILLS");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : usual;
}

// Runs `save` to its end in a child of its own; the child's wait status.
inline int save_once(const std::function<void()> &save) {
  const pid_t pid = detail::start(save);
  return pid < 0 ? -1 : detail::reap(pid);
}

// Kills saves until `wanted` of them were ended before they were done, or
// `limit` saves were tried (a busy machine may let some finish first).
// `check` says what is wrong on the disk after a save ("" when all is
// well); it also runs after the first, whole save.
inline Result kill_saves(const std::function<void()> &save, const std::function<std::string()> &check, int wanted,
                         int limit) {
  Result r;
  const auto begun = std::chrono::steady_clock::now();
  const pid_t first = detail::start(save);
  if (first < 0) {
    r.problems = "cannot start a save\n";
    return r;
  }
  const int status = detail::reap(first);
  const auto span = std::chrono::steady_clock::now() - begun;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) r.problems += "the whole save failed\n";
  if (std::string s = check(); !s.empty()) r.problems += "after the whole save: " + s + "\n";
  std::random_device seed;
  std::mt19937 draw(seed());
  // The first save's span can be stretched by a busy machine; when a save
  // ends before its kill, later kills are drawn from a shorter span, so the
  // wanted number of kills comes however the load changes.
  long long span_us = std::chrono::duration_cast<std::chrono::microseconds>(span).count();
  while (r.killed < wanted && r.tries < limit) {
    ++r.tries;
    const pid_t pid = detail::start(save);
    if (pid < 0) {
      r.problems += "cannot start a save\n";
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<long long>(0, span_us)(draw)));
    kill(pid, SIGKILL);
    const int st = detail::reap(pid);
    if (WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL)
      ++r.killed;
    else
      span_us = span_us * 2 / 3;
    if (std::string s = check(); !s.empty())
      r.problems += "after kill " + std::to_string(r.tries) + ": " + s + "\n";
  }
  return r;
}

}  // namespace savekill
