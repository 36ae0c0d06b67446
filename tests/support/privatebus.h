// A D-Bus session bus of the test's own (the machine's is never touched),
// and peer programs run in the background beside the code under test.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/runkit.h"

namespace pbus {

// Starts dbus-daemon with the session configuration and points
// DBUS_SESSION_BUS_ADDRESS at it; stops it again when the object goes.
class Bus {
 public:
  Bus() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      // It warns that it may not raise its descriptor limit: not the test's business.
      if (FILE *null = std::freopen("/dev/null", "w", stderr)) (void)null;
      std::string arg = "--print-address=" + std::to_string(fds[1]);
      execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", arg.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') address_ += c;
    close(fds[0]);
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~Bus() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // A bus a test stopped (SIGSTOP) takes the signal once it goes on.
      kill(pid_, SIGCONT);
      waitpid(pid_, nullptr, 0);
    }
  }
  Bus(const Bus &) = delete;
  Bus &operator=(const Bus &) = delete;
  const std::string &address() const { return address_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// A program running in the background, its standard output and error going
// to `out` (a file path).
class Peer {
 public:
  Peer(const std::vector<std::string> &argv, const std::string &out) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (FILE *f = std::freopen(out.c_str(), "w", stdout)) dup2(fileno(f), 2);
      std::vector<char *> args;
      for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    child_ = runkit::Child(pid);
  }
  ~Peer() { stop(); }
  Peer(const Peer &) = delete;
  Peer &operator=(const Peer &) = delete;
  // True once it has ended; its exit status in `status`.
  bool ended() { return child_.ended(); }
  void stop() { child_.stop(SIGTERM); }
  int status() const { return child_.status(); }

 private:
  runkit::Child child_;
};

}  // namespace pbus
