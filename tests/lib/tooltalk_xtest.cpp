// Messaging over a private session bus, with D-Bus tools and a python3-dbus
// program as the peers: notices seen by dbus-monitor under the fixed names,
// requests of dbus-send answered by a registered pattern, this process's
// requests answered by a peer, time-outs, repeats, the pattern table's
// limit, and patterns released when a run's session is left.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include <X11/Intrinsic.h>

#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "core/globals.h"
#include "lib/display.h"
#include "lib/tooltalk.h"
#include "tests/support/privatebus.h"
#include "tests/support/runkit.h"
#include "tests/support/testkit.h"
#include "tests/support/xtimers.h"
#include "lib/xutil.h"

namespace {

// A display number no X server of this machine has taken (no socket, no
// lock file): other tests and people run their own servers beside ours.
std::string unused_display() {
  for (int n = 900; n < 1000; ++n) {
    const std::string num = std::to_string(n);
    if (access(("/tmp/.X11-unix/X" + num).c_str(), F_OK) != 0 && access(("/tmp/.X" + num + "-lock").c_str(), F_OK) != 0)
      return ":" + num;
  }
  return ":999";
}

int argc_ = 1;
char arg0_[] = "tooltalk_xtest";
char *argv_[] = {arg0_, nullptr};

std::map<std::string, std::string> vars;
int notified = 0;
int terminated = 0;

const char *get_var(const char *name) {
  if (!name || name[0] != '@') return nullptr;
  auto it = vars.find(name);
  return it == vars.end() ? nullptr : it->second.c_str();
}
const char *set_var(const char *name, const char *value, int length) {
  if (!name || name[0] != '@') return nullptr;
  vars[name] = std::string(value, static_cast<std::size_t>(length));
  return vars[name].c_str();
}
void count_notify(const char *) { ++notified; }
void on_term() { ++terminated; }

template <class F> bool pump_until(F done, int ms = 30000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (XtAppPending(AppContext)) XtAppProcessEvent(AppContext, XtIMAll);
    else usleep(2000);
  }
  return true;
}

bool has(const std::string &path, const std::string &text) {
  return testkit::read_file(path).find(text) != std::string::npos;
}

class Tooltalk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    alarm(110);
    CliNodeInfo *info = CVXopen("CORVANE", nullptr, &argc_, argv_);
    top_level = info->shell;
    CVset_main_shell(top_level);
    AppContext = AC = info->app;
    top_display = info->display;
  }
  void SetUp() override {
    vars.clear();
    notified = terminated = 0;
    bus = std::make_unique<pbus::Bus>();
    ASSERT_FALSE(bus->address().empty());
    cvtt_start(AppContext, top_level, on_term);
  }
  void TearDown() override {
    EXPECT_EQ(cvtt_quit(1), nullptr);
    bus.reset();
  }
  // dbus-send with the fixed path; its output in a file of the test.
  pbus::Peer *send(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {"dbus-send", "--session", "--print-reply"};
    argv.insert(argv.end(), args.begin(), args.end());
    peer = std::make_unique<pbus::Peer>(argv, tmp.file("send.out"));
    return peer.get();
  }
  std::string sent() { return testkit::read_file(tmp.file("send.out")); }

  testkit::TempDir tmp;
  std::unique_ptr<pbus::Bus> bus;
  std::unique_ptr<pbus::Peer> peer;
};

TEST_F(Tooltalk, NoticeSeenByMonitorWithTheFixedNames) {
  std::string out = tmp.file("monitor.out");
  pbus::Peer monitor({"dbus-monitor", "--session", "interface='org.corvane.ToolTalk'"}, out);
  // The monitor announces itself once it listens.
  ASSERT_TRUE(pump_until([&] { return has(out, "NameLost") || has(out, "NameAcquired"); }));
  vars["@who"] = "world";
  // Bytes that are no UTF-8 would make libdbus abort: they travel as "?".
  vars["@raw"] = "caf\xe9";
  // A notice never waits, even with the wait flag: no time-out is armed.
  xtimers::forget();
  EXPECT_EQ(cvtt_request("<NOTICE> Hello(in int 42, in string @who, out string @back, inout x, @raw)", 1, 1, get_var,
                         set_var, 5000),
            nullptr);
  EXPECT_TRUE(xtimers::asked_for(5000).empty());
  ASSERT_TRUE(pump_until([&] { return has(out, "member=Hello"); }));
  ASSERT_TRUE(pump_until([&] { return has(out, "string \"caf?\""); }));
  std::string seen = testkit::read_file(out);
  std::size_t at = seen.find("signal");
  at = seen.find("path=/org/corvane/ToolTalk; interface=org.corvane.ToolTalk; member=Hello", at);
  ASSERT_NE(at, std::string::npos) << seen;
  std::string body = seen.substr(at);
  EXPECT_NE(body.find("   int32 42\n   string \"world\"\n   string \"x\"\n   string \"caf?\""), std::string::npos)
      << body;
  EXPECT_EQ(body.find("@back"), std::string::npos) << body;
  // The session of the display is the environment's bus, without its guid.
  EXPECT_EQ(std::string(cvtt_session()), bus->address().substr(0, bus->address().find(",guid=")));
}

TEST_F(Tooltalk, RegisteredPatternAnswersDbusSend) {
  vars["@sum"] = "12";
  ASSERT_EQ(cvtt_register("Compute(in int @a, in string @b, out int @sum, out string @missing, inout @text)",
                          count_notify, get_var, set_var, 0),
            nullptr);
  pbus::Peer *p = send({"--dest=org.corvane.ToolTalk.Compute", "/org/corvane/ToolTalk",
                        "org.corvane.ToolTalk.Compute", "int32:5", "string:hi there", "string:in text"});
  ASSERT_TRUE(pump_until([&] { return p->ended(); }));
  EXPECT_EQ(p->status(), 0) << sent();
  // In values are stored before the answer is made, so an inout argument
  // answers with what came in.
  EXPECT_NE(sent().find("   int32 12\n   string \"(NULL)\"\n   string \"in text\""), std::string::npos) << sent();
  EXPECT_EQ(vars["@a"], "5");
  EXPECT_EQ(vars["@b"], "hi there");
  EXPECT_EQ(vars["@text"], "in text");
  EXPECT_EQ(vars["@Compute"], "1");
  EXPECT_EQ(vars["@TT_CALLED_FCTN"], "Compute");
  EXPECT_EQ(notified, 1);

  // An argument of the wrong type fails the request; nothing is stored.
  vars.erase("@Compute");
  p = send({"--dest=org.corvane.ToolTalk.Compute", "/org/corvane/ToolTalk", "org.corvane.ToolTalk.Compute",
            "string:5", "string:x", "string:y"});
  ASSERT_TRUE(pump_until([&] { return p->ended(); }));
  EXPECT_NE(p->status(), 0);
  EXPECT_NE(sent().find("tt_message_arg_ival"), std::string::npos) << sent();
  EXPECT_EQ(vars.count("@Compute"), 0u);
}

TEST_F(Tooltalk, RequestsAnsweredByAPeer) {
  std::string script = testkit::env("RUNSHOW_SOURCE_DIR") + "/tests/support/ttpeer.py";
  std::string out = tmp.file("peer.out");
  pbus::Peer py({"/usr/bin/python3", script}, out);
  ASSERT_TRUE(pump_until([&] { return has(out, "ready"); }, 10000)) << testkit::read_file(out);

  vars["@in"] = "stressed";
  EXPECT_EQ(cvtt_request("Echo(@in, in int 20, out @back, out int @n)", 1, 1, get_var, set_var, 5000), nullptr);
  EXPECT_EQ(vars["@back"], "desserts");
  EXPECT_EQ(vars["@n"], "41");

  // A request nobody asked for, arriving while the request waits, is
  // refused on its own; the waiting request still ends well.
  EXPECT_EQ(cvtt_request("Stray(calm, out @back)", 1, 1, get_var, set_var, 5000), nullptr);
  EXPECT_EQ(vars["@back"], "CALM");

  // A count of 3 sends three times, each after the previous answer; 0 and
  // counts below -1 send once instead of without end.
  const struct {
    int count, sends;
  } repeats[] = {{3, 3}, {1, 1}, {0, 1}, {-7, 1}};
  int before = 1;
  for (auto r : repeats) {
    EXPECT_EQ(cvtt_request("Echo(x, in int 0, out @back, out int @n)", r.count, 1, get_var, set_var, 5000), nullptr);
    EXPECT_EQ(std::stoi(vars["@n"]), before + r.sends) << "count " << r.count;
    before += r.sends;
  }

  // No answer in time: the text starts with TIMEOUT, the run's timer ends.
  auto t = std::chrono::steady_clock::now();
  xtimers::forget();
  const char *err = cvtt_request("Never(x)", 1, 1, get_var, set_var, 1000);
  ASSERT_NE(err, nullptr);
  EXPECT_STREQ(err, "TIMEOUT - Tooltalk Call 'Never' Timed Out");
  EXPECT_GE(std::chrono::steady_clock::now() - t, std::chrono::milliseconds(900));
  ASSERT_EQ(xtimers::asked_for(1000).size(), 1u);
  EXPECT_TRUE(xtimers::asked_for(1000)[0].fired);
  EXPECT_EQ(terminated, 1);

  // A handler that is not there: the failed state with the bus's reason.
  err = cvtt_request("Nobody(x)", 1, 1, get_var, set_var, 5000);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(std::string(err).rfind("Error: Request Failed\norg.freedesktop.DBus.Error.", 0), 0u) << err;
  EXPECT_NE(std::string(err).find("org.corvane.ToolTalk.Nobody"), std::string::npos) << err;
  // A display without a server has no session.
  err = cvtt_request(("<session=-d " + unused_display() + "> Echo(x)").c_str(), 1, 1, get_var, set_var, 5000);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(std::string(err).rfind("Error: tt_X_session\n", 0), 0u) << err;
  // The session of the test's own display is the bus of the environment.
  EXPECT_EQ(cvtt_request(("<session=-d " + std::string(DisplayString(top_display)) +
                          "> Echo(ab, in int 1, out @back, out int @n)").c_str(),
                         1, 1, get_var, set_var, 5000),
            nullptr);
  EXPECT_EQ(vars["@back"], "ba");
  // The HANDLER modifier addresses a bus name of its own.
  EXPECT_EQ(cvtt_request("<handler=org.corvane.ToolTalk.Echo> Echo(ab, in int 1, out @back, out int @n)", 1, 1,
                         get_var, set_var, 5000),
            nullptr);
  EXPECT_EQ(vars["@back"], "ba");
}

// A request of this process to its own pattern, repeated, and the limits of
// the pattern table.
TEST_F(Tooltalk, PatternsOfOneRun) {
  for (int i = 1; i <= CVTT_MAX_PATTERNS; ++i) {
    std::string text = "<observe notice> Tell" + std::to_string(i) + "(@v)";
    ASSERT_EQ(cvtt_register(text.c_str(), nullptr, get_var, set_var, 0), nullptr) << i;
  }
  EXPECT_STREQ(cvtt_register("<observe notice> Tell31(@v)", nullptr, get_var, set_var, 0),
               "Too Many Registered Patterns");
  EXPECT_EQ(cvtt_unregister("<observe notice> Tell3(@other)", 0), nullptr);
  EXPECT_STREQ(cvtt_unregister("<observe notice> Tell3(@v)", 0), "Attempt To Unregister A Pattern Not Registered");
  EXPECT_STREQ(cvtt_register("Ask(@a, literal)", nullptr, get_var, set_var, 0),
               "Argument Values Must Be Variables 'Ask'");
  const char *err = cvtt_register("<notice> ABCDEFGHIJKLMNOPQRSTUVWXYZ(in int @k)", count_notify, get_var, set_var, 0);
  ASSERT_EQ(err, nullptr) << err;

  send({"--type=signal", "/org/corvane/ToolTalk", "org.corvane.ToolTalk.ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                        "int32:-3"});
  ASSERT_TRUE(pump_until([&] { return notified == 1; }));
  EXPECT_EQ(vars["@k"], "-3");
  // The flag variable is "@" and the first 23 characters of the operation.
  EXPECT_EQ(vars["@ABCDEFGHIJKLMNOPQRSTUVW"], "1");
}

TEST_F(Tooltalk, OwnRequestRepeatedAndPatternsLeaveWithTheRun) {
  vars["@out"] = "0";
  ASSERT_EQ(cvtt_register("Self(in int @in, out int @out)", count_notify, get_var, set_var, 0), nullptr);
  EXPECT_EQ(cvtt_request("Self(in int 9, out int @got)", 3, 1, get_var, set_var, 5000), nullptr);
  EXPECT_EQ(notified, 3);
  EXPECT_EQ(vars["@in"], "9");
  EXPECT_EQ(vars["@got"], "0");

  // Leaving the session (the end of a run) releases the handler's name.
  EXPECT_EQ(cvtt_quit(0), nullptr);
  EXPECT_STREQ(cvtt_session(), "");
  pbus::Peer *p = send({"--dest=org.corvane.ToolTalk.Self", "/org/corvane/ToolTalk", "org.corvane.ToolTalk.Self",
                        "int32:1"});
  ASSERT_TRUE(pump_until([&] { return p->ended(); }));
  EXPECT_NE(p->status(), 0);
  EXPECT_NE(sent().find("ServiceUnknown"), std::string::npos) << sent();
}

// Two handlers of one operation: the second takes over when the first leaves.
TEST_F(Tooltalk, QueuedHandlerTakesOver) {
  std::string out = tmp.file("first.out");
  pbus::Peer first({"/usr/bin/python3", "-c",
                    "import dbus, time\n"
                    "b = dbus.SessionBus()\n"
                    "b.request_name('org.corvane.ToolTalk.Turn')\n"
                    "print('owner', flush=True)\n"
                    "time.sleep(30)\n"},
                   out);
  ASSERT_TRUE(pump_until([&] { return has(out, "owner"); }, 10000));
  ASSERT_EQ(cvtt_register("Turn(@x)", count_notify, get_var, set_var, 0), nullptr);
  first.stop();
  pbus::Peer *p = send({"--dest=org.corvane.ToolTalk.Turn", "/org/corvane/ToolTalk", "org.corvane.ToolTalk.Turn",
                        "string:mine"});
  ASSERT_TRUE(pump_until([&] { return p->ended(); }));
  EXPECT_EQ(p->status(), 0) << sent();
  EXPECT_EQ(vars["@x"], "mine");
}

// A bus stopped as Control+Z stops it reads nothing: a request larger than
// the socket takes is written in slices as the bus takes them while the
// request waits, so its time-out ends the wait while the bus is still
// stopped, and leaving the session and closing the connection wait on it
// neither.
TEST_F(Tooltalk, ALargeRequestToAStoppedBusTimesOut) {
  vars["@big"] = std::string(1 << 20, 'q');
  ASSERT_EQ(cvtt_register("Kept(in string @k)", nullptr, get_var, set_var, 0), nullptr);
  kill(bus->pid(), SIGSTOP);
  // Lets the stopped bus go on when the test has not ended the guard first,
  // so that a wait on the bus ends instead of never and shows as the guard
  // having fired.
  runkit::Guard guard(60, [pid = bus->pid()] { kill(pid, SIGCONT); });
  xtimers::forget();
  const char *err = cvtt_request("Never(@big)", 1, 1, get_var, set_var, 1000);
  ASSERT_NE(err, nullptr);
  EXPECT_STREQ(err, "TIMEOUT - Tooltalk Call 'Never' Timed Out");
  ASSERT_EQ(xtimers::asked_for(1000).size(), 1u);
  EXPECT_TRUE(xtimers::asked_for(1000)[0].fired) << "the time-out ended the wait";
  EXPECT_EQ(cvtt_quit(0), nullptr);
  EXPECT_EQ(cvtt_quit(1), nullptr);
  EXPECT_FALSE(guard.end()) << "the bus had to go on for the request to end";
  kill(bus->pid(), SIGCONT);
}

}  // namespace
