// The media client with a real media server, which it starts itself, and
// avpoke standing in for the drivers: a command line stops at its first
// failing command, and the late answer to a command whose wait was given up
// is known by its device and passed over, not taken for the answer to the
// next command.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include <X11/Intrinsic.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lib/avclient.h"
#include "tests/media/mmkit.h"
#include "tests/support/rtshell.h"

namespace {

class AvClientLine : public testing::Test {
 protected:
  static testkit::TempDir *dir;
  static constexpr int SIZE = 1280;

  static void SetUpTestSuite() {
    ASSERT_TRUE(rtshell::open("avclient_line_xtest"));
    dir = new testkit::TempDir;
    ASSERT_EQ(mkdir(dir->file("system").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir->file("bin").c_str(), 0700), 0);
    const std::string bin = mmtest::bin_dir();
    ASSERT_EQ(symlink((bin + "/avhost").c_str(), dir->file("bin/avhost").c_str()), 0);
    for (const char *driver : {"aurix", "vistor"})
      ASSERT_EQ(symlink((bin + "/avpoke").c_str(), dir->file(std::string("bin/") + driver).c_str()), 0);
    setenv("AVHOST_PORT", std::to_string(mmtest::free_port()).c_str(), 1);
    unsetenv("AVHOST");
    call_avhost_init(top_display, dir->file("system").c_str());
  }
  static void TearDownTestSuite() {
    call_avhost_quit(top_display);
    delete dir;
  }
};
testkit::TempDir *AvClientLine::dir = nullptr;

TEST_F(AvClientLine, ALineStopsAtItsFirstFailingCommand) {
  char reply[SIZE] = "";
  EXPECT_EQ(call_avhost(top_display, "Audio one|Movie two|Audio three", reply, SIZE), 0);
  const std::string r = reply;
  EXPECT_NE(r.find("received: "), std::string::npos) << r;
  EXPECT_NE(r.find("Audio one"), std::string::npos) << r;
  EXPECT_NE(r.find("avhost FAILURE\n   Driver For 'Movie' Not Implemented"), std::string::npos) << r;
  EXPECT_EQ(r.find("three"), std::string::npos) << "sent after the failure: " << r;
  EXPECT_EQ(r.find(" | ", r.find(" | ") + 1), std::string::npos) << "more than two replies: " << r;
  // A line whose commands all succeed is sent whole.
  EXPECT_EQ(call_avhost(top_display, "Audio four|Audio five", reply, SIZE), 1) << reply;
  EXPECT_NE(std::string(reply).find("Audio five"), std::string::npos) << reply;
}

void continue_driver(XtPointer pid, XtIntervalId *) { kill(static_cast<pid_t>(reinterpret_cast<intptr_t>(pid)), SIGCONT); }

TEST_F(AvClientLine, ALateAnswerIsNotTakenForTheNextCommands) {
  char reply[SIZE] = "";
  ASSERT_EQ(call_avhost(top_display, "Audio ready", reply, SIZE), 1) << reply;
  const std::vector<int> servers = mmtest::children_named(getpid(), "avhost");
  ASSERT_EQ(servers.size(), 1u);
  const std::vector<int> drivers = mmtest::children_named(servers[0], "aurix");
  ASSERT_EQ(drivers.size(), 1u);
  // The sound driver holds its answers: the stop at the end of a run gives
  // up waiting for the one to "Audio stop".
  ASSERT_EQ(kill(drivers[0], SIGSTOP), 0);
  call_avhost_stop(top_display);
  // It answers late, while the next command waits for its own answer.
  XtAppAddTimeOut(AppContext, 300, continue_driver, reinterpret_cast<XtPointer>(static_cast<intptr_t>(drivers[0])));
  EXPECT_EQ(call_avhost(top_display, "Audio after", reply, SIZE), 1) << reply;
  EXPECT_NE(std::string(reply).find("Audio after"), std::string::npos) << reply;
  kill(drivers[0], SIGCONT);
}

}  // namespace
