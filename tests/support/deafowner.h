// Another client on the test's display that owns CLIPBOARD and PRIMARY (and
// any further selections named) and never answers for them: the deafowner
// program, started and awaited until it owns them, killed with the object.
// Given {"--answer", "MS"} first, it answers each request MS milliseconds
// late instead; with "--report" too, what it says of each answer can be read
// (lines()). Given {"--text-bytes", "N"}, it answers at once with N bytes of
// a terminal's lines (in parts past 256 KB, as a terminal sends them).
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/testkit.h"

namespace deafowner {

class Owner {
 public:
  explicit Owner(const std::vector<std::string> &more = {}) {
    const std::string bin = testkit::env("DEAFOWNER_BIN");
    int out[2];
    if (bin.empty() || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      std::vector<char *> argv{const_cast<char *>(bin.c_str())};
      for (const std::string &s : more) argv.push_back(const_cast<char *>(s.c_str()));
      argv.push_back(nullptr);
      execv(bin.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    // "ready" once the server has made it the owner; nothing when it failed.
    fd_ = out[0];
    std::string first;
    char c = 0;
    while (read(fd_, &c, 1) == 1 && c != '\n') first += c;
    ready_ = first == "ready";
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  ~Owner() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  // The whole lines it has printed since the last call.
  std::vector<std::string> lines() {
    std::vector<std::string> got;
    char c = 0;
    while (fd_ >= 0 && read(fd_, &c, 1) == 1) {
      if (c != '\n') {
        part_ += c;
        continue;
      }
      got.push_back(part_);
      part_.clear();
    }
    return got;
  }
  Owner(const Owner &) = delete;
  Owner &operator=(const Owner &) = delete;
  bool ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  bool ready_ = false;
  std::string part_;
};

}  // namespace deafowner
