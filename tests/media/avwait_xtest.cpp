// Inside the run time: a media command whose driver never answers waits in
// the event loop, and the user's escape key ends that wait and the run.
// avhost runs stand-alone on the test's port; its CD driver reads nothing
// and answers nothing.
#include "tests/icons/rwharness.h"

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/avclient.h"
#include "tests/media/mmkit.h"
#include "tests/support/xtimers.h"

using rwh::Flow;
using rwh::run_flow;

namespace {

pid_t server_pid = -1;

pid_t silent_driver() {
  const std::vector<int> found = mmtest::children_named(server_pid, "sleep");
  return found.empty() ? -1 : found[0];
}

// Kills the silent driver, so that a wait the escape key did not end ends
// with the server's failure reply instead of never.
void end_silence(XtPointer, XtIntervalId *) {
  if (silent_driver() > 0) kill(silent_driver(), SIGKILL);
}

TEST(ClientWait, EndsOnTheUserEscape) {
  testkit::TempDir dir;
  const std::string drivers = dir.file("drivers");
  ASSERT_EQ(mkdir(drivers.c_str(), 0700), 0);
  testkit::write_file(drivers + "/diskel", "#!/bin/sh\nexec sleep 600\n");
  chmod((drivers + "/diskel").c_str(), 0700);
  const int port = mmtest::free_port();
  mmtest::Server server(drivers, port, {"-s"});
  server_pid = server.pid();
  ASSERT_TRUE(mmtest::point_client_at(port));

  char reply[1280] = "";
  ASSERT_EQ(call_avhost_command(top_display, ("avhost binary " + drivers).c_str(), reply, sizeof reply), 1) << reply;

  int result = -1;
  double took = -1;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name != "wait") return;
    rwh::point_into_window();
    const pid_t typist = rwh::escape_later("0.5");
    XtIntervalId guard = XtAppAddTimeOut(AppContext, 8000, end_silence, nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    result = call_avhost(top_display, "CDAudio CdStatus", reply, sizeof reply);
    took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    XtRemoveTimeOut(guard);
    rwh::reap(typist);
  };
  xtimers::forget();
  run_flow(Flow().create("w", "100,100,300,200").probe("wait").probe("after"));

  EXPECT_EQ(result, 0) << reply;
  EXPECT_STREQ(reply, "CDAudio FAILURE\n   No Reply");
  EXPECT_GE(took, 0.4);
  // The escape ended the wait, not the guard that ends the driver's silence.
  ASSERT_EQ(xtimers::asked(end_silence).size(), 1u);
  EXPECT_FALSE(xtimers::asked(end_silence)[0].fired) << "the wait went on after the escape";
  EXPECT_EQ(rwh::probes_reached(), std::vector<std::string>{"wait"}) << "the run ends";
  // The end of the run stopped the device without waiting for ever: each
  // closing wait had its limit.
  EXPECT_FALSE(xtimers::asked_for(2000).empty());
  const pid_t driver = silent_driver();
  EXPECT_GT(driver, 0) << "the command went to a driver that stays silent";

  // The driver ends: the server answers what it still owed (the init, the
  // status and the stop). Those answers belong to the commands given up,
  // not to the next one.
  if (driver > 0) kill(driver, SIGKILL);
  usleep(300000);
  EXPECT_EQ(call_avhost_command(top_display, "avhost stop", reply, sizeof reply), 1) << reply;
  EXPECT_EQ(call_avhost_command(top_display, "CDAudio CdStatus", reply, sizeof reply), 0);
  EXPECT_STREQ(reply, "CDAudio FAILURE\n   Unknown Command (CDAudio)");
  EXPECT_EQ(call_avhost_command(top_display, "avhost stop", reply, sizeof reply), 1) << reply;
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
