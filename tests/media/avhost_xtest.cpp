// The media server on a real display with avpoke as its drivers: its own
// verbs, driver start and sharing, five clients and the refused sixth,
// framing across reads, a driver that dies with a command pending, the
// call-back to the client that starts it and the shutdown after the last
// client's "term".
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "lib/mmproto.h"
#include "tests/media/mmkit.h"
#include "tests/support/ematch.h"
#include "tests/support/testkit.h"

namespace {

using namespace mmtest;

class Avhost : public testing::Test {
 protected:
  testkit::TempDir dir;
  std::string drivers;
  int port = free_port();

  void SetUp() override {
    drivers = dir.file("drivers");
    ASSERT_EQ(mkdir(drivers.c_str(), 0700), 0);
    std::string poke = bin_dir() + "/avpoke";
    ASSERT_EQ(symlink(poke.c_str(), (drivers + "/aurix").c_str()), 0);
    ASSERT_EQ(symlink(poke.c_str(), (drivers + "/vistor").c_str()), 0);
    // A driver that reads nothing and answers nothing.
    testkit::write_file(drivers + "/diskel", "#!/bin/sh\nexec sleep 600\n");
    chmod((drivers + "/diskel").c_str(), 0700);
  }
};

TEST_F(Avhost, OwnVerbsAndDevices) {
  Server server(drivers, port, {"-s"});
  Client c(port);
  ASSERT_TRUE(c.connected());
  EXPECT_EQ(c.ask("avhost binary"), "avhost 0");   // "." is the trusted driver directory
  EXPECT_EQ(c.ask("avhost frobnicate"), "avhost 1 - Unrecognized Command (frobnicate)");
  EXPECT_EQ(c.ask("avhost source /no/such/dir/"), "avhost 1 - Invalid Path\n   /no/such/dir");
  EXPECT_EQ(c.ask("avhost init " + drivers + "/"), "avhost 0");
  EXPECT_EQ(c.ask("avhost stop"), "avhost 0");
  EXPECT_EQ(c.ask("Movie init"), "avhost 1 - Driver For 'Movie' Not Implemented\n");
  EXPECT_EQ(c.ask("avhost binary " + drivers), "avhost 0");

  // The driver's answer is headed by the device it was sent to.
  const std::string poked = "([[:alnum:]_]+) 0 - received: [[:digit:]]+ (([[:alnum:]_]+) .*)";
  std::vector<std::string> m;
  std::string r = c.ask("Audio init");
  ASSERT_TRUE(ematch::whole(r, poked, &m)) << r;
  EXPECT_EQ(m[2], "Audio init");
  EXPECT_EQ(m[1], "Audio");
  EXPECT_EQ(c.ask("audio init"), "audio init 0");   // a new entry sharing the Audio driver
  r = c.ask("Overlay init 77");
  ASSERT_TRUE(ematch::whole(r, poked, &m)) << r;
  EXPECT_EQ(m[1], "Overlay");
  EXPECT_EQ(c.ask("Player init"), "Player init 0");   // answered by the server itself
  r = c.ask("Player seek 12");
  ASSERT_TRUE(ematch::whole(r, poked, &m)) << r;
  EXPECT_EQ(m[2], "Player seek 12");
  EXPECT_EQ(m[1], "Player");
  // One Audio process, one for Player and Overlay together.
  EXPECT_EQ(children_named(server.pid(), "aurix").size(), 1u);
  EXPECT_EQ(children_named(server.pid(), "vistor").size(), 1u);
}

TEST_F(Avhost, DriverDirectoryMustBeTrusted) {
  std::string open_dir = dir.file("open");
  ASSERT_EQ(mkdir(open_dir.c_str(), 0777), 0);
  chmod(open_dir.c_str(), 0777);
  Server server(drivers, port, {"-s"});
  Client c(port);
  EXPECT_EQ(c.ask("avhost binary " + open_dir), "avhost 1 - Invalid Path\n   " + open_dir);
  // A program the server may not trust is not started either.
  std::string empty = dir.file("empty");
  ASSERT_EQ(mkdir(empty.c_str(), 0700), 0);
  EXPECT_EQ(c.ask("avhost binary " + empty), "avhost 0");
  EXPECT_EQ(c.ask("Audio init"), "avhost 1 - Could not access " + empty + "/aurix\n");
  EXPECT_EQ(c.ask("Audio play x"), "avhost 1 - Could not access " + empty + "/aurix\n");
}

TEST_F(Avhost, FiveClientsServedTheSixthRefused) {
  Server server(drivers, port, {"-s"});
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 5; ++i) {
    clients.push_back(std::make_unique<Client>(port));
    ASSERT_TRUE(clients.back()->connected());
  }
  // Client 0 says nothing: the others are served all the same.
  for (int i = 1; i < 5; ++i) EXPECT_EQ(clients[i]->ask("avhost stop"), "avhost 0") << i;
  Client sixth(port);
  ASSERT_TRUE(sixth.connected());
  EXPECT_EQ(sixth.next(), "avhost 1 - Too Many Multimedia Users");
  EXPECT_EQ(sixth.next(), "<eof>");
  EXPECT_EQ(clients[1]->ask("avhost binary " + drivers), "avhost 0");
  for (int i = 0; i < 5; ++i) {
    std::string r = clients[i]->ask("Audio ping " + std::to_string(i));
    EXPECT_NE(r.find("Audio ping " + std::to_string(i)), std::string::npos) << r;
  }
}

TEST_F(Avhost, RequestsSplitAndJoinedAcrossReads) {
  Server server(drivers, port, {"-s"});
  Client c(port);
  std::string pid = std::to_string(getpid());
  c.send_raw(pid + " avhost st");
  usleep(100000);
  c.send_raw(std::string("op") + '\0');
  EXPECT_EQ(c.next(), "avhost 0");
  c.send_raw(pid + " avhost stop" + std::string(1, '\0') + pid + " avhost frob" + std::string(1, '\0'));
  EXPECT_EQ(c.next(), "avhost 0");
  EXPECT_EQ(c.next(), "avhost 1 - Unrecognized Command (frob)");
  // A request longer than a message may be is dropped; the next is served.
  c.send_raw(std::string(5000, 'x') + '\0');
  EXPECT_EQ(c.ask("avhost stop"), "avhost 0");
}

TEST_F(Avhost, DriverThatDiesAnswersItsPendingCommand) {
  Server server(drivers, port, {"-s"});
  Client c(port);
  EXPECT_EQ(c.ask("avhost binary " + drivers), "avhost 0");
  c.send("CDAudio init");
  EXPECT_EQ(c.next(0.5), "<none>");
  std::vector<int> silent;
  // A guard of seconds: a busy machine may be slow to start the driver.
  for (int i = 0; i < 600 && silent.empty(); ++i, usleep(50000)) silent = children_named(server.pid(), "sleep");
  ASSERT_EQ(silent.size(), 1u);
  kill(silent[0], SIGKILL);
  EXPECT_EQ(c.next(30), "CDAudio 1 - Unknown Command (CDAudio)");
  EXPECT_EQ(c.ask("CDAudio CdStatus"), "CDAudio 1 - Unknown Command (CDAudio)");
  std::string r = c.ask("Audio init");
  EXPECT_NE(r.find("received:"), std::string::npos) << r;   // the other devices keep working
}

TEST_F(Avhost, CallsBackAndEndsWithTheLastClient) {
  int cb_port = free_port();
  const int listener = listen_on(cb_port);
  ASSERT_GE(listener, 0);
  Server server(drivers, port, {"-p", std::to_string(cb_port)});
  pollfd p{listener, POLLIN, 0};
  // A guard against a server that never calls back: a start on a busy
  // machine may take many seconds.
  ASSERT_EQ(poll(&p, 1, 60000), 1);
  int cb = accept(listener, nullptr, nullptr);
  char buf[32] = {};
  ASSERT_EQ(read(cb, buf, sizeof buf), 9);
  EXPECT_EQ(std::string(buf, 9), std::string("avhost 0\0", 9));

  Client c(port);
  EXPECT_EQ(c.ask("avhost binary " + drivers), "avhost 0");
  EXPECT_NE(c.ask("Audio init").find("received:"), std::string::npos);
  std::vector<int> drivers_running = children_named(server.pid(), "aurix");
  ASSERT_EQ(drivers_running.size(), 1u);
  c.send("avhost term");
  EXPECT_EQ(c.next(), "<eof>");   // no reply: the closed connection is the answer
  EXPECT_EQ(server.wait_exit(30), 0);
  // The driver got signal 15: it is gone, or a zombie nobody has reaped yet.
  std::string stat = testkit::read_proc("/proc/" + std::to_string(drivers_running[0]) + "/stat");
  EXPECT_TRUE(stat.empty() || stat.find(") Z ") != std::string::npos) << stat;
  close(cb);
  close(listener);
}

}  // namespace

namespace {

// Ten thousand malformed requests over a hundred connections, each of which
// ends in the middle of a request: the server stays up and serves the next
// client as if nothing had happened.
TEST_F(Avhost, MalformedRequestsAndDisconnectsMidRequest) {
  Server server(drivers, port, {"-s"});
  {
    Client setup(port);
    ASSERT_EQ(setup.ask("avhost binary " + drivers), "avhost 0");
  }
  unsigned seed = 18;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  const char *heads[] = {"", "12 ", "-5 ", "x ", "Audio ", "avhost ", "99999999999999999999 ", " ", "Overlay"};
  for (int conn = 0; conn < 100; ++conn) {
    Client c(port);
    ASSERT_TRUE(c.connected()) << conn;
    std::string bytes;
    for (int i = 0; i < 100; ++i) {
      std::string m = heads[next() % (sizeof heads / sizeof heads[0])];
      const unsigned len = next() % (i % 10 == 0 ? 2000 : 40);
      for (unsigned k = 0; k < len; ++k) m += static_cast<char>(1 + next() % 255);
      bytes += m + std::string(1, '\0');
    }
    bytes += "7 avhost sto";   // cut off by the disconnect
    if (!c.push(bytes)) continue;   // the server may close a connection it finds hopeless
  }
  // The server drops those connections as it reads their ends; one that
  // comes before it has read them all is turned away at once, and a client
  // then tries again. The turning away comes before any reply, however
  // late a busy machine lets it come.
  std::unique_ptr<Client> later;
  for (int attempt = 0; attempt < 50 && !later; ++attempt) {
    later = std::make_unique<Client>(port);
    ASSERT_TRUE(later->connected());
    const std::string first = later->ask("avhost stop");
    if (first != "avhost 0") {
      EXPECT_EQ(first, "avhost 1 - Too Many Multimedia Users");
      later.reset();
      usleep(100000);
    }
  }
  ASSERT_TRUE(later) << "never served again";
  Client &after = *later;
  std::string r = after.ask("Audio ping after");
  EXPECT_NE(r.find("Audio ping after"), std::string::npos) << r;
  EXPECT_EQ(server.wait_exit(0.1), -1) << "still running";
}

}  // namespace
