// A private PulseAudio for the sound driver in real time, shared by the
// driver's test and its benchmark: a null sink reached through ALSA's pulse
// plugin (the PCM "pa"), a socket in a directory of the caller's, a listener
// that holds the sink to a sound card's pace, and parec recording the sink's
// monitor so that what was heard can be told in 10 ms windows.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/testkit.h"

namespace pulsekit {

constexpr int RATE = 8000;
constexpr int WINDOW = RATE / 100;   // 10 ms

// Starts a program in a process group of its own, its output to `out`.
inline pid_t spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env, const std::string &out) {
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

// Ends the process group, kindly first.
inline void end(pid_t pid) {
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
      if (loud[static_cast<std::size_t>(i)]) {
        if (first < 0) first = i;
        last = i;
      }
    for (int i = first; i >= 0 && i <= last; ++i) {
      gap = loud[static_cast<std::size_t>(i)] ? 0 : gap + 1;
      if (gap > best) best = gap;
    }
    return best / 100.0;
  }
};

// A raw recording (16-bit little-endian mono) as windows.
inline Heard heard(const std::string &raw) {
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

// The sound server, its pacing listener and one recording at a time, all in
// `dir` (which must outlive it).
class Pulse {
 public:
  explicit Pulse(const testkit::TempDir &dir) : dir_(dir), socket_(dir.file("pulse.sock")) {}
  Pulse(const Pulse &) = delete;
  Pulse &operator=(const Pulse &) = delete;
  ~Pulse() {
    end(recorder_);
    end(keeper_);
    end(server_);
  }

  // The tools it needs, all there.
  static bool installed() {
    for (const char *p : {"/usr/bin/pulseaudio", "/usr/bin/parec", "/usr/bin/pactl", "/usr/bin/sox"})
      if (access(p, X_OK) != 0) return false;
    return true;
  }

  // The environment of a client of this server (also what the "pa" PCM reads).
  std::vector<std::string> env() const {
    return {"HOME=" + dir_.file("home"), "XDG_RUNTIME_DIR=" + dir_.file("rt"), "PULSE_RUNTIME_PATH=" + dir_.file("rt"),
            "PULSE_SERVER=unix:" + socket_};
  }

  // Starts the server and its listener; "" once the sink keeps a sound
  // card's pace, else why not.
  std::string start() {
    mkdir(dir_.file("home").c_str(), 0700);
    mkdir(dir_.file("rt").c_str(), 0700);
    testkit::write_file(dir_.file("home/.asoundrc"),
                        "pcm.pa { type pulse server \"unix:" + socket_ + "\" device \"rec\" }\n");
    server_ = spawn({"/usr/bin/pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes", "-L",
                     "module-null-sink sink_name=rec", "-L",
                     "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1"},
                    env(), dir_.file("pulse.log"));
    bool up = false;
    for (int i = 0; i < 400 && !up; ++i, usleep(50000))
      up = testkit::run({"/usr/bin/pactl", "info"}, "", env(), 5).status == 0;
    if (!up) return "PulseAudio cannot run here: " + testkit::read_file(dir_.file("pulse.log"));
    // A null sink that no stream asks for a short latency renders two
    // seconds ahead of the clock, and a new stream waits until the clock
    // has caught up. A listener on its monitor asking for 20 ms, kept
    // throughout, holds it to the pace of a sound card; the sink's own
    // latency tells when it has got there.
    keeper_ = spawn({"/usr/bin/parec", "--raw", "--format=s16le", "--rate=" + std::to_string(RATE), "--channels=1",
                     "--latency-msec=20", "--device=rec.monitor", "/dev/null"},
                    env(), dir_.file("keeper.log"));
    double latency = 1e9;
    for (int i = 0; i < 300 && latency > 0.05; ++i, usleep(100000)) latency = sink_latency();
    return latency <= 0.05 ? "" : "the sink never came down to a short latency";
  }

  // A tone of 440 Hz lasting `seconds`, as a WAV file in the directory;
  // "" when sox could not make it.
  std::string tone(const std::string &name, const std::string &seconds) const {
    const std::string path = dir_.file(name);
    const testkit::RunResult r = testkit::run({"/usr/bin/sox", "-n", "-r", std::to_string(RATE), "-c", "1", "-b",
                                               "16", path, "synth", seconds, "sine", "440", "vol", "0.5"});
    return r.status == 0 ? path : "";
  }

  // Starts recording and returns once the recording runs (the monitor
  // gives silence while nothing plays); false if it never did.
  bool record() {
    unlink(raw().c_str());
    recorder_ = spawn({"/bin/sh", "-c",
                       "exec /usr/bin/parec --raw --format=s16le --rate=" + std::to_string(RATE) +
                           " --channels=1 --latency-msec=20 --device=rec.monitor > " + raw()},
                      env(), dir_.file("parec.log"));
    for (int i = 0; i < 600 && heard(raw()).loud.size() < 10; ++i) usleep(50000);
    return heard(raw()).loud.size() >= 10;
  }

  // Waits until the recording under way has heard `seconds` of sound in
  // all; false if it never does (a guard of a minute, not a bound on when
  // a busy machine lets the sound start).
  bool wait_heard(double seconds) const {
    for (int i = 0; i < 1200; ++i, usleep(50000))
      if (heard(raw()).total() >= seconds) return true;
    return heard(raw()).total() >= seconds;
  }

  // Ends the recording once it holds 0.3 s of silence after the sound.
  Heard stop_recording() {
    for (int i = 0; i < 600 && heard(raw()).trailing_silence() < 0.3; ++i) usleep(50000);
    end(recorder_);
    recorder_ = -1;
    return heard(raw());
  }

 private:
  std::string raw() const { return dir_.file("heard.raw"); }
  // The null sink's latency in seconds, as PulseAudio reports it.
  double sink_latency() const {
    testkit::RunResult r = testkit::run({"/usr/bin/pactl", "list", "sinks"}, "", env(), 5);
    std::size_t at = r.out.find("Latency: ");
    return at == std::string::npos ? 1e9 : std::atof(r.out.c_str() + at + 9) / 1e6;
  }

  const testkit::TempDir &dir_;
  std::string socket_;
  pid_t server_ = -1, keeper_ = -1, recorder_ = -1;
};

}  // namespace pulsekit
