// End to end: the runshow program runs a flow whose page holds an audio
// object, with no media server running. The media client starts avhost on
// the test's own port, the object plays its sound through the real sound
// driver into ALSA's file PCM (over the null PCM: no sound card, no pacing),
// the completion event ends the flow's wait, and when the program ends no
// media process is left.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "smo/smotags.h"
#include "tests/media/mmkit.h"
#include "tests/support/pagewriter.h"
#include "tests/support/qdwriter.h"
#include "tests/support/testkit.h"

namespace {

namespace pw = pagewriter;
using namespace mmtest;

std::string quoted(const std::string &t) { return "slot text=\"" + t + "\"\n"; }

// A run window, the page shown in it, and a wait of at most `wait` seconds
// for an object event.
std::string flow(const std::string &page_file) {
  return "icon type=120 name=\"create\" next=2\n" + quoted("100,100,300,200") + quoted("") + quoted("Sound") +
         quoted("") + quoted("WHITE") + quoted("w") + "icon type=1 name=\"show\" next=3\nslot id=235\n" +
         quoted(page_file) + quoted("0,0") + quoted("SOUND") + "icon type=36 name=\"events\" next=none\nslot id=261\n" +
         quoted("20");
}

// The page: an audio object that plays its file when it is made and
// raises the completion event when the sound has played.
std::string page(const std::string &sound) {
  pw::Object bg;
  bg.cls = "Select";
  bg.code = 0;
  pw::Object a;
  a.cls = "Audio";
  a.x = a.y = 1000;
  a.width = a.height = 2000;
  a.name = "snd";
  a.props = {pw::text(TAG_NAME, "snd"), pw::short_text(TAG_FILE, 9, sound), pw::word(4006, 6027),
             pw::boolean(4048, true)};
  return pw::page_file({{"SOUND", {bg, a}}});
}

// Processes of this test's media server: their environment names its port.
std::vector<std::pair<int, std::string>> media_processes(int port) {
  std::vector<std::pair<int, std::string>> out;
  const std::string mark = "AVHOST_PORT=" + std::to_string(port);
  DIR *d = opendir("/proc");
  while (dirent *e = readdir(d)) {
    const int pid = std::atoi(e->d_name);
    if (pid <= 0 || pid == getpid()) continue;
    const std::string env = testkit::read_file("/proc/" + std::string(e->d_name) + "/environ");
    if (env.find(mark + '\0') == std::string::npos && !env.ends_with(mark)) continue;
    std::string cmd = testkit::read_file("/proc/" + std::string(e->d_name) + "/cmdline");
    for (char &c : cmd)
      if (c == '\0') c = ' ';
    if (cmd.find("runshow") != std::string::npos) continue;
    out.emplace_back(pid, cmd);
  }
  closedir(d);
  return out;
}

class AudioFlow : public testing::Test {
 protected:
  testkit::TempDir dir;
  int port = free_port();

  void SetUp() override {
    ASSERT_EQ(mkdir(dir.file("home").c_str(), 0700), 0);
    testkit::write_file(dir.file("home/.asoundrc"), "pcm.out { type file slave.pcm null file \"" +
                                                        dir.file("out.raw") + "\" format \"raw\" }\n");
  }
  std::string tone(const std::string &name, const std::string &rate, const std::string &seconds) {
    testkit::RunResult r = testkit::run({"/usr/bin/sox", "-n", "-r", rate, "-c", "1", "-b", "16", dir.file(name),
                                         "synth", seconds, "sine", "440"});
    EXPECT_EQ(r.status, 0) << r.err;
    return dir.file(name);
  }
  std::string samples_of(const std::string &sound) {
    const std::string raw = sound + ".raw";
    testkit::RunResult r = testkit::run({"/usr/bin/sox", sound, "-t", "raw", "-e", "signed", "-b", "16", "-L", raw});
    EXPECT_EQ(r.status, 0) << r.err;
    return testkit::read_file(raw);
  }

  struct Run {
    int status = -1;
    double seconds = 0;
    std::string server_command;   // the media server's command line as started
  };
  // Runs the program on the flow, watching for the media server it starts.
  Run run_program(const std::string &sound) {
    const std::string pages = dir.file("sound.smo");
    testkit::write_file(pages, page(sound));
    const std::string course = dir.file("sound.qd");
    testkit::write_file(course, qdw::write(qdw::parse(flow(pages))));
    Run result;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("HOME", dir.file("home").c_str(), 1);
      setenv("AURIX_PCM", "out", 1);
      setenv("AVHOST_PORT", std::to_string(port).c_str(), 1);
      unsetenv("AVHOST");
      if (FILE *f = std::freopen(dir.file("runshow.err").c_str(), "w", stderr)) (void)f;
      const std::string bin = testkit::env("RUNSHOW_BIN");
      execl(bin.c_str(), bin.c_str(), course.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    int st = 0;
    for (;;) {
      if (result.server_command.empty())
        for (const auto &[p, cmd] : media_processes(port))
          if (cmd.find("/avhost ") != std::string::npos) result.server_command = cmd;
      if (waitpid(pid, &st, WNOHANG) == pid) break;
      if (std::chrono::steady_clock::now() - t0 > std::chrono::seconds(40)) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
        break;
      }
      usleep(20000);
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    result.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return result;
  }
};

TEST_F(AudioFlow, TheProgramStartsTheServerPlaysTheSoundAndLeavesNothingBehind) {
  struct Case {
    const char *name, *rate, *seconds;
  } cases[] = {{"tone.wav", "22050", "1"}, {"tone.aiff", "8000", "0.5"}};
  for (const Case &c : cases) {
    unlink(dir.file("out.raw").c_str());
    const std::string sound = tone(c.name, c.rate, c.seconds);
    const std::string samples = samples_of(sound);
    ASSERT_TRUE(media_processes(port).empty()) << "no server runs before";
    Run r = run_program(sound);
    EXPECT_EQ(r.status, 0) << c.name << ": " << testkit::read_file(dir.file("runshow.err"));
    // The wait ends with the completion, long before its 20 s.
    EXPECT_LT(r.seconds, 12) << c.name;
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    EXPECT_NE(r.server_command.find("/avhost -d " + display + " -p "), std::string::npos)
        << c.name << ": " << r.server_command;
    // The samples exactly, then only the zeros that fill the last period.
    const std::string out = testkit::read_file(dir.file("out.raw"));
    ASSERT_GE(out.size(), samples.size()) << c.name;
    EXPECT_TRUE(out.compare(0, samples.size(), samples) == 0) << c.name << ": output differs from the samples";
    EXPECT_EQ(out.find_first_not_of('\0', samples.size()), std::string::npos) << c.name;
    // The server and its driver end with the program.
    std::vector<std::pair<int, std::string>> left;
    for (int i = 0; i < 60; ++i) {
      left = media_processes(port);
      if (left.empty()) break;
      usleep(50000);
    }
    for (const auto &[p, cmd] : left) ADD_FAILURE() << c.name << ": left running: " << p << " " << cmd;
    for (const auto &[p, cmd] : left) kill(p, SIGKILL);
  }
}

}  // namespace
