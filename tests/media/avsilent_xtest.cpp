// Inside the run time: a stand-alone media server that was stopped (as
// Control+Z in its terminal stops it) while a run uses it. The user's
// escape ends the wait for it, and the end of the run waits for it once,
// not once a command. Without the escape the audio icon is answered after
// the server's limit with a report, the flow goes on, and its next command
// plays through a server of the program's own. avpoke stands in for every
// driver.
#include "tests/icons/rwharness.h"

#include <signal.h>

#include <string>
#include <vector>

#include "lib/avclient.h"
#include "tests/media/mmkit.h"
#include "tests/support/xtimers.h"

using rwh::Flow;
using rwh::run_flow;

namespace {

// The limits the client asks for, as the toolkit's time-outs.
constexpr unsigned long PROBE_AFTER_MS = 5000, SILENCE_MS = 15000, CLOSING_MS = 2000;

pid_t standalone = -1;

// Lets the stopped server go on, so that a wait that no limit ends still
// ends, with the server's answer, instead of never.
void guard_silence(XtPointer, XtIntervalId *) { kill(-standalone, SIGCONT); }

// The audio icon: "playall" a file.
Flow &audio(Flow &f, const std::string &file) { return f.add(5, "audio", {Flow::text(file), "slot id=200", "slot id=0"}); }

// Whether the first time-out asked for the interval fired.
bool first_fired(unsigned long interval) {
  const std::vector<xtimers::Timer> asked = xtimers::asked_for(interval);
  return !asked.empty() && asked[0].fired;
}

TEST(StoppedServer, TheEscapeEndsTheWaitThenTheLimitReportsAndAServerOfOurOwnPlays) {
  testkit::TempDir dir;
  const std::string drivers = mmtest::poke_programs(dir, "drivers", true);
  ASSERT_FALSE(drivers.empty());
  const int port = mmtest::free_port();
  mmtest::Server server(drivers, port, {"-s"});
  standalone = server.pid();
  ASSERT_TRUE(mmtest::point_client_at(port));

  // The drivers (and a server of the program's own) come from here.
  char reply[1280] = "";
  ASSERT_EQ(call_avhost_command(top_display, ("avhost binary " + drivers).c_str(), reply, sizeof reply), 1) << reply;
  ASSERT_EQ(call_avhost(top_display, "Audio open x.aiff", reply, sizeof reply), 1) << reply;
  ASSERT_FALSE(mmtest::children_named(standalone, "aurix").empty()) << "the run uses the stand-alone server";
  kill(-standalone, SIGSTOP);

  // The escape, typed while the audio icon waits.
  {
    SCOPED_TRACE("escape");
    pid_t typist = -1;
    rwh::probe() = [&](const std::string &name, IcoPacket *) {
      if (name != "type") return;
      rwh::point_into_window();
      typist = rwh::escape_later("0.5");
    };
    xtimers::forget();
    XtIntervalId guard = XtAppAddTimeOut(AppContext, 60000, guard_silence, nullptr);
    Flow f;
    f.create("w", "100,100,300,200").probe("type");
    run_flow(audio(f, "a.aiff").probe("after"));
    XtRemoveTimeOut(guard);
    rwh::reap(typist);
    EXPECT_EQ(rwh::probes_reached(), std::vector<std::string>{"type"}) << "the run ends";
    // The escape ended the wait before the server was asked whether it is
    // there, and before the guard let it go on.
    EXPECT_EQ(xtimers::asked_for(PROBE_AFTER_MS).size(), 1u);
    EXPECT_FALSE(first_fired(PROBE_AFTER_MS));
    EXPECT_FALSE(xtimers::asked(guard_silence)[0].fired);
    // The end of the run stopped the device with a limit, once: after the
    // first closing command went unanswered, the rest were not waited for.
    EXPECT_EQ(xtimers::asked_for(CLOSING_MS).size(), 1u);
    EXPECT_TRUE(first_fired(CLOSING_MS));
  }

  // No escape: the server is given up after its limit.
  {
    SCOPED_TRACE("limit");
    int again = -1;
    rwh::probe() = [&](const std::string &name, IcoPacket *) {
      if (name == "after") again = call_avhost(top_display, "Audio playall b.aiff", reply, sizeof reply);
    };
    xtimers::forget();
    XtIntervalId guard = XtAppAddTimeOut(AppContext, 90000, guard_silence, nullptr);
    Flow f;
    f.create("w", "100,100,300,200");
    run_flow(audio(f, "a.aiff").probe("after"));
    XtRemoveTimeOut(guard);
    EXPECT_FALSE(xtimers::asked(guard_silence)[0].fired) << "no limit ended the wait";
    // Asked whether it is there, then given up when it said nothing (the
    // later waits are the next command's, on the program's own server).
    EXPECT_TRUE(first_fired(PROBE_AFTER_MS));
    EXPECT_TRUE(first_fired(SILENCE_MS));
    EXPECT_EQ(rwh::reports(), std::vector<std::string>{"avhost FAILURE\n   Not Answering"});
    // The flow went on, and its next command played through a server that
    // the program started for itself.
    EXPECT_EQ(rwh::probes_reached(), std::vector<std::string>{"after"});
    EXPECT_EQ(again, 1) << reply;
    std::vector<int> own = mmtest::children_named(getpid(), "avhost");
    std::erase(own, standalone);
    EXPECT_EQ(own.size(), 1u);
    if (!own.empty()) {
      EXPECT_FALSE(mmtest::children_named(own[0], "aurix").empty());
    }
  }
  call_avhost_quit(top_display);
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
