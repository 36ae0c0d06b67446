// The media server among peers that misbehave: a client that sends and
// never reads its replies, connections that never send a request, a driver
// that never reads its commands, a crowd of such clients at once. None of
// them may keep the server from the well-behaved client beside them. Also:
// the root directory is a directory like any other.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <set>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "lib/mmproto.h"
#include "tests/media/mmkit.h"
#include "tests/support/testkit.h"

namespace {

using namespace mmtest;

// A guard against a server that no longer answers, not a measure: a busy
// machine may be slow, but never this slow.
constexpr double GUARD = 60;

class AvhostPeers : public testing::Test {
 protected:
  testkit::TempDir dir;
  std::string drivers;
  int port = free_port();

  void SetUp() override {
    drivers = dir.file("drivers");
    ASSERT_EQ(mkdir(drivers.c_str(), 0700), 0);
    std::string poke = bin_dir() + "/avpoke";
    ASSERT_EQ(symlink(poke.c_str(), (drivers + "/aurix").c_str()), 0);
    // A driver that never reads its commands and never answers.
    testkit::write_file(drivers + "/diskel", "#!/bin/sh\nexec sleep 600\n");
    chmod((drivers + "/diskel").c_str(), 0700);
  }

  static std::string ask(Client &c, const std::string &command) {
    c.send(command);
    return c.next(GUARD);
  }
};

// A client that never reads backs its replies up in the server; the server
// keeps serving the others meanwhile, and drops that client once its
// replies pass the bound, which frees its slot.
TEST_F(AvhostPeers, AClientThatNeverReadsIsDroppedAndTheOthersAreServed) {
  Server server(drivers, port, {"-s"});
  Client good(port);
  ASSERT_TRUE(good.connected());
  ASSERT_EQ(ask(good, "avhost binary " + drivers), "avhost 0");
  Rude deaf(port);
  ASSERT_TRUE(deaf.connected());
  const int deaf_port = deaf.local_port();

  // Served while the server held replies for the deaf client that it could
  // not hand on: a server that waited for that client would answer none.
  int served_while_backed_up = 0;
  bool dropped = false;
  for (int i = 0; i < 100000 && !dropped; ++i) {
    // Now and then a command through the driver, whose reply the server
    // relays (the driver prints each, so not often).
    const int sent = deaf.offer(i % 256 ? echoing_request(i) : "Audio ping " + std::to_string(i));
    if (sent < 0) {
      dropped = true;
      break;
    }
    if (sent == 0 || i % 16 == 0) {
      const bool backed_up = server_backlog(port, deaf_port) > 0;
      ASSERT_EQ(ask(good, "avhost stop"), "avhost 0") << "after " << i << " requests of the client that never reads";
      if (backed_up && server_backlog(port, deaf_port) > 0) ++served_while_backed_up;
    }
    if (sent == 0) {
      deaf.await_room();
      dropped = deaf.flush() < 0;
    }
  }
  EXPECT_TRUE(dropped) << "the client that never reads was never dropped";
  EXPECT_GT(served_while_backed_up, 0);
  // Its slot is free again: four more clients beside the good one.
  std::vector<std::unique_ptr<Client>> more;
  for (int i = 0; i < 4; ++i) {
    more.push_back(std::make_unique<Client>(port));
    EXPECT_EQ(ask(*more.back(), "avhost stop"), "avhost 0") << i;
  }
  const std::string r = ask(good, "Audio ping last");
  EXPECT_NE(r.find("Audio ping last"), std::string::npos) << r;
}

// A client that reads late, but before its replies pass the bound, gets
// every one of them, in order: those the system could not hold waited in
// the server.
TEST_F(AvhostPeers, AClientThatReadsLateGetsEveryReplyInOrder) {
  Server server(drivers, port, {"-s"});
  Rude late(port);
  ASSERT_TRUE(late.connected());
  const int late_port = late.local_port();
  // About 100 KB of replies: more than the server's socket and the
  // client's small buffer hold, less than that and the bound.
  constexpr int N = 80;
  for (int i = 0; i < N; ++i) {
    int sent = late.offer(echoing_request(i));
    for (int wait = 0; sent == 0 && wait < GUARD * 10; ++wait) {
      late.await_room();
      sent = late.flush();
    }
    ASSERT_EQ(sent, 1) << i;
  }
  // The server has read every request (and so made every reply) before
  // the client reads any.
  for (int i = 0; i < GUARD * 20; ++i, usleep(50000)) {
    const ServerEnd e = server_end(port, late_port);
    if (e.client_port && e.unread == 0 && e.backlog > 0) break;
  }
  for (int i = 0; i < N; ++i) {
    const std::string r = late.next(GUARD);
    ASSERT_EQ(r.rfind("avhost 1 - Invalid Path\n   /no/such/" + std::to_string(i) + "/", 0), 0u)
        << i << ": " << r.substr(0, 60);
  }
}

// Dropped as when it closes: the last client gone, the server of a program
// ends, and its drivers with it.
TEST_F(AvhostPeers, AClientThatNeverReadsIsDroppedAsIfItHadClosed) {
  const int cb_port = free_port();
  const int listener = listen_on(cb_port);
  ASSERT_GE(listener, 0);
  Server server(drivers, port, {"-p", std::to_string(cb_port)});
  const int served = take_call_back(listener, port, nullptr, GUARD);
  ASSERT_GT(served, 0) << "the server never called back";
  Rude deaf(served);
  ASSERT_TRUE(deaf.connected());
  ASSERT_EQ(deaf.offer("avhost binary " + drivers), 1);
  ASSERT_EQ(deaf.offer("Audio init"), 1);
  const std::vector<int> driver = wait_for_children(server.pid(), "aurix", GUARD);
  ASSERT_EQ(driver.size(), 1u) << "the sound driver never started";
  bool dropped = false;
  for (int i = 0; i < 100000 && !dropped; ++i) {
    int sent = deaf.offer(echoing_request(i));
    for (int wait = 0; sent == 0 && wait < GUARD * 10; ++wait) {
      deaf.await_room();
      sent = deaf.flush();
    }
    ASSERT_NE(sent, 0) << "the server stopped reading the client that never reads";
    dropped = sent < 0;
  }
  ASSERT_TRUE(dropped);
  EXPECT_EQ(server.wait_exit(GUARD), 0);
  EXPECT_TRUE(all_gone(driver, GUARD)) << "the driver outlived the server";
  close(listener);
}

// Connections that send no complete request lose their slots after the
// bound; a client that has spoken keeps its slot however long it is quiet.
TEST_F(AvhostPeers, SilentConnectionsLoseTheirSlots) {
  Server server(drivers, port, {"-s"});
  Client quiet(port);
  ASSERT_EQ(ask(quiet, "avhost stop"), "avhost 0");
  std::vector<std::unique_ptr<Client>> silent;
  for (int i = 0; i < 4; ++i) {
    silent.push_back(std::make_unique<Client>(port));
    ASSERT_TRUE(silent.back()->connected());
  }
  // Half a request is no request.
  silent.back()->send_raw(std::to_string(getpid()) + " avhost st");

  // Turned away while the silent ones hold the slots, then let in: the
  // refusal comes before any reply, however late it comes.
  std::unique_ptr<Client> later;
  for (int attempt = 0; attempt < GUARD * 10 && !later; ++attempt) {
    later = std::make_unique<Client>(port);
    ASSERT_TRUE(later->connected());
    const std::string first = ask(*later, "avhost stop");
    if (first != "avhost 0") {
      ASSERT_EQ(first, "avhost 1 - Too Many Multimedia Users");
      later.reset();
      usleep(100000);
    }
  }
  ASSERT_TRUE(later) << "the silent connections kept their slots";
  for (std::size_t i = 0; i < silent.size(); ++i) EXPECT_EQ(silent[i]->next(GUARD), "<eof>") << i;
  // Quiet for longer than any of the silent ones: it keeps its slot.
  EXPECT_EQ(ask(quiet, "avhost stop"), "avhost 0");
  EXPECT_EQ(ask(*later, "avhost stop"), "avhost 0");
}

// A driver that reads none of its commands fills its pipe; the server then
// says so to the client that sent the command, and serves everyone else.
TEST_F(AvhostPeers, ADriverThatNeverReadsCannotHoldTheServer) {
  Server server(drivers, port, {"-s"});
  Client sender(port), other(port);
  ASSERT_EQ(ask(sender, "avhost binary " + drivers), "avhost 0");
  const std::string padding(1100, 'x');
  // Far more than a pipe holds; the driver answers none of them, so the
  // first reply is the server's, once the pipe is full.
  std::string r = "<none>";
  for (int i = 0; i < 300 && r == "<none>"; ++i) {
    sender.send("CDAudio CdStatus " + std::to_string(i) + " " + padding);
    if (i % 10 == 0) {
      ASSERT_EQ(ask(other, "avhost stop"), "avhost 0") << "after " << i << " commands";
    }
    r = sender.next(0.01);
  }
  if (r == "<none>") r = sender.next(GUARD);
  EXPECT_EQ(r.rfind("avhost 1 - Error Writing To MM Driver: ", 0), 0u) << r;
  EXPECT_NE(r.find("CDAudio CdStatus"), std::string::npos) << r;
  EXPECT_EQ(ask(other, "avhost stop"), "avhost 0");
}

// Fifty clients at once: some send and never read, some never send, and
// all come back whenever the server closes them. The client that behaves
// gets every reply meanwhile, until the server has dropped clients of both
// kinds (one that waited for a client would have stopped before).
TEST_F(AvhostPeers, ACrowdOfBadClientsDoesNotStopTheServer) {
  Server server(drivers, port, {"-s"});
  Client good(port);
  ASSERT_TRUE(good.connected());
  ASSERT_EQ(ask(good, "avhost binary " + drivers), "avhost 0");
  ASSERT_NE(ask(good, "Audio init").find("received:"), std::string::npos);

  CrowdCounts *counts = shared_crowd_counts();
  ASSERT_NE(counts, nullptr);
  const pid_t crowd = fork();
  if (crowd == 0) run_crowd(port, 25, 24, 256, counts);
  ASSERT_GT(crowd, 0);
  struct Ender {
    pid_t pid;
    ~Ender() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } ender{crowd};

  std::set<int> backed_up;   // clients of the crowd the server holds replies for
  int dropped_while_backed_up = 0, served_while_backed_up = 0;
  for (int i = 0; i < 300 || dropped_while_backed_up < 3 || counts->silent_dropped < 3; ++i) {
    ASSERT_LT(i, 100000) << "the crowd was never dropped: " << dropped_while_backed_up << " that never read, "
                         << counts->silent_dropped << " that never sent";
    std::set<int> open;
    for (const ServerEnd &e : server_ends(port)) {
      open.insert(e.client_port);
      if (e.backlog > 0) backed_up.insert(e.client_port);
    }
    for (auto it = backed_up.begin(); it != backed_up.end();)
      if (open.count(*it)) ++it;
      else {
        ++dropped_while_backed_up;
        it = backed_up.erase(it);
      }
    // Now and then through the driver (which prints each command).
    const std::string command = i % 16 ? "avhost stop" : "Audio ping " + std::to_string(i);
    const std::string r = ask(good, command);
    if (i % 16) {
      ASSERT_EQ(r, "avhost 0") << "ask " << i;
    } else {
      ASSERT_NE(r.find(command), std::string::npos) << "ask " << i << ": " << r;
    }
    if (!backed_up.empty()) ++served_while_backed_up;
  }
  EXPECT_GT(served_while_backed_up, 0);
}

// The root directory is a directory: one trailing '/' comes off a
// directory, but "/" stays itself.
TEST_F(AvhostPeers, TheRootDirectoryIsAPath) {
  Server server(drivers, port, {"-s"});
  Client c(port);
  const std::pair<const char *, const char *> cases[] = {
      {"avhost source /", "avhost 0"},
      {"avhost init /", "avhost 0"},
      {"avhost binary /", "avhost 0"},
      {"avhost source //", "avhost 0"},
      // Controls: a missing directory, with and without its slash.
      {"avhost source /no/such/dir/", "avhost 1 - Invalid Path\n   /no/such/dir"},
      {"avhost init /no/such/dir", "avhost 1 - Invalid Path\n   /no/such/dir"},
  };
  for (const auto &[command, reply] : cases) EXPECT_EQ(ask(c, command), reply) << command;
}

}  // namespace
