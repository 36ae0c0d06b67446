// Another client on the test's display that owns CLIPBOARD and PRIMARY (and
// any further selections named) and never answers for them: the deafowner
// program, started and awaited until it owns them, killed with the object.
// Given {"--answer", "MS"} first, it answers each request MS milliseconds
// late instead.
#pragma once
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
    FILE *f = fdopen(out[0], "r");
    char line[32] = {};
    ready_ = f && std::fgets(line, sizeof line, f) && std::string(line) == "ready\n";
    if (f) std::fclose(f);
  }
  ~Owner() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Owner(const Owner &) = delete;
  Owner &operator=(const Owner &) = delete;
  bool ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace deafowner
