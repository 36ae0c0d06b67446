// A session bus stopped in the middle of a run (as Control+Z stops it in its
// terminal) never holds the run. runshow runs a flow that registers handler
// patterns and takes a text from a peer; once the flow shows its "Go" box
// the bus is stopped, and the box is answered. The flow then waits on a
// request that nobody can answer: Control+Shift+E ends that wait and the
// run; a request's time-out box answers a click on its OK and the run goes
// on to its next box; the end of the run leaves the bus without waiting on
// it. Every case ends with runshow's own end while the bus is still stopped:
// the bus goes on only in the teardown.
//
// The flow offers several services: before, each handler name it gave back
// at its end was a wait of its own on the stopped bus, and a request too
// large for the socket waited to be written for good.
#include <gtest/gtest.h>
#include <signal.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "tests/support/privatebus.h"
#include "tests/support/qdwriter.h"
#include "tests/support/runkit.h"
#include "tests/support/testkit.h"

using testkit::run;

namespace {

constexpr std::uint16_t T_CLEAR = 86, T_TOOLTALK = 95, T_BOX = 55, T_SAVE = 53;
constexpr std::uint16_t REQUEST = 368, REGISTER = 369, YES = 264, NO = 265, ONE_VARIABLE = 230;

std::string runshow() { return testkit::env("RUNSHOW_BIN"); }

// Whether the window still shows.
bool visible(const std::string &id) {
  const std::vector<std::string> shown = runkit::visible_windows(".*");
  return std::find(shown.begin(), shown.end(), id) != shown.end();
}

// Clicks the OK of a report box (its only button, centred at its foot);
// true once the box has gone.
bool click_ok(const std::string &title) {
  const std::string id = runkit::find_window(title);
  if (id.empty()) return false;
  auto g = runkit::xdo({"getwindowgeometry", "--shell", id}).out;
  auto number = [&](const std::string &key) {
    const std::size_t at = g.find(key + "=");
    return at == std::string::npos ? 0 : std::stoi(g.substr(at + key.size() + 1));
  };
  const int width = number("WIDTH"), height = number("HEIGHT");
  runkit::point_at(id, width / 2, height - 29);
  runkit::xdo({"click", "1"});
  // The box goes once the click is taken (a guard against one never taken).
  return runkit::wait_until([&] { return !visible(id); }, 40, 100);
}

qdw::Slot T(const std::string &text) {
  qdw::Slot s;
  s.data = text;
  return s;
}
qdw::Slot W(std::uint16_t id) {
  qdw::Slot s;
  s.id = id;
  return s;
}

enum class Person { Escape, ClickTimeoutBox, Nothing };

struct Case {
  const char *what;
  std::string request;   // the request's text; empty: the flow sends none
  const char *seconds;   // its time-out (0: none)
  Person person;
};

// A text of 60,000 bytes given nineteen times: more than the socket takes.
const std::string large = [] {
  std::string t = "Pass(@BIG";
  for (int i = 1; i < 19; ++i) t += ", @BIG";
  return t + ")";
}();

const Case cases[] = {
    {"Control+Shift+E while a request waits without a time-out", "Echo(x)", "0", Person::Escape},
    {"Control+Shift+E while a request too large for the socket waits", large, "0", Person::Escape},
    {"the time-out box of a request", "Echo(x)", "5", Person::ClickTimeoutBox},
    {"the time-out box of a request too large for the socket", large, "5", Person::ClickTimeoutBox},
    {"the end of a flow that registered patterns", "", "", Person::Nothing},
};

// The flow: a run window, the patterns, the "Go" box, the request, then
// @_TIMEOUT saved into `saved` and an "After" box.
std::string flow(const Case &c, const std::string &saved) {
  qdw::File f;
  auto add = [&](std::uint16_t type, std::vector<qdw::Slot> slots) {
    qdw::Icon ic;
    ic.type = type;
    ic.name = "icon" + std::to_string(f.icons.size() + 1);
    ic.slots = std::move(slots);
    if (!f.icons.empty()) f.icons.back().next = static_cast<std::uint16_t>(f.icons.size() + 1);
    f.icons.push_back(ic);
  };
  add(T_CLEAR, {T("white")});
  add(T_TOOLTALK, {W(REGISTER), T("Take(in string @BIG)"), W(NO), T("1"), T("5")});
  for (int i = 1; i <= 7; ++i)
    add(T_TOOLTALK, {W(REGISTER), T("Offer" + std::to_string(i) + "(in int @N)"), W(NO), T("1"), T("5")});
  add(T_BOX, {T("Go on?"), T("Go"), W(0), W(0), T("")});
  if (!c.request.empty()) add(T_TOOLTALK, {W(REQUEST), T(c.request), W(YES), T("1"), T(c.seconds)});
  add(T_SAVE, {T(saved), W(ONE_VARIABLE), T("@_TIMEOUT")});
  add(T_BOX, {T("The end"), T("After"), W(0), W(0), T("")});
  return qdw::write(f);
}

TEST(StoppedBus, NeverHoldsTheRun) {
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    testkit::TempDir dir;
    pbus::Bus bus;
    ASSERT_FALSE(bus.address().empty());
    const std::string qd = dir.file("flow.qd"), saved = dir.file("after.var");
    testkit::write_file(qd, flow(c, saved));
    // A guard far beyond a run that waits on nothing.
    auto result = std::async(std::launch::async, [&] { return run({runshow(), qd}, dir.path(), {}, 90); });

    const std::string go = runkit::find_window("Go");
    EXPECT_FALSE(go.empty()) << "no \"Go\" box";
    // The peer's text goes to the flow while its box waits.
    auto sent = run({"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.corvane.ToolTalk.Take",
                     "/org/corvane/ToolTalk", "org.corvane.ToolTalk.Take", "string:" + std::string(60000, 'b')},
                    "", {}, 30);
    EXPECT_EQ(sent.status, 0) << sent.out << sent.err;
    kill(bus.pid(), SIGSTOP);
    EXPECT_TRUE(runkit::keys_to("Go", "Return"));

    switch (c.person) {
      case Person::Escape: {
        const std::string window = runkit::find_window("Corvane Run Window");
        EXPECT_FALSE(window.empty());
        runkit::point_at(window, 40, 40);
        runkit::xdo({"key", runkit::ESCAPE_KEYS});
        break;
      }
      case Person::ClickTimeoutBox:
        EXPECT_TRUE(click_ok(" ")) << "the time-out box took no click";
        EXPECT_TRUE(runkit::keys_to("After", "Return")) << "the run did not go on";
        break;
      case Person::Nothing:
        EXPECT_TRUE(runkit::keys_to("After", "Return"));
        break;
    }
    auto r = result.get();
    EXPECT_FALSE(r.timed_out) << "the run waited on the stopped bus";
    if (c.person == Person::Escape) {
      EXPECT_FALSE(testkit::file_exists(saved)) << "the escape, not the wait's end, ended the run";
    } else {
      const std::string timeout = c.person == Person::ClickTimeoutBox ? "1" : "0";
      EXPECT_EQ(testkit::read_file(saved), "@_TIMEOUT\n" + timeout + "\n");
    }
    kill(bus.pid(), SIGCONT);
  }
}

}  // namespace
