// Helpers of the media tests: a client of the media server speaking the
// protocol byte by byte, the server in a process group of its own, free
// loopback ports, and the children of a process by name.
#pragma once
#include <arpa/inet.h>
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
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "lib/mmproto.h"
#include "tests/media/mmclient.h"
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
  // `env`: "NAME=value" entries for the server and so for its drivers.
  Server(const std::string &cwd, int port, std::vector<std::string> args, std::vector<std::string> env = {}) {
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      for (std::string &e : env) putenv(e.data());
      if (chdir(cwd.c_str()) != 0) _exit(126);
      setenv("AVHOST_PORT", std::to_string(port).c_str(), 1);
      std::string path = bin_dir() + "/avhost";
      std::vector<char *> argv{path.data()};
      for (std::string &a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(path.c_str(), argv.data());
      _exit(127);
    }
  }
  ~Server() {
    if (pid_ > 0) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // Exit status within the time, -1 when still running.
  int wait_exit(double seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
      int st;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      usleep(50000);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
};

// Gone, or ended and not reaped yet.
inline bool gone(int pid) {
  if (kill(pid, 0) != 0) return true;
  const std::string stat = testkit::read_proc("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close, 4, ") Z ") == 0;
}

// Whether every one of the processes is gone within the seconds (a guard
// against hanging, not a measure).
inline bool all_gone(const std::vector<int> &pids, double seconds) {
  for (int i = 0; i < seconds * 20; ++i, usleep(50000)) {
    bool all = true;
    for (int pid : pids) all = all && gone(pid);
    if (all) return true;
  }
  return false;
}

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
