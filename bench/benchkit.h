// What the benchmarks share: timing a step as the median of several
// runs, running a peer program with its input and output redirected, finding
// the build's programs and writing the pictures they read.
#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace benchkit {

// The median of `runs` timings of `f`, in seconds; a first, untimed run
// first when `warm` (it fills the caches and the allocator's pools).
inline double median(const std::function<void()> &f, int runs, bool warm) {
  if (warm) f();
  std::vector<double> t;
  for (int i = 0; i < runs; i++) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  return t[static_cast<std::size_t>(runs / 2)];
}

// The load average, printed before and after a run's figures: on a busy
// machine the ratios are read beside it.
inline void printLoad(const char *when) {
  double l[3] = {0, 0, 0};
  getloadavg(l, 3);
  printf("load average %s: %.2f %.2f %.2f\n", when, l[0], l[1], l[2]);
  fflush(stdout);
}

// Starts a program with its standard input from `in` and output to `out`
// (/dev/null for an empty name), its errors thrown away; its process id, or
// -1 when it cannot be started.
inline pid_t spawn(const std::vector<std::string> &argv, const std::string &in, const std::string &out) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  int i = open(in.empty() ? "/dev/null" : in.c_str(), O_RDONLY);
  int o = open(out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (i < 0 || o < 0) _exit(127);
  dup2(i, 0);
  dup2(o, 1);
  int e = open("/dev/null", O_WRONLY);
  if (e >= 0) dup2(e, 2);
  std::vector<char *> args;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// Runs a program with its standard input and output redirected; false when
// it cannot be run or fails.
inline bool run(const std::vector<std::string> &argv, const std::string &in, const std::string &out) {
  const pid_t pid = spawn(argv, in, out);
  if (pid < 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A program of the build tree by its path from this program's directory,
// e.g. "../tools/pvtool".
inline std::string besideSelf(const std::string &rel) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = '\0';
  const std::string s = self;
  return s.substr(0, s.rfind('/')) + "/" + rel;
}

// A file of a header and a body; a bench that cannot write its input ends.
inline void writeFile(const std::string &path, const std::string &head, const std::vector<unsigned char> &body) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) exit(1);
  fwrite(head.data(), 1, head.size(), f);
  fwrite(body.data(), 1, body.size(), f);
  fclose(f);
}

}  // namespace benchkit
