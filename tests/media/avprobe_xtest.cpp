// avprobe runs command files against a server that its client starts, with
// avpoke installed as every driver: comments and blank lines skipped, lines
// echoed, answers shown, $(NAME) replaced, SLEEP, BYE ending the tester and
// the server, the stop at the first failing command. The media programs'
// usage, and the set-up mistakes they name with a status of their own.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <vector>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/ematch.h"
#include "tests/support/testkit.h"

namespace {

std::string bin_dir() { return std::string(std::getenv("RUNSHOW_RUNTIME_DIR")) + "/bin"; }

bool port_open(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool open = connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  close(s);
  return open;
}

// A run-time tree of the test's own: system/ is the program root, bin/ holds
// the server and avpoke under the three drivers' names.
class Avprobe : public testing::Test {
 protected:
  testkit::TempDir dir;
  int port = testkit::free_port();

  void SetUp() override {
    ASSERT_EQ(mkdir(dir.file("system").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("bin").c_str(), 0700), 0);
    ASSERT_EQ(symlink((bin_dir() + "/avhost").c_str(), dir.file("bin/avhost").c_str()), 0);
    for (const char *driver : {"aurix", "vistor", "diskel"})
      ASSERT_EQ(symlink((bin_dir() + "/avpoke").c_str(), dir.file(std::string("bin/") + driver).c_str()), 0);
  }
  testkit::RunResult probe(const std::string &file, double timeout) {
    return testkit::run({bin_dir() + "/avprobe", "-root", dir.file("system"), "@" + file}, dir.path(),
                        {"AVHOST_PORT=" + std::to_string(port), "HOME=/home/probe"}, timeout);
  }
};

TEST_F(Avprobe, CommandFileThroughAStartedServer) {
  testkit::write_file(dir.file("tests.ini"),
                      "# a comment\n"
                      "\n"
                      "   # an indented comment\n"
                      "  Audio play $(HOME)/a.aiff $(NO_SUCH_VARIABLE)\n"
                      "SLEEP 1\n"
                      "CDAudio CdStatus\n"
                      "BYE\n"
                      "Audio never\n");
  auto t0 = std::chrono::steady_clock::now();
  testkit::RunResult r = probe("tests", 30);
  ASSERT_FALSE(r.timed_out) << r.out << r.err;
  EXPECT_EQ(r.status, 0) << r.err;
  // The drivers' answers are shown after their commands.
  EXPECT_EQ(r.out,
            "---> Audio play $(HOME)/a.aiff $(NO_SUCH_VARIABLE)\n"
            "received: 0 Audio play /home/probe/a.aiff $(NO_SUCH_VARIABLE)\n"
            "---> SLEEP 1\n"
            "---> CDAudio CdStatus\n"
            "received: 0 CDAudio CdStatus\n"
            "---> BYE\n");
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
  // The drivers (avpoke) print what they were sent: the set-up, each
  // device's init before its first command, the expanded command.
  for (const char *seen : {"received: 0 Audio init", "received: 0 Audio play /home/probe/a.aiff $(NO_SUCH_VARIABLE)",
                           "received: 0 CDAudio init", "received: 0 CDAudio CdStatus", "received: 0 Audio stop",
                           "received: 0 Audio term"})
    EXPECT_NE(r.err.find(seen), std::string::npos) << seen << "\n" << r.err;
  EXPECT_EQ(r.err.find("never"), std::string::npos);
  // The server ends 2 seconds after its last client's "term".
  // (A guard of 30 s: a busy machine may be slow to end it.)
  for (int i = 0; i < 300 && port_open(port); ++i) usleep(100000);
  EXPECT_FALSE(port_open(port));
}

TEST_F(Avprobe, StopsAtTheFirstFailure) {
  testkit::write_file(dir.file("fail.cmd"), "avhost frobnicate\nAudio never\n");
  testkit::RunResult r = probe("fail.cmd", 8);
  // The tester stays up for typed commands after its file.
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.out, "---> avhost frobnicate\navhost FAILURE\n   Unrecognized Command (frobnicate)\n");
  EXPECT_EQ(r.err.find("never"), std::string::npos);
}

// The tester's overlay1 init is the overlay's init with the video window's
// id: the video driver is given the window, and no bare init goes before it
// (a driver answers a second init without looking at it).
TEST_F(Avprobe, Overlay1InitGivesTheOverlayTheVideoWindow) {
  testkit::write_file(dir.file("video.ini"), "overlay1 init\nBYE\n");
  testkit::RunResult r = probe("video", 30);
  ASSERT_FALSE(r.timed_out) << r.out << r.err;
  std::vector<std::string> m;
  ASSERT_TRUE(ematch::whole(r.out, "---> overlay1 init\nreceived: 0 Overlay init ([1-9][0-9]*)\n---> BYE\n", &m))
      << r.out;
  EXPECT_NE(r.err.find("received: 0 Overlay init " + m[1] + "\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("received: 0 Overlay init\n"), std::string::npos) << r.err;
}

// Each case runs at once, without waiting for anything: none needs a server.
TEST_F(Avprobe, UsageAndSetUpMistakes) {
  ASSERT_EQ(mkdir(dir.file("lonely").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.file("lonely/system").c_str(), 0700), 0);   // no ../bin beside it
  // A path file without the system directory's key, and one that names a
  // system directory with no ../bin beside it: each is named.
  const std::string keyless = dir.file("keyless.pth"), lonely = dir.file("lonely.pth");
  testkit::write_file(keyless, "@_UID_PATH\n" + dir.path() + "\n");
  testkit::write_file(lonely, "@_CV_SYSTEM_PATH\n" + dir.file("lonely/system") + "\n");
  // An entry without '=' removes the variable from the program's environment.
  const std::string no_display = "DISPLAY";
  const std::string absent = ":6543";   // no X server there
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    std::string out_begins;   // standard output's start
    std::string err_holds;    // what standard error must say
  };
  const Case cases[] = {
      {"avhost", {"--help"}, {no_display}, 0, "Usage: avhost ", ""},
      {"avhost", {"-h"}, {no_display}, 0, "Usage: avhost ", ""},
      {"avprobe", {"--help"}, {no_display}, 0, "Usage: avprobe ", ""},
      {"avprobe", {"-h"}, {no_display}, 0, "Usage: avprobe ", ""},
      {"avpoke", {"--help"}, {no_display}, 0, "Usage: avpoke ", ""},
      {"avpoke", {"-h"}, {no_display}, 0, "Usage: avpoke ", ""},
      {"avprobe", {}, {no_display}, 2, "", "DISPLAY is not set"},
      {"avhost", {"-s"}, {no_display}, 2, "", "DISPLAY is not set"},
      {"avprobe", {}, {"DISPLAY=" + absent}, 2, "", "\"" + absent + "\" (from DISPLAY)"},
      {"avhost", {"-d", absent, "-s"}, {}, 2, "", "\"" + absent + "\" (given with -display)"},
      {"avprobe", {"-root", dir.file("none")}, {}, 3, "", dir.file("none") + " (given with -root) is no directory"},
      {"avprobe", {"-root", dir.file("lonely/system")}, {}, 3, "", "has no ../bin beside it"},
      // With -root no path file is needed, nor looked for.
      {"avprobe", {"-root", dir.file("none")}, {"BRV_PATHFILE", "BRV_VAR"}, 3, "", "(given with -root) is no directory"},
      {"avprobe", {}, {"BRV_PATHFILE=" + keyless}, 3, "",
       "avprobe: no system directory: none was given with -root, and the path file " + keyless + " names none"},
      {"avprobe", {}, {"BRV_PATHFILE=" + lonely}, 3, "", "(from the path file " + lonely + ") has no ../bin beside it"},
      // Started by hand as a client would start it: nobody takes the call.
      {"avhost", {"-p", std::to_string(testkit::free_port())}, {}, 1, "", "to run the server by hand, give -s"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> argv{bin_dir() + "/" + c.program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::vector<std::string> env = c.env;
    env.push_back("AVHOST_PORT=" + std::to_string(port));
    const testkit::RunResult r = testkit::run(argv, dir.path(), env, 30);
    SCOPED_TRACE(c.program + " " + (c.args.empty() ? "" : c.args[0]) + " " + (c.env.empty() ? "" : c.env[0]));
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out.rfind(c.out_begins, 0), 0u) << r.out;
    EXPECT_NE(r.err.find(c.err_holds), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Error: Can't open display"), std::string::npos) << r.err;
  }
}

}  // namespace
