// The sound driver in real time: a private PulseAudio (a null sink, a
// socket in the test's directory) reached through ALSA's pulse plugin, and
// parec recording the sink's monitor, so that what was heard can be told.
// A busy machine delays everything here, so the times are bounded only
// where a delay cannot pass them: a completion never comes before the
// sound's length has played, and no more is heard than the time the sound
// was let play. How closely a completion follows the sound is
// bench/aurix_bench's to measure. Skipped where PulseAudio cannot run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/media/mmkit.h"
#include "tests/media/pulsekit.h"
#include "tests/support/testkit.h"

namespace {

using namespace mmtest;
using Clock = std::chrono::steady_clock;
using pulsekit::Heard;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

class AurixPulse : public testing::Test {
 protected:
  testkit::TempDir dir;
  std::string drivers = dir.file("drivers");
  int port = free_port();
  pulsekit::Pulse pulse{dir};

  void SetUp() override {
    ASSERT_EQ(mkdir(drivers.c_str(), 0700), 0);
    ASSERT_EQ(symlink((bin_dir() + "/aurix").c_str(), (drivers + "/aurix").c_str()), 0);
    if (!pulsekit::Pulse::installed()) GTEST_SKIP() << "PulseAudio is not installed";
    const std::string why = pulse.start();
    if (why.find("cannot run") != std::string::npos) GTEST_SKIP() << why;
    ASSERT_EQ(why, "");
  }
  std::string tone(const std::string &name, const std::string &seconds) {
    const std::string path = pulse.tone(name, seconds);
    EXPECT_NE(path, "") << "sox made no " << name;
    return path;
  }
  Server start() {
    std::vector<std::string> env = pulse.env();
    env.push_back("AURIX_PCM=pa");
    return Server(drivers, port, {"-s"}, env);
  }
  void prepare(Client &c) {
    ASSERT_TRUE(c.connected());
    ASSERT_EQ(c.ask("avhost binary " + drivers), "avhost 0");
    ASSERT_EQ(c.ask("Audio init"), "Audio 0");
  }
  void record() { ASSERT_TRUE(pulse.record()) << "the recording never started"; }
  Heard stop_recording() { return pulse.stop_recording(); }
};

// The completion comes once the sound has played, never before its length
// counted from the request, and within seconds after; the whole sound is
// heard, once.
TEST_F(AurixPulse, CompletionComesWhenTheSoundHasBeenHeard) {
  const std::string one = tone("one.wav", "1");
  Server server = start();
  Client c(port);
  prepare(c);
  record();
  const auto t0 = Clock::now();
  ASSERT_EQ(c.ask("Audio playasync " + one + " 0 4294967295 -loop 1 -object 5"), "Audio 0");
  ASSERT_EQ(c.next(30), "playasync 3 - Audio 5");
  const double took = since(t0);
  // It comes (the wait for it is the guard), and never before the sound's length.
  EXPECT_GE(took, 0.95) << "never before the sound's length";
  const Heard h = stop_recording();
  EXPECT_GE(h.total(), 0.9) << "the whole sound";
  EXPECT_LE(h.total(), 1.3) << "once";
}

TEST_F(AurixPulse, StopPauseResumeAndSeekChangeWhatIsHeard) {
  const std::string two = tone("two.wav", "2");
  const std::string four = tone("four.wav", "4");
  const std::string ten = tone("ten.wav", "10");
  Server server = start();
  Client c(port);
  prepare(c);

  // The whole sound, as a measure.
  record();
  auto t0 = Clock::now();
  ASSERT_EQ(c.ask("Audio playasync " + two + " 0 4294967295 -loop 1 -object 6"), "Audio 0");
  ASSERT_EQ(c.next(30), "playasync 3 - Audio 6");
  const double took = since(t0);
  EXPECT_GE(took, 1.95) << "whole";
  Heard h = stop_recording();
  EXPECT_GE(h.total(), 1.85) << "whole";
  EXPECT_LE(h.total(), 2.3) << "whole";

  // Stopped once a second has been heard: no more is heard than played
  // until the stop was answered (and the rest of the ten seconds never),
  // and nothing completes. (A fixed second after asking would leave it to
  // a busy machine whether any of the sound had started by then.)
  record();
  t0 = Clock::now();
  ASSERT_EQ(c.ask("Audio playasync " + ten + " 0 4294967295 -loop 1 -object 7"), "Audio 0");
  ASSERT_TRUE(pulse.wait_heard(1.0)) << "stop: the sound never started";
  ASSERT_EQ(c.ask("Audio stop "), "Audio 0");
  double let_play = since(t0);
  EXPECT_EQ(c.next(3), "<none>") << "stop";
  h = stop_recording();
  EXPECT_GT(h.total(), 0.5) << "stop";
  EXPECT_LE(h.total(), let_play + 0.3) << "stop";
  EXPECT_LT(h.total(), 9.0) << "stop";

  // Paused a second into four for 1.5 s: the whole sound with a gap.
  record();
  ASSERT_EQ(c.ask("Audio playasync " + four + " 0 4294967295 -loop 1 -object 8"), "Audio 0");
  ASSERT_TRUE(pulse.wait_heard(1.0)) << "pause: the sound never started";
  ASSERT_EQ(c.ask("Audio pause"), "Audio 0");
  usleep(1500000);
  ASSERT_EQ(c.ask("Audio continue"), "Audio 0");
  ASSERT_EQ(c.next(30), "playasync 3 - Audio 8");
  h = stop_recording();
  EXPECT_GE(h.total(), 3.85) << "pause";
  EXPECT_LE(h.total(), 4.3) << "pause";
  EXPECT_GE(h.longest_gap(), 0.4) << "pause";

  // A second into ten, a seek to 9.5 s: most of the rest is skipped.
  record();
  t0 = Clock::now();
  ASSERT_EQ(c.ask("Audio playasync " + ten + " 0 4294967295 -loop 1 -object 9"), "Audio 0");
  ASSERT_TRUE(pulse.wait_heard(1.0)) << "seek: the sound never started";
  ASSERT_EQ(c.ask("Audio seek 9500"), "Audio 0");
  let_play = since(t0);
  ASSERT_EQ(c.next(30), "playasync 3 - Audio 9");
  h = stop_recording();
  EXPECT_GT(h.total(), 0.5) << "seek";
  EXPECT_LE(h.total(), let_play + 0.3 + 0.5) << "seek";
  EXPECT_LT(h.total(), 9.0) << "seek";
}

}  // namespace
