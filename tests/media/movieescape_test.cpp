// End to end, each run on a private display of its own: a page whose movie
// the video driver cannot serve. The movie is a FIFO that no program writes
// (the driver refuses it and the page reports it), or the driver is stopped
// while the movie plays (SIGSTOP), or it falls silent (a stand-in that
// reads its commands and answers none). Either way Control+Shift+E, typed
// with xdotool, ends the run, and no media process is left behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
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
// Seconds the test waits for what should come (a guard, not a measure).
constexpr double GUARD = 120;
constexpr int FRAMES = 12;
// The movie object, in pixels, and a point inside its picture.
constexpr int MOVIE_X = 40, MOVIE_Y = 40, MOVIE_W = 240, MOVIE_H = 224;
constexpr int PICTURE_X = 160, PICTURE_Y = 100;
// A point of the run window away from the movie and from report boxes.
constexpr int WINDOW_X = 700, WINDOW_Y = 500;

class MovieEscape : public testing::Test {
 protected:
  testkit::TempDir dir;
  int port = free_port();
  testkit::XServer x{SCREEN};
  runkit::Run run;
  std::vector<int> media;   // the run's media server and its drivers

  void TearDown() override {
    run.stop();
    for (int pid : media) kill(pid, SIGKILL);
  }

  // A course showing a page with one movie of `movie`, played as the page
  // appears and over and over, and then waiting long.
  std::string course(const std::string &movie) {
    const std::string page = dir.file("movie.smt"), qd = dir.file("movie.qd");
    pagewriter::Object background;
    background.cls = "Select";
    background.code = 0;
    testkit::write_file(
        page, pagewriter::page_file({{"MOVIE",
                                      {background, pagewriter::placed("Movie", "movie", MOVIE_X, MOVIE_Y, MOVIE_W,
                                                                      MOVIE_H,
                                                                      {pagewriter::text(4068, movie),
                                                                       pagewriter::text(4006, "Play"),
                                                                       pagewriter::text(4148, "0"),
                                                                       pagewriter::text(4158, "True")})}}}));
    testkit::write_file(qd, qdw::write(qdw::parse("icon type=1 name=\"Movie\" next=2\nslot id=235\nslot text=\"" +
                                                  page + "\"\nslot text=\"0,0\"\nslot text=\"MOVIE\"\n"
                                                  "icon type=85 name=\"Wait\" next=none\nslot text=\"600\"\n")));
    return qd;
  }
  void start(const std::string &qd) {
    ASSERT_FALSE(x.name().empty());
    run = runkit::Run(qd, x.name(), port, dir.file("runshow.err"));
    ASSERT_TRUE(run.running());
  }
  std::string errors() { return run.errors(); }
  // A run-time tree of the test's own whose video driver is the stand-in:
  // its path file.
  std::string own_tree() { return mmtest::standin_tree(dir, {"vistor"}); }
  // The run's video driver, once it has started (and its server).
  int video_driver() {
    runkit::wait_until(
        [&] {
          for (int server : children_named(run.pid(), "avhost")) {
            const std::vector<int> drivers = children_named(server, "vistor");
            if (drivers.empty()) continue;
            media = {server, drivers[0]};
            return true;
          }
          return false;
        },
        GUARD, 100);
    return media.empty() ? -1 : media[1];
  }
  // The person's escape, on the run window.
  void escape() { runkit::press_escape(WINDOW_X, WINDOW_Y, x.name()); }
  // The run's exit status once it has ended; -1 when it has not within the
  // guard (then it is killed).
  int ended() { return run.finish(GUARD); }
  // The frame the movie's picture shows now, 0 when none.
  int frame_shown() {
    Display *d = XOpenDisplay(x.name().c_str());
    if (!d) return 0;
    XImage *image = XGetImage(d, DefaultRootWindow(d), PICTURE_X, PICTURE_Y, 1, 1, AllPlanes, ZPixmap);
    const int n = image ? frame_of_pixel(XGetPixel(image, 0, 0), FRAMES) : 0;
    if (image) XDestroyImage(image);
    XCloseDisplay(d);
    return n;
  }
};

TEST_F(MovieEscape, AMovieThatIsAFifoIsReportedAndTheEscapeEndsTheRun) {
  const std::string fifo = dir.file("movie.mkv");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  start(course(fifo));
  ASSERT_GT(video_driver(), 0) << errors();
  // The page says the movie cannot be loaded; nothing ever wrote into the
  // FIFO.
  const bool reported = !runkit::find_window("Error", GUARD, x.name()).empty();
  EXPECT_TRUE(reported) << "no report of the movie came: " << errors();
  escape();
  EXPECT_EQ(ended(), 0) << "the escape did not end the run: " << errors();
  EXPECT_TRUE(all_gone(media, GUARD)) << "a media process of the run is still running";
}

TEST_F(MovieEscape, AStoppedVideoDriverLeavesTheEscapeItsWay) {
  const std::string movie = make_movie(dir, FRAMES);
  ASSERT_FALSE(movie.empty());
  start(course(movie));
  const int driver = video_driver();
  ASSERT_GT(driver, 0) << errors();
  // The movie plays: its picture shows one frame, then another.
  int first = 0, later = 0;
  runkit::wait_until(
      [&] {
        const int n = frame_shown();
        if (first == 0) first = n;
        else later = n;
        return later != 0 && later != first;
      },
      GUARD, 100);
  ASSERT_TRUE(first != 0 && later != 0 && later != first) << "the movie never played: " << errors();
  kill(driver, SIGSTOP);
  escape();
  EXPECT_EQ(ended(), 0) << "the escape did not end the run: " << errors();
  EXPECT_TRUE(all_gone(media, GUARD)) << "a media process of the run is still running";
}

// The stand-in answers the movie's commands while it plays, then none
// (it still reads them, so the server does not take it for hung). The
// escape ends the wait for the progress; the end of the run waits once, for
// a limited time, for the stop of the device, and the movie's own stop as
// its window closes is not waited for at all.
TEST_F(MovieEscape, AVideoDriverThatFallsSilentLeavesTheEscapeItsWay) {
  const std::string silent = dir.file("silent"), log = dir.file("standin.log");
  setenv("BRV_PATHFILE", own_tree().c_str(), 1);
  setenv("STANDIN_SILENT", silent.c_str(), 1);
  setenv("STANDIN_LOG", log.c_str(), 1);
  start(course(dir.file("movie.mkv")));
  unsetenv("STANDIN_SILENT");
  unsetenv("STANDIN_LOG");
  setenv("BRV_PATHFILE", (testkit::env("RUNSHOW_RUNTIME_DIR") + "/corvano.pth").c_str(), 1);
  ASSERT_GT(video_driver(), 0) << errors();
  // The movie plays: the progress asks for the frame shown.
  const bool playing =
      runkit::wait_until([&] { return testkit::read_file(log).find("Player getframe") != std::string::npos; }, GUARD, 100);
  ASSERT_TRUE(playing) << testkit::read_file(log) << errors();
  testkit::write_file(silent, "");
  escape();
  EXPECT_EQ(ended(), 0) << "the escape did not end the run: " << errors();
  EXPECT_TRUE(all_gone(media, GUARD)) << "a media process of the run is still running";
}

}  // namespace
