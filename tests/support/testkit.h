// Small helpers shared by the tests: temporary directories, files, and
// running a program with a time limit while capturing what it prints.
#pragma once
#include <string>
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

// Environment values the test command sets (empty when unset).
std::string env(const char *name);

}  // namespace testkit
