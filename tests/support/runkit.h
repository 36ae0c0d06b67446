// Running the project's programs from a test and waiting on them: a child
// process that cannot outlive a failing test, runshow started on a display,
// waits with a guard against a hang (never a measure of time), another
// program holding a file's lock, and the person at the display as xdotool
// plays them: finding a window, pointing at it, typing into it, and the
// user's escape (Control+Shift+E).
#pragma once
#include <signal.h>
#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/testkit.h"

namespace runkit {

// A wait status as the tests compare it: the exit code, or 128 + the
// signal that ended the process.
int exit_status(int wait_status);

// Gone, or ended and not reaped yet.
bool gone(pid_t pid);

// Looks until `done` holds, pausing `step_ms` between looks; false when
// `guard_s` seconds pass first (a guard against a hang, far beyond what a
// busy machine takes).
bool wait_until(const std::function<bool()> &done, double guard_s, int step_ms = 20);

// Whether the file exists within the guard.
bool wait_for_file(const std::string &path, double guard_s);

// Whether every one of the processes is gone within the guard.
bool all_gone(const std::vector<int> &pids, double guard_s);

// A process the test started. When the object goes it is killed (SIGKILL)
// and reaped if it still runs, so that a failing test leaves nothing
// behind; when it leads a process group of its own (`group`), what is left
// of the group is killed too, even after the leader has ended.
class Child {
 public:
  Child() = default;
  explicit Child(pid_t pid, bool group = false) : pid_(pid), group_(group && pid > 0 ? pid : -1) {}
  ~Child() { stop(); }
  Child(Child &&other) noexcept;
  Child &operator=(Child &&other) noexcept;
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;

  pid_t pid() const { return pid_; }
  // Started, and not reaped yet.
  bool running() const { return pid_ > 0; }
  // Whether it has ended: reaped then, without waiting (true also when it
  // never started).
  bool ended();
  // Its exit status once reaped (see exit_status), -1 before.
  int status() const { return status_; }
  // Waits for its end: its status, or -1 when it still runs after the guard.
  int wait(double guard_s);
  // The same, but when it still runs after the guard it is killed and
  // reaped, and the result is -1.
  int finish(double guard_s);
  // Sends the signal (to what is left of its group when it leads one) and
  // reaps it.
  void stop(int signal = SIGKILL);

 private:
  pid_t pid_ = -1;
  pid_t group_ = -1;
  int status_ = -1;
};

// The program (argv[0], a path) started with the arguments, not waited for.
Child spawn(const std::vector<std::string> &argv);

// runshow on an application, not waited for: on `display`, with a
// media-server port of its own (see testkit::spawn_runshow) and its
// standard error into `errors`. Not running when it could not start.
class Run : public Child {
 public:
  Run() = default;
  Run(const std::string &qd, const std::string &display, int avhost_port, const std::string &errors);
  const std::string &errors_file() const { return errors_; }
  // What it has written to its standard error.
  std::string errors() const;

 private:
  std::string errors_;
};

// Another program holding a lock of the file: a child that opens it, takes
// an open-file-description lock of `type` (F_RDLCK, F_WRLCK) on the byte at
// `offset`, and returns once it holds it. It then runs `then`, whose result
// is its exit status; by default it stops itself, as a program stopped
// with Control+Z in the middle of its work. Not running when the lock could
// not be taken.
Child lock_holder(const std::string &path, short type, long offset, const std::function<int()> &then = {});

// A guard against a wait that nothing else ends: unless it is ended first
// (or goes), `action` runs on a thread of its own after `seconds`, far
// beyond what a busy machine takes, and makes the wait end (it lets a
// stopped program go on, or kills it). Whether it had to is the test's
// business.
class Guard {
 public:
  Guard(double seconds, std::function<void()> action);
  ~Guard() { end(); }
  Guard(const Guard &) = delete;
  Guard &operator=(const Guard &) = delete;
  // Ends the guard; true when its action had run.
  bool end();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;
  bool fired_ = false;
  std::thread watcher_;
};

// Ends the test program when the code under test has not come back within
// `seconds`: code blocked in an open or a write for ever cannot be stopped
// from inside, so the program says what hung and goes.
class HangGuard {
 public:
  HangGuard(const std::string &what, int seconds);

 private:
  Guard guard_;
};

// ---- the person at the display, through xdotool

// The keys of the user's escape.
inline constexpr const char *ESCAPE_KEYS = "ctrl+shift+e";

// xdotool with the arguments, run to its end on `display` (empty: the
// test's own); one still running after `guard_s` seconds is killed.
testkit::RunResult xdo(const std::vector<std::string> &args, const std::string &display = "", double guard_s = 5);

// The visible windows whose whole title matches `title` (a regular
// expression), now.
std::vector<std::string> visible_windows(const std::string &title, const std::string &display = "");
// The first visible window with this title once it shows; "" when none
// showed within the guard.
std::string find_window(const std::string &title, double guard_s = 40, const std::string &display = "");

// The pointer to x, y of the window and the keyboard to the window, as a
// person gives them (the pointer too: a window manager may give the keys
// to where the pointer is).
void point_at(const std::string &window, int x = 10, int y = 10);
// Keys pressed in the window with this title once it shows, pointed at
// first; false when it never showed.
bool keys_to(const std::string &title, const std::string &keys, double guard_s = 40);

// The user's escape: the pointer to x, y of the screen (into the run's
// window), then Control+Shift+E.
void press_escape(int x, int y, const std::string &display = "");

}  // namespace runkit
