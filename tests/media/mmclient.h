// The part of the media test kit that the benchmarks share with the tests,
// free of the test framework: a connection to the media server on a
// loopback port, its replies read one message at a time.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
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

}  // namespace mmtest
