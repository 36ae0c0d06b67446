// The ToolTalk icon in flows on a private session bus: a flow that
// registered a handler pattern answers dbus-send with its variables, a
// flow's waiting request is answered by a python3-dbus peer, a request
// without an answer times out into @_TIMEOUT, the repeat count, and the
// pattern table's limit.
#include "tests/core/qdflow.h"

#include "tests/support/privatebus.h"

namespace {

using flowkit::get;
constexpr std::uint16_t T_TOOLTALK = 95, T_PAUSE = 85;
constexpr std::uint16_t REQUEST = 368, REGISTER = 369, UNREGISTER = 370, YES = 264, NO = 265;

int tooltalk(Flow &f, std::uint16_t verb, const std::string &text, bool wait = false, const std::string &count = "1",
             const std::string &seconds = "5") {
  return f.add(T_TOOLTALK, {W(verb), T(text), W(wait ? YES : NO), T(count), T(seconds)});
}
// Links the icons of a flow in the order they were added.
void chain(Flow &f) {
  for (std::size_t i = 1; i < f.file.icons.size(); ++i) f[static_cast<int>(i)].next = static_cast<std::uint16_t>(i + 1);
}

bool has(const std::string &path, const std::string &text) {
  return testkit::read_file(path).find(text) != std::string::npos;
}

void press_escape(XtPointer, XtIntervalId *) { rwh::put_back_escape(); }

struct TooltalkIcon : ::testing::Test {
  static void SetUpTestSuite() { flowkit::load_messages(); }
  void SetUp() override {
    flowkit::clear_variables();
    bus = std::make_unique<pbus::Bus>();
    ASSERT_FALSE(bus->address().empty());
  }
  void TearDown() override {
    bus.reset();
    flowkit::clear_variables();
  }
  std::unique_ptr<pbus::Bus> bus;
};

TEST_F(TooltalkIcon, HandlerPatternAnswersDbusSend) {
  std::string out = rwh::tmp().file("send.out");
  // dbus-send starts while the flow pauses after registering.
  pbus::Peer send({"/bin/sh", "-c",
                   "sleep 0.5; exec dbus-send --session --print-reply --dest=org.corvane.ToolTalk.Sum "
                   "/org/corvane/ToolTalk org.corvane.ToolTalk.Sum int32:40 string:'two words'"},
                  out);
  Flow f;
  f.variable("@C", "'forty-two'");
  tooltalk(f, REGISTER, "Sum(in int @A, in string @B, out @C, out @D)");
  f.add(T_PAUSE, {T("1.5")});
  chain(f);
  run_course(f);
  ASSERT_TRUE(rwh::pump_until([&] { return send.ended(); }, 20000));
  EXPECT_EQ(send.status(), 0) << testkit::read_file(out);
  EXPECT_TRUE(has(out, "   string \"forty-two\"\n   string \"(NULL)\"")) << testkit::read_file(out);
  EXPECT_EQ(get("@A"), "40");
  EXPECT_EQ(get("@B"), "two words");
  EXPECT_EQ(get("@Sum"), "1");
  EXPECT_EQ(get("@TT_CALLED_FCTN"), "Sum");
  EXPECT_TRUE(rwh::reports().empty()) << rwh::reports()[0];

  // The run is over: its pattern went with it.
  auto r = testkit::run({"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.corvane.ToolTalk.Sum",
                         "/org/corvane/ToolTalk", "org.corvane.ToolTalk.Sum", "int32:1", "string:x"});
  EXPECT_NE(r.status, 0);
}

TEST_F(TooltalkIcon, RequestsAnsweredTimedOutAndRepeated) {
  std::string ready = rwh::tmp().file("peer.out");
  pbus::Peer peer({"/usr/bin/python3", testkit::env("RUNSHOW_SOURCE_DIR") + "/tests/support/ttpeer.py"}, ready);
  ASSERT_TRUE(rwh::pump_until([&] { return has(ready, "ready"); }, 10000)) << testkit::read_file(ready);

  {
    Flow f;
    f.variable("@IN", "'drawer'");
    tooltalk(f, REQUEST, "Echo(@IN, in int 20, out @BACK, out int @N)", true);
    chain(f);
    run_course(f);
    EXPECT_EQ(get("@BACK"), "reward");
    EXPECT_EQ(get("@N"), "41");
    EXPECT_EQ(get("@_TIMEOUT"), "0");
  }
  // Three sends, then an empty count: once (not without end).
  for (auto [count, calls] : {std::pair<const char *, int>{"3", 4}, {"", 5}, {"0", 6}}) {
    Flow f;
    tooltalk(f, REQUEST, "Echo(x, in int 0, out @BACK, out int @N)", true, count);
    run_course(f);
    EXPECT_EQ(get("@N"), std::to_string(calls)) << "count '" << count << "'";
  }
  {
    Flow f;
    tooltalk(f, REQUEST, "Never(x)", true, "1", "5");
    double took = run_course(f);
    EXPECT_GE(took, 4.9);
    const std::vector<xtimers::Timer> wait = xtimers::asked_for(5000);
    ASSERT_EQ(wait.size(), 1u);
    EXPECT_TRUE(wait[0].fired);
    ASSERT_EQ(rwh::reports().size(), 1u);
    EXPECT_EQ(rwh::reports()[0], "TIMEOUT - Tooltalk Call 'Never' Timed Out");
    EXPECT_EQ(get("@_TIMEOUT"), "1");
  }
  {
    // The user escape ends a waiting request and the run.
    Flow f;
    tooltalk(f, REQUEST, "Never(x)", true, "-1", "5");
    f.variable("@AFTER", "'yes'");
    chain(f);
    // The key once the request waits.
    xtimers::on_ask() = [](const xtimers::Timer &t) {
      if (t.interval == 5000) XtAppAddTimeOut(AppContext, 200, press_escape, nullptr);
    };
    run_course(f);
    xtimers::on_ask() = nullptr;
    const std::vector<xtimers::Timer> wait = xtimers::asked_for(5000);
    ASSERT_EQ(wait.size(), 1u);
    EXPECT_TRUE(wait[0].removed && !wait[0].fired) << "the key ended the wait, not its time-out";
    EXPECT_EQ(get("@AFTER"), "(missing)");
  }
  {
    // The next ToolTalk icon starts again from "0".
    Flow f;
    f.add(T_TOOLTALK, {W(YES), T("Echo(x)"), W(NO), T("1"), T("5")});
    run_course(f);
    ASSERT_EQ(rwh::reports().size(), 1u);
    EXPECT_EQ(rwh::reports()[0], "Invalid Tooltalk Function");
    EXPECT_EQ(get("@_TIMEOUT"), "0");
  }
}

// Ends the run (as the user escape does) once the peer has ended.
pbus::Peer *watched = nullptr;
void escape_when_done(XtPointer, XtIntervalId *) {
  if (watched && watched->ended()) press_escape(nullptr, nullptr);
  else XtAppAddTimeOut(AppContext, 50, escape_when_done, nullptr);
}

// Whatever a peer sends to a registered handler (a text longer than a
// variable holds, a megabyte, wrong types, no arguments, sixty of them, a
// member nobody registered, a call of an operation whose names are longer
// than the store's), it gets an answer at once and the run shows no
// report: nothing it sends stops the presentation or waits for OK.
TEST_F(TooltalkIcon, HandlerTakesWhateverAPeerSends) {
  const std::string out = rwh::tmp().file("hostile.out");
  pbus::Peer peer({"/usr/bin/python3", "-c",
                   "import dbus, time\n"
                   "bus = dbus.SessionBus()\n"
                   "name = 'org.corvane.ToolTalk.Echo'\n"
                   "last = 'org.corvane.ToolTalk.EchoUnderAVeryLongOperationName'\n"
                   "while not bus.name_has_owner(last): time.sleep(0.05)\n"
                   "def call(what, member, sig, *args):\n"
                   "    try:\n"
                   "        bus.call_blocking(name, '/org/corvane/ToolTalk', 'org.corvane.ToolTalk', member, sig,"
                   " args, timeout=10)\n"
                   "        print(what, 'answered', flush=True)\n"
                   "    except dbus.DBusException as e:\n"
                   "        print(what, 'refused', e.get_dbus_name(), flush=True)\n"
                   "call('70000', 'Echo', 's', 'x' * 70000)\n"
                   "call('megabyte', 'Echo', 's', 'm' * 1048576)\n"
                   "call('int', 'Echo', 'i', 7)\n"
                   "call('none', 'Echo', '')\n"
                   "call('sixty', 'Echo', 's' * 60, *(['sixty'] * 60))\n"
                   "call('unknown', 'Nobody', 's', 'x')\n"
                   "call('last', 'Echo', 's', 'last')\n"
                   "name += 'Keep'\n"
                   "call('kept', 'EchoKeep', 's', 'k' * 70000)\n"
                   "name = last\n"
                   "call('long names', 'EchoUnderAVeryLongOperationName', 's', 'named')\n"},
                  out);
  Flow f;
  tooltalk(f, REGISTER, "Echo(in string @E)");
  tooltalk(f, REGISTER, "EchoKeep(in string @K)");
  // Names longer than the store holds: the operation's flag and a variable.
  tooltalk(f, REGISTER, "EchoUnderAVeryLongOperationName(in string @AVeryLongVariableNameIndeed)");
  f.add(T_PAUSE, {T("120")});
  chain(f);
  watched = &peer;
  XtAppAddTimeOut(AppContext, 50, escape_when_done, nullptr);
  run_course(f);
  watched = nullptr;
  ASSERT_TRUE(peer.ended());
  EXPECT_EQ(testkit::read_file(out),
            "70000 answered\n"
            "megabyte answered\n"
            "int refused org.corvane.ToolTalk.Failed\n"
            "none refused org.corvane.ToolTalk.Failed\n"
            "sixty answered\n"
            "unknown refused org.corvane.ToolTalk.Failed\n"
            "last answered\n"
            "kept answered\n"
            "long names answered\n");
  EXPECT_TRUE(rwh::reports().empty()) << rwh::reports()[0];
  EXPECT_EQ(get("@E"), "last");
  // What does not fit a variable is cut to what one holds, and so is a
  // name longer than a name holds.
  EXPECT_EQ(get("@K"), std::string(VAR_VALUE_MAX, 'k'));
  EXPECT_EQ(get("@AVeryLongVariableN"), "named");
  EXPECT_EQ(get("@EchoUnderAVeryLong"), "1");
}

// The session bus is stopped (as Control+Z stops it): joining it would wait
// for its side of the authentication for good. The user's escape ends that
// wait and the run; without it the icon reports the silent bus after its
// limit and the flow goes on. A guard of the test's own lets the bus go on
// when neither ended the wait, so that it ends instead of never.
TEST_F(TooltalkIcon, AStoppedBusEndsAtTheEscapeOrIsReportedAfterItsLimit) {
  const pid_t daemon = bus->pid();
  ASSERT_GT(daemon, 0);
  kill(daemon, SIGSTOP);
  runkit::Guard guard(60, [daemon] { kill(daemon, SIGCONT); });
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "escape" : "limit");
    flowkit::clear_variables();
    Flow f;
    tooltalk(f, REQUEST, "Echo(x)", true, "1", "0");
    f.variable("@AFTER", "'yes'");
    chain(f);
    if (escape)
      xtimers::on_ask() = [](const xtimers::Timer &t) {
        if (t.interval == 15000) XtAppAddTimeOut(AppContext, 200, press_escape, nullptr);
      };
    run_course(f);
    xtimers::on_ask() = nullptr;
    const std::vector<xtimers::Timer> wait = xtimers::asked_for(15000);
    ASSERT_EQ(wait.size(), 1u);
    if (escape) {
      EXPECT_TRUE(wait[0].removed && !wait[0].fired) << "the key ended the wait, not its limit";
      EXPECT_EQ(get("@AFTER"), "(missing)");
    } else {
      EXPECT_TRUE(wait[0].fired);
      EXPECT_EQ(rwh::reports(),
                std::vector<std::string>{"Error: tt_open\nthe session bus did not answer within 15 seconds"});
      EXPECT_EQ(get("@AFTER"), "yes");
    }
  }
  EXPECT_FALSE(guard.end()) << "the bus had to go on for the wait to end";
  kill(daemon, SIGCONT);
}

// The bus is stopped while the flow pauses between two registrations: the
// second waits for the bus's answer in a wait of its own that ends at the
// user's escape (before, libdbus waited 25 seconds for it and again for
// every name the run's end gave back), with no report of the ended wait,
// and the run's end leaves the stopped bus without waiting on it.
TEST_F(TooltalkIcon, ARegistrationOnAStoppedBusEndsAtTheEscape) {
  const pid_t daemon = bus->pid();
  ASSERT_GT(daemon, 0);
  runkit::Guard guard(60, [daemon] { kill(daemon, SIGCONT); });
  static pid_t stopped;
  stopped = daemon;
  const struct {
    const char *what, *second;
  } kinds[] = {{"a handler pattern (the bus's RequestName)", "Second(in int @S)"},
               {"an observer pattern (the bus's AddMatch)", "<observe> Second(in int @S)"}};
  for (const auto &k : kinds) {
    SCOPED_TRACE(k.what);
    flowkit::clear_variables();
    kill(daemon, SIGCONT);
    Flow f;
    tooltalk(f, REGISTER, "First(in int @F)");
    f.add(T_PAUSE, {T("0.25")});
    tooltalk(f, REGISTER, k.second);
    f.variable("@AFTER", "'yes'");
    chain(f);
    xtimers::on_ask() = [](const xtimers::Timer &t) {
      if (t.interval == 250) kill(stopped, SIGSTOP);
      // The second registration's wait on the bus, once the bus is stopped.
      if (t.interval == 15000 && xtimers::asked_for(250).size() == 1)
        XtAppAddTimeOut(AppContext, 200, press_escape, nullptr);
    };
    run_course(f);
    xtimers::on_ask() = nullptr;
    const std::vector<xtimers::Timer> waits = xtimers::asked_for(15000);
    EXPECT_GE(waits.size(), 2u) << "each registration waits on the bus with a limit";
    if (!waits.empty()) {
      EXPECT_TRUE(waits.back().removed && !waits.back().fired) << "the key ended the wait, not its limit";
    }
    EXPECT_EQ(get("@AFTER"), "(missing)");
    EXPECT_TRUE(rwh::reports().empty()) << rwh::reports()[0];
  }
  EXPECT_FALSE(guard.end()) << "the bus had to go on for the run to end";
  kill(daemon, SIGCONT);
  // The bus took the first row's ended registration when it went on (the
  // second row's own registrations were answered after it), and the undo
  // that followed it: the handler's name is nobody's.
  auto r = testkit::run({"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                         "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                         "string:org.corvane.ToolTalk.Second"});
  EXPECT_NE(r.out.find("boolean false"), std::string::npos) << r.out << r.err;
}

TEST_F(TooltalkIcon, ThirtyFirstPatternIsRefused) {
  Flow f;
  for (int i = 1; i <= 31; ++i) tooltalk(f, REGISTER, "<observe notice> Note" + std::to_string(i) + "(@V)");
  tooltalk(f, UNREGISTER, "<observe notice> Note30(@V)");
  tooltalk(f, UNREGISTER, "<observe notice> Note30(@V)");
  chain(f);
  run_course(f);
  ASSERT_EQ(rwh::reports().size(), 2u);
  EXPECT_EQ(rwh::reports()[0], "Too Many Registered Patterns");
  EXPECT_EQ(rwh::reports()[1], "Attempt To Unregister A Pattern Not Registered");
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
