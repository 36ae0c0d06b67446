// End to end: the runshow program runs a flow whose page holds an audio
// object, with no media server running. The media client starts avhost on
// the test's own port, the object plays its sound through the real sound
// driver into ALSA's file PCM (over the null PCM: no sound card, no pacing),
// the completion event ends the flow's wait, and when the program ends no
// media process is left.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "smo/smotags.h"
#include "tests/core/flowkit.h"
#include "tests/media/mmkit.h"
#include "tests/support/pagewriter.h"
#include "tests/support/qdwriter.h"
#include "tests/support/testkit.h"

namespace {

namespace pw = pagewriter;
using namespace mmtest;

std::string quoted(const std::string &t) { return "slot text=\"" + t + "\"\n"; }

// A run window, the page shown in it, and a wait of at most ten minutes
// for an object event: only the event ends it within the run's guard.
std::string flow(const std::string &page_file) {
  return "icon type=120 name=\"create\" next=2\n" + quoted("100,100,300,200") + quoted("") + quoted("Sound") +
         quoted("") + quoted("WHITE") + quoted("w") + "icon type=1 name=\"show\" next=3\nslot id=235\n" +
         quoted(page_file) + quoted("0,0") + quoted("SOUND") + "icon type=36 name=\"events\" next=none\nslot id=261\n" +
         quoted("600");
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
    const std::string env = testkit::read_proc("/proc/" + std::string(e->d_name) + "/environ");
    if (env.find(mark + '\0') == std::string::npos && !env.ends_with(mark)) continue;
    std::string cmd = testkit::read_proc("/proc/" + std::string(e->d_name) + "/cmdline");
    for (char &c : cmd)
      if (c == '\0') c = ' ';
    const std::string program = cmd.substr(0, cmd.find(' '));
    if (program.substr(program.rfind('/') + 1) == "runshow") continue;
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
    return run_course(course, {});
  }
  // No process of this test's media server is left (waiting for them to
  // end, with a guard): each one left fails the test, and is killed.
  void expect_nothing_left(const std::string &prefix = "") {
    std::vector<std::pair<int, std::string>> left;
    runkit::wait_until([&] { return (left = media_processes(port)).empty(); }, 30, 50);
    for (const auto &[p, cmd] : left) ADD_FAILURE() << prefix << "left running: " << p << " " << cmd;
    for (const auto &[p, cmd] : left) kill(p, SIGKILL);
  }
  // Runs the program on a course with more "NAME=value" environment;
  // `watch` is called every 20 ms while it runs. A run that has not ended
  // after a minute is killed (a guard against a hang).
  Run run_course(const std::string &course, std::vector<std::string> env,
                 const std::function<void()> &watch = {}) {
    Run result;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("HOME", dir.file("home").c_str(), 1);
      setenv("AURIX_PCM", "out", 1);
      setenv("AVHOST_PORT", std::to_string(port).c_str(), 1);
      unsetenv("AVHOST");
      for (std::string &e : env) putenv(e.data());
      if (FILE *f = std::freopen(dir.file("runshow.err").c_str(), "w", stderr)) (void)f;
      const std::string bin = testkit::env("RUNSHOW_BIN");
      execl(bin.c_str(), bin.c_str(), course.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    runkit::Child program(pid);
    runkit::wait_until(
        [&] {
          if (result.server_command.empty())
            for (const auto &[p, cmd] : media_processes(port))
              if (cmd.find("/avhost ") != std::string::npos) result.server_command = cmd;
          if (program.ended()) return true;
          if (watch) watch();
          return false;
        },
        60, 20);
    program.stop();   // still running after the guard
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    result.status = program.status();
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
    // The wait ended with the completion: the run ended by itself.
    EXPECT_EQ(r.status, 0) << c.name << ": " << testkit::read_file(dir.file("runshow.err"));
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    EXPECT_NE(r.server_command.find("/avhost -d " + display + " -p "), std::string::npos)
        << c.name << ": " << r.server_command;
    // The samples exactly, then only the zeros that fill the last period.
    const std::string out = testkit::read_file(dir.file("out.raw"));
    ASSERT_GE(out.size(), samples.size()) << c.name;
    EXPECT_TRUE(out.compare(0, samples.size(), samples) == 0) << c.name << ": output differs from the samples";
    EXPECT_EQ(out.find_first_not_of('\0', samples.size()), std::string::npos) << c.name;
    // The server and its driver end with the program.
    expect_nothing_left(std::string(c.name) + ": ");
  }
}

// On a busy machine other programs of this user hold the server's standard
// port, the call-back ports and the spare ports after them (some answer
// nonsense, some never answer): the program starts a server of its own on
// a port the system picks, and the sound plays.
TEST_F(AudioFlow, TheSoundPlaysWhileOtherProgramsHoldTheServersPorts) {
  HeldPorts held(16);
  ASSERT_GT(held.first(), 0);
  port = held.first();
  const std::string sound = tone("held.wav", "8000", "0.5");
  const std::string samples = samples_of(sound);
  Run r = run_program(sound);
  EXPECT_EQ(r.status, 0) << testkit::read_file(dir.file("runshow.err"));
  const std::string out = testkit::read_file(dir.file("out.raw"));
  ASSERT_GE(out.size(), samples.size()) << testkit::read_file(dir.file("runshow.err"));
  EXPECT_TRUE(out.compare(0, samples.size(), samples) == 0) << "output differs from the samples";
  // The program never took one of the other programs for its server.
  EXPECT_EQ(held.answered(), 0);
  expect_nothing_left();
}

// A run-time tree of the test's own, whose sound and CD drivers are the
// stand-in: its path file.
std::string own_tree(const testkit::TempDir &dir) { return mmtest::standin_tree(dir, {"aurix", "diskel"}); }

qdw::Slot text_slot(const std::string &t) {
  qdw::Slot s;
  s.data = t;
  return s;
}
qdw::Slot word_slot(std::uint16_t id) {
  qdw::Slot s;
  s.id = id;
  return s;
}
qdw::Slot expr_slot(const std::string &expression) {
  qdw::Slot s;
  s.expr = true;
  s.data = flowkit::compile(expression).substr(2);
  return s;
}

// Icons in a row, each running the next.
qdw::File chain(std::vector<std::pair<std::uint16_t, std::vector<qdw::Slot>>> icons) {
  qdw::File f;
  for (std::size_t i = 0; i < icons.size(); ++i) {
    qdw::Icon ic;
    ic.type = icons[i].first;
    ic.name = "icon" + std::to_string(i + 1);
    ic.slots = icons[i].second;
    ic.next = i + 1 < icons.size() ? static_cast<std::uint16_t>(i + 2) : qdw::NONE;
    f.icons.push_back(ic);
  }
  return f;
}

// Variables as the save icon writes them: a name line, a value line; a
// value with a line break is marked by a first byte 16 and escaped.
std::map<std::string, std::string> saved_variables(const std::string &file) {
  std::map<std::string, std::string> vars;
  std::istringstream in(testkit::read_file(file));
  std::string name, value;
  while (std::getline(in, name) && std::getline(in, value)) {
    if (!value.empty() && value[0] == '\x10') {
      std::string plain;
      for (std::size_t i = 1; i < value.size(); ++i)
        if (value[i] == '\\' && i + 1 < value.size()) plain += value[++i] == 'n' ? '\n' : value[i];
        else plain += value[i];
      value = plain;
    }
    vars[name] = value;
  }
  return vars;
}

// The sound driver dies while the object's play waits for its answer: the
// server's answer for the dead driver ends the wait (the play has no time
// limit of its own) with a failure, the object stores it and
// raises its media-error event, the flow takes the event and goes on, a
// later command for the dead device is answered "Unknown Command (Audio)",
// the CD driver keeps answering, and at the end of the program the CD
// driver gets signal 15, the server ends and no media process is left.
TEST_F(AudioFlow, ADriverKilledMidCommandIsReportedAndTheFlowGoesOn) {
  const std::string pathfile = own_tree(dir);
  const std::string log = dir.file("standin.log");
  const std::string sound = tone("tone.wav", "8000", "0.2");

  pw::Object bg;
  bg.cls = "Select";
  bg.code = 0;
  pw::Object snd;
  snd.cls = "Audio";
  snd.x = snd.y = 1000;
  snd.width = snd.height = 2000;
  snd.name = "snd";
  snd.props = {pw::text(TAG_NAME, "snd"), pw::short_text(TAG_FILE, 9, sound), pw::word(4006, 6027),
               pw::boolean(4063, true)};
  pw::Object cd = snd;
  cd.cls = "CDAudio";
  cd.name = "cd";
  cd.props = {pw::text(TAG_NAME, "cd"), pw::boolean(4063, true)};
  const std::string pages = dir.file("dead.smo");
  testkit::write_file(pages, pw::page_file({{"SOUND", {bg, snd, cd}}}));

  const std::string saved = dir.file("saved.var");
  const std::string logged = "@_OBJECT_EVENT & '|' & @_OBJECT_NAME";
  qdw::File f = chain({
      {120, {text_slot("100,100,300,200"), text_slot(""), text_slot("Sound"), text_slot(""), text_slot("WHITE"),
             text_slot("w")}},
      {1, {word_slot(235), text_slot(pages), text_slot("0,0"), text_slot("SOUND")}},
      {36, {word_slot(261), text_slot("30")}},
      {69, {text_slot("@FIRST"), expr_slot(logged)}},
      {34, {text_slot("Object"), text_slot("snd"), text_slot("Error Text"), text_slot("@ERROR")}},
      {34, {text_slot("Object"), text_slot("snd"), text_slot("Status"), text_slot("@STATUS")}},
      {33, {text_slot("Object"), text_slot("snd"), text_slot("Error Text"), text_slot("cleared")}},
      {33, {text_slot("Object"), text_slot("snd"), text_slot("Command"), text_slot("Play")}},
      {36, {word_slot(261), text_slot("30")}},
      {69, {text_slot("@SECOND"), expr_slot(logged)}},
      {34, {text_slot("Object"), text_slot("snd"), text_slot("Error Text"), text_slot("@LATER")}},
      {34, {text_slot("Object"), text_slot("cd"), text_slot("Speed"), text_slot("@CD")}},
      {34, {text_slot("Object"), text_slot("cd"), text_slot("Error Text"), text_slot("@CDERROR")}},
      {53, {text_slot(saved), word_slot(0), text_slot("")}},
  });
  const std::string course = dir.file("dead.qd");
  testkit::write_file(course, qdw::write(f));

  // Kills the sound driver once it holds the play. The flow's last icon
  // saves the variables.
  bool killed = false;
  std::string held;
  auto watch = [&] {
    if (killed) return;
    const std::string text = testkit::read_file(log);
    const std::size_t at = text.find("Audio playstart ");
    if (at == std::string::npos) return;
    held = text.substr(at, text.find('\n', at) - at);
    for (const auto &[p, cmd] : media_processes(port))
      if (cmd.find("/aurix -d ") != std::string::npos) {
        killed = true;
        kill(p, SIGKILL);
      }
  };
  Run r = run_course(course, {"BRV_PATHFILE=" + pathfile, "STANDIN_LOG=" + log, "STANDIN_HOLD=playstart"}, watch);
  EXPECT_EQ(r.status, 0) << testkit::read_file(dir.file("runshow.err"));
  ASSERT_TRUE(killed) << "the play never reached the driver:\n" << testkit::read_file(log);
  EXPECT_EQ(held, "Audio playstart " + sound + " 0 0 -loop 1");
  struct stat st {};
  ASSERT_EQ(stat(saved.c_str(), &st), 0) << "the flow never reached its end";

  std::map<std::string, std::string> vars = saved_variables(saved);
  EXPECT_EQ(vars["@FIRST"], "MediaError|snd");
  // The client's failure text keeps the blank that leads the reply's text.
  EXPECT_EQ(vars["@ERROR"], "Audio FAILURE\n   Unknown Command (Audio)");
  EXPECT_EQ(vars["@STATUS"], "0");
  EXPECT_EQ(vars["@SECOND"], "MediaError|snd");
  EXPECT_EQ(vars["@LATER"], "Audio FAILURE\n   Unknown Command (Audio)");
  EXPECT_EQ(vars["@CD"], "diskel");
  EXPECT_EQ(vars["@CDERROR"], "CVNOTSET") << "no failure stored";

  // The end of the program: signal 15 to the living driver, the server
  // gone, nothing left.
  std::string text;
  runkit::wait_until([&] { return (text = testkit::read_file(log)).find("diskel signal 15") != std::string::npos; }, 30,
                     50);
  EXPECT_NE(text.find("diskel signal 15\n"), std::string::npos) << text;
  expect_nothing_left();
}

}  // namespace
