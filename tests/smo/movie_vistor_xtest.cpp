// A movie object showing a real movie: the media server runs the video
// driver on a movie that ffmpeg made from frames of one flat colour each
// (losslessly encoded), so what the object's drawing area shows tells which
// frame is on it. The play button is pressed as a person would.
#include "tests/smo/moviekit.h"
#include "tests/support/xtimers.h"
// After gtest (in the kit): Xlib's macros break its headers.
#include <X11/Xutil.h>

#include <cstdio>

namespace {

using namespace moviekit;

constexpr int FRAMES = 12;

class MovieVistor : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    start("movie_vistor_xtest", mmtest::bin_dir() + "/vistor");
    testkit::TempDir frames;
    const std::string made = mmtest::make_movie(frames, FRAMES);
    ASSERT_FALSE(made.empty());
    ASSERT_EQ(std::rename(made.c_str(), (world().movie_dir + "/colours.mkv").c_str()), 0);
  }
  static void TearDownTestSuite() { moviekit::stop(); }
  void SetUp() override {
    smokit::start_recording();
    SMOMovieReset();
    CV_FlushQueue();
  }
  void TearDown() override {
    SMOsetMessageRecorder(nullptr);
    xtimers::on_fire() = nullptr;
  }

  // The frame the drawing area shows at its middle (and a corner), 0 when
  // none or when the two differ.
  static int shown(SmoObject *o) {
    Widget inset = o->widgets[MOVIE_INSET];
    Dimension w = 0, h = 0;
    XtVaGetValues(inset, XmNwidth, &w, XmNheight, &h, nullptr);
    XSync(top_display, False);
    auto at = [&](int x, int y) {
      XImage *image = XGetImage(top_display, XtWindow(inset), x, y, 1, 1, AllPlanes, ZPixmap);
      if (!image) return 0;
      const unsigned long p = XGetPixel(image, 0, 0);
      XDestroyImage(image);
      return mmtest::frame_of_pixel(p, FRAMES);
    };
    const int middle = at(w / 2, h / 2), corner = at(3, 3);
    return middle == corner ? middle : 0;
  }
  // What the first progress tick of a play found as it fired: the state the
  // play itself left, before any tick could change it.
  struct FirstTick {
    bool seen = false;
    int state = 0, bar = 0, max = 0;
    char action = 0;
    unsigned long interval = 0;
  };
  // Notes the first progress tick in `first` and holds every tick until the
  // player has drawn frame `last`. A tick that finds the frame before the
  // last ends the pass as well, leaving the scroll bar there; held, the
  // tick that ends the pass finds the play's own last frame however slowly
  // a busy machine runs the player.
  static void hold_ticks(SmoObject *o, int last, FirstTick *first) {
    *first = FirstTick{};
    xtimers::on_fire() = [o, last, first](const xtimers::Timer &t) {
      if (t.proc != videoAdjustScrollBarTimeout) return;
      if (!first->seen) {
        const SmoMovieState s = SMOMovieCurrentState();
        *first = {true, s.state, bar_value(o), s.max, SMOMoviePlayButtonAction(o), t.interval};
      }
      // The player draws through its own connection: no events need serving.
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (shown(o) != last && std::chrono::steady_clock::now() < give_up) usleep(5000);
    };
  }
  // Presses a widget with the pointer. No "--sync": when the pointer is
  // already there (the same button pressed again) xdotool waits for a motion
  // that never comes. The motion and the press go in order on one
  // connection, so the press lands on the widget; the caller waits for what
  // the press does.
  static void click(Widget w) {
    Window child = 0;
    int x = 0, y = 0;
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    XTranslateCoordinates(top_display, XtWindow(w), DefaultRootWindow(top_display), width / 2, height / 2, &x, &y,
                          &child);
    testkit::RunResult r = testkit::run(
        {"/usr/bin/xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}, "", {}, 20);
    ASSERT_EQ(r.status, 0);
  }
  // A screenshot of the screen, when a directory for them is named.
  static void screenshot(const char *name) {
    const char *dir = std::getenv("RUNSHOW_SHOT_DIR");
    if (!dir) return;
    testkit::run({"/usr/bin/import", "-window", "root", std::string(dir) + "/" + name + ".png"}, "", {}, 30);
  }
};

TEST_F(MovieVistor, SeekShowsTheFrameAndPlayMovesTheScrollBar) {
  // Control strip 28, end switch 9, first frame 24, one pass (20).
  SmoObject *o = make({{14, "colours.mkv"}, {28, "True"}, {9, "True"}, {24, "1"}, {20, "1"}}, 200, 180);
  pump_until([&] { return shown(o) == 1; });
  // Loading asked the movie's length and stored it as the last frame.
  EXPECT_STREQ(SMOvalText(o, 22), "12");
  int maximum = 0;
  XtVaGetValues(o->widgets[MOVIE_SCROLL], XmNmaximum, &maximum, nullptr);
  EXPECT_EQ(maximum, 22);
  EXPECT_EQ(shown(o), 1) << "the loaded movie rests on its first frame";

  for (int n : {5, 9, 2}) {
    SMOsetPropValue(o, 23, std::to_string(n).c_str());
    command(o, "Seek");
    pump_until([&] { return shown(o) == n && bar_value(o) == n; });
    EXPECT_EQ(shown(o), n) << n;
    EXPECT_EQ(bar_value(o), n) << n;
    char *frame = SMOMovieGetValue(o, 21, 0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(std::atoi(frame), n) << frame;
    std::free(frame);
  }
  screenshot("movie-seek-2");

  // Play to frame 8 with the play button: the progress timer follows the
  // play and the end event closes it.
  SMOsetPropValue(o, 22, "8");
  EXPECT_EQ(SMOMoviePlayButtonAction(o), 'p');
  FirstTick first;
  hold_ticks(o, 8, &first);
  click(o->widgets[MOVIE_PLAY]);
  pump_until([&] { return first.seen; });
  EXPECT_EQ(first.state, 1) << (smokit::messages().empty() ? "" : smokit::messages()[0].args[1]);
  EXPECT_EQ(first.action, 'z');
  EXPECT_EQ(first.bar, 1);
  EXPECT_EQ(first.interval, 1000u);
  pump_until([&] { return SMOMovieCurrentState().state == 2 && bar_value(o) == 8 && shown(o) == 8; });
  EXPECT_EQ(bar_value(o), 8);
  EXPECT_EQ(shown(o), 8);
  EXPECT_EQ(SMOMovieCurrentState().state, 2);
  EXPECT_EQ(events(), std::vector<int>({8003}));
  EXPECT_EQ(SMOMoviePlayButtonAction(o), 'p');
  screenshot("movie-played-8");

  // To the end of the movie (-1): the last frame comes from the reply.
  CV_FlushQueue();
  SMOsetPropValue(o, 22, "-1");
  hold_ticks(o, FRAMES, &first);
  click(o->widgets[MOVIE_PLAY]);
  pump_until([&] { return first.seen; });
  EXPECT_EQ(first.state, 1);
  EXPECT_EQ(first.max, FRAMES);
  pump_until([&] { return SMOMovieCurrentState().state == 2 && bar_value(o) == FRAMES && shown(o) == FRAMES; });
  EXPECT_EQ(bar_value(o), FRAMES);
  EXPECT_EQ(shown(o), FRAMES);
  EXPECT_EQ(events(), std::vector<int>({8003}));

  // Dragging the scroll bar back positions the movie and the button resumes.
  XtVaSetValues(o->widgets[MOVIE_SCROLL], XmNvalue, 3, nullptr);
  XtCallCallbacks(o->widgets[MOVIE_SCROLL], XmNvalueChangedCallback, nullptr);
  pump_until([&] { return shown(o) == 3; });
  EXPECT_EQ(shown(o), 3);
  EXPECT_EQ(SMOMoviePlayButtonAction(o), 'r');
  click(o->widgets[MOVIE_STOP]);
  pump_until([] { return SMOMovieCurrentState().state == 0; });
  EXPECT_EQ(SMOMovieCurrentState().state, 0);
  EXPECT_EQ(SMOMoviePlayButtonAction(o), 'p');
  destroy(o);
}

TEST_F(MovieVistor, NaturalSizeTakesTheMoviesSize) {
  // Natural size 43; the control strip 28 adds its height.
  for (bool strip : {false, true}) {
    SmoObject *o = make({{14, "colours.mkv"}, {43, "true"}, {28, strip ? "True" : "False"}}, 300, 250);
    Dimension strip_height = 0, width = 0, height = 0;
    XtVaGetValues(o->widgets[MOVIE_STRIP], XmNheight, &strip_height, nullptr);
    XtVaGetValues(o->widgets[MOVIE_FORM], XmNwidth, &width, XmNheight, &height, nullptr);
    EXPECT_EQ(o->width, 64) << strip;
    EXPECT_EQ(o->height, 48 + (strip ? strip_height : 0)) << strip;
    EXPECT_EQ(width, 64) << strip;
    EXPECT_EQ(height, o->height) << strip;
    destroy(o);
  }
}

TEST_F(MovieVistor, FailedCommandsAreStoredAndReported) {
  testkit::write_file(world().movie_dir + "/text.mkv", "not a movie at all\n");
  // Error switch 11 on.
  SmoObject *o = make({{14, "colours.mkv"}, {11, "True"}});
  pump(200);
  EXPECT_EQ(SMOMovieCurrentState().state, 2);
  EXPECT_TRUE(events().empty());
  // A file the driver cannot load: message 68 with the path and the reply,
  // error text 27 and status 26 stored, event 8032, and the change refused.
  SMOsetPropValue(o, 14, "text.mkv");
  EXPECT_EQ(o->cls->OBJValue(o, 2, 14, nullptr), 0);
  EXPECT_FALSE(SMOisSet(o, 14)) << SMOvalText(o, 14);
  ASSERT_EQ(smokit::messages().size(), 1u);
  EXPECT_EQ(smokit::messages()[0].id, 68);
  ASSERT_EQ(smokit::messages()[0].args.size(), 2u);
  EXPECT_EQ(smokit::messages()[0].args[0], world().movie_dir + "/text.mkv");
  EXPECT_FALSE(smokit::messages()[0].args[1].empty());
  EXPECT_EQ(smokit::messages()[0].args[1], SMOvalText(o, 27));
  EXPECT_STREQ(SMOvalText(o, 26), "0");
  EXPECT_EQ(events(), std::vector<int>({8032}));

  // A play of it: message 62, the state as it was; without the error
  // switch nothing is raised.
  CV_FlushQueue();
  SMOsetPropValue(o, 11, "False");
  SMOsetPropValue(o, 14, "text.mkv");
  command(o, "Play");
  ASSERT_EQ(smokit::messages().size(), 2u);
  EXPECT_EQ(smokit::messages()[1].id, 62);
  EXPECT_EQ(smokit::messages()[1].args[1], SMOvalText(o, 27));
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(SMOMovieCurrentState().state, 2);
  EXPECT_EQ(SMOMoviePlayButtonAction(o), 'p');
  destroy(o);
}

}  // namespace
