// The part of the media test kit that the benchmarks share with the tests,
// free of the test framework: a connection to the media server on a
// loopback port, its replies read one message at a time, a client that
// misbehaves without ever waiting, and a crowd of such clients.
#pragma once
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <new>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/mmproto.h"

namespace mmtest {

// A socket listening on a loopback port (a client's call-back listener, a
// stand-in for a driver); -1 when the port cannot be had.
inline int listen_on(int port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(s, 5) != 0) {
    close(s);
    return -1;
  }
  return s;
}

class Connection {
 public:
  explicit Connection(int port) {
    // A guard of seconds: a busy machine may be slow to start the server.
    for (int i = 0; i < 400 && fd_ < 0; ++i) {
      int s = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) fd_ = s;
      else {
        close(s);
        usleep(50000);
      }
    }
  }
  ~Connection() {
    if (fd_ >= 0) close(fd_);
  }
  Connection(const Connection &) = delete;
  Connection &operator=(const Connection &) = delete;
  bool connected() const { return fd_ >= 0; }
  // Sends one request, numbered with this process's id.
  bool request(const std::string &command) {
    return fd_ >= 0 && mm_write_message(fd_, std::to_string(getpid()) + " " + command);
  }
  // The next message, "<eof>" when the server closed, "<none>" after the time.
  std::string next(double seconds = 15) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (queue_.empty()) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
      if (left <= 0) return "<none>";
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) continue;
      char buf[2048];
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return "<eof>";
      framer_.feed(buf, static_cast<std::size_t>(n), [&](std::string &m) { queue_.push_back(m); });
    }
    std::string m = queue_.front();
    queue_.erase(queue_.begin());
    return m;
  }

 protected:
  int fd_ = -1;

 private:
  MMFramer framer_;
  std::vector<std::string> queue_;
};

// A client that never waits: as one that sends requests and never reads
// what comes back, its receive buffer is small, so that the server's
// replies back up soon; as one that never sends, it only looks whether the
// server has closed it.
class Rude {
 public:
  // Gives up on the connection after `wait_ms` (a guard: a loaded
  // listener may be slow to take it).
  explicit Rude(int port, int wait_ms = 60000) {
    // A server just started may not listen yet: it is tried again.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (fd_ < 0) {
      fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      int small = 4096;
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      int err = 0;
      if (connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) err = errno;
      if (err == EINPROGRESS) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{fd_, POLLOUT, 0};
        socklen_t len = sizeof err;
        if (poll(&p, 1, static_cast<int>(std::max<long>(0, left.count()))) != 1) err = ETIMEDOUT;
        else getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
      }
      if (err == 0) return;
      close(fd_);
      fd_ = -1;
      if (err != ECONNREFUSED || std::chrono::steady_clock::now() >= until) return;
      usleep(50000);
    }
  }
  ~Rude() {
    if (fd_ >= 0) close(fd_);
  }
  Rude(const Rude &) = delete;
  Rude &operator=(const Rude &) = delete;
  bool connected() const { return fd_ >= 0; }
  int local_port() const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len);
    return ntohs(a.sin_port);
  }
  // Hands a request on without waiting: 1 when all that was offered so far
  // has gone, 0 when the server takes no more for now, -1 when the server
  // has closed the connection. While the last request has not all gone, a
  // new one is not taken.
  int offer(const std::string &command) {
    if (unsent_.empty()) unsent_ = std::to_string(getpid()) + " " + command + std::string(1, '\0');
    return flush();
  }
  int flush() {
    while (!unsent_.empty()) {
      ssize_t n = send(fd_, unsent_.data(), unsent_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0) return errno == EAGAIN || errno == EINTR ? 0 : -1;
      unsent_.erase(0, static_cast<std::size_t>(n));
    }
    return 1;
  }
  // Waits a little for room to send; never long, since the server may be
  // the one that has stopped.
  void await_room() {
    pollfd p{fd_, POLLOUT, 0};
    poll(&p, 1, 100);
  }
  // Reads away what has come; true once the server has closed the
  // connection.
  bool closed() {
    char buf[4096];
    ssize_t n;
    while ((n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT)) > 0) heard_ = true;
    return n == 0 || (errno != EAGAIN && errno != EINTR);
  }
  // Whether closed() found anything to read away (a connection turned away
  // is told why; one dropped for its silence is told nothing).
  bool heard() const { return heard_; }
  // The next message, for a client that reads after all: "<eof>" when the
  // server closed, "<none>" after the time.
  std::string next(double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (queue_.empty()) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
      if (left <= 0) return "<none>";
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) continue;
      char buf[4096];
      ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) return "<eof>";
      framer_.feed(buf, static_cast<std::size_t>(n), [&](std::string &msg) { queue_.push_back(msg); });
    }
    std::string msg = queue_.front();
    queue_.erase(queue_.begin());
    return msg;
  }

 private:
  int fd_ = -1;
  std::string unsent_;
  bool heard_ = false;
  MMFramer framer_;
  std::vector<std::string> queue_;
};

// A request whose reply is as long as the request: the server names the
// directory it could not open.
inline std::string echoing_request(long n) {
  return "avhost source /no/such/" + std::to_string(n) + "/" + std::string(1100, 'd');
}

// What a crowd of misbehaving clients went through, in memory it shares
// with the process that watches it.
struct CrowdCounts {
  std::atomic<long> connections{0};
  std::atomic<long> requests{0};         // sent by the clients that never read
  std::atomic<long> deaf_closed{0};      // their connections the server closed
  std::atomic<long> silent_dropped{0};   // silent connections closed without a word
  std::atomic<long> silent_refused{0};   // silent connections turned away
};
inline CrowdCounts *shared_crowd_counts() {
  void *m = mmap(nullptr, sizeof(CrowdCounts), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  return m == MAP_FAILED ? nullptr : new (m) CrowdCounts;
}

// A crowd, run for ever in a process of its own: `never_read` clients that
// send requests as fast as the server takes them and never read a reply
// (every `relayed`-th goes through the sound driver, the rest are the
// server's own), and `never_send` that connect and say nothing. Each
// connects again when the server has closed it.
[[noreturn]] inline void run_crowd(int port, int never_read, int never_send, long relayed, CrowdCounts *counts) {
  std::vector<std::unique_ptr<Rude>> deaf(static_cast<std::size_t>(never_read));
  std::vector<std::unique_ptr<Rude>> silent(static_cast<std::size_t>(never_send));
  // A connection the listener does not take at once is given up and tried
  // again at the next round, so that the others go on meanwhile.
  constexpr int CONNECT_WAIT_MS = 200;
  for (long round = 0;; ++round) {
    for (auto &d : deaf) {
      if (!d || !d->connected()) {
        d = std::make_unique<Rude>(port, CONNECT_WAIT_MS);
        ++counts->connections;
      }
      // Until the socket is full (a bound, so the others get their turn).
      for (int k = 0; k < 64 && d; ++k) {
        const long n = ++counts->requests;
        const int sent = d->offer(n % relayed ? echoing_request(n) : "Audio ping " + std::to_string(n));
        if (sent < 0) {
          ++counts->deaf_closed;
          d.reset();
        }
        if (sent <= 0) break;
      }
    }
    for (auto &s : silent) {
      if (s && s->connected() && !s->closed()) continue;
      if (s && s->connected()) ++(s->heard() ? counts->silent_refused : counts->silent_dropped);
      s = std::make_unique<Rude>(port, CONNECT_WAIT_MS);
      ++counts->connections;
    }
    usleep(1000);
  }
}

// The open connections of a server on a loopback port, from its side (from
// /proc/net/tcp): the client's port, the bytes the server holds for it
// because the client's window takes no more (the "tx_queue") and the bytes
// of the client the server has not read yet (the "rx_queue").
struct ServerEnd {
  int client_port;
  long backlog;
  long unread;
};
inline std::vector<ServerEnd> server_ends(int server_port) {
  std::vector<ServerEnd> ends;
  std::ifstream f("/proc/net/tcp");
  std::string line;
  std::getline(f, line);   // the column names
  while (std::getline(f, line)) {
    unsigned local_port = 0, remote_port = 0, state = 0;
    unsigned long tx = 0, rx = 0;
    if (std::sscanf(line.c_str(), " %*u: %*x:%x %*x:%x %x %lx:%lx", &local_port, &remote_port, &state, &tx, &rx) != 5)
      continue;
    if (local_port == static_cast<unsigned>(server_port) && state == 1)   // established
      ends.push_back({static_cast<int>(remote_port), static_cast<long>(tx), static_cast<long>(rx)});
  }
  return ends;
}
// One client's connection; a client port of 0 when the server has none
// open.
inline ServerEnd server_end(int server_port, int client_port) {
  for (const ServerEnd &e : server_ends(server_port))
    if (e.client_port == client_port) return e;
  return {0, 0, 0};
}
inline long server_backlog(int server_port, int client_port) {
  const ServerEnd e = server_end(server_port, client_port);
  return e.client_port ? e.backlog : -1;
}

}  // namespace mmtest
