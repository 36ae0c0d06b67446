// Small helpers shared by the tests: temporary directories, files, and
// running a program with a time limit while capturing what it prints.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testkit {

// A fresh directory under $TMPDIR, removed with everything in it when the
// object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void write_file(const std::string &path, const std::string &bytes);
std::string read_file(const std::string &path);
bool file_exists(const std::string &path);

// A file of another process's /proc entry, whole; "" when it cannot be
// read, as when the process has ended meanwhile or belongs to another user.
// Scans of /proc use this: an unrelated process may end at any moment.
std::string read_proc(const std::string &path);
// What is left to read on `fd`; "" when a read fails.
std::string read_fd(int fd);

struct RunResult {
  int status = -1;        // exit status, or 128 + signal
  bool timed_out = false;
  std::string out;        // standard output
  std::string err;        // standard error
};

// Runs argv[0] (a path) with the arguments, in `cwd` when not empty, with
// extra "NAME=value" environment entries, and standard input closed.
// Kills it after `timeout_s` seconds.
RunResult run(const std::vector<std::string> &argv, const std::string &cwd = "",
              const std::vector<std::string> &env = {}, double timeout_s = 30);

// Starts runshow on an application, not waiting for it: on `display`, with
// a media-server port of its own (so that runs of several displays meet
// only where a test wants them to), this environment otherwise, and its
// standard error into `errors`. Its process id, or -1.
pid_t spawn_runshow(const std::string &qd, const std::string &display, int avhost_port, const std::string &errors);

// Runs fn in a forked child, capturing what it prints, and kills it after
// `timeout_s` seconds (a guard against a hang, which a busy machine's
// slowness never reaches); the status is fn's result (0..255).
RunResult run_in_child(const std::function<int()> &fn, double timeout_s = 30);

// Names in `dir` of what is no regular file, each with what it is: a FIFO
// (no writer), a symbolic link to /dev/zero, a directory and a symbolic
// link loop. Every reader of an author's or user's file must refuse them
// without waiting.
std::vector<std::pair<std::string, std::string>> special_files(const TempDir &dir);

// The special files above and two more that a user may name: /dev/null and
// a regular file of mode 000, which its reader may not read. A test running
// as root gives up reading every file first (honour_file_modes, for the
// calling thread and those it starts later). When the file can be read all
// the same, its path is left empty, for the caller to skip with a message.
std::vector<std::pair<std::string, std::string>> hostile_files(const TempDir &dir);

// For a process running as root: gives up the capabilities that let it
// read and search any file, so that a file's mode counts as for any user.
// Capabilities belong to a thread: call it before any thread starts.
void honour_file_modes();

// Environment values the test command sets (empty when unset).
// RUNSHOW_SOURCE_DIR, when unset (a test program run by hand, as the
// README's measuring runs are), is the source tree the tests were built from.
std::string env(const char *name);

// A private X server (Xvfb) of one screen, e.g. "640x480x8", for tests that
// need a display besides their own; its name (":N") is empty when it did
// not start. It ends with the object, or with the test when that dies.
class XServer {
 public:
  explicit XServer(const std::string &screen);
  ~XServer();
  XServer(const XServer &) = delete;
  XServer &operator=(const XServer &) = delete;
  const std::string &name() const { return name_; }

 private:
  int pid_ = -1;
  std::string name_;
};

// A loopback port nothing listens on now, for a test's own server: one
// drawn at random below the range the kernel hands out itself.
int free_port();

}  // namespace testkit
