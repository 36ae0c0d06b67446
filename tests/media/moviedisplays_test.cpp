// End to end, each run on a private display of its own: runshow shows the
// sample's page of widgets, whose movie the media server plays. A media
// server of another display on the standard port is passed over, and the
// run starts its own, as it does when other programs hold every port the
// server used to take, or when a server of its display is full or stopped;
// a run killed with SIGKILL leaves no media process
// behind for long; and twenty runs in a row, each on a new display and each
// killed as soon as its movie plays, every one play their movie, read back
// from the screen.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/media/mmkit.h"
#include "tests/support/pagewriter.h"
#include "tests/support/qdwriter.h"
#include "tests/support/runkit.h"
#include "tests/support/testkit.h"
// After gtest: Xlib's macros (None, Bool) break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace mmtest;

constexpr const char *SCREEN = "1280x1024x24";
// Where the sample's page puts its movie's picture on a 1280 x 1024 screen
// (its object at 1000,23000 of 32000 x 32000, 6000 x 7000, less the control
// strip), a little inside it.
constexpr int MOVIE_X = 50, MOVIE_Y = 745, MOVIE_W = 220, MOVIE_H = 150;

// The sample's page of widgets, found through the build's path file, and a
// long wait: the run shows the page until the test ends it.
std::string course_text() {
  return "icon type=1 name=\"Widgets\" next=2\nslot id=235\nslot text=\"hello_widgets.smt\"\n"
         "slot text=\"0,0\"\nslot text=\"Widgets\"\n"
         "icon type=85 name=\"Wait\" next=none\nslot text=\"600\"\n";
}

// The colours of the movie's place on the screen, as a set of pixels.
std::vector<unsigned long> movie_pixels(Display *d) {
  std::vector<unsigned long> out;
  XImage *image = XGetImage(d, DefaultRootWindow(d), MOVIE_X, MOVIE_Y, MOVIE_W, MOVIE_H, AllPlanes, ZPixmap);
  if (!image) return out;
  for (int y = 0; y < MOVIE_H; y += 2)
    for (int x = 0; x < MOVIE_W; x += 2) out.push_back(XGetPixel(image, x, y));
  XDestroyImage(image);
  return out;
}

std::size_t colours(const std::vector<unsigned long> &pixels) {
  return std::set<unsigned long>(pixels.begin(), pixels.end()).size();
}

// Whether the movie plays on the display: its place shows a picture of
// many colours (the test pattern), and the picture changes. Looks until it
// does or the guard's seconds have passed.
bool movie_plays(const std::string &display, double seconds) {
  Display *d = XOpenDisplay(display.c_str());
  if (!d) return false;
  std::vector<unsigned long> before;
  const bool plays = runkit::wait_until(
      [&] {
        std::vector<unsigned long> now = movie_pixels(d);
        if (colours(now) < 8) {
          before.clear();
          return false;
        }
        const bool changed = !before.empty() && now != before;
        before = now;
        return changed;
      },
      seconds, 200);
  XCloseDisplay(d);
  return plays;
}

// The course, written into the directory.
std::string write_course(const testkit::TempDir &dir) {
  const std::string course = dir.file("widgets.qd");
  testkit::write_file(course, qdw::write(qdw::parse(course_text())));
  return course;
}

// A course whose page holds a movie that cannot be loaded (its file is no
// movie), to play at once; the flow goes on to a short wait and ends.
std::string write_broken_course(const testkit::TempDir &dir) {
  const std::string movie = dir.file("broken.mkv"), page = dir.file("broken.smt"), course = dir.file("broken.qd");
  testkit::write_file(movie, "no movie\n");
  pagewriter::Object background;
  background.cls = "Select";
  background.code = 0;
  testkit::write_file(page, pagewriter::page_file({{"BROKEN",
                                                    {background, pagewriter::placed("Movie", "movie", 40, 40, 240, 224,
                                                                                    {pagewriter::text(4068, movie),
                                                                                     pagewriter::text(4006, "Play"),
                                                                                     pagewriter::text(4158, "True")})}}}));
  testkit::write_file(course, qdw::write(qdw::parse("icon type=1 name=\"Broken\" next=2\nslot id=235\nslot text=\"" +
                                                    page + "\"\nslot text=\"0,0\"\nslot text=\"BROKEN\"\n"
                                                    "icon type=85 name=\"Wait\" next=none\nslot text=\"2\"\n")));
  return course;
}

// The visible error boxes on a display.
int error_boxes(const std::string &display) {
  return static_cast<int>(runkit::visible_windows("Error", display).size());
}

class MovieDisplays : public testing::Test {
 protected:
  testkit::TempDir dir;
  std::string course = write_course(dir);
  int port = free_port();

  struct Run {
    runkit::Run program;
    std::vector<int> media;   // its media server and drivers
  };
  Run start_run(const std::string &display, int n) { return start_course(course, display, n); }
  Run start_course(const std::string &qd, const std::string &display, int n) {
    Run r;
    r.program = runkit::Run(qd, display, port, dir.file("runshow-" + std::to_string(n) + ".err"));
    return r;
  }
  // The run's media server and its drivers, while the run lives.
  static void find_media(Run &r) {
    for (int server : children_named(r.program.pid(), "avhost")) {
      r.media.push_back(server);
      for (const char *driver : {"vistor", "aurix", "diskel"})
        for (int pid : children_named(server, driver)) r.media.push_back(pid);
    }
  }
  // Ends run `n` as a crash would.
  void kill_run(Run &r, int n) {
    find_media(r);
    EXPECT_FALSE(r.media.empty()) << "no media server of the run found; its errors: " << errors(n);
    // Left unreaped meanwhile, as a parent slow to look would leave it.
    kill(r.program.pid(), SIGKILL);
  }
  // Its media processes end within seconds (a guard, not a measure).
  static void expect_ended(Run &r) {
    EXPECT_TRUE(all_gone(r.media, 30)) << "a media process of the killed run is still running";
    r.program.stop();
    for (int pid : r.media) kill(pid, SIGKILL);
  }
  std::string errors(int n) { return testkit::read_file(dir.file("runshow-" + std::to_string(n) + ".err")); }
};

TEST_F(MovieDisplays, AServerOfAnotherDisplayIsPassedOver) {
  testkit::XServer other(SCREEN), mine(SCREEN);
  ASSERT_FALSE(other.name().empty());
  ASSERT_FALSE(mine.name().empty());
  // A server left on the standard port, driving the other display.
  Server stranger(bin_dir(), port, {"-d", other.name(), "-s"});
  Client probe(port);
  ASSERT_TRUE(probe.connected());
  Run r = start_run(mine.name(), 0);
  ASSERT_TRUE(r.program.running());
  EXPECT_TRUE(movie_plays(mine.name(), 120)) << errors(0);
  // The run never used the stranger: it started no driver there.
  EXPECT_TRUE(children_named(stranger.pid(), "vistor").empty());
  kill_run(r, 0);
  expect_ended(r);
}

// On a busy machine other programs hold the server's standard port, the
// call-back ports and the spare ports after them (some answer nonsense,
// some never answer): the run starts a server of its own on a port the
// system picks, and the movie plays.
TEST_F(MovieDisplays, TheMoviePlaysWhileOtherProgramsHoldTheServersPorts) {
  HeldPorts held(16);
  ASSERT_GT(held.first(), 0);
  port = held.first();
  testkit::XServer x(SCREEN);
  ASSERT_FALSE(x.name().empty());
  Run r = start_run(x.name(), 0);
  ASSERT_TRUE(r.program.running());
  EXPECT_TRUE(movie_plays(x.name(), 120)) << errors(0);
  EXPECT_EQ(error_boxes(x.name()), 0) << errors(0);
  EXPECT_EQ(held.answered(), 0) << "another program was taken for the server";
  kill_run(r, 0);
  expect_ended(r);
}

// A stand-alone server of the run's own user and display holds the
// standard port but cannot serve the run: its five places are taken, or it
// was stopped (Control+Z in its terminal) and takes connections it never
// answers. The run plays the movie through a server of its own, without a
// report, and the stand-alone server starts no driver for it.
TEST_F(MovieDisplays, AServerThatIsFullOrStoppedGivesWayToOneOfTheRunsOwn) {
  struct Case {
    const char *what;
    bool stopped;
  } cases[] = {{"five clients connected", false}, {"stopped", true}};
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    testkit::XServer x(SCREEN);
    ASSERT_FALSE(x.name().empty());
    Server standalone(bin_dir(), port, {"-d", x.name(), "-s"});
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 5; ++i) {
      clients.push_back(std::make_unique<Client>(port));
      ASSERT_TRUE(clients.back()->connected());
      // A client that has spoken keeps its place.
      ASSERT_EQ(clients.back()->ask("avhost stop"), "avhost 0");
    }
    if (c.stopped) {
      clients.clear();
      kill(-standalone.pid(), SIGSTOP);
    }
    Run r = start_run(x.name(), n);
    ASSERT_TRUE(r.program.running());
    EXPECT_TRUE(movie_plays(x.name(), 120)) << errors(n);
    EXPECT_EQ(error_boxes(x.name()), 0) << errors(n);
    EXPECT_TRUE(children_named(standalone.pid(), "vistor").empty()) << "the stand-alone server played the movie";
    kill_run(r, n);
    expect_ended(r);
    ++n;
  }
}

// A movie that cannot be loaded when its page is shown is reported once, in
// a box that does not hold the flow: the flow goes on and the run ends by
// itself.
TEST_F(MovieDisplays, AMovieThatCannotLoadIsReportedOnceAndTheFlowGoesOn) {
  testkit::XServer x(SCREEN);
  ASSERT_FALSE(x.name().empty());
  Run r = start_course(write_broken_course(dir), x.name(), 0);
  ASSERT_TRUE(r.program.running());
  int most = 0;
  // A guard against a run that never ends (the run is killed as it goes).
  runkit::wait_until(
      [&] {
        most = std::max(most, error_boxes(x.name()));
        return r.program.ended();
      },
      120, 100);
  EXPECT_EQ(r.program.status(), 0) << "the run did not end by itself: " << errors(0);
  EXPECT_EQ(most, 1) << "error boxes at once";
}

// Each run starts as soon as the one before was killed, so it may meet that
// run's server still ending.
TEST_F(MovieDisplays, TwentyRunsEachOnANewDisplayEachKilled) {
  std::unique_ptr<testkit::XServer> before_x;
  Run before;
  for (int n = 0; n < 20; ++n) {
    SCOPED_TRACE("run " + std::to_string(n));
    auto x = std::make_unique<testkit::XServer>(SCREEN);
    ASSERT_FALSE(x->name().empty());
    Run r = start_run(x->name(), n);
    ASSERT_TRUE(r.program.running());
    if (before.program.running()) {
      expect_ended(before);
      before_x.reset();
    }
    const bool plays = movie_plays(x->name(), 120);
    EXPECT_TRUE(plays) << errors(n);
    kill_run(r, n);
    before = std::move(r);
    before_x = std::move(x);
    if (!plays) break;
  }
  if (before.program.running()) expect_ended(before);
}

}  // namespace
