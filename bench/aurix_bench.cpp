// Benchmark: the sound driver in real time. A private PulseAudio (a null
// sink held to a sound card's pace by a listener on its monitor) is reached
// through ALSA's pulse plugin; avhost with aurix plays a one-second tone
// while parec records the monitor. Printed for each of a few plays: when
// the completion came after the request (aplay through the same PCM beside
// it), how much was heard and the longest silence inside it. The bars: the
// completion within 200 ms after the sound's length, what is heard within
// 0.1 s of it, no silence inside it of 50 ms or more. The tests check only
// what holds on a busy machine (never before the length, the whole sound
// heard once); this is how closely a machine keeps to the sound.
//
// Runs on a display (the server is an X Toolkit program), with PulseAudio:
//   tests/support/with-xvfb.sh build/bench/aurix_bench [plays]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/mmproto.h"
#include "tests/media/mmclient.h"
#include "tests/media/pulsekit.h"
#include "tests/support/testkit.h"
#include "bench/benchkit.h"

namespace {

using Clock = std::chrono::steady_clock;
using pulsekit::end;
using pulsekit::spawn;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A client of the media server: one message at a time.
struct Client : mmtest::Connection {
  using Connection::Connection;
  std::string ask(const std::string &command) {
    mm_write_message(fd_, std::to_string(getpid()) + " " + command);
    return next(30);
  }
};

}  // namespace

int main(int argc, char **argv) {
  benchkit::printLoadAround();
  const int plays = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  for (const char *p : {"/usr/bin/pulseaudio", "/usr/bin/parec", "/usr/bin/pactl", "/usr/bin/sox", "/usr/bin/aplay"})
    if (access(p, X_OK) != 0) {
      std::printf("aurix: %s is not installed; nothing measured\n", p);
      return 0;
    }
  std::string runtime = testkit::env("RUNSHOW_RUNTIME_DIR");
  if (runtime.empty()) {
    const std::string self = argv[0];
    runtime = self.substr(0, self.rfind('/') + 1) + "../runtime";
  }
  // The driver is linked from another directory: a relative name would
  // point nowhere from there.
  if (char *whole = realpath(runtime.c_str(), nullptr)) {
    runtime = whole;
    std::free(whole);
  }
  testkit::TempDir dir;
  const std::string drivers = dir.file("drivers");
  mkdir(drivers.c_str(), 0700);
  if (symlink((runtime + "/bin/aurix").c_str(), (drivers + "/aurix").c_str()) != 0) return 1;
  pulsekit::Pulse pulse(dir);
  if (const std::string why = pulse.start(); !why.empty()) {
    std::printf("aurix: %s; nothing measured\n", why.c_str());
    return 0;
  }
  const std::vector<std::string> env = pulse.env();
  const std::string one = pulse.tone("one.wav", "1");

  const int port = testkit::free_port();
  std::vector<std::string> server_env = env;
  server_env.push_back("AURIX_PCM=pa");
  server_env.push_back("AVHOST_PORT=" + std::to_string(port));
  const pid_t server = spawn({runtime + "/bin/avhost", "-s"}, server_env, dir.file("avhost.log"));
  int failures = 0;
  {
    Client c(port);
    if (!c.connected() || c.ask("avhost binary " + drivers) != "avhost 0" || c.ask("Audio init") != "Audio 0") {
      std::printf("aurix: the media server did not start\n");
      failures = 1;
    }
    std::printf("%-6s %10s %12s %10s %10s  %s\n", "play", "aplay s", "completion s", "heard s", "gap ms", "within the bar");
    for (int k = 1; k <= plays && !failures; ++k) {
      Clock::time_point t = Clock::now();
      testkit::run({"/usr/bin/aplay", "-q", "-D", "pa", one}, "", env, 30);
      const double peer = since(t);
      pulse.record();
      t = Clock::now();
      const std::string handle = std::to_string(100 + k);
      c.ask("Audio playasync " + one + " 0 4294967295 -loop 1 -object " + handle);
      const std::string done = c.next(30);
      const double took = since(t);
      const pulsekit::Heard h = pulse.stop_recording();
      const bool completed = done == "playasync 3 - Audio " + handle;
      const bool within = completed && took >= 0.95 && took <= 1.2 && std::abs(h.total() - 1.0) <= 0.1 &&
                          h.longest_gap() < 0.05;
      failures += !within;
      std::printf("%-6d %10.3f %12.3f %10.2f %10.0f  %s\n", k, peer, took, h.total(), h.longest_gap() * 1000,
                  within ? "yes" : completed ? "NO" : ("NO: " + done).c_str());
    }
  }
  end(server);
  std::printf("%d plays outside the bar (completion 1.0 to 1.2 s, heard 1.0 +- 0.1 s, gaps under 50 ms)\n", failures);
  return failures ? 1 : 0;
}
