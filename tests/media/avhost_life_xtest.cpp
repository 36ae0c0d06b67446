// The media server's life and its drivers' starts: a server whose client
// program was killed ends within seconds, and its drivers with it, whether
// that client had connected or not; a driver that could not be started is
// started afresh by the next command for its device, from any client.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/media/mmkit.h"
#include "tests/support/testkit.h"

namespace {

using namespace mmtest;

// Gone, or ended and not reaped yet.
bool gone(int pid) {
  if (kill(pid, 0) != 0) return true;
  const std::string stat = testkit::read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close, 4, ") Z ") == 0;
}

// Whether every one of the processes is gone within the seconds (a guard
// against hanging, not a measure).
bool all_gone(const std::vector<int> &pids, double seconds) {
  for (int i = 0; i < seconds * 20; ++i, usleep(50000)) {
    bool all = true;
    for (int pid : pids) all = all && gone(pid);
    if (all) return true;
  }
  return false;
}

class AvhostLife : public testing::Test {
 protected:
  testkit::TempDir dir;
  std::string drivers;
  int port = free_port();

  void SetUp() override {
    drivers = dir.file("drivers");
    ASSERT_EQ(mkdir(drivers.c_str(), 0700), 0);
    for (const char *name : {"aurix", "vistor", "diskel"})
      ASSERT_EQ(symlink((bin_dir() + "/avpoke").c_str(), (drivers + "/" + name).c_str()), 0);
  }

  // A client program as runshow is one: it starts the server (which calls
  // it back), and when `connects`, connects and has the sound driver
  // started; then it waits to be killed. Gives its process id and the
  // server's; the driver's too when it connected.
  struct Program {
    pid_t pid = -1;
    int server = -1;
    int driver = -1;
  };
  Program start_program(bool connects) {
    Program p;
    int report[2];
    if (pipe(report) != 0) return p;
    const int cb_port = free_port();
    p.pid = fork();
    if (p.pid == 0) {
      close(report[0]);
      int listener = socket(AF_INET, SOCK_STREAM, 0);
      int on = 1;
      setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(cb_port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(listener, 5) != 0) _exit(1);
      const pid_t server = fork();
      if (server == 0) {
        if (chdir(drivers.c_str()) != 0) _exit(126);
        setenv("AVHOST_PORT", std::to_string(port).c_str(), 1);
        const std::string path = bin_dir() + "/avhost";
        execl(path.c_str(), path.c_str(), "-p", std::to_string(cb_port).c_str(), static_cast<char *>(nullptr));
        _exit(127);
      }
      pollfd w{listener, POLLIN, 0};
      if (poll(&w, 1, 20000) != 1) _exit(2);
      const int cb = accept(listener, nullptr, nullptr);
      char called[16];
      if (read(cb, called, sizeof called) <= 0) _exit(3);
      int ids[2] = {server, -1};
      if (connects) {
        Client c(port);
        if (c.ask("avhost binary " + drivers) != "avhost 0") _exit(4);
        if (c.ask("Audio init").find("received:") == std::string::npos) _exit(5);
        const std::vector<int> running = children_named(server, "aurix");
        if (running.size() != 1) _exit(6);
        ids[1] = running[0];
        if (write(report[1], ids, sizeof ids) != static_cast<ssize_t>(sizeof ids)) _exit(7);
        for (;;) pause();
      }
      if (write(report[1], ids, sizeof ids) != static_cast<ssize_t>(sizeof ids)) _exit(7);
      for (;;) pause();
    }
    close(report[1]);
    int ids[2] = {-1, -1};
    pollfd r{report[0], POLLIN, 0};
    if (poll(&r, 1, 60000) == 1 && read(report[0], ids, sizeof ids) == static_cast<ssize_t>(sizeof ids)) {
      p.server = ids[0];
      p.driver = ids[1];
    }
    close(report[0]);
    return p;
  }
};

TEST_F(AvhostLife, AServerWhoseClientWasKilledEndsWithItsDrivers) {
  for (bool connects : {true, false}) {
    SCOPED_TRACE(connects ? "the client had connected" : "the client was killed before it connected");
    Program p = start_program(connects);
    ASSERT_GT(p.pid, 0);
    ASSERT_GT(p.server, 0);
    std::vector<int> media{p.server};
    if (connects) {
      ASSERT_GT(p.driver, 0);
      media.push_back(p.driver);
    }
    ASSERT_FALSE(gone(p.server));
    kill(p.pid, SIGKILL);
    // The killed program is left unreaped meanwhile, as a parent that is
    // slow to look would leave it: it is gone all the same.
    EXPECT_TRUE(all_gone(media, 5)) << "the server or its driver is still running";
    waitpid(p.pid, nullptr, 0);
    for (int pid : media) kill(pid, SIGKILL);
  }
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
