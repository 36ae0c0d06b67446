// The drivers behind a real media server never wait on another program.
// A file a command names that is no regular file (a FIFO that no program
// writes, a link to /dev/zero, a directory, a link loop) is refused with the
// command's report, before anything writes into the FIFO. A stand-alone
// server whose driver hung (stopped, or reading nothing) answers what that
// driver owed, kills and reaps it, and serves the device's next command
// with a new driver. However a server ends, no driver outlives it. A sound
// output that another program holds is refused, not waited for.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/media/mmkit.h"
#include "tests/support/testkit.h"

namespace {

using namespace mmtest;

// Seconds a reply may take before the test gives the driver what it may be
// waiting for (a guard against hanging, not a measure).
constexpr double GUARD = 30;

// Opens the FIFO for writing and closes it again: a driver blocked in its
// open of the FIFO for reading goes on (and reads its end at once). False
// when no program had it open for reading.
bool release(const std::string &fifo) {
  const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

class Drivers : public testing::Test {
 protected:
  testkit::TempDir dir;
  std::string drivers = dir.file("drivers");
  std::string disc = dir.file("disc");
  int port = free_port();
  Display *display = nullptr;
  Window window = 0;

  void SetUp() override {
    ASSERT_EQ(mkdir(drivers.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(disc.c_str(), 0700), 0);
    for (const char *driver : {"aurix", "vistor", "diskel"})
      ASSERT_EQ(symlink((bin_dir() + "/" + driver).c_str(), (drivers + "/" + driver).c_str()), 0);
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 160, 120, 0, 0,
                                 WhitePixel(display, DefaultScreen(display)));
    XMapWindow(display, window);
    XSync(display, False);
  }
  void TearDown() override {
    if (display) XCloseDisplay(display);
  }
};

TEST_F(Drivers, FilesThatAreNoRegularFileAreRefusedAtOnce) {
  const std::vector<std::pair<std::string, std::string>> specials = testkit::special_files(dir);
  Server server(drivers, port, {"-s"}, {"AURIX_PCM=null", "DISKEL_DISC=" + disc});
  Client c(port);
  ASSERT_TRUE(c.connected());
  ASSERT_EQ(c.ask("avhost binary " + drivers), "avhost 0");
  ASSERT_EQ(c.ask("Audio init"), "Audio 0");
  ASSERT_EQ(c.ask("Overlay init " + std::to_string(window)), "Overlay 0");
  ASSERT_EQ(c.ask("CDAudio init"), "CDAudio 0");
  const std::string list = dir.file("phrases.txt");
  for (const auto &[what, path] : specials) {
    SCOPED_TRACE(what);
    const bool fifo = what == "a FIFO";
    // The reason each refusal gives.
    const std::string why = what == "a directory"            ? "Is A Directory"
                            : what == "a symbolic link loop" ? std::strerror(ELOOP)
                                                             : "Not A Regular File";
    const std::string sound = "Cannot Open Sound File\n   " + path + ": " + why;
    const std::string movie = "Cannot Open Movie File\n   " + path + ": " + why;
    // A phrase list of a regular file that names the special file.
    testkit::write_file(list, path + "\n");
    // The disc: the special file as its only track.
    unlink((disc + "/01.wav").c_str());
    ASSERT_EQ(symlink(path.c_str(), (disc + "/01.wav").c_str()), 0);
    struct Case {
      std::string command, reply;
    } cases[] = {
        {"Audio open " + path, "Audio 1 - " + sound},
        {"Audio length " + path, "Audio 1 - " + sound},
        {"Audio play " + path, "Audio 1 - " + sound},
        {"Audio playasync " + path + " 0 0 -loop 1 -object 7", "Audio 1 - " + sound},
        {"Audio loadphrases " + path, "Audio 1 - Cannot Open Phrase File\n   " + path + ": " + why},
        {"Audio loadphrases " + list, "Audio 0 - 1"},
        {"Audio playall", "Audio 1 - " + sound},
        {"Overlay source " + std::to_string(window) + " 1 " + path, "Overlay 1 - " + movie},
        {"Overlay length " + path, "Overlay 1 - " + movie},
        {"CDAudio CdPlay -loop 1 -object 3", "CDAudio 1 - No Disc"},
        {"CDAudio CdStatus", "CDAudio 0 - nodisc 000:00:00:00 0 001:00:00:00"},
    };
    for (const Case &k : cases) {
      c.send(k.command);
      std::string r = c.next(GUARD);
      if (r == "<none>" && fifo && release(path)) {
        // What the driver waited for had to come first.
        ADD_FAILURE() << k.command << ": answered only once a program opened the FIFO for writing";
        r = c.next(GUARD);
      }
      EXPECT_EQ(r, k.reply) << k.command;
    }
  }
  // The drivers serve on.
  EXPECT_EQ(c.ask("Audio currentposition"), "Audio 0 - 0");
  EXPECT_EQ(c.ask("Overlay length"), "Overlay 1 - No Movie Loaded");
  EXPECT_EQ(c.next(0.5), "<none>") << "a play that never started never completes";
}

// The sound output stands for a device that another program holds
// (tests/support/alsahold.cpp, "busy"): a play is refused with the output's
// report before that program lets it go, and the drivers serve on.
TEST_F(Drivers, ASoundOutputThatAnotherProgramHoldsIsRefusedAtOnce) {
  const std::string home = dir.file("home"), busy = dir.file("busy"), tone = disc + "/01.wav";
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  testkit::write_file(home + "/.asoundrc", "pcm_type.hold { lib \"" + testkit::env("ALSA_HOLD_MODULE") +
                                               "\" }\npcm.busy { type hold hold \"" + dir.file("hold") +
                                               "\" log \"" + dir.file("log") + "\" busy \"" + busy + "\" }\n");
  testkit::RunResult sox = testkit::run({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16", tone, "synth",
                                         "0.2", "sine", "440"});
  ASSERT_EQ(sox.status, 0) << sox.err;
  testkit::write_file(busy, "");
  Server server(drivers, port, {"-s"}, {"HOME=" + home, "AURIX_PCM=busy", "DISKEL_DISC=" + disc});
  Client c(port);
  ASSERT_TRUE(c.connected());
  ASSERT_EQ(c.ask("avhost binary " + drivers), "avhost 0");
  const std::string refused = " 1 - Cannot Open Sound Output 'busy': " + std::string(std::strerror(EBUSY));
  struct Case {
    std::string command, reply;
  } cases[] = {
      {"Audio play " + tone, "Audio" + refused},
      {"Audio playasync " + tone + " 0 0 -loop 1 -object 4", "Audio" + refused},
      {"CDAudio CdPlay -loop 1 -object 5", "CDAudio" + refused},
  };
  for (const Case &k : cases) {
    c.send(k.command);
    std::string r = c.next(GUARD);
    if (r == "<none>") {
      // What the driver waited for had to come first.
      unlink(busy.c_str());
      ADD_FAILURE() << k.command << ": answered only once the other program let the output go";
      r = c.next(GUARD);
      testkit::write_file(busy, "");
    }
    EXPECT_EQ(r, k.reply) << k.command;
  }
  // Let go, the output plays.
  unlink(busy.c_str());
  EXPECT_EQ(c.ask("Audio playasync " + tone + " 0 0 -loop 1 -object 6"), "Audio 0");
  EXPECT_EQ(c.next(GUARD), "playasync 3 - Audio 6");
}

// A driver that takes no command for the server's limit while it does no
// work, or stays stopped that long owing an answer: the command waiting
// for it is answered, the driver killed and
// reaped, and the next command of its device starts another. Stopped (as
// Control+Z in the server's terminal stops it), or one that reads nothing
// at all, or one stopped once it has read its command (the first start of
// a stand-in; its later starts run the real driver).
TEST_F(Drivers, AStandAloneServerReplacesADriverThatHung) {
  const std::string stuck = dir.file("stuck");
  ASSERT_EQ(mkdir(stuck.c_str(), 0700), 0);
  testkit::write_file(stuck + "/aurix", "#!/bin/sh\nif [ -e " + dir.file("started") + " ]; then exec " + bin_dir() +
                                            "/aurix \"$@\"; fi\n: > " + dir.file("started") + "\nexec sleep 600\n");
  ASSERT_EQ(chmod((stuck + "/aurix").c_str(), 0700), 0);
  // Reads every command it is given (on descriptor 4) and stops before it
  // answers one.
  const std::string halts = dir.file("halts");
  ASSERT_EQ(mkdir(halts.c_str(), 0700), 0);
  testkit::write_file(halts + "/aurix", "#!/bin/bash\nif [ -e " + dir.file("halted") + " ]; then exec " + bin_dir() +
                                            "/aurix \"$@\"; fi\n: > " + dir.file("halted") +
                                            "\nwhile IFS= read -r -d '' -t 1 -u 4 command; do :; done\nkill -STOP $$\nexec sleep 600\n");
  ASSERT_EQ(chmod((halts + "/aurix").c_str(), 0700), 0);
  struct Case {
    const char *what;
    std::string drivers;
    bool stop;
  } cases[] = {{"stopped", drivers, true}, {"reads nothing", stuck, false}, {"stopped with its command read", halts, false}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    Server server(k.drivers, port, {"-s"}, {"AURIX_PCM=null"});
    Client c(port), other(port);
    ASSERT_TRUE(c.connected());
    ASSERT_EQ(c.ask("avhost binary " + k.drivers), "avhost 0");
    c.send("Audio init");
    std::vector<int> found;
    runkit::wait_until(
        [&] {
          found = children_named(server.pid(), "aurix");
          if (found.empty()) found = children_named(server.pid(), "sleep");
          return !found.empty();
        },
        GUARD, 50);
    ASSERT_EQ(found.size(), 1u);
    const int hung = found[0];
    if (k.stop) {
      ASSERT_EQ(c.next(GUARD), "Audio 0");
      kill(hung, SIGSTOP);
      c.send("Audio currentposition");
    }
    // The server answers for the driver, after its limit; it serves its own
    // verbs meanwhile.
    EXPECT_EQ(other.ask("avhost stop"), "avhost 0");
    const std::string owed = k.stop ? "Audio currentposition" : "Audio init";
    EXPECT_EQ(c.next(60), "Audio 1 - Driver Not Answering") << owed;
    // Killed and reaped: no process of that number is left, not even one
    // that has ended and waits to be reaped.
    const bool reaped = runkit::wait_until([&] { return kill(hung, 0) != 0 && errno == ESRCH; }, GUARD, 50);
    EXPECT_TRUE(reaped) << "the hung driver is still there";
    if (!reaped) kill(hung, SIGKILL);
    // The device's next command goes to a new driver.
    EXPECT_EQ(c.ask("Audio currentposition"), "Audio 0 - 0");
    const std::vector<int> now = children_named(server.pid(), "aurix");
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now[0], hung);
    EXPECT_EQ(other.ask("Audio length"), "Audio 1 - No Sound File Open");
  }
}

// The server ends by its last client's "term" (started by a client) or is
// killed outright; its drivers end with it, a stopped one and one that
// ignores signal 15 and reads nothing among them: none is left behind, a
// child of init.
TEST_F(Drivers, NoDriverOutlivesItsServer) {
  const std::string deaf = dir.file("deaf");
  ASSERT_EQ(mkdir(deaf.c_str(), 0700), 0);
  ASSERT_EQ(symlink((bin_dir() + "/aurix").c_str(), (deaf + "/aurix").c_str()), 0);
  testkit::write_file(deaf + "/diskel", "#!/bin/sh\ntrap '' TERM\nexec sleep 600\n");
  ASSERT_EQ(chmod((deaf + "/diskel").c_str(), 0700), 0);
  struct Case {
    const char *what;
    bool killed;
  } cases[] = {{"the last client's term", false}, {"killed with signal 9", true}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    const int cb_port = free_port();
    const int listener = k.killed ? -1 : listen_on(cb_port);
    Server server(deaf, port, k.killed ? std::vector<std::string>{"-s"} : std::vector<std::string>{"-p", std::to_string(cb_port)},
                  {"AURIX_PCM=null"});
    int served = port;
    if (!k.killed) {
      ASSERT_GE(listener, 0);
      served = take_call_back(listener, port, nullptr, GUARD);
      close(listener);
      ASSERT_GT(served, 0) << "the server never called back";
    }
    Client c(served);
    ASSERT_TRUE(c.connected());
    ASSERT_EQ(c.ask("avhost binary " + deaf), "avhost 0");
    ASSERT_EQ(c.ask("Audio init"), "Audio 0");
    c.send("CDAudio init");
    std::vector<int> stopped, ignoring;
    runkit::wait_until(
        [&] {
          stopped = children_named(server.pid(), "aurix");
          ignoring = children_named(server.pid(), "sleep");
          return !stopped.empty() && !ignoring.empty();
        },
        GUARD, 50);
    ASSERT_EQ(stopped.size(), 1u);
    ASSERT_EQ(ignoring.size(), 1u);
    kill(stopped[0], SIGSTOP);
    if (k.killed) {
      kill(server.pid(), SIGKILL);
    } else {
      c.send("avhost term");
      EXPECT_EQ(c.next(GUARD), "<eof>");
    }
    EXPECT_NE(server.wait_exit(GUARD), -1) << "the server did not end";
    EXPECT_TRUE(all_gone({stopped[0], ignoring[0]}, GUARD)) << "a driver outlived its server";
    for (int pid : {stopped[0], ignoring[0]}) kill(pid, SIGKILL);
  }
}

}  // namespace
