// Benchmark of server mode: a parent starts `runshow -server` with two real
// pipes, as an embedding program does, and sends run requests for an empty
// flow (one pause of 0 s) one after the other, each waiting for its reply;
// requests per second are printed, beside the rate of requests that run no
// file (a code the program refuses) to show the cost of the pipes alone.
// Needs a display (tests/support/with-xvfb.sh); the run time is the build
// tree's own unless RUNSHOW_BIN and BRV_PATHFILE say otherwise. The bar: at
// least 5,000 runs of the empty flow a second (0.2 ms each), so that what
// the pipes and the request's handling add is nothing a driving program
// waits for.
//   server_bench [requests]
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "core/server.h"
#include "tests/support/qdwriter.h"
#include "bench/benchkit.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string build_dir() {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return ".";
  exe[n] = '\0';
  std::string dir(exe);
  dir = dir.substr(0, dir.rfind('/'));   // .../bench
  return dir.substr(0, dir.rfind('/'));
}

struct Child {
  pid_t pid = -1;
  int to = -1, from = -1;
};

Child start(const std::string &bin) {
  int req[2], rep[2];
  Child c;
  if (pipe(req) != 0 || pipe(rep) != 0) return c;
  c.pid = fork();
  if (c.pid == 0) {
    dup2(req[0], 10);
    dup2(rep[1], 11);
    for (int fd : {req[0], req[1], rep[0], rep[1]}) close(fd);
    // The program's own reports (one per refused code) would drown the figures.
    int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      dup2(quiet, 1);
      dup2(quiet, 2);
    }
    execl(bin.c_str(), bin.c_str(), "-server", "-inpipe", "10", "-outpipe", "11", static_cast<char *>(nullptr));
    _exit(127);
  }
  close(req[0]);
  close(rep[1]);
  c.to = req[1];
  c.from = rep[0];
  return c;
}

bool send(const Child &c, int code, const std::string &text) {
  CvComRec r{};
  r.code = code;
  std::snprintf(r.text, sizeof r.text, "%s", text.c_str());
  return write(c.to, &r, sizeof r) == static_cast<ssize_t>(sizeof r);
}

// The next reply's code, or -1 when none came within 10 s.
int reply(const Child &c) {
  CvComRec r{};
  auto *p = reinterpret_cast<char *>(&r);
  std::size_t got = 0;
  while (got < sizeof r) {
    pollfd pf{c.from, POLLIN, 0};
    if (poll(&pf, 1, 10000) <= 0) return -1;
    ssize_t n = read(c.from, p + got, sizeof r - got);
    if (n <= 0) return -1;
    got += static_cast<std::size_t>(n);
  }
  return r.code;
}

// Requests per second of `count` round trips; 0 when a reply is not `want`.
double rate(const Child &c, int count, int code, const std::string &text, int want) {
  auto t0 = Clock::now();
  for (int i = 0; i < count; ++i)
    if (!send(c, code, text) || reply(c) != want) return 0;
  return count / std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char **argv) {
  benchkit::printLoadAround();
  int count = argc > 1 ? std::atoi(argv[1]) : 2000;
  if (count < 1 || !std::getenv("DISPLAY")) {
    std::fprintf(stderr, "usage: server_bench [requests]  (on a display: tests/support/with-xvfb.sh)\n");
    return 2;
  }
  const std::string build = build_dir();
  std::string bin = std::getenv("RUNSHOW_BIN") ? std::getenv("RUNSHOW_BIN") : build + "/runshow";
  if (!std::getenv("BRV_PATHFILE")) setenv("BRV_PATHFILE", (build + "/runtime/corvano.pth").c_str(), 1);

  char dir[] = "/tmp/server_bench.XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string flow = std::string(dir) + "/empty.qd";
  qdw::File f;
  qdw::Icon pause;
  pause.type = 85;
  pause.name = "pause";
  qdw::Slot s;
  s.data = "0";
  pause.slots.push_back(s);
  f.icons = {pause};
  {
    std::string bytes = qdw::write(f);
    std::FILE *out = std::fopen(flow.c_str(), "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) return 1;
    std::fclose(out);
  }

  Child c = start(bin);
  if (c.pid < 0) return 1;
  int status = 1;
  bool met = false;
  // The first request also waits for start-up.
  if (send(c, SERVER_RUN, flow) && reply(c) == SERVER_DONE) {
    double runs = rate(c, count, SERVER_RUN, flow, SERVER_DONE);
    double refused = rate(c, count, 5, "x", SERVER_ERROR);
    std::printf("server mode, %d requests each, one at a time:\n", count);
    std::printf("  run an empty flow     %10.0f requests/s  (%.3f ms each)\n", runs, runs > 0 ? 1000 / runs : 0.0);
    std::printf("  refused code (pipes)  %10.0f requests/s  (%.3f ms each)\n", refused,
                refused > 0 ? 1000 / refused : 0.0);
    met = runs >= 5000;
    std::printf("  bar: at least 5,000 empty flows run a second: %s\n", met ? "met" : "NOT MET");
    if (runs > 0 && refused > 0 && send(c, SERVER_QUIT, "")) {
      int st = 0;
      pid_t done = 0;
      for (int i = 0; i < 100 && (done = waitpid(c.pid, &st, WNOHANG)) == 0; ++i) usleep(50000);
      if (done == c.pid && WIFEXITED(st) && WEXITSTATUS(st) == 0) {
        status = 0;
        c.pid = -1;
      }
    }
  }
  if (status != 0) std::fprintf(stderr, "server_bench: the program did not answer as it should\n");
  if (c.pid > 0) {
    kill(c.pid, SIGKILL);
    waitpid(c.pid, nullptr, 0);
  }
  close(c.to);
  close(c.from);
  unlink(flow.c_str());
  rmdir(dir);
  return status != 0 ? status : met ? 0 : 1;
}
