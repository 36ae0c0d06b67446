// The media server on a real display with avpoke as its drivers: its own
// verbs, driver start and sharing, five clients and the refused sixth,
// framing across reads, a driver that dies with a command pending, the
// call-back to the client that starts it and the shutdown after the last
// client's "term", a server typed by hand without -s that nobody takes, and
// a second stand-alone server on a taken port.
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

// A second stand-alone server on the same port cannot listen: it says so,
// names the variable that gives it another port, and ends with status 1.
TEST_F(Avhost, ASecondServerOnATakenPortNamesAVHOST_PORT) {
  Server first(drivers, port, {"-s"});
  Client c(port);   // the first listens
  ASSERT_TRUE(c.connected());
  const std::string errors = dir.file("second.err");
  Server second(drivers, port, {"-s"}, {}, errors);
  EXPECT_EQ(second.wait_exit(60), 1);
  const std::string said = testkit::read_file(errors);
  const std::string first_line = "avhost: cannot listen on port " + std::to_string(port) + ": Address already in use\n";
  ASSERT_EQ(said.substr(0, first_line.size()), first_line) << said;
  EXPECT_NE(said.find("AVHOST_PORT", first_line.size()), std::string::npos) << said;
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
  // A guard of seconds: a busy machine may be slow to start the driver.
  const std::vector<int> silent = wait_for_children(server.pid(), "sleep", 30);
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
  // A server started for a client listens on a port the system picks, not
  // on the standard one, and names it in its call-back; the client answers
  // that it takes it.
  std::string text;
  const int served = take_call_back(listener, port, &text);
  ASSERT_GT(served, 0) << "no call-back came: " << text;
  EXPECT_NE(served, port);
  EXPECT_EQ(text, "avhost 0 - " + std::to_string(served));
  EXPECT_EQ(listening_ports(server.pid()), std::vector<int>{served});

  Client c(served);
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
  close(listener);
}

// avhost typed by hand without -s calls back the first call-back port of
// its standard port (AVHOST_PORT + 1, as a client's is), and whenever what
// listens there does not answer as the client that started it, it says to
// give -s and ends, never waiting without a word.
TEST_F(Avhost, StartedByHandWithoutSItSaysToGiveSWhateverListensWhereItCallsBack) {
  enum class Listener { NOTHING, CLOSES, ANSWERS_NONSENSE, ANSWERS_AS_A_SERVER, NEVER_ANSWERS };
  struct Case {
    const char *name;
    Listener listener;
  };
  const Case cases[] = {
      {"nothing listens", Listener::NOTHING},
      {"the listener closes at once", Listener::CLOSES},
      {"the listener answers nonsense", Listener::ANSWERS_NONSENSE},
      {"the listener answers as a server would", Listener::ANSWERS_AS_A_SERVER},
      {"the listener never answers", Listener::NEVER_ANSWERS},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A standard port whose first call-back port is free too.
    int standard = 0, listener = -1;
    for (int i = 0; i < 50 && standard == 0; ++i) {
      const int p = free_port();
      const int l = listen_on(p + 1);
      if (l < 0) continue;
      standard = p;
      if (c.listener == Listener::NOTHING) close(l);
      else listener = l;
    }
    ASSERT_GT(standard, 0);
    const std::string errors = dir.file(std::string("by-hand-") + std::to_string(static_cast<int>(c.listener)));
    Server server(drivers, standard, {}, {}, errors);
    int status = -1;
    if (listener >= 0) {
      pollfd p{listener, POLLIN, 0};
      // A guard: a start on a busy machine may take many seconds.
      const bool called = poll(&p, 1, 60000) == 1;
      EXPECT_TRUE(called) << "the server called back elsewhere";
      const int cb = called ? accept(listener, nullptr, nullptr) : -1;
      std::string heard;
      char ch;
      while (cb >= 0 && heard.size() < 64 && read(cb, &ch, 1) == 1 && ch != '\0') heard += ch;
      EXPECT_EQ(heard.rfind("avhost 0 - ", 0), 0u) << heard;
      if (c.listener == Listener::CLOSES && cb >= 0) close(cb);
      if (c.listener == Listener::ANSWERS_NONSENSE && cb >= 0) {
        EXPECT_EQ(write(cb, "HTTP/1.0 400 Bad Request\r\n\r\n", 28), 28);
      }
      if (c.listener == Listener::ANSWERS_AS_A_SERVER && cb >= 0) {
        EXPECT_TRUE(mm_write_message(cb, "avhost 0"));
      }
      // Not a measure: the server waits a while for an answer that may be
      // slow to come, then ends.
      status = server.wait_exit(90);
      if (c.listener != Listener::CLOSES && cb >= 0) close(cb);
      close(listener);
    } else {
      status = server.wait_exit(90);
    }
    EXPECT_EQ(status, 1) << "the server did not end (-1) or ended well";
    const std::string said = testkit::read_file(errors);
    EXPECT_NE(said.find("give -s"), std::string::npos) << said;
    EXPECT_NE(said.find("on port " + std::to_string(standard + 1)), std::string::npos) << said;
  }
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
