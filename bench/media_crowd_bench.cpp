// The media server under a crowd: one client that behaves asks, one command
// at a time (alternately a command through the sound driver, avpoke
// standing in for it, and one of the server's own), while 49 others at once
// misbehave: 25 send requests and never read a reply (the server drops each
// once its replies pass its bound; it comes back), 24 connect and never
// send (each turned away, or dropped after the first-request bound; it
// comes back). With five slots the crowd holds every slot the good client
// leaves, and the rest of it knocks all the time.
//
// Printed: how long the good client waited for its replies (worst, 99th
// percentile, median), how many of its asks came while a client of the
// crowd had replies backed up in the server, what the crowd went through,
// and the load average. The bar: no reply later than a second.
//
// Runs on a display (the server is an X Toolkit program):
//   tests/support/with-xvfb.sh build/bench/media_crowd_bench [seconds]
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/benchkit.h"
#include "lib/mmproto.h"
#include "tests/media/mmclient.h"

namespace {

constexpr int NEVER_READ = 25, NEVER_SEND = 24;

std::string bin_dir() {
  char self[PATH_MAX] = "";
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, n > 0 ? static_cast<std::size_t>(n) : 0);
  return path.substr(0, path.rfind('/')) + "/../runtime/bin";
}

int free_port() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

double percentile(std::vector<double> sorted, double p) {
  if (sorted.empty()) return 0;
  std::size_t k = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1));
  return sorted[k];
}

}  // namespace

int main(int argc, char **argv) {
  const int seconds = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 30;
  const std::string bin = bin_dir();
  char dir_template[] = "/tmp/media_crowd_bench.XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  if (symlink((bin + "/avpoke").c_str(), (dir + "/aurix").c_str()) != 0) return 1;
  auto clean = [&] {
    unlink((dir + "/aurix").c_str());
    rmdir(dir.c_str());
  };

  const int port = free_port();
  const pid_t server = fork();
  if (server == 0) {
    setpgid(0, 0);   // the server and its driver end together
    setenv("AVHOST_PORT", std::to_string(port).c_str(), 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);   // the stand-in driver prints every answer there
    close(null);
    const std::string avhost = bin + "/avhost";
    execl(avhost.c_str(), avhost.c_str(), "-s", static_cast<char *>(nullptr));
    _exit(127);
  }
  auto stop_server = [&] {
    kill(-server, SIGKILL);
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
  };
  mmtest::Connection good(port);
  // A reply the good client waits for longer than this is taken as none.
  constexpr double GUARD = 30;
  auto ask = [&](const std::string &command) { return good.request(command) ? good.next(GUARD) : "<not sent>"; };
  const std::string r1 = ask("avhost binary " + dir), r2 = ask("Audio init");
  if (r1 != "avhost 0" || r2.find("received:") == std::string::npos) {
    std::fprintf(stderr, "set-up failed: %s / %s\n", r1.c_str(), r2.c_str());
    stop_server();
    clean();
    return 1;
  }

  mmtest::CrowdCounts *counts = mmtest::shared_crowd_counts();
  if (!counts) return 1;
  benchkit::printLoad("before");
  const pid_t crowd = fork();
  if (crowd == 0) mmtest::run_crowd(port, NEVER_READ, NEVER_SEND, 2, counts);

  std::vector<double> waits;
  long asks_backed_up = 0, looks = 0, wrong = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (long i = 0; std::chrono::steady_clock::now() < end; ++i) {
    // Whether a client of the crowd has replies backed up in the server
    // (every tenth ask: the kernel's table is long with a crowd about).
    bool backed_up = false;
    if (i % 10 == 0) {
      ++looks;
      for (const mmtest::ServerEnd &e : mmtest::server_ends(port)) backed_up = backed_up || e.backlog > 0;
      asks_backed_up += backed_up;
    }
    const std::string command = i % 2 ? "avhost stop" : "Audio ping " + std::to_string(i);
    const auto t0 = std::chrono::steady_clock::now();
    const std::string r = ask(command);
    waits.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    const bool right = i % 2 ? r == "avhost 0" : r.find("Audio ping " + std::to_string(i)) != std::string::npos;
    if (!right) {
      ++wrong;
      std::fprintf(stderr, "ask %ld: unexpected reply: %s\n", i, r.c_str());
      if (r == "<none>" || r == "<eof>" || r == "<not sent>") break;
    }
    usleep(2000);
  }
  kill(crowd, SIGKILL);
  waitpid(crowd, nullptr, 0);
  stop_server();
  clean();

  std::sort(waits.begin(), waits.end());
  const double worst = waits.empty() ? 0 : waits.back();
  const bool met = wrong == 0 && worst < 1.0;
  std::printf("crowd: %d clients that never read, %d that never send, for %d s\n", NEVER_READ, NEVER_SEND, seconds);
  std::printf("crowd: %ld connections made, %ld requests sent; the server closed %ld of those that never read,"
              " dropped %ld silent ones and turned %ld away\n",
              counts->connections.load(), counts->requests.load(), counts->deaf_closed.load(),
              counts->silent_dropped.load(), counts->silent_refused.load());
  std::printf("good client: %zu replies, %ld wrong or missing\n", waits.size(), wrong);
  std::printf("good client: %ld of %ld sampled asks made while the crowd had replies backed up in the server\n",
              asks_backed_up, looks);
  std::printf("reply wait: median %.2f ms, 99th percentile %.2f ms, worst %.2f ms\n", percentile(waits, 0.5) * 1e3,
              percentile(waits, 0.99) * 1e3, worst * 1e3);
  std::printf("worst reply wait: %.3f s (bar: below 1 s) %s\n", worst, met ? "met" : "NOT MET");
  benchkit::printLoad("after");
  return met ? 0 : 2;
}
