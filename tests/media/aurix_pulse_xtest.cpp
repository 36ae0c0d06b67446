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
#include "tests/support/testkit.h"

namespace {

using namespace mmtest;
using Clock = std::chrono::steady_clock;

constexpr int RATE = 8000;
constexpr int WINDOW = RATE / 100;   // 10 ms

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

pid_t spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env, const std::string &out) {
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    for (const std::string &e : env) putenv(strdup(e.c_str()));
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    std::vector<char *> v;
    for (const std::string &a : argv) v.push_back(const_cast<char *>(a.c_str()));
    v.push_back(nullptr);
    execv(v[0], v.data());
    _exit(127);
  }
  return pid;
}

void end(pid_t pid) {
  if (pid <= 0) return;
  kill(-pid, SIGTERM);
  for (int i = 0; i < 40; ++i, usleep(50000))
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// What a recording holds: 10 ms windows, loud or silent.
struct Heard {
  std::vector<bool> loud;
  double total() const {
    int n = 0;
    for (bool b : loud) n += b;
    return n / 100.0;
  }
  // The silence after the last loud window (all of it when none was).
  double trailing_silence() const {
    int n = 0;
    for (auto it = loud.rbegin(); it != loud.rend() && !*it; ++it) ++n;
    return n / 100.0;
  }
  // The longest silence between the first and the last loud window.
  double longest_gap() const {
    int first = -1, last = -1, gap = 0, best = 0;
    for (int i = 0; i < static_cast<int>(loud.size()); ++i)
      if (loud[i]) {
        if (first < 0) first = i;
        last = i;
      }
    for (int i = first; i >= 0 && i <= last; ++i) {
      gap = loud[i] ? 0 : gap + 1;
      if (gap > best) best = gap;
    }
    return best / 100.0;
  }
};

Heard heard(const std::string &raw) {
  Heard h;
  const std::string bytes = testkit::read_file(raw);
  const std::size_t samples = bytes.size() / 2;
  for (std::size_t w = 0; w + WINDOW <= samples; w += WINDOW) {
    int peak = 0;
    for (std::size_t i = w; i < w + WINDOW; ++i) {
      const auto v = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                               (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
      peak = std::max(peak, std::abs(static_cast<int>(v)));
    }
    h.loud.push_back(peak > 2000);
  }
  return h;
}

class AurixPulse : public testing::Test {
 protected:
  testkit::TempDir dir;
  std::string drivers = dir.file("drivers");
  std::string socket_path = dir.file("pulse.sock");
  int port = free_port();
  pid_t pulse = -1, recorder = -1, keeper = -1;

  std::vector<std::string> pulse_env() {
    return {"HOME=" + dir.file("home"), "XDG_RUNTIME_DIR=" + dir.file("rt"), "PULSE_RUNTIME_PATH=" + dir.file("rt"),
            "PULSE_SERVER=unix:" + socket_path};
  }
  void SetUp() override {
    ASSERT_EQ(mkdir(drivers.c_str(), 0700), 0);
    ASSERT_EQ(symlink((bin_dir() + "/aurix").c_str(), (drivers + "/aurix").c_str()), 0);
    ASSERT_EQ(mkdir(dir.file("home").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("rt").c_str(), 0700), 0);
    testkit::write_file(dir.file("home/.asoundrc"),
                        "pcm.pa { type pulse server \"unix:" + socket_path + "\" device \"rec\" }\n");
    if (access("/usr/bin/pulseaudio", X_OK) != 0 || access("/usr/bin/parec", X_OK) != 0)
      GTEST_SKIP() << "PulseAudio is not installed";
    pulse = spawn({"/usr/bin/pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                   "-L", "module-null-sink sink_name=rec",
                   "-L", "module-native-protocol-unix socket=" + socket_path + " auth-anonymous=1"},
                  pulse_env(), dir.file("pulse.log"));
    bool up = false;
    for (int i = 0; i < 400 && !up; ++i, usleep(50000))
      up = testkit::run({"/usr/bin/pactl", "info"}, "", pulse_env(), 5).status == 0;
    if (!up) GTEST_SKIP() << "PulseAudio cannot run here: " << testkit::read_file(dir.file("pulse.log"));
    // A null sink that no stream asks for a short latency renders two
    // seconds ahead of the clock, and a new stream waits until the clock
    // has caught up. A listener on its monitor asking for 20 ms, kept for
    // the whole test, holds it to the pace of a sound card; the sink's own
    // latency tells when it has got there.
    keeper = spawn({"/usr/bin/parec", "--raw", "--format=s16le", "--rate=" + std::to_string(RATE), "--channels=1",
                    "--latency-msec=20", "--device=rec.monitor", "/dev/null"},
                   pulse_env(), dir.file("keeper.log"));
    double latency = 1e9;
    for (int i = 0; i < 300 && latency > 0.05; ++i, usleep(100000)) latency = sink_latency();
    ASSERT_LE(latency, 0.05) << "the sink never came down to a short latency";
  }
  void TearDown() override {
    end(recorder);
    end(keeper);
    end(pulse);
  }
  // The null sink's latency in seconds, as PulseAudio reports it.
  double sink_latency() {
    testkit::RunResult r = testkit::run({"/usr/bin/pactl", "list", "sinks"}, "", pulse_env(), 5);
    std::size_t at = r.out.find("Latency: ");
    return at == std::string::npos ? 1e9 : std::atof(r.out.c_str() + at + 9) / 1e6;
  }
  std::string tone(const std::string &name, const std::string &seconds) {
    testkit::RunResult r = testkit::run({"/usr/bin/sox", "-n", "-r", std::to_string(RATE), "-c", "1", "-b", "16",
                                         dir.file(name), "synth", seconds, "sine", "440", "vol", "0.5"});
    EXPECT_EQ(r.status, 0) << r.err;
    return dir.file(name);
  }
  Server start() {
    std::vector<std::string> env = pulse_env();
    env.push_back("AURIX_PCM=pa");
    return Server(drivers, port, {"-s"}, env);
  }
  void prepare(Client &c) {
    ASSERT_TRUE(c.connected());
    ASSERT_EQ(c.ask("avhost binary " + drivers), "avhost 0");
    ASSERT_EQ(c.ask("Audio init"), "Audio 0");
  }
  // Starts recording and returns once the recording runs (the monitor
  // gives silence while nothing plays).
  void record() {
    unlink(dir.file("heard.raw").c_str());
    recorder = spawn({"/bin/sh", "-c",
                      "exec /usr/bin/parec --raw --format=s16le --rate=" + std::to_string(RATE) +
                          " --channels=1 --latency-msec=20 --device=rec.monitor > " + dir.file("heard.raw")},
                     pulse_env(), dir.file("parec.log"));
    for (int i = 0; i < 600 && heard(dir.file("heard.raw")).loud.size() < 10; ++i) usleep(50000);
    ASSERT_GE(heard(dir.file("heard.raw")).loud.size(), 10u) << "the recording never started";
  }
  // Ends the recording once it holds 0.3 s of silence after the sound.
  Heard stop_recording() {
    for (int i = 0; i < 600 && heard(dir.file("heard.raw")).trailing_silence() < 0.3; ++i) usleep(50000);
    end(recorder);
    recorder = -1;
    return heard(dir.file("heard.raw"));
  }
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
  EXPECT_GE(took, 0.95) << "never before the sound's length";
  EXPECT_LE(took, 1 + 10.0) << "within seconds after it";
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
  EXPECT_LE(took, 2 + 10.0) << "whole";
  Heard h = stop_recording();
  EXPECT_GE(h.total(), 1.85) << "whole";
  EXPECT_LE(h.total(), 2.3) << "whole";

  // Stopped a second in: no more is heard than played until the stop was
  // answered (and the rest of the ten seconds never), and nothing completes.
  record();
  t0 = Clock::now();
  ASSERT_EQ(c.ask("Audio playasync " + ten + " 0 4294967295 -loop 1 -object 7"), "Audio 0");
  usleep(1000000);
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
  usleep(1000000);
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
  usleep(1000000);
  ASSERT_EQ(c.ask("Audio seek 9500"), "Audio 0");
  let_play = since(t0);
  ASSERT_EQ(c.next(30), "playasync 3 - Audio 9");
  h = stop_recording();
  EXPECT_GT(h.total(), 0.5) << "seek";
  EXPECT_LE(h.total(), let_play + 0.3 + 0.5) << "seek";
  EXPECT_LT(h.total(), 9.0) << "seek";
}

}  // namespace
