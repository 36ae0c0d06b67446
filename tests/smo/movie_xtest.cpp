// Movie objects against the media server with avpoke standing in for the
// video driver: it writes every command it receives, so the commands the
// objects send, and their order, can be read back. Its replies carry no
// frame numbers: every frame query reads as frame 1, which ends a pass at
// once when the last frame of play is 2.
#include "tests/smo/moviekit.h"

#include <algorithm>

namespace {

using namespace moviekit;

// What the stand-in driver received, one command a line, without the caller
// number the server puts in front and without the client's own first-use
// set-up of each device.
std::vector<std::string> received() {
  std::vector<std::string> out;
  std::string text = testkit::read_file(world().log_path);
  const std::string mark = "received: ";
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
    std::size_t end = text.find('\n', at);
    std::string cmd = text.substr(at + mark.size(), end - at - mark.size());
    std::size_t blank = cmd.find(' ');
    cmd = blank == std::string::npos ? cmd : cmd.substr(blank + 1);
    if (cmd == "Overlay init" || cmd == "Player init") continue;
    out.push_back(cmd);
  }
  return out;
}

class Movie : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { start("movie_xtest", mmtest::bin_dir() + "/avpoke"); }
  static void TearDownTestSuite() { moviekit::stop(); }
  void SetUp() override {
    smokit::start_recording();
    SMOMovieReset();
    CV_FlushQueue();
    seen = received().size();
  }
  void TearDown() override {
    SMOsetMessageRecorder(nullptr);
    for (SmoObject *o : made) destroy(o);
    made.clear();
    CV_FlushQueue();
  }
  SmoObject *movie(std::vector<std::pair<int, std::string>> props) {
    made.push_back(make(std::move(props)));
    return made.back();
  }
  // The commands received since the test (or the last call) began.
  std::vector<std::string> sent() {
    pump(100);   // the driver writes through its own buffered error output
    auto all = received();
    std::vector<std::string> out(all.begin() + static_cast<long>(std::min(seen, all.size())), all.end());
    seen = all.size();
    return out;
  }
  std::string path(const char *name) { return world().movie_dir + "/" + name; }
  static std::string win(Widget w) { return std::to_string(XtWindow(w)); }
  static int picture_height(SmoObject *o) {
    Dimension h = 0;
    if (SMOisOn(o, 28)) XtVaGetValues(o->widgets[MOVIE_STRIP], XmNheight, &h, nullptr);
    return o->height - h;
  }
  std::string play_request(SmoObject *o, const char *file, int first, int last) {
    return "Overlay stop|Overlay source " + win(o->widgets[MOVIE_INSET]) + " 1 " + path(file) +
           "|Overlay super black|Overlay length|Overlay seek " + std::to_string(first) +
           "|Player playtonowait " + std::to_string(last) + " " + std::to_string(o->width) + " " +
           std::to_string(picture_height(o));
  }
  // The commands of a request, one by one, as the driver gets them.
  static std::vector<std::string> split(const std::string &request) {
    std::vector<std::string> v;
    std::size_t from = 0;
    for (std::size_t bar; (bar = request.find('|', from)) != std::string::npos; from = bar + 1)
      v.push_back(request.substr(from, bar - from));
    v.push_back(request.substr(from));
    return v;
  }
  static std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> v;
    for (const auto &p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
  }
  std::size_t seen = 0;
  std::vector<SmoObject *> made;
};

TEST_F(Movie, CreationLoadsTheFileAndPlayRunsTheProgressTimer) {
  // File 14, control strip 28, loop count 20, first frame 24, end switch 9.
  SmoObject *o = movie({{14, "clip.mkv"}, {28, "True"}, {20, "2"}, {24, "1"}, {9, "True"}});
  Widget form = o->widgets[MOVIE_FORM];
  EXPECT_STREQ(XtName(form), "SMOgraphicArea");
  EXPECT_STREQ(XtName(o->widgets[MOVIE_INSET]), "videoInset");
  EXPECT_STREQ(XtName(o->widgets[MOVIE_STRIP]), "videoControlForm");
  EXPECT_STREQ(XtName(o->widgets[MOVIE_SCROLL]), "VideoScrollBar");
  EXPECT_STREQ(XtName(o->widgets[MOVIE_PLAY]), "VideoPlayButton");
  EXPECT_STREQ(XtName(o->widgets[MOVIE_STOP]), "VideoStopButton");
  EXPECT_TRUE(XtIsManaged(o->widgets[MOVIE_STRIP]));
  EXPECT_EQ(split("Overlay init " + win(form) + "|" + "Overlay stop|Overlay source " +
                  win(o->widgets[MOVIE_INSET]) + " 1 " + path("clip.mkv") +
                  "|Overlay super black|Overlay length " + path("clip.mkv")),
            sent());
  // The length reply went to the last frame (22), less its leading blank.
  EXPECT_EQ(std::string(SMOvalText(o, 22)).rfind("received: ", 0), 0u) << SMOvalText(o, 22);
  EXPECT_EQ(SMOMovieCurrentState().state, 2) << "a loaded movie rests on a frame";

  // Play frames 1 to 2 twice: size first, then the play request.
  SMOsetPropValue(o, 22, "2");
  command(o, "Play");
  EXPECT_EQ(join({{"Overlay size"}, split(play_request(o, "clip.mkv", 1, 2))}), sent());
  SmoMovieState st = SMOMovieCurrentState();
  EXPECT_EQ(st.current, o);
  EXPECT_EQ(st.state, 1);
  EXPECT_TRUE(st.timer);
  EXPECT_EQ(st.loop, 1);
  EXPECT_EQ(st.max, 2);
  EXPECT_EQ(SMOMoviePlayButtonAction(o), 'z') << "a press would pause";
  int minimum = 0, maximum = 0;
  XtVaGetValues(o->widgets[MOVIE_SCROLL], XmNminimum, &minimum, XmNmaximum, &maximum, nullptr);
  EXPECT_EQ(minimum, 1);
  EXPECT_EQ(maximum, 12) << "the range ends 10 frames beyond the last";

  // First tick: frame 1 of 2 ends the pass; the second pass resumes.
  pump(1300);
  EXPECT_EQ(std::vector<std::string>({"Player getframe", "Player playtonowait 2 " + std::to_string(o->width) + " " +
                                                             std::to_string(picture_height(o))}),
            sent());
  EXPECT_EQ(SMOMovieCurrentState().loop, 2);
  EXPECT_TRUE(events().empty());
  // Second tick: the last pass ended, the end event follows.
  pump(1000);
  EXPECT_EQ(std::vector<std::string>({"Player getframe"}), sent());
  st = SMOMovieCurrentState();
  EXPECT_EQ(st.state, 2);
  EXPECT_FALSE(st.timer);
  EXPECT_EQ(st.loop, 0);
  EXPECT_EQ(events(), std::vector<int>({8003}));
  EXPECT_EQ(SMOMoviePlayButtonAction(o), 'p');
  pump(1100);
  EXPECT_TRUE(sent().empty()) << "no timer after the end";
}

TEST_F(Movie, LoopCountsOfZeroOrLessRepeatWithoutEnd) {
  for (const char *loops : {"0", "-3"}) {
    SMOMovieReset();
    CV_FlushQueue();
    // Rewind 42: each pass ends with a seek to the first frame.
    SmoObject *o = movie({{14, "clip.mkv"}, {20, loops}, {42, "TRUE"}, {9, "True"}, {24, "1"}});
    SMOsetPropValue(o, 22, "2");
    command(o, "Play");
    sent();
    pump(3500);
    auto got = sent();
    const std::string resume = "Player playtonowait 2 " + std::to_string(o->width) + " " + std::to_string(o->height);
    EXPECT_EQ(std::vector<std::string>({"Player getframe", "Overlay seek 1", resume, "Player getframe",
                                        "Overlay seek 1", resume, "Player getframe", "Overlay seek 1", resume}),
              got)
        << loops;
    EXPECT_EQ(SMOMovieCurrentState().state, 1) << loops;
    EXPECT_EQ(SMOMovieCurrentState().loop, 4) << loops;
    EXPECT_TRUE(events().empty()) << loops;
    command(o, "Stop");
    EXPECT_EQ(std::vector<std::string>({"Overlay stop"}), sent()) << loops;
    EXPECT_EQ(SMOMovieCurrentState().state, 0);
    EXPECT_FALSE(SMOMovieCurrentState().timer);
    EXPECT_EQ(SMOMoviePlayButtonAction(o), 'p');
  }
}

TEST_F(Movie, OneObjectOwnsThePlayer) {
  SmoObject *a = movie({{14, "a.mkv"}, {22, "-1"}, {20, "1"}});
  SmoObject *b = movie({{14, "b.mkv"}, {20, "1"}});
  SMOsetPropValue(a, 22, "50");
  SMOsetPropValue(b, 22, "50");
  command(a, "Play");
  EXPECT_EQ(SMOMoviePlayButtonAction(a), 'z');
  sent();
  // A press on b's play button moves the player: a's timer stops and its
  // button plays again.
  XtCallCallbacks(b->widgets[MOVIE_PLAY], XmNactivateCallback, nullptr);
  EXPECT_EQ(SMOMovieCurrentState().current, b);
  EXPECT_EQ(SMOMoviePlayButtonAction(a), 'p');
  EXPECT_EQ(SMOMoviePlayButtonAction(b), 'z');
  sent();
  // Stop, Pause and Close for the object that does not own the player do
  // nothing; Resume starts a play of it.
  for (const char *w : {"Stop", "Pause", "Close"}) command(a, w);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(SMOMovieCurrentState().state, 1);
  command(a, "Resume");
  EXPECT_EQ(join({{"Overlay size"}, split(play_request(a, "a.mkv", 0, 50))}), sent());
  EXPECT_EQ(SMOMovieCurrentState().current, a);

  // Pause, then a press on the play button resumes to the same last frame.
  command(a, "Pause");
  EXPECT_EQ(std::vector<std::string>({"Player stepf"}), sent());
  EXPECT_EQ(SMOMovieCurrentState().state, 2);
  EXPECT_FALSE(SMOMovieCurrentState().timer);
  EXPECT_EQ(SMOMoviePlayButtonAction(a), 'r');
  XtCallCallbacks(a->widgets[MOVIE_PLAY], XmNactivateCallback, nullptr);
  EXPECT_EQ(std::vector<std::string>({"Player playtonowait 50 160 140"}), sent());
  EXPECT_EQ(SMOMovieCurrentState().state, 1);
  // Close sends stop and leaves the state alone.
  command(a, "Close");
  EXPECT_EQ(std::vector<std::string>({"Overlay stop"}), sent());
  EXPECT_EQ(SMOMovieCurrentState().state, 1);
  // The stop button of the other object does nothing.
  XtCallCallbacks(b->widgets[MOVIE_STOP], XmNactivateCallback, nullptr);
  EXPECT_EQ(SMOMovieCurrentState().state, 1);
  XtCallCallbacks(a->widgets[MOVIE_STOP], XmNactivateCallback, nullptr);
  EXPECT_EQ(std::vector<std::string>({"Overlay stop"}), sent());
  EXPECT_EQ(SMOMovieCurrentState().state, 0);
  EXPECT_EQ(SMOMovieCurrentState().current, a) << "stop leaves the owner in place";
}

TEST_F(Movie, SeekAndTheScrollBar) {
  SmoObject *o = movie({{14, "clip.mkv"}, {28, "True"}});
  sent();
  SMOsetPropValue(o, 22, "40");
  command(o, "Stop");   // loaded, but nobody owns the player yet: nothing
  EXPECT_TRUE(sent().empty());
  // A play sets the scroll bar's range; a stop then leaves the player idle.
  command(o, "Play");
  command(o, "Stop");
  sent();
  EXPECT_EQ(SMOMovieCurrentState().state, 0);
  // Seek: the object takes the player, the full position request.
  SMOsetPropValue(o, 23, "7");
  command(o, "Seek");
  const std::string inset = win(o->widgets[MOVIE_INSET]);
  EXPECT_EQ(split("Overlay stop|Overlay source " + inset + " 1 " + path("clip.mkv") +
                  "|Overlay super black|Overlay seek 7"),
            sent());
  EXPECT_EQ(SMOMovieCurrentState().current, o);
  EXPECT_EQ(bar_value(o), 7);

  // The scroll bar moved while idle: the full position request too.
  XtVaSetValues(o->widgets[MOVIE_SCROLL], XmNvalue, 4, nullptr);
  XtCallCallbacks(o->widgets[MOVIE_SCROLL], XmNvalueChangedCallback, nullptr);
  EXPECT_EQ(split("Overlay stop|Overlay source " + inset + " 1 " + path("clip.mkv") +
                  "|Overlay super black|Overlay seek 4"),
            sent());
  EXPECT_EQ(SMOMovieCurrentState().state, 2);
  // While playing: the step request, and the button then resumes.
  command(o, "Play");
  sent();
  XtVaSetValues(o->widgets[MOVIE_SCROLL], XmNvalue, 9, nullptr);
  XtCallCallbacks(o->widgets[MOVIE_SCROLL], XmNvalueChangedCallback, nullptr);
  EXPECT_EQ(std::vector<std::string>({"Overlay stepf", "Overlay seek 9"}), sent());
  EXPECT_EQ(SMOMovieCurrentState().state, 2);
  EXPECT_FALSE(SMOMovieCurrentState().timer);
  EXPECT_EQ(SMOMoviePlayButtonAction(o), 'r');
  // At the end of the play the button plays afresh.
  XtVaSetValues(o->widgets[MOVIE_SCROLL], XmNvalue, 39, nullptr);
  XtCallCallbacks(o->widgets[MOVIE_SCROLL], XmNvalueChangedCallback, nullptr);
  EXPECT_EQ(std::vector<std::string>({"Overlay stepf", "Overlay seek 39"}), sent());
  EXPECT_EQ(SMOMoviePlayButtonAction(o), 'p');

  // Another object's scroll bar does nothing while this one owns the player.
  SmoObject *other = movie({{14, "other.mkv"}});
  sent();
  XtCallCallbacks(other->widgets[MOVIE_SCROLL], XmNvalueChangedCallback, nullptr);
  EXPECT_TRUE(sent().empty());
  // Seek on an object without a file names no path: it says so instead.
  SmoObject *empty = movie({});
  SMOMovieReset();
  command(empty, "Seek");
  EXPECT_TRUE(sent().empty());
  ASSERT_FALSE(smokit::messages().empty());
  EXPECT_EQ(smokit::messages().back().id, 63);
}

TEST_F(Movie, FramesAreReadFromTheOwnerOnly) {
  SmoObject *a = movie({{14, "a.mkv"}});
  SmoObject *b = movie({{14, "b.mkv"}});
  SMOsetPropValue(a, 23, "2");
  command(a, "Seek");
  sent();
  char *frame = SMOMovieGetValue(a, 21, 0);
  ASSERT_NE(frame, nullptr);
  EXPECT_NE(std::string(frame).find("Player getframe"), std::string::npos) << frame;
  std::free(frame);
  EXPECT_EQ(SMOMovieGetValue(b, 21, 0), nullptr);
  EXPECT_EQ(std::vector<std::string>({"Player getframe"}), sent());
  char *file = SMOMovieGetValue(b, 14, 0);
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file, "b.mkv");
  std::free(file);
}

TEST_F(Movie, PlayWithoutAFile) {
  SmoObject *o = movie({{11, "True"}});
  command(o, "Play");
  ASSERT_EQ(smokit::messages().size(), 1u);
  EXPECT_EQ(smokit::messages()[0].id, 63);
  EXPECT_EQ(SMOMovieCurrentState().state, 0);
  EXPECT_EQ(SMOMoviePlayButtonAction(o), 'p');
  EXPECT_TRUE(sent().empty());
  EXPECT_TRUE(events().empty()) << "no media command failed";
}

TEST_F(Movie, ControlStripAndToolkitProperties) {
  SmoObject *o = movie({{14, "clip.mkv"}, {31, "myMovie"}, {35, "4"}});
  EXPECT_STREQ(XtName(o->widgets[MOVIE_FORM]), "myMovie");
  EXPECT_FALSE(XtIsManaged(o->widgets[MOVIE_STRIP]));
  // Shadow 4 reached the form, the bar and the buttons; the bar's height is
  // five times the play button's shadow (at least 15).
  for (int slot : {MOVIE_FORM, MOVIE_SCROLL, MOVIE_PLAY, MOVIE_STOP}) {
    Dimension s = 0;
    XtVaGetValues(o->widgets[slot], XmNshadowThickness, &s, nullptr);
    EXPECT_EQ(s, 4) << slot;
  }
  Dimension h = 0;
  XtVaGetValues(o->widgets[MOVIE_SCROLL], XmNheight, &h, nullptr);
  EXPECT_EQ(h, 20);
  // The picture fills the form without the strip, and the form above the
  // strip with it (the movie is drawn into the picture area).
  const auto height_of = [](Widget w) {
    Dimension d = 0;
    XtVaGetValues(w, XmNheight, &d, nullptr);
    return static_cast<int>(d);
  };
  const int form_height = height_of(o->widgets[MOVIE_FORM]);
  ASSERT_GT(form_height, 40);
  EXPECT_EQ(height_of(o->widgets[MOVIE_INSET]), form_height);
  SMOsetPropValue(o, 28, "True");
  EXPECT_EQ(o->cls->OBJValue(o, 2, 28, nullptr), 1);
  EXPECT_TRUE(XtIsManaged(o->widgets[MOVIE_STRIP]));
  EXPECT_EQ(height_of(o->widgets[MOVIE_INSET]) + height_of(o->widgets[MOVIE_STRIP]), height_of(o->widgets[MOVIE_FORM]));
  SMOsetPropValue(o, 28, "false");
  EXPECT_EQ(o->cls->OBJValue(o, 2, 28, nullptr), 1);
  EXPECT_FALSE(XtIsManaged(o->widgets[MOVIE_STRIP]));
  EXPECT_EQ(height_of(o->widgets[MOVIE_INSET]), height_of(o->widgets[MOVIE_FORM]));
  // Destroying the owner stops the movie and forgets it.
  command(o, "Seek");
  sent();
  destroy(o);
  made.erase(std::find(made.begin(), made.end(), o));
  EXPECT_EQ(std::vector<std::string>({"Overlay stop"}), sent());
  EXPECT_EQ(SMOMovieCurrentState().current, nullptr);
}

}  // namespace
