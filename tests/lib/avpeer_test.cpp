// Who serves a loopback port: the listening socket found in the kernel's
// socket tables, the display a program was told to drive, display names
// compared, and a live listener of the test's own looked at as the media
// client looks at a running server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "lib/avpeer.h"
#include "tests/support/testkit.h"

namespace {

// A 32-bit word of an address as the socket tables print it: the number
// its bytes make in memory.
std::string word(std::uint32_t network_order) {
  char out[16];
  std::snprintf(out, sizeof out, "%08X", network_order);
  return out;
}

std::string row(const std::string &local, int port, const char *state, int uid, int inode) {
  char p[8];
  std::snprintf(p, sizeof p, "%04X", port);
  return "   0: " + local + ":" + p + " 00000000:0000 " + state + " 00000000:00000000 00:00000000 00000000  " +
         std::to_string(uid) + "        0 " + std::to_string(inode) + " 1 0000000000000000 100 0 0 10 0\n";
}

TEST(AvPeer, ListenersOfTheSocketTables) {
  const std::string loopback = word(htonl(INADDR_LOOPBACK)), any = word(0), other = word(htonl(0x0a000005));
  const std::string heading = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
                              "timeout inode\n";
  const std::string v4 = heading + row(other, 4660, "0A", 7, 100) + row(loopback, 4661, "01", 7, 101) +
                         row(loopback, 4660, "0A", 1000, 555) + row(any, 4662, "0A", 0, 556);
  const std::string v6_any = "00000000000000000000000000000000";
  const std::string v6_mapped = "0000000000000000" + word(htonl(0xffff)) + loopback;
  const std::string v6_loopback = "000000000000000000000000" + word(htonl(1));
  const std::string v6 = heading + row(v6_any, 4663, "0A", 1001, 557) + row(v6_mapped, 4664, "0A", 1002, 558) +
                         row(v6_loopback, 4665, "0A", 1003, 559);
  struct Case {
    const std::string *table;
    int port;
    bool found;
    uid_t uid;
    unsigned long inode;
  };
  const Case cases[] = {
      {&v4, 4660, true, 1000, 555},   // past another address's listener on the same port
      {&v4, 4661, false, 0, 0},       // a connection, not a listener
      {&v4, 4662, true, 0, 556},      // any address
      {&v4, 4670, false, 0, 0},
      {&v6, 4663, true, 1001, 557},
      {&v6, 4664, true, 1002, 558},
      {&v6, 4665, false, 0, 0},       // IPv6's own loopback is not reached by 127.0.0.1
      {&heading, 4660, false, 0, 0},
  };
  for (const Case &c : cases) {
    uid_t uid = 0;
    unsigned long inode = 0;
    EXPECT_EQ(av_listener_in(*c.table, c.port, &uid, &inode), c.found) << c.port;
    if (!c.found) continue;
    EXPECT_EQ(uid, c.uid) << c.port;
    EXPECT_EQ(inode, c.inode) << c.port;
  }
  uid_t uid = 0;
  unsigned long inode = 0;
  EXPECT_FALSE(av_listener_in("garbage\n0: zz:zz\n\n", 4660, &uid, &inode));
}

TEST(AvPeer, TheDisplayAProgramDrives) {
  using namespace std::string_literals;
  struct Case {
    std::string cmdline, environ;
    bool from_environment;
    const char *display;
  };
  const Case cases[] = {
      {"/bin/avhost\0-d\0:61\0-p\0004661\0"s, "DISPLAY=:9\0"s, true, ":61"},
      {"vistor\0-display\0host:3.1\0"s, "", true, "host:3.1"},
      {"aurix\0-disp\0:7\0"s, "", false, ":7"},
      {"avhost\0-s\0"s, "HOME=/x\0DISPLAY=:9.0\0"s, true, ":9.0"},
      {"avhost\0-s\0"s, "DISPLAY=:9\0"s, false, ""},
      {"sleep\0-d\0"s, "", true, ""},          // the option without its name
      {"prog\0-\0:3\0"s, "", true, ""},         // "-" is no display option
      {"", "", true, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(av_display_of(c.cmdline, c.environ, c.from_environment), c.display) << c.cmdline.c_str();
}

TEST(AvPeer, DisplayNamesCompared) {
  char node[256] = "";
  gethostname(node, sizeof node - 1);
  struct Case {
    std::string a, b;
    bool same;
  };
  const Case cases[] = {
      {":61", ":61", true},          {":61", ":61.0", true},         {"unix:61", ":61", true},
      {"localhost:61.1", ":61", true}, {std::string(node) + ":5", ":5", true}, {":61", ":62", false},
      {"elsewhere:61", ":61", false}, {"", ":61", false},             {":x", ":x", false},
      {":061", ":61", true},
  };
  for (const Case &c : cases) EXPECT_EQ(av_same_display(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(AvPeer, ALiveListenerOfThisUser) {
  const int port = testkit::free_port();
  ASSERT_GT(port, 0);
  EXPECT_EQ(av_port_peer(port, ":5"), AvPeer::NONE);
  // A program told to drive display :5 listens on the port; it says when.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(ready[1], 1);
    execlp("python3", "python3", "-c",
           "import socket, sys, time\n"
           "s = socket.socket()\n"
           "s.bind(('127.0.0.1', int(sys.argv[1])))\n"
           "s.listen(1)\n"
           "print('ready', flush=True)\n"
           "time.sleep(60)\n",
           std::to_string(port).c_str(), "-display", ":5", static_cast<char *>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  char said[8] = "";
  ASSERT_GT(read(ready[0], said, sizeof said), 0);
  close(ready[0]);
  EXPECT_EQ(av_port_peer(port, ":5"), AvPeer::OURS);
  EXPECT_EQ(av_port_peer(port, ":5.0"), AvPeer::OURS);
  EXPECT_EQ(av_port_peer(port, ":6"), AvPeer::FOREIGN);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// A listener that runs under the server's name serves media while it runs;
// stopped (Control+Z in its terminal), it only has the system queue the
// connections, and the client must not wait on it.
TEST(AvPeer, AStoppedServerServesNothing) {
  testkit::TempDir dir;
  const std::string avhost = dir.file("avhost");
  ASSERT_EQ(symlink("/usr/bin/python3", avhost.c_str()), 0);
  const int port = testkit::free_port();
  ASSERT_GT(port, 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(ready[1], 1);
    execl(avhost.c_str(), "avhost", "-c",
          "import socket, sys, time\n"
          "s = socket.socket()\n"
          "s.bind(('127.0.0.1', int(sys.argv[1])))\n"
          "s.listen(1)\n"
          "print('ready', flush=True)\n"
          "time.sleep(60)\n",
          std::to_string(port).c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  char said[8] = "";
  ASSERT_GT(read(ready[0], said, sizeof said), 0);
  close(ready[0]);
  EXPECT_TRUE(av_port_serves_media(port));
  kill(pid, SIGSTOP);
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED), 0);
  EXPECT_FALSE(av_port_serves_media(port));
  kill(pid, SIGCONT);
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WCONTINUED), 0);
  EXPECT_TRUE(av_port_serves_media(port));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace
