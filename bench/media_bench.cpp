// Round trips through the media server: a client sends device commands to
// avhost, which hands each to a driver (avpoke standing in for the sound
// driver) and relays its reply, one command at a time. Beside it, in the
// same run, a plain loopback echo of the same NUL-framed messages, so the
// server's own cost shows against what the sockets cost anyway. The bar:
// at least a third of the echo's rate.
//
// Runs on a display (the server is an X Toolkit program):
//   tests/support/with-xvfb.sh build/bench/media_bench [round trips]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/mmproto.h"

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

// Round trips a second of `n` commands "Audio ping <i>" on the socket.
double round_trips(int fd, int n) {
  Reader r{fd, MMFramer(), "", false};
  std::string id = std::to_string(getpid());
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) {
    if (!mm_write_message(fd, id + " Audio ping " + std::to_string(i))) return 0;
    std::string reply = r.next();
    if (reply.find("ping " + std::to_string(i)) == std::string::npos) {
      std::fprintf(stderr, "unexpected reply: %s\n", reply.c_str());
      return 0;
    }
  }
  return n / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The plain echo: every message comes back as a driver's answer would.
pid_t start_echo(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(s, 5) != 0) return -1;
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
    std::string avhost = bin + "/avhost";
    execl(avhost.c_str(), avhost.c_str(), "-s", static_cast<char *>(nullptr));
    _exit(127);
  }
  int fd = connect_to(port);
  if (fd < 0) return 1;
  Reader setup{fd, MMFramer(), "", false};
  mm_write_message(fd, "1 avhost binary " + dir);
  std::string r1 = setup.next();
  mm_write_message(fd, "1 Audio init");
  std::string r2 = setup.next();
  if (r1 != "avhost 0" || r2.find("received:") == std::string::npos) {
    std::fprintf(stderr, "set-up failed: %s / %s\n", r1.c_str(), r2.c_str());
    return 1;
  }
  round_trips(fd, n / 10);   // warm-up
  double served = round_trips(fd, n);

  int echo_port = free_port();
  pid_t echo = start_echo(echo_port);
  int efd = connect_to(echo_port);
  round_trips(efd, n / 10);
  double echoed = round_trips(efd, n);

  close(fd);
  close(efd);
  kill(server, SIGTERM);
  kill(echo, SIGTERM);
  waitpid(server, nullptr, 0);
  waitpid(echo, nullptr, 0);
  unlink((dir + "/aurix").c_str());
  rmdir(dir.c_str());

  std::printf("round trips: %d each\n", n);
  std::printf("through avhost and its driver: %10.0f a second\n", served);
  std::printf("plain loopback echo:           %10.0f a second\n", echoed);
  std::printf("ratio: %.2f (bar: at least 0.33) %s\n", served / echoed, served * 3 >= echoed ? "met" : "NOT MET");
  return served * 3 >= echoed ? 0 : 2;
}
