// Helpers of the media tests: a client of the media server speaking the
// protocol byte by byte, the server in a process group of its own, free
// loopback ports, and the children of a process by name.
#pragma once
#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "lib/mmproto.h"
#include "tests/media/mmclient.h"
#include "tests/support/runkit.h"
#include "tests/support/runtree.h"
#include "tests/support/testkit.h"

namespace mmtest {

inline std::string bin_dir() { return std::string(std::getenv("RUNSHOW_RUNTIME_DIR")) + "/bin"; }

inline int free_port() { return testkit::free_port(); }

class Client : public Connection {
 public:
  using Connection::Connection;
  // Writes what it can without waiting and reads away whatever came back;
  // false once the server has closed the connection.
  bool push(const std::string &bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno != EAGAIN) return false;
      if (n > 0) done += static_cast<std::size_t>(n);
      char buf[4096];
      ssize_t r;
      while ((r = recv(fd_, buf, sizeof buf, MSG_DONTWAIT)) > 0) {
      }
      if (r == 0) return false;
      if (n < 0) usleep(1000);
    }
    return true;
  }
  void send_raw(const std::string &bytes) { ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
  void send(const std::string &command) { send_raw(std::to_string(getpid()) + " " + command + std::string(1, '\0')); }
  std::string ask(const std::string &command) {
    send(command);
    return next();
  }
};

// avhost in its own process group, so that it and its drivers go together.
class Server {
 public:
  // `env`: "NAME=value" entries for the server and so for its drivers;
  // `errors`: a file that takes its standard error.
  Server(const std::string &cwd, int port, std::vector<std::string> args, std::vector<std::string> env = {},
         const std::string &errors = "") {
    const pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      for (std::string &e : env) putenv(e.data());
      if (!errors.empty() && !std::freopen(errors.c_str(), "w", stderr)) _exit(125);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      setenv("AVHOST_PORT", std::to_string(port).c_str(), 1);
      std::string path = bin_dir() + "/avhost";
      std::vector<char *> argv{path.data()};
      for (std::string &a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(path.c_str(), argv.data());
      _exit(127);
    }
    child_ = runkit::Child(pid, true);
  }
  pid_t pid() const { return child_.pid(); }
  // Exit status within the time, -1 when still running.
  int wait_exit(double seconds) { return child_.wait(seconds); }

 private:
  runkit::Child child_;
};

// Points this process's own media client at the server on the port
// (AVHOST_PORT, AVHOST) once the server takes connections: the client gives
// up on a server that does not answer. False when it never did.
inline bool point_client_at(int port) {
  setenv("AVHOST_PORT", std::to_string(port).c_str(), 1);
  setenv("AVHOST", "127.0.0.1", 1);
  return Client(port).connected();
}

// The loopback ports a process listens on, from its descriptors and the
// system's socket tables.
inline std::vector<int> listening_ports(pid_t pid) {
  std::vector<std::string> inodes;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  if (DIR *d = opendir(fds.c_str())) {
    while (dirent *e = readdir(d)) {
      char link[128];
      const ssize_t n = readlinkat(dirfd(d), e->d_name, link, sizeof link - 1);
      if (n <= 0) continue;
      link[n] = '\0';
      const std::string target = link;
      if (target.rfind("socket:[", 0) == 0) inodes.push_back(target.substr(8, target.size() - 9));
    }
    closedir(d);
  }
  std::vector<int> ports;
  for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::istringstream lines(testkit::read_proc(table));
    std::string line;
    std::getline(lines, line);   // the column names
    while (std::getline(lines, line)) {
      std::istringstream f(line);
      std::string slot, local, remote, state, queues, timer, retransmits, owner, timeout, inode;
      if (!(f >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> owner >> timeout >> inode))
        continue;
      if (state != "0A" || std::find(inodes.begin(), inodes.end(), inode) == inodes.end()) continue;
      ports.push_back(static_cast<int>(std::strtol(local.c_str() + local.find(':') + 1, nullptr, 16)));
    }
  }
  return ports;
}

// Ports held by listeners of the test's own, as other programs of the same
// user hold them on a busy machine: a run of `count` ports from first().
// The even ones answer every connection with nonsense at once and keep it
// open; the odd ones never answer (the system takes their connections, and
// nothing reads them). first() is 0 when no such run was free.
class HeldPorts {
 public:
  explicit HeldPorts(int count) {
    for (int attempt = 0; attempt < 50 && first_ == 0; ++attempt) {
      const int base = free_port();
      std::vector<int> held;
      for (int i = 0; i < count; ++i) {
        const int s = listen_on(base + i);
        if (s < 0) break;
        held.push_back(s);
      }
      if (static_cast<int>(held.size()) == count) {
        first_ = base;
        listeners_ = held;
      } else {
        for (int s : held) close(s);
      }
    }
    if (first_ == 0 || pipe(stop_) != 0) return;
    answerer_ = std::thread([this] { answer(); });
  }
  ~HeldPorts() {
    if (answerer_.joinable()) {
      const ssize_t w = write(stop_[1], "x", 1);
      (void)w;
      answerer_.join();
    }
    for (int fd : {stop_[0], stop_[1]})
      if (fd >= 0) close(fd);
    for (int s : listeners_) close(s);
    for (int s : answered_) close(s);
  }
  HeldPorts(const HeldPorts &) = delete;
  HeldPorts &operator=(const HeldPorts &) = delete;
  int first() const { return first_; }
  // Connections the answering listeners took.
  int answered() const { return answered_count_; }

 private:
  void answer() {
    for (;;) {
      std::vector<pollfd> p{{stop_[0], POLLIN, 0}};
      for (std::size_t i = 0; i < listeners_.size(); i += 2) p.push_back({listeners_[i], POLLIN, 0});
      if (poll(p.data(), p.size(), -1) < 0 && errno != EINTR) return;
      if (p[0].revents) return;
      for (std::size_t k = 1; k < p.size(); ++k) {
        if (!p[k].revents) continue;
        const int c = accept(p[k].fd, nullptr, nullptr);
        if (c < 0) continue;
        const char nonsense[] = "HTTP/1.0 400 Bad Request\r\n\r\n";
        const ssize_t w = send(c, nonsense, sizeof nonsense - 1, MSG_NOSIGNAL);
        (void)w;
        answered_.push_back(c);
        ++answered_count_;
      }
    }
  }

  int first_ = 0;
  std::vector<int> listeners_, answered_;
  int stop_[2] = {-1, -1};
  std::thread answerer_;
  std::atomic<int> answered_count_{0};
};

// The client's part of a server start for a server started by a test with
// "-p": takes its call-back on the listener, answers it as the client that
// started it (the test's own process), and gives the port the server names
// (`standard` for "avhost 0"); 0 when none came within the guard's seconds,
// or it was no call-back. `text` receives what the server sent.
inline int take_call_back(int listener, int standard, std::string *text = nullptr, double seconds = 60) {
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(seconds * 1000)) != 1) return 0;
  const int cb = accept(listener, nullptr, nullptr);
  if (cb < 0) return 0;
  std::string got;
  char c;
  while (got.size() < 64 && read(cb, &c, 1) == 1 && c != '\0') got += c;
  if (text) *text = got;
  int port = 0;
  if (got == "avhost 0") port = standard;
  else if (got.rfind("avhost 0 - ", 0) == 0) port = std::atoi(got.c_str() + 11);
  if (port > 0) mm_write_message(cb, std::to_string(getpid()) + " avhost taken");
  close(cb);
  return port > 0 ? port : 0;
}

using runkit::all_gone;
using runkit::gone;

// A directory `name` in `dir` whose programs are the media server (when
// `server` is set) and avpoke under each driver's name.
inline std::string poke_programs(const testkit::TempDir &dir, const std::string &name, bool server) {
  const std::string made = dir.file(name);
  if (mkdir(made.c_str(), 0700) != 0) return "";
  std::vector<std::pair<std::string, std::string>> links{{"aurix", "avpoke"}, {"vistor", "avpoke"}, {"diskel", "avpoke"}};
  if (server) links.emplace_back("avhost", "avhost");
  for (const auto &[link, program] : links)
    if (symlink((bin_dir() + "/" + program).c_str(), (made + "/" + link).c_str()) != 0) return "";
  return made;
}

// A run-time tree of the test's own (testkit::own_runtime_tree) whose
// drivers, under each of `drivers`' names, are the stand-in driver
// (STANDIN_BIN). Its path file.
inline std::string standin_tree(const testkit::TempDir &dir, const std::vector<std::string> &drivers) {
  const std::string root = testkit::own_runtime_tree(dir);
  for (const std::string &driver : drivers)
    EXPECT_EQ(symlink(testkit::env("STANDIN_BIN").c_str(), (root + "/bin/" + driver).c_str()), 0);
  return root + "/corvano.pth";
}

// Children of a process whose command name is `comm`.
inline std::vector<int> children_named(pid_t parent, const std::string &comm) {
  std::vector<int> out;
  DIR *d = opendir("/proc");
  while (dirent *e = readdir(d)) {
    int pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    std::string stat = testkit::read_proc("/proc/" + std::string(e->d_name) + "/stat");
    std::size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos) continue;
    std::string name = stat.substr(stat.find('(') + 1, close_paren - stat.find('(') - 1);
    int ppid = 0;
    std::sscanf(stat.c_str() + close_paren + 2, "%*c %d", &ppid);
    if (ppid == parent && name == comm) out.push_back(pid);
  }
  closedir(d);
  return out;
}

// The children of a process whose command name is `comm` once there is one,
// looking until the guard's seconds have passed (none then).
inline std::vector<int> wait_for_children(pid_t parent, const std::string &comm, double guard_s) {
  std::vector<int> found;
  runkit::wait_until([&] { return !(found = children_named(parent, comm)).empty(); }, guard_s, 50);
  return found;
}

// A test movie: `frames` frames of 64 x 48, frame n all of colour_of(n),
// made by ffmpeg from PPM frames and encoded losslessly (FFV1), 20 frames a
// second. Empty when ffmpeg failed.
struct Rgb {
  int r, g, b;
};
inline Rgb colour_of(int frame) { return {frame * 20, 240 - frame * 15, 30 + frame * 10}; }
inline std::string make_movie(const testkit::TempDir &dir, int frames) {
  for (int n = 1; n <= frames; ++n) {
    Rgb c = colour_of(n);
    std::string ppm = "P6\n64 48\n255\n";
    for (int i = 0; i < 64 * 48; ++i) ppm += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
    char name[32];
    std::snprintf(name, sizeof name, "f%03d.ppm", n);
    testkit::write_file(dir.file(name), ppm);
  }
  std::string movie = dir.file("movie.mkv");
  testkit::RunResult r = testkit::run({"/usr/bin/ffmpeg", "-loglevel", "error", "-framerate", "20", "-i",
                                       dir.file("f%03d.ppm"), "-c:v", "ffv1", movie},
                                      "", {}, 60);
  return r.status == 0 ? movie : "";
}
// The frame of `frames` whose colour a 24-bit pixel shows, 0 when none.
inline int frame_of_pixel(unsigned long p, int frames) {
  int r = static_cast<int>((p >> 16) & 0xff), g = static_cast<int>((p >> 8) & 0xff), b = static_cast<int>(p & 0xff);
  for (int n = 1; n <= frames; ++n) {
    Rgb c = colour_of(n);
    if (std::abs(r - c.r) <= 2 && std::abs(g - c.g) <= 2 && std::abs(b - c.b) <= 2) return n;
  }
  return 0;
}

}  // namespace mmtest
