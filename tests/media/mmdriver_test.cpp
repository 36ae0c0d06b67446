// The driver library on a pipe: verb tables, the busy rule, repeated inits
// and terms, completions addressed to the caller that started a playback,
// and the server's numberless replies.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "lib/mmproto.h"
#include "media/mmdriver.h"

namespace {

int calls = 0;
int silent(char **) {
  ++calls;
  return 5;   // answers nothing: the driver stays busy with its caller
}
int answers(char **words) {
  ++calls;
  return WriteParent("drv", nullptr, "0", "%s", words[2] ? words[2] : "");
}

class Driver : public testing::Test {
 protected:
  int fds[2];
  MMFramer framer;
  MMCommandRow table[5] = {{"init", answers}, {"term", answers}, {"playasync", answers}, {"hold", silent}, {"", nullptr}};

  void SetUp() override {
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    mm_driver_reset_state();
    SetParent_fd(fds[1]);
    calls = 0;
  }
  void TearDown() override {
    close(fds[0]);
    close(fds[1]);
  }
  std::vector<std::string> replies() {
    std::vector<std::string> out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
      framer.feed(buf, static_cast<std::size_t>(n), [&](std::string &m) { out.push_back(m); });
    return out;
  }
  void exec(const char *text) { ExecCmd("drv", text, table, 5); }
};

using V = std::vector<std::string>;

TEST_F(Driver, VerbsAreComparedExactly) {
  exec("0 Audio PLAYASYNC x");
  EXPECT_EQ(replies(), V{"0 Audio 1 - Unrecognized Command (PLAYASYNC)"});
  exec("0 Audio");
  EXPECT_EQ(replies(), V{"0 Audio 1 - Unrecognized Command ()"});
  // A verb longer than a row's name holds is unrecognised too, and the
  // search stays inside the table.
  std::string verb(100, 'v');
  exec(("0 Audio " + verb).c_str());
  EXPECT_EQ(replies(), V{"0 Audio 1 - Unrecognized Command (" + verb + ")"});
  EXPECT_EQ(calls, 0);
}

TEST_F(Driver, RepeatedInitAndTermWithoutInitAnswerAtOnce) {
  exec("3 Audio init");
  exec("3 Audio init");
  EXPECT_EQ(replies(), (V{"3 Audio 0 - ", "3 Audio 0"}));
  EXPECT_EQ(calls, 1);
  exec("2 CDAudio term");
  exec("2 CDAudio term");
  EXPECT_EQ(replies(), (V{"2 CDAudio 0 - ", "2 CDAudio 0"}));
  EXPECT_EQ(calls, 2);
}

TEST_F(Driver, BusyRefusalKeepsTheDriverWithItsCaller) {
  exec("1 Audio hold");
  EXPECT_EQ(replies(), V{});
  exec("2 Audio init");
  EXPECT_EQ(replies(), V{"2 Audio 1 - Driver Busy"});
  // Still caller 1's: caller 2 is refused again, caller 1 goes on.
  exec("2 Audio init");
  EXPECT_EQ(replies(), V{"2 Audio 1 - Driver Busy"});
  exec("1 Audio init");
  EXPECT_EQ(replies(), V{"1 Audio 0 - "});
  exec("2 Audio playasync now");
  EXPECT_EQ(replies(), V{"2 Audio 0 - now"});
}

TEST_F(Driver, CompletionGoesToTheCallerThatStartedThePlayback) {
  exec("4 Audio playasync a");
  replies();
  WriteParent("drv", "playasync", "3", "%s %lu", "Audio", 77UL);
  EXPECT_EQ(replies(), V{"4 playasync 3 - Audio 77"});
  // Used once: a second completion has no caller of its own.
  WriteParent("drv", "playasync", "3", "%s %lu", "Audio", 78UL);
  EXPECT_EQ(replies(), V{"-1 playasync 3 - Audio 78"});
}

TEST_F(Driver, ServerRepliesCarryNoNumber) {
  caller_id = -2;
  WriteParent("avhost", "avhost", "0", nullptr);
  WriteParent("avhost", "avhost", nullptr, "%s", "x");
  EXPECT_EQ(replies(), (V{"avhost 0", "avhost ? - x"}));
  // An overlong reply is cut to what a message may hold.
  WriteParent("avhost", "avhost", "1", "%s", std::string(3000, 'z').c_str());
  V r = replies();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].size(), MM_TEXT_MAX);
}

TEST_F(Driver, ReadParentHandsOverEveryWholeMessage) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  static std::vector<std::string> got;
  got.clear();
  auto cb = [](char *m) { got.emplace_back(m); };
  write(p[1], "0 Audio init\0" "1 Aud", 18);
  EXPECT_EQ(ReadParent(nullptr, p[0], cb), 18);
  write(p[1], "io term\0\0", 9);
  ReadParent(nullptr, p[0], cb);
  EXPECT_EQ(got, (V{"0 Audio init", "1 Audio term"}));
  close(p[1]);
  EXPECT_EQ(ReadParent(nullptr, p[0], cb), 0);
  close(p[0]);
}

}  // namespace
