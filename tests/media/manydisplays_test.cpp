// Programs on several displays that start their media servers at the same
// moment, round after round: each gets a server of its own, driving its own
// display, that answers its commands; no server fails for a port another
// one took, no two live servers share a call-back port, and when the
// programs end their servers and drivers end with them.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include <X11/Intrinsic.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lib/avclient.h"
#include "lib/avpeer.h"
#include "tests/media/mmkit.h"
#include "tests/support/rtshell.h"
#include "tests/support/runkit.h"
#include "tests/support/testkit.h"

namespace {

using namespace mmtest;

constexpr int PROGRAMS = 6;   // one more than there are call-back ports
constexpr int ROUNDS = 3;
// A guard against a hang, not a measure: a busy machine may be slow.
constexpr int GUARD_MS = 120000;

// The value after `option` in a NUL-separated argument vector; "" when none.
std::string argument_after(const std::string &cmdline, const std::string &option) {
  const std::string key = option + std::string(1, '\0');
  const std::size_t at = cmdline.find(key);
  if (at == std::string::npos) return "";
  const std::size_t from = at + key.size();
  return cmdline.substr(from, cmdline.find('\0', from) - from);
}

std::string cmdline_of(int pid) { return testkit::read_proc("/proc/" + std::to_string(pid) + "/cmdline"); }

// A line from a descriptor, waiting at most the guard.
std::string read_line(int fd) {
  std::string line;
  char c;
  while (line.empty() || line.back() != '\n') {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, GUARD_MS) != 1 || read(fd, &c, 1) != 1) return line + "<none>";
    line += c;
  }
  line.pop_back();
  return line;
}

class ManyDisplays : public testing::Test {
 protected:
  testkit::TempDir dir;
  int port = free_port();

  // A program as runshow is one: the media client on its display, with the
  // test's system directory (whose "../bin" holds the server and avpoke as
  // every driver). It waits for the word to send its first command, reports
  // the answer on `report`, and quits when told.
  struct Program {
    runkit::Child child;
    int go = -1;       // one byte: send; a second: quit
    int report = -1;
    std::string display;
  };

  Program start(const std::string &display, int n) {
    int go[2], report[2];
    Program p;
    if (pipe(go) != 0 || pipe(report) != 0) return p;
    p.display = display;
    const pid_t pid = fork();
    if (pid == 0) {
      close(go[1]);
      close(report[0]);
      const int err = open(dir.file("program-" + std::to_string(n) + ".err").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(err, 2);
      setenv("DISPLAY", display.c_str(), 1);
      setenv("AVHOST_PORT", std::to_string(port).c_str(), 1);
      unsetenv("AVHOST");
      if (!rtshell::open("manydisplays_program")) _exit(1);
      call_avhost_init(top_display, dir.file("system").c_str());
      char c;
      if (read(go[0], &c, 1) != 1) _exit(1);
      char reply[1280] = "";
      const int ok = call_avhost(top_display, "Audio length", reply, sizeof reply);
      const std::string line = std::to_string(ok) + reply + "\n";
      if (write(report[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(1);
      if (read(go[0], &c, 1) != 1) _exit(1);
      call_avhost_quit(top_display);
      _exit(0);
    }
    p.child = runkit::Child(pid);
    close(go[0]);
    close(report[1]);
    p.go = go[1];
    p.report = report[0];
    return p;
  }

  void SetUp() override {
    ASSERT_EQ(mkdir(dir.file("system").c_str(), 0700), 0);
    ASSERT_FALSE(poke_programs(dir, "bin", true).empty());
  }
};

TEST_F(ManyDisplays, EachStartsAWorkingServerOfItsOwnAtTheSameMoment) {
  std::vector<std::unique_ptr<testkit::XServer>> displays;
  for (int i = 0; i < PROGRAMS; ++i) {
    displays.push_back(std::make_unique<testkit::XServer>("640x480x24"));
    ASSERT_FALSE(displays.back()->name().empty());
  }
  for (int round = 0; round < ROUNDS; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<Program> programs;
    for (int i = 0; i < PROGRAMS; ++i) {
      programs.push_back(start(displays[static_cast<std::size_t>(i)]->name(), i));
      ASSERT_TRUE(programs.back().child.running());
    }
    // Ready, each at its first command: all go at once.
    for (const Program &p : programs) ASSERT_EQ(write(p.go, "g", 1), 1);

    std::vector<int> media;
    std::map<std::string, int> callback_ports;   // call-back port: its program
    for (int i = 0; i < PROGRAMS; ++i) {
      const Program &p = programs[static_cast<std::size_t>(i)];
      SCOPED_TRACE("program " + std::to_string(i) + " on " + p.display);
      const std::string answer = read_line(p.report);
      const std::string err = testkit::read_file(dir.file("program-" + std::to_string(i) + ".err"));
      EXPECT_EQ(answer.rfind("1 received: ", 0), 0u) << answer << "\n" << err;
      EXPECT_NE(answer.find("Audio length"), std::string::npos) << answer;
      // Its own server, of its display, and its driver too.
      const std::vector<int> servers = children_named(p.child.pid(), "avhost");
      if (servers.size() != 1u) {
        ADD_FAILURE() << servers.size() << " servers";
        continue;
      }
      const std::string server_args = cmdline_of(servers[0]);
      EXPECT_TRUE(av_same_display(argument_after(server_args, "-d"), p.display)) << argument_after(server_args, "-d");
      const std::string callback = argument_after(server_args, "-p");
      EXPECT_FALSE(callback.empty());
      const auto [other, fresh] = callback_ports.emplace(callback, i);
      EXPECT_TRUE(fresh) << "call-back port " << callback << " of program " << other->second << " too";
      media.push_back(servers[0]);
      const std::vector<int> drivers = children_named(servers[0], "aurix");
      if (drivers.size() != 1u) {
        ADD_FAILURE() << drivers.size() << " sound drivers";
        continue;
      }
      EXPECT_TRUE(av_same_display(argument_after(cmdline_of(drivers[0]), "-d"), p.display));
      media.push_back(drivers[0]);
    }
    for (const Program &p : programs) ASSERT_EQ(write(p.go, "q", 1), 1);
    for (int i = 0; i < PROGRAMS; ++i) {
      Program &p = programs[static_cast<std::size_t>(i)];
      EXPECT_EQ(p.child.finish(GUARD_MS / 1000.0), 0) << "program " << i << " did not end well";
      close(p.go);
      close(p.report);
      const std::string err = testkit::read_file(dir.file("program-" + std::to_string(i) + ".err"));
      EXPECT_EQ(err.find("already in use"), std::string::npos) << err;
    }
    EXPECT_TRUE(all_gone(media, GUARD_MS / 1000)) << "a server or driver outlived its program";
    for (int pid : media) kill(pid, SIGKILL);
  }
}

}  // namespace
