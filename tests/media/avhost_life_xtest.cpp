// The media server's life and its drivers' starts: a server whose client
// program was killed ends within seconds, and its drivers with it, whether
// that client had connected or not; a server ends with the program that
// started it whatever other clients do, and the program waits for it; a
// driver that could not be started is started afresh by the next command
// for its device, from any client.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include <X11/Intrinsic.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "lib/avclient.h"
#include "tests/media/mmkit.h"
#include "tests/support/rtshell.h"
#include "tests/support/testkit.h"

namespace {

using namespace mmtest;

class AvhostLife : public testing::Test {
 protected:
  testkit::TempDir dir;
  std::string drivers = poke_programs(dir, "drivers", false);
  int port = free_port();

  // A client program as runshow is one: the media client on a display of
  // its own, with `system` as its system directory (whose "../bin" holds
  // the server and the drivers). It starts the server with its first
  // command and has the sound driver started; then it waits to be killed.
  runkit::Child start_program(const std::string &system) {
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("AVHOST_PORT", std::to_string(port).c_str(), 1);
      unsetenv("AVHOST");
      if (!rtshell::open("avhost_life_program")) _exit(1);
      call_avhost_init(top_display, system.c_str());
      char reply[1280];
      call_avhost(top_display, "Audio init", reply, sizeof reply);
      for (;;) pause();
    }
    return runkit::Child(pid);
  }
  // The first of the program's children named `comm`, looked for until the
  // guard's seconds have passed; -1 when none came.
  static int child_of(pid_t parent, const char *comm, double seconds) {
    const std::vector<int> found = wait_for_children(parent, comm, seconds);
    return found.empty() ? -1 : found[0];
  }
};

TEST_F(AvhostLife, AServerWhoseClientWasKilledEndsWithItsDrivers) {
  ASSERT_EQ(mkdir(dir.file("system").c_str(), 0700), 0);
  ASSERT_FALSE(poke_programs(dir, "bin", true).empty());
  for (bool connected : {true, false}) {
    SCOPED_TRACE(connected ? "the client had connected" : "the client was killed as soon as its server started");
    runkit::Child program = start_program(dir.file("system"));
    ASSERT_TRUE(program.running());
    const int server = child_of(program.pid(), "avhost", 60);
    ASSERT_GT(server, 0);
    std::vector<int> media{server};
    // The client waits a moment after the server has called back before
    // it connects: killed at once, it has not connected yet.
    if (connected) {
      const int driver = child_of(server, "aurix", 60);
      ASSERT_GT(driver, 0);
      media.push_back(driver);
    }
    kill(program.pid(), SIGKILL);
    // The killed program is left unreaped meanwhile, as a parent that is
    // slow to look would leave it: it is gone all the same.
    EXPECT_TRUE(all_gone(media, 30)) << "the server or its driver is still running";
    program.stop();
    for (int pid : media) kill(pid, SIGKILL);
  }
}

// The process's state letter from /proc ('T' when stopped), 0 when gone.
char state_of(pid_t pid) {
  const std::string stat = testkit::read_proc("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// The client was killed before the server had looked who started it, and
// by then another program listens on the call-back port the client had:
// the server's call back succeeds, yet it must see that its starter is gone.
// The server here is a script that stops itself before it runs the real one,
// so that the test can kill the client and take the port in that gap.
TEST_F(AvhostLife, AServerWhoseStarterDiedBeforeItLookedEndsAllTheSame) {
  ASSERT_EQ(mkdir(dir.file("late").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.file("late/system").c_str(), 0700), 0);
  ASSERT_FALSE(poke_programs(dir, "late/bin", false).empty());
  const std::string wrapper = dir.file("late/bin/avhost");
  testkit::write_file(wrapper, "#!/bin/sh\nkill -STOP $$\nexec '" + bin_dir() + "/avhost' \"$@\"\n");
  ASSERT_EQ(chmod(wrapper.c_str(), 0700), 0);

  runkit::Child program = start_program(dir.file("late/system"));
  ASSERT_TRUE(program.running());
  const int server = child_of(program.pid(), "avhost", 60);
  ASSERT_GT(server, 0);
  runkit::wait_until([&] { return state_of(server) == 'T'; }, 60, 10);
  ASSERT_EQ(state_of(server), 'T');
  // Its call-back port, from its arguments "-d DISPLAY -p PORT".
  std::string args = testkit::read_proc("/proc/" + std::to_string(server) + "/cmdline");
  const std::size_t p = args.find(std::string("-p\0", 3));
  ASSERT_NE(p, std::string::npos) << "no -p among the server's arguments";
  const int callback_port = std::atoi(args.c_str() + p + 3);
  ASSERT_GT(callback_port, 0);

  program.stop();
  const int listener = listen_on(callback_port);
  ASSERT_GE(listener, 0) << std::strerror(errno);
  kill(server, SIGCONT);

  EXPECT_TRUE(all_gone({server}, 30)) << "the server still runs for a starter that is gone";
  kill(server, SIGKILL);
  close(listener);
}

// Another program's call-back reaches the client's call-back port before
// its server's does, naming the port of a server that is not the one the
// client started: the client passes it over, waits for its own server's
// call-back and works with that one. The server here is a script that sends
// the stranger's call-back before it runs the real one.
TEST_F(AvhostLife, ACallBackNamingAnotherServersPortIsPassedOver) {
  const int stranger_port = free_port();
  Server stranger(drivers, stranger_port, {"-s"});
  Client probe(stranger_port);
  ASSERT_TRUE(probe.connected());
  ASSERT_EQ(mkdir(dir.file("fooled").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.file("fooled/system").c_str(), 0700), 0);
  ASSERT_FALSE(poke_programs(dir, "fooled/bin", false).empty());
  const std::string wrapper = dir.file("fooled/bin/avhost");
  testkit::write_file(wrapper, "#!/bin/bash\n"
                               "while [ $# -gt 0 ] && [ \"$1\" != -p ]; do args+=(\"$1\"); shift; done\n"
                               "exec 3<>/dev/tcp/127.0.0.1/$2 || exit 1\n"
                               "printf 'avhost 0 - " + std::to_string(stranger_port) + "\\0' >&3\n"
                               "exec 3>&-\n"
                               "exec '" + bin_dir() + "/avhost' \"${args[@]}\" \"$@\"\n");
  ASSERT_EQ(chmod(wrapper.c_str(), 0700), 0);

  runkit::Child program = start_program(dir.file("fooled/system"));
  ASSERT_TRUE(program.running());
  const int server = child_of(program.pid(), "avhost", 60);
  ASSERT_GT(server, 0);
  // The program's command reached a driver of its own server, not one of
  // the stranger's.
  std::vector<int> mine, strangers;
  runkit::wait_until(
      [&] {
        mine = children_named(server, "aurix");
        strangers = children_named(stranger.pid(), "aurix");
        return !mine.empty() || !strangers.empty();
      },
      60, 10);
  EXPECT_EQ(mine.size(), 1u);
  EXPECT_TRUE(strangers.empty()) << "the stranger was taken for the program's server";
  program.stop();
  EXPECT_TRUE(all_gone({server}, 30));
  kill(server, SIGKILL);
}

// The run time started the server, and other clients of this machine fill
// every other slot it has and one more is turned away. The run time ends:
// its server ends with it whatever the others do, and the run time waits
// for that before it ends. The run time serves a driving program here, and
// connects at start (MMAUDIO), so that the test ends it as that program
// does, by closing its requests.
TEST_F(AvhostLife, AServerEndsWithTheProgramThatStartedItWhateverOtherClientsDo) {
  int requests[2], replies[2];
  ASSERT_EQ(pipe(requests), 0);
  ASSERT_EQ(pipe(replies), 0);
  const std::string errors = dir.file("runshow.err");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(requests[0], 10);
    dup2(replies[1], 11);
    for (int fd : {requests[0], requests[1], replies[0], replies[1]}) close(fd);
    setenv("AVHOST_PORT", std::to_string(port).c_str(), 1);
    unsetenv("AVHOST");
    setenv("MMAUDIO", "1", 1);
    setenv("AURIX_PCM", "null", 1);
    if (!std::freopen(errors.c_str(), "w", stderr)) _exit(126);
    const std::string bin = testkit::env("RUNSHOW_BIN");
    execl(bin.c_str(), bin.c_str(), "-server", "-inpipe", "10", "-outpipe", "11", static_cast<char *>(nullptr));
    _exit(127);
  }
  runkit::Child program(pid);
  close(requests[0]);
  close(replies[1]);
  const int server = child_of(program.pid(), "avhost", 60);
  ASSERT_GT(server, 0) << testkit::read_file(errors);
  // Its sound driver runs: the program has set its server up.
  ASSERT_GT(child_of(server, "aurix", 60), 0) << testkit::read_file(errors);
  const std::vector<int> ports = listening_ports(server);
  ASSERT_EQ(ports.size(), 1u);
  std::vector<std::unique_ptr<Client>> others;
  for (int i = 1; i < MM_MAX_CLIENTS; ++i) {
    others.push_back(std::make_unique<Client>(ports[0]));
    ASSERT_EQ(others.back()->ask("avhost stop"), "avhost 0");
  }
  Client turned_away(ports[0]);
  EXPECT_EQ(turned_away.ask("avhost stop"), "avhost 1 - Too Many Multimedia Users");

  close(requests[1]);
  // A guard against a program that never ends, not a measure.
  const int status = program.wait(60);
  if (program.running()) {
    ADD_FAILURE() << "the program did not end";
    program.stop();
  }
  EXPECT_EQ(status, 0) << testkit::read_file(errors);
  // The program reaped its server before it ended: no such process is left.
  EXPECT_NE(kill(server, 0), 0) << "the server outlived the program that started it";
  for (const auto &other : others) EXPECT_EQ(other->next(), "<eof>");
  kill(server, SIGKILL);
  close(replies[0]);
}

TEST_F(AvhostLife, AFailedDriverStartLeavesTheDeviceFreeForEveryClient) {
  struct Case {
    const char *device;
    const char *program;
    const char *contents;   // the broken program; none: missing
    const char *failure;    // the reply's text before the program's path
  };
  const Case cases[] = {
      {"Audio", "aurix", nullptr, "Could not access "},
      {"CDAudio", "diskel", "#!/no/such/interpreter\n", "Execution Failed For "},
  };
  ASSERT_FALSE(drivers.empty());
  Server server(drivers, port, {"-s"});
  Client a(port), b(port);
  ASSERT_TRUE(a.connected());
  ASSERT_TRUE(b.connected());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.device);
    const std::string broken = dir.file(std::string("broken-") + c.program);
    ASSERT_EQ(mkdir(broken.c_str(), 0700), 0);
    const std::string program = broken + "/" + c.program;
    if (c.contents) {
      testkit::write_file(program, c.contents);
      chmod(program.c_str(), 0700);
    }
    const std::string failure = "avhost 1 - " + std::string(c.failure) + program + "\n";
    ASSERT_EQ(a.ask("avhost binary " + broken), "avhost 0");
    EXPECT_EQ(a.ask(std::string(c.device) + " init"), failure);
    // Tried again, by the same client and by another.
    EXPECT_EQ(a.ask(std::string(c.device) + " init"), failure);
    EXPECT_EQ(b.ask(std::string(c.device) + " play x"), failure);
    ASSERT_EQ(b.ask("avhost binary " + drivers), "avhost 0");
    const std::string r = a.ask(std::string(c.device) + " init");
    EXPECT_EQ(r.rfind(std::string(c.device) + " 0 - received: ", 0), 0u) << r;
    EXPECT_EQ(children_named(server.pid(), c.program).size(), 1u);
  }
}

}  // namespace
