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
#include "tests/support/testkit.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int RATE = 8000;
constexpr int WINDOW = RATE / 100;   // 10 ms

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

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

// A recording as 10 ms windows, loud or silent.
std::vector<bool> windows_of(const std::string &raw) {
  std::vector<bool> loud;
  const std::string bytes = testkit::read_file(raw);
  const std::size_t samples = bytes.size() / 2;
  for (std::size_t w = 0; w + WINDOW <= samples; w += WINDOW) {
    int peak = 0;
    for (std::size_t i = w; i < w + WINDOW; ++i) {
      const auto v = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                               (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
      peak = std::max(peak, std::abs(static_cast<int>(v)));
    }
    loud.push_back(peak > 2000);
  }
  return loud;
}
double heard(const std::vector<bool> &loud) { return static_cast<double>(std::count(loud.begin(), loud.end(), true)) / 100; }
double longest_gap(const std::vector<bool> &loud) {
  int first = -1, last = -1, gap = 0, best = 0;
  for (int i = 0; i < static_cast<int>(loud.size()); ++i)
    if (loud[static_cast<std::size_t>(i)]) {
      if (first < 0) first = i;
      last = i;
    }
  for (int i = first; i >= 0 && i <= last; ++i) {
    gap = loud[static_cast<std::size_t>(i)] ? 0 : gap + 1;
    best = std::max(best, gap);
  }
  return best / 100.0;
}
double trailing_silence(const std::vector<bool> &loud) {
  int n = 0;
  for (auto it = loud.rbegin(); it != loud.rend() && !*it; ++it) ++n;
  return n / 100.0;
}

// A client of the media server: one message at a time.
struct Client {
  int fd = -1;
  MMFramer framer;
  std::vector<std::string> queue;
  explicit Client(int port) {
    for (int i = 0; i < 400 && fd < 0; ++i) {
      const int s = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
        fd = s;
      } else {
        close(s);
        usleep(50000);
      }
    }
  }
  ~Client() {
    if (fd >= 0) close(fd);
  }
  std::string next(double seconds) {
    const Clock::time_point t = Clock::now();
    while (queue.empty()) {
      const int left = static_cast<int>((seconds - since(t)) * 1000);
      if (left <= 0) return "<none>";
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) continue;
      char buf[2048];
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) return "<eof>";
      framer.feed(buf, static_cast<std::size_t>(n), [&](std::string &m) { queue.push_back(m); });
    }
    std::string m = queue.front();
    queue.erase(queue.begin());
    return m;
  }
  std::string ask(const std::string &command) {
    mm_write_message(fd, std::to_string(getpid()) + " " + command);
    return next(30);
  }
};

}  // namespace

int main(int argc, char **argv) {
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
  testkit::TempDir dir;
  const std::string socket_path = dir.file("pulse.sock"), drivers = dir.file("drivers");
  mkdir(drivers.c_str(), 0700);
  mkdir(dir.file("home").c_str(), 0700);
  mkdir(dir.file("rt").c_str(), 0700);
  if (symlink((runtime + "/bin/aurix").c_str(), (drivers + "/aurix").c_str()) != 0) return 1;
  testkit::write_file(dir.file("home/.asoundrc"),
                      "pcm.pa { type pulse server \"unix:" + socket_path + "\" device \"rec\" }\n");
  const std::vector<std::string> env = {"HOME=" + dir.file("home"), "XDG_RUNTIME_DIR=" + dir.file("rt"),
                                        "PULSE_RUNTIME_PATH=" + dir.file("rt"), "PULSE_SERVER=unix:" + socket_path};
  const pid_t pulse = spawn({"/usr/bin/pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                             "-L", "module-null-sink sink_name=rec", "-L",
                             "module-native-protocol-unix socket=" + socket_path + " auth-anonymous=1"},
                            env, dir.file("pulse.log"));
  bool up = false;
  for (int i = 0; i < 200 && !up; ++i, usleep(50000)) up = testkit::run({"/usr/bin/pactl", "info"}, "", env, 5).status == 0;
  if (!up) {
    std::printf("aurix: PulseAudio cannot run here; nothing measured\n");
    end(pulse);
    return 0;
  }
  // The listener that holds the null sink to a sound card's pace.
  const pid_t keeper = spawn({"/usr/bin/parec", "--raw", "--format=s16le", "--rate=" + std::to_string(RATE),
                              "--channels=1", "--latency-msec=20", "--device=rec.monitor", "/dev/null"},
                             env, dir.file("keeper.log"));
  for (int i = 0; i < 200; ++i, usleep(100000)) {
    const std::string sinks = testkit::run({"/usr/bin/pactl", "list", "sinks"}, "", env, 5).out;
    const std::size_t at = sinks.find("Latency: ");
    if (at != std::string::npos && std::atof(sinks.c_str() + at + 9) / 1e6 <= 0.05) break;
  }
  const std::string one = dir.file("one.wav");
  testkit::run({"/usr/bin/sox", "-n", "-r", std::to_string(RATE), "-c", "1", "-b", "16", one, "synth", "1", "sine",
                "440", "vol", "0.5"});

  const int port = testkit::free_port();
  std::vector<std::string> server_env = env;
  server_env.push_back("AURIX_PCM=pa");
  server_env.push_back("AVHOST_PORT=" + std::to_string(port));
  const pid_t server = spawn({runtime + "/bin/avhost", "-s"}, server_env, dir.file("avhost.log"));
  int failures = 0;
  {
    Client c(port);
    if (c.fd < 0 || c.ask("avhost binary " + drivers) != "avhost 0" || c.ask("Audio init") != "Audio 0") {
      std::printf("aurix: the media server did not start\n");
      failures = 1;
    }
    std::printf("%-6s %10s %12s %10s %10s  %s\n", "play", "aplay s", "completion s", "heard s", "gap ms", "within the bar");
    for (int k = 1; k <= plays && !failures; ++k) {
      Clock::time_point t = Clock::now();
      testkit::run({"/usr/bin/aplay", "-q", "-D", "pa", one}, "", env, 30);
      const double peer = since(t);
      const std::string raw = dir.file("heard.raw");
      unlink(raw.c_str());
      const pid_t recorder =
          spawn({"/bin/sh", "-c",
                 "exec /usr/bin/parec --raw --format=s16le --rate=" + std::to_string(RATE) +
                     " --channels=1 --latency-msec=20 --device=rec.monitor > " + raw},
                env, dir.file("parec.log"));
      for (int i = 0; i < 600 && windows_of(raw).size() < 10; ++i) usleep(50000);
      t = Clock::now();
      const std::string handle = std::to_string(100 + k);
      c.ask("Audio playasync " + one + " 0 4294967295 -loop 1 -object " + handle);
      const std::string done = c.next(30);
      const double took = since(t);
      for (int i = 0; i < 600 && trailing_silence(windows_of(raw)) < 0.3; ++i) usleep(50000);
      end(recorder);
      const std::vector<bool> loud = windows_of(raw);
      const bool completed = done == "playasync 3 - Audio " + handle;
      const bool within = completed && took >= 0.95 && took <= 1.2 && std::abs(heard(loud) - 1.0) <= 0.1 &&
                          longest_gap(loud) < 0.05;
      failures += !within;
      std::printf("%-6d %10.3f %12.3f %10.2f %10.0f  %s\n", k, peer, took, heard(loud), longest_gap(loud) * 1000,
                  within ? "yes" : completed ? "NO" : ("NO: " + done).c_str());
    }
  }
  end(server);
  end(keeper);
  end(pulse);
  std::printf("%d plays outside the bar (completion 1.0 to 1.2 s, heard 1.0 +- 0.1 s, gaps under 50 ms)\n", failures);
  return failures ? 1 : 0;
}
