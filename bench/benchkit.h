// What the benchmarks share: timing a step as the median of several runs,
// the load average beside the figures, the processor time of this and of
// other processes (on a busy machine the wall clock also counts the time a
// program waits for a processor), running a peer program with its input and
// output redirected, finding the build's programs and writing the pictures
// they read.
#pragma once
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The load average now and again when the program ends (by returning from
// main or by exit), for programs with more than one way out.
inline void printLoadAround() {
  static pid_t self = getpid();
  printLoad("before");
  std::atexit([] {
    // A forked helper that exits is not the benchmark ending.
    if (getpid() == self) printLoad("after");
  });
}

// Processor time (user and system) this process has used, in seconds.
inline double cpuSelf() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Processor time (user and system) another process has used, in seconds,
// in clock ticks; 0 when it is gone or cannot be read.
inline double cpuOf(pid_t pid) {
  if (pid <= 0) return 0;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE *f = std::fopen(path, "r");
  if (!f) return 0;
  char line[1024] = "";
  const bool got = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  // The fields after the command name, which ends at the last ')'.
  const char *p = got ? std::strrchr(line, ')') : nullptr;
  unsigned long utime = 0, stime = 0;
  if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
    return 0;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The time a process (0: this one) has spent ready to run but waiting for
// a processor, in seconds (the kernel's scheduler statistics); 0 when it
// cannot be read or is not known (a negative id). On a busy machine this is
// what the wall clock holds beyond a program's own work and the waits it
// asked for.
inline double runQueueWait(pid_t pid) {
  if (pid < 0) return 0;
  char path[64];
  if (pid > 0) std::snprintf(path, sizeof path, "/proc/%d/schedstat", static_cast<int>(pid));
  else std::snprintf(path, sizeof path, "/proc/self/schedstat");
  FILE *f = std::fopen(path, "r");
  if (!f) return 0;
  unsigned long long on_cpu = 0, waiting = 0;
  const int got = std::fscanf(f, "%llu %llu", &on_cpu, &waiting);
  std::fclose(f);
  return got == 2 ? static_cast<double>(waiting) * 1e-9 : 0;
}

// The process at the other end of a local socket (a display connection's
// X server), or -1 (a TCP connection, or none).
inline pid_t peerPid(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.pid <= 0) return -1;
  return cred.pid;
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
