// The video driver behind a real media server: a movie made by ffmpeg from
// frames of one flat colour each (encoded losslessly), shown in a window of
// the test's own, so that what the window shows after each command tells
// which frame is on it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/media/mmkit.h"
#include "tests/support/testkit.h"

namespace {

using namespace mmtest;

constexpr int FRAMES = 12;

class Vistor : public testing::Test {
 protected:
  testkit::TempDir dir;
  std::string drivers = dir.file("drivers");
  std::string movie;
  int port = free_port();
  Display *display = nullptr;
  Window window = 0;

  void SetUp() override {
    ASSERT_EQ(mkdir(drivers.c_str(), 0700), 0);
    ASSERT_EQ(symlink((bin_dir() + "/vistor").c_str(), (drivers + "/vistor").c_str()), 0);
    movie = make_movie(dir, FRAMES);
    ASSERT_FALSE(movie.empty());
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 320, 240, 0, 0,
                                 WhitePixel(display, DefaultScreen(display)));
    XMapWindow(display, window);
    XSync(display, False);
  }
  void TearDown() override {
    if (display) XCloseDisplay(display);
  }
  // The frame whose colour the window shows at (x, y), 0 when none.
  int frame_at(int x = 160, int y = 120) {
    XSync(display, False);
    XImage *image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return frame_of_pixel(p, FRAMES);
  }
  std::string win() const { return std::to_string(window); }
};

TEST_F(Vistor, ShowsTheFrameAskedForInTheWindow) {
  Server server(drivers, port, {"-s"});
  Client c(port);
  ASSERT_EQ(c.ask("avhost binary " + drivers), "avhost 0");
  EXPECT_EQ(c.ask("Overlay init " + win()), "Overlay 0");
  EXPECT_EQ(c.ask("Player init"), "Player init 0");   // the server answers: same driver
  EXPECT_EQ(c.ask("Overlay length " + movie), "Overlay 0 - 12");
  EXPECT_EQ(c.ask("Overlay source " + win() + " 1 " + movie), "Overlay 0");
  EXPECT_EQ(frame_at(), 1);
  EXPECT_EQ(c.ask("Overlay super black"), "Overlay 0");
  EXPECT_EQ(c.ask("Overlay size"), "Overlay 0 - 64 48");
  EXPECT_EQ(c.ask("Overlay length"), "Overlay 0 - 12");
  for (int n : {5, 2, 12, 7}) {
    EXPECT_EQ(c.ask("Player seek " + std::to_string(n)), "Player 0 - " + std::to_string(n));
    EXPECT_EQ(frame_at(), n) << n;
    EXPECT_EQ(frame_at(2, 2), n) << "the frame fills the window";
    EXPECT_EQ(c.ask("Player getframe"), "Player 0 - " + std::to_string(n));
  }
  EXPECT_EQ(c.ask("Player seek 40"), "Player 0 - 12");   // held to the movie
  EXPECT_EQ(c.ask("Player stepr"), "Player 0 - 11");
  EXPECT_EQ(c.ask("Overlay stepf"), "Overlay 0 - 12");
  EXPECT_EQ(c.ask("Overlay seek 3"), "Overlay 0 - 3");
  EXPECT_EQ(frame_at(), 3);

  // A cropped overlay draws into its part of the window only.
  EXPECT_EQ(c.ask("Overlay crop 100,100,100,100"), "Overlay 0");
  EXPECT_EQ(c.ask("Player seek 9"), "Player 0 - 9");
  EXPECT_EQ(frame_at(150, 150), 9);
  EXPECT_EQ(frame_at(20, 20), 3);

  // "graph" shows graphics only: frames are no longer drawn.
  EXPECT_EQ(c.ask("Overlay graph"), "Overlay 0");
  EXPECT_EQ(c.ask("Player seek 4"), "Player 0 - 4");
  EXPECT_EQ(frame_at(150, 150), 9);
  EXPECT_EQ(c.ask("Overlay super black"), "Overlay 0");
  EXPECT_EQ(frame_at(150, 150), 4);
}

TEST_F(Vistor, PlaysToAFrame) {
  Server server(drivers, port, {"-s"});
  Client c(port);
  ASSERT_EQ(c.ask("avhost binary " + drivers), "avhost 0");
  EXPECT_EQ(c.ask("Overlay source " + win() + " 1 " + movie), "Overlay 0");
  // 20 frames a second: eight frames take 0.4 s, and the reply waits for them.
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(c.ask("Player playtowait 9"), "Player 0 - 9");
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(350));
  EXPECT_EQ(frame_at(), 9);
  // The other form answers at once with the frame it plays to.
  EXPECT_EQ(c.ask("Player playtonowait 99999 320 240"), "Player 0 - 12");
  EXPECT_LT(frame_at(), 12);
  usleep(600000);
  EXPECT_EQ(frame_at(), 12);
  EXPECT_EQ(c.ask("Player getframe"), "Player 0 - 12");
  // Backwards, and a stop midway.
  EXPECT_EQ(c.ask("Player playr"), "Player 0");
  usleep(200000);
  EXPECT_EQ(c.ask("Player stop"), "Player 0");
  std::string r = c.ask("Player getframe");
  int at = 0;
  ASSERT_EQ(std::sscanf(r.c_str(), "Player 0 - %d", &at), 1) << r;
  EXPECT_GT(at, 1);
  EXPECT_LT(at, 12);
  usleep(200000);
  EXPECT_EQ(c.ask("Player getframe"), r);
  EXPECT_EQ(frame_at(), at);
}

TEST_F(Vistor, BadCommandsAreRefusedWithTheirReason) {
  testkit::write_file(dir.file("text.mkv"), "not a movie at all\n");
  Server server(drivers, port, {"-s"});
  Client c(port);
  ASSERT_EQ(c.ask("avhost binary " + drivers), "avhost 0");
  struct Case {
    std::string command, reply;
  } cases[] = {
      {"Player seek 3", "Player 1 - No Movie Loaded"},
      {"Player getframe", "Player 1 - No Movie Loaded"},
      {"Overlay source 12345 1 " + movie, "Overlay 1 - Invalid Window (12345)"},
      {"Overlay source zz 1 " + movie, "Overlay 1 - Invalid Window (zz)"},
      {"Overlay source " + win() + " 1", "Overlay 1 - No Movie File Given"},
      {"Overlay crop 1 2 3", "Overlay 1 - Invalid Crop (1 2 3)"},
      {"Overlay crop 0,0,0,10", "Overlay 1 - Invalid Crop (0 0 0 10)"},
      {"Overlay audio loud", "Overlay 1 - Invalid Audio Mode (loud)"},
      {"Player frob", "Player 1 - Unrecognized Command (frob)"},
      {"Player source " + win() + " 1 " + movie, "Player 1 - Unrecognized Command (source)"},
  };
  for (const Case &k : cases) EXPECT_EQ(c.ask(k.command), k.reply) << k.command;
  for (const std::string &bad : {dir.file("text.mkv"), dir.file("missing.mkv")}) {
    std::string r = c.ask("Overlay source " + win() + " 1 " + bad);
    EXPECT_EQ(r.rfind("Overlay 1 - Cannot Open Movie File\n   " + bad + ": ", 0), 0u) << r;
  }
  EXPECT_EQ(c.ask("Overlay source " + win() + " 1 " + movie), "Overlay 0");
  EXPECT_EQ(c.ask("Player seek x"), "Player 1 - Invalid Frame (x)");
  // A window that goes away takes nothing down with it.
  XDestroyWindow(display, window);
  XSync(display, False);
  usleep(200000);
  EXPECT_EQ(c.ask("Player seek 4"), "Player 0 - 4");
}

}  // namespace
