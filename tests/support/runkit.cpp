/*
 * Starts and watches processes for the tests and drives the display through xdotool. Waits for
 * files, windows and processes poll a condition through wait_until; Child::ended reaps without
 * blocking, while Child::stop signals and then blocks until the process is reaped. A Child holds
 * its pid until it is reaped and its group number until the group is signalled, and a move hands
 * both over, so one object answers for each process. lock_holder learns over a pipe that its
 * forked helper has the lock, and Guard runs its action on a thread that end() wakes and joins.
 */
#include "tests/support/runkit.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <utility>

namespace runkit {

int exit_status(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

bool gone(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  const std::string stat = testkit::read_proc("/proc/" + std::to_string(pid) + "/stat");
  // The program's name stands in parentheses and may hold spaces or ')' itself, so the state
  // letter is read after the last one: "42 (a) b) Z 1" gives ") Z ", a zombie. A process that went
  // since the kill reads as "", has no ')' and counts as gone.
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close, 4, ") Z ") == 0;
}

bool wait_until(const std::function<bool()> &done, double guard_s, int step_ms) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(guard_s);
  for (;;) {
    // Looked at before the clock, so a guard of 0 still gets one look and the last pause is
    // followed by another.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(step_ms));
  }
}

bool wait_for_file(const std::string &path, double guard_s) {
  return wait_until([&] { return testkit::file_exists(path); }, guard_s, 10);
}

bool all_gone(const std::vector<int> &pids, double guard_s) {
  return wait_until(
      [&] {
        for (int pid : pids)
          if (!gone(pid)) return false;
        return true;
      },
      guard_s, 50);
}

Child::Child(Child &&other) noexcept
    : pid_(std::exchange(other.pid_, -1)), group_(std::exchange(other.group_, -1)), status_(other.status_) {}

Child &Child::operator=(Child &&other) noexcept {
  if (this != &other) {
    // What this object held is killed and reaped before its numbers are overwritten; afterwards
    // the source holds -1 twice, so its destructor does nothing.
    stop();
    pid_ = std::exchange(other.pid_, -1);
    group_ = std::exchange(other.group_, -1);
    status_ = other.status_;
  }
  return *this;
}

bool Child::ended() {
  if (pid_ <= 0) return true;
  int st = 0;
  const pid_t r = waitpid(pid_, &st, WNOHANG);
  if (r == pid_) {
    status_ = exit_status(st);
    // Once reaped, the number may be given to another process, so it is forgotten here. group_
    // stays, for stop() to end what the leader left behind.
    pid_ = -1;
    return true;
  }
  // Not a child of this process (any more): nothing left to wait for.
  if (r < 0 && errno == ECHILD) {
    pid_ = -1;
    return true;
  }
  return false;
}

int Child::wait(double guard_s) {
  if (!wait_until([this] { return ended(); }, guard_s)) return -1;
  return status_;
}

int Child::finish(double guard_s) {
  const int status = wait(guard_s);
  if (running()) {
    // status_ then records the kill (137 for SIGKILL), though the caller gets -1.
    stop();
    return -1;
  }
  return status;
}

void Child::stop(int signal) {
  const bool group = group_ > 0;
  // Once only: the group's number may be another's later.
  if (group) kill(-std::exchange(group_, -1), signal);
  if (pid_ <= 0) return;
  if (!group) kill(pid_, signal);
  int st = 0;
  // This wait has no guard: a signal other than SIGKILL must be one the process really ends on.
  while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
  }
  status_ = exit_status(st);
  pid_ = -1;
}

Child spawn(const std::vector<std::string> &argv) {
  std::vector<char *> args;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execv(args[0], args.data());
    _exit(127);
  }
  // A failed fork passes -1 on, which makes a Child that is not running; a failed execv shows
  // later as status 127.
  return Child(pid);
}

Run::Run(const std::string &qd, const std::string &display, int avhost_port, const std::string &errors)
    : Child(testkit::spawn_runshow(qd, display, avhost_port, errors)), errors_(errors) {}

std::string Run::errors() const { return testkit::read_file(errors_); }

Child lock_holder(const std::string &path, short type, long offset, const std::function<int()> &then) {
  int ready[2];
  if (pipe(ready) != 0) return Child();
  // Text still buffered would be copied into the child and could come out twice if `then` flushes.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    const int fd = open(path.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = 1;
    // F_OFD_SETLK does not wait: a lock held elsewhere ends the child with no byte written. On
    // success the descriptor stays open, and the lock with it, while `then` runs or the child is
    // stopped.
    if (fd < 0 || fcntl(fd, F_OFD_SETLK, &lock) != 0 || write(ready[1], "l", 1) != 1) _exit(1);
    close(ready[1]);
    if (then) _exit(then() & 0xff);
    raise(SIGSTOP);
    _exit(0);
  }
  // With this end still open here, the read below would never see the end of the pipe when the
  // child fails.
  close(ready[1]);
  Child holder(pid);
  char c = 0;
  ssize_t n;
  while ((n = read(ready[0], &c, 1)) < 0 && errno == EINTR) {
  }
  close(ready[0]);
  if (n != 1) holder.stop();
  return holder;
}

Guard::Guard(double seconds, std::function<void()> action) {
  watcher_ = std::thread([this, seconds, action = std::move(action)] {
    std::unique_lock<std::mutex> lock(mutex_);
    // Testing ended_ under the mutex also covers an end() that came before this wait began, and
    // spurious wakeups.
    if (changed_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return ended_; })) return;
    fired_ = true;
    // Released so that end() can take the mutex while the action runs; it then waits in join for
    // the action to finish. The action must not call end() itself, which would join its own
    // thread.
    lock.unlock();
    action();
  });
}

bool Guard::end() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
  if (watcher_.joinable()) watcher_.join();
  return fired_;
}

HangGuard::HangGuard(const std::string &what, int seconds)
    : guard_(seconds, [what, seconds] {
        std::fprintf(stderr, "\n%s: not back after %d s; it hangs\n", what.c_str(), seconds);
        std::fflush(stderr);
        _exit(3);
      }) {}

testkit::RunResult xdo(const std::vector<std::string> &args, const std::string &display, double guard_s) {
  std::vector<std::string> argv{"/usr/bin/xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env;
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  return testkit::run(argv, "", env, guard_s);
}

std::vector<std::string> visible_windows(const std::string &title, const std::string &display) {
  const testkit::RunResult found = xdo({"search", "--onlyvisible", "--name", "^" + title + "$"}, display);
  std::vector<std::string> ids;
  // A search without a match also ends with a non-zero status, so it gives an empty list.
  if (found.status != 0) return ids;
  for (std::size_t at = 0; at < found.out.size();) {
    std::size_t end = found.out.find('\n', at);
    if (end == std::string::npos) end = found.out.size();
    if (end > at) ids.push_back(found.out.substr(at, end - at));
    at = end + 1;
  }
  return ids;
}

std::string find_window(const std::string &title, double guard_s, const std::string &display) {
  std::string id;
  wait_until(
      [&] {
        const std::vector<std::string> ids = visible_windows(title, display);
        if (!ids.empty()) id = ids.front();
        return !id.empty();
      },
      guard_s, 100);
  return id;
}

void point_at(const std::string &window, int x, int y) {
  xdo({"mousemove", "--window", window, std::to_string(x), std::to_string(y)});
  xdo({"windowfocus", "--sync", window});
  // The focus change reaches the program's toolkit before the keys do.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

bool keys_to(const std::string &title, const std::string &keys, double guard_s) {
  const std::string id = find_window(title, guard_s);
  if (id.empty()) return false;
  point_at(id);
  xdo({"key", "--clearmodifiers", keys});
  return true;
}

void press_escape(int x, int y, const std::string &display) {
  xdo({"mousemove", std::to_string(x), std::to_string(y)}, display);
  xdo({"key", ESCAPE_KEYS}, display);
}

}  // namespace runkit
