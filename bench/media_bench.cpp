// Round trips through the media server: a client sends device commands to
// avhost, which hands each to a driver (avpoke standing in for the sound
// driver) and relays its reply, one command at a time. Beside it, in the
// same run, a plain loopback echo of the same NUL-framed messages, so the
// server's own cost shows against what the sockets cost anyway, the two
// measured in turns. The bar: at least a third of the echo's rate (in the
// best turns, below). Also
// shown: the processor time the server and its driver spend a round trip,
// which depends less on what else the machine runs, and a bare relay of
// the server's shape (client, relay, driver: three processes, four wakes a
// round trip against the echo's two) that sleeps at every wait: what the
// server's loop gains by looking again before it sleeps.
//
// On a busy machine every wake waits for a processor, and the server's
// shape has twice the echo's wakes: the rates over all turns then measure
// the machine more than the server (the bare relay, which does nothing but
// relay, shows how much). The bar is judged on the best of many short
// turns of each, the ones the machine's other work disturbed least; the
// rates over all turns, and the time the processes of each round trip
// spent ready to run but waiting for a processor (the kernel's scheduler
// statistics), are shown beside them.
//
// Runs on a display (the server is an X Toolkit program):
//   tests/support/with-xvfb.sh build/bench/media_bench [round trips]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/benchkit.h"
#include "lib/mmproto.h"
#include "tests/media/mmclient.h"

namespace {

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

int connect_to(int port) {
  for (int i = 0; i < 200; ++i) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) return s;
    close(s);
    usleep(25000);
  }
  return -1;
}

// One message back, framed as every media peer frames them.
struct Reader {
  int fd;
  MMFramer framer;
  std::string pending;
  bool have = false;
  std::string next() {
    have = false;
    while (!have) {
      char buf[2048];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) return "<eof>";
      framer.feed(buf, static_cast<std::size_t>(n), [&](std::string &m) {
        pending = m;
        have = true;
      });
    }
    return pending;
  }
};

// The time `n` commands "Audio ping <i>" take on the socket, each waiting
// for its answer; a negative time when an answer is wrong or missing.
double round_trips(Reader &r, int n, int first) {
  std::string id = std::to_string(getpid());
  auto t0 = std::chrono::steady_clock::now();
  for (int i = first; i < first + n; ++i) {
    if (!mm_write_message(r.fd, id + " Audio ping " + std::to_string(i))) return -1;
    std::string reply = r.next();
    if (reply.find("ping " + std::to_string(i)) == std::string::npos) {
      std::fprintf(stderr, "unexpected reply: %s\n", reply.c_str());
      return -1;
    }
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The first child of a process (the server's one driver here), or -1.
pid_t first_child(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  FILE *f = std::fopen(path.c_str(), "r");
  if (!f) return -1;
  int child = -1;
  if (std::fscanf(f, "%d", &child) != 1) child = -1;
  std::fclose(f);
  return child;
}

// The plain echo: every message comes back as a driver's answer would.

pid_t start_echo(int port) {
  int s = mmtest::listen_on(port);
  if (s < 0) return -1;
  pid_t pid = fork();
  if (pid != 0) {
    close(s);
    return pid;
  }
  int c = accept(s, nullptr, nullptr);
  MMFramer framer;
  char buf[2048];
  ssize_t n;
  while ((n = read(c, buf, sizeof buf)) > 0)
    framer.feed(buf, static_cast<std::size_t>(n), [&](std::string &m) {
      std::string text = m;
      stripMMhandle(text);
      mm_write_message(c, "pokeapp 0 - received: 0 " + text);
    });
  _exit(0);
}

// The floor of the server's shape: a relay process that hands each message
// of its one client to a driver process over a pipe and the driver's answer
// back, with the same framing and numbers, but nothing else: no X, no
// Toolkit, no slots or pending commands. The driver answers as avpoke does
// (caller number in front, the line also on its standard error).
pid_t start_bare_relay(int port) {
  int s = mmtest::listen_on(port);
  if (s < 0) return -1;
  pid_t pid = fork();
  if (pid != 0) {
    close(s);
    return pid;
  }
  int to[2], from[2];
  if (pipe(to) != 0 || pipe(from) != 0) _exit(1);
  if (fork() == 0) {
    close(to[1]);
    close(from[0]);
    close(s);
    int null = open("/dev/null", O_WRONLY);   // as the server's driver's
    dup2(null, 2);
    close(null);
    MMFramer framer;
    char buf[256];
    ssize_t n;
    while ((n = read(to[0], buf, sizeof buf)) > 0)
      framer.feed(buf, static_cast<std::size_t>(n), [&](std::string &m) {
        std::string copy = m;
        int caller = stripMMhandle(copy);
        std::string reply = mm_format_reply(caller, "pokeapp", "0", ("received: " + m).c_str());
        mm_write_message(from[1], reply);
        std::fprintf(stderr, "%s\n", reply.c_str());
      });
    _exit(0);
  }
  close(to[0]);
  close(from[1]);
  int c = accept(s, nullptr, nullptr);
  MMFramer from_client, from_driver;
  pollfd fds[2] = {{c, POLLIN, 0}, {from[0], POLLIN, 0}};
  char buf[MM_READ_MAX];
  for (;;) {
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents) {
      ssize_t n = read(c, buf, sizeof buf);
      if (n <= 0) break;
      from_client.feed(buf, static_cast<std::size_t>(n), [&](std::string &m) {
        stripMMhandle(m);
        mm_write_message(to[1], "0 " + m);
      });
    }
    if (fds[1].revents) {
      ssize_t n = read(from[0], buf, sizeof buf);
      if (n <= 0) break;
      from_driver.feed(buf, static_cast<std::size_t>(n), [&](std::string &m) {
        stripMMhandle(m);
        mm_write_message(c, m);
      });
    }
  }
  close(to[1]);
  _exit(0);
}

std::string bin_dir() {
  char self[PATH_MAX] = "";
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, n > 0 ? static_cast<std::size_t>(n) : 0);
  return path.substr(0, path.rfind('/')) + "/../runtime/bin";
}

}  // namespace

int main(int argc, char **argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 20000;
  if (n < 1) n = 20000;
  // The three are measured in many short turns, so that what else the
  // machine does at the time weighs on all alike, and the best turn of each
  // is one the machine disturbed least.
  constexpr int TURNS = 200;
  int per_turn = n / TURNS > 0 ? n / TURNS : 1;
  n = per_turn * TURNS;
  std::string bin = bin_dir();
  char dir_template[] = "/tmp/media_bench.XXXXXX";
  std::string dir = mkdtemp(dir_template);
  if (symlink((bin + "/avpoke").c_str(), (dir + "/aurix").c_str()) != 0) return 1;

  int port = free_port();
  pid_t server = fork();
  if (server == 0) {
    setenv("AVHOST_PORT", std::to_string(port).c_str(), 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);   // the stand-in driver prints every answer there
    close(null);
    std::string avhost = bin + "/avhost";
    execl(avhost.c_str(), avhost.c_str(), "-s", static_cast<char *>(nullptr));
    _exit(127);
  }
  int fd = connect_to(port);
  if (fd < 0) return 1;
  Reader served{fd, MMFramer(), "", false};
  mm_write_message(fd, "1 avhost binary " + dir);
  std::string r1 = served.next();
  mm_write_message(fd, "1 Audio init");
  std::string r2 = served.next();
  if (r1 != "avhost 0" || r2.find("received:") == std::string::npos) {
    std::fprintf(stderr, "set-up failed: %s / %s\n", r1.c_str(), r2.c_str());
    return 1;
  }
  pid_t driver = first_child(server);

  int echo_port = free_port();
  pid_t echo = start_echo(echo_port);
  int efd = connect_to(echo_port);
  if (efd < 0) return 1;
  Reader echoed{efd, MMFramer(), "", false};

  int relay_port = free_port();
  pid_t relay = start_bare_relay(relay_port);
  int rfd = connect_to(relay_port);
  if (rfd < 0) return 1;
  Reader relayed{rfd, MMFramer(), "", false};

  // The time the processes of each kind of round trip waited for a
  // processor (this one is the client of all three).
  auto queued = [](std::initializer_list<pid_t> pids) {
    double s = benchkit::runQueueWait(0);
    for (pid_t p : pids) s += benchkit::runQueueWait(p);
    return s;
  };
  benchkit::printLoad("before");
  bool ok = round_trips(served, n / 10, 0) >= 0 && round_trips(echoed, n / 10, 0) >= 0 &&
            round_trips(relayed, n / 10, 0) >= 0;   // warm-up
  // Forked before the relay's first answer.
  const pid_t relay_driver = first_child(relay);
  double served_s = 0, echoed_s = 0, relayed_s = 0;
  double served_q = 0, echoed_q = 0, relayed_q = 0;
  double served_best = 1e9, echoed_best = 1e9, relayed_best = 1e9;
  std::vector<double> turn_ratios;
  double cpu0 = benchkit::cpuOf(server) + benchkit::cpuOf(driver);
  for (int t = 0; t < TURNS && ok; ++t) {
    double q = queued({server, driver});
    double a = round_trips(served, per_turn, t * per_turn);
    served_q += queued({server, driver}) - q;
    q = queued({echo});
    double b = round_trips(echoed, per_turn, t * per_turn);
    echoed_q += queued({echo}) - q;
    q = queued({relay, relay_driver});
    double c = round_trips(relayed, per_turn, t * per_turn);
    relayed_q += queued({relay, relay_driver}) - q;
    ok = a > 0 && b > 0 && c > 0;
    served_best = std::min(served_best, a);
    echoed_best = std::min(echoed_best, b);
    relayed_best = std::min(relayed_best, c);
    served_s += a;
    echoed_s += b;
    relayed_s += c;
    if (ok) turn_ratios.push_back(b / a);
  }
  double cpu = benchkit::cpuOf(server) + benchkit::cpuOf(driver) - cpu0;

  close(fd);
  close(efd);
  close(rfd);
  kill(server, SIGTERM);
  kill(echo, SIGTERM);
  waitpid(server, nullptr, 0);
  waitpid(echo, nullptr, 0);
  waitpid(relay, nullptr, 0);
  unlink((dir + "/aurix").c_str());
  rmdir(dir.c_str());
  if (!ok) return 1;

  std::sort(turn_ratios.begin(), turn_ratios.end());
  double served_rate = n / served_s, echo_rate = n / echoed_s, relay_rate = n / relayed_s;
  // The best turn of each: the least the machine's other work took from it.
  double served_top = per_turn / served_best, echo_top = per_turn / echoed_best, relay_top = per_turn / relayed_best;
  double ratio = served_top / echo_top;
  bool met = ratio * 3 >= 1;
  std::printf("round trips: %d each, in %d turns of %d\n", n, TURNS, per_turn);
  std::printf("%-31s %14s %14s %18s\n", "", "best turn", "all turns", "waits for a cpu");
  std::printf("through avhost and its driver: %12.0f/s %12.0f/s %15.1f us\n", served_top, served_rate,
              served_q / n * 1e6);
  std::printf("plain loopback echo:           %12.0f/s %12.0f/s %15.1f us\n", echo_top, echo_rate,
              echoed_q / n * 1e6);
  std::printf("bare relay, sleeping:          %12.0f/s %12.0f/s %15.1f us\n", relay_top, relay_rate,
              relayed_q / n * 1e6);
  std::printf("all turns: avhost against the echo %.2f, the bare relay against the echo %.2f, avhost against the"
              " bare relay %.2f\n",
              served_rate / echo_rate, relay_rate / echo_rate, served_rate / relay_rate);
  std::printf("best turns: the bare relay against the echo %.2f, avhost against the bare relay %.2f\n",
              relay_top / echo_top, served_top / relay_top);
  std::printf("server and driver processor time: %.1f us a round trip\n", cpu / n * 1e6);
  std::printf("turns: ratio %.2f to %.2f, median %.2f\n", turn_ratios.front(), turn_ratios.back(),
              turn_ratios[turn_ratios.size() / 2]);
  std::printf("ratio of the best turns: %.2f (bar: at least 0.33) %s\n", ratio, met ? "met" : "NOT MET");
  benchkit::printLoad("after");
  return met ? 0 : 2;
}
