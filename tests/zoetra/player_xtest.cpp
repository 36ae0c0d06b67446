// Animations played by display icons of QD flows on a real server (depth 24
// here, depth 8 PseudoColor in player.cmake): every record type drawn into
// the run window and its backing pixmap, the locks, nested files, waits,
// sprites along points with masks and trails, stops by Control+Shift+E and
// by zoetra_stop, and the colour cells a play takes.
#include "tests/icons/rwharness.h"

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <map>

#include "core/var.h"
#include "lib/xutil.h"
#include "tests/support/aniwriter.h"
#include "tests/support/xtimers.h"
#include "zoetra/player.h"
#include "zoetra/zoetra.h"

using rwh::Flow;
using rwh::run_flow;

namespace {

namespace aw = aniwriter;
using clock_type = std::chrono::steady_clock;

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream &operator<<(std::ostream &o, const Rgb &c) { return o << c.r << "," << c.g << "," << c.b; }
const Rgb WHITE{255, 255, 255}, BLACK{0, 0, 0}, RED{255, 0, 0}, GREEN{0, 255, 0}, BLUE{0, 0, 255};

// The test picture, 60 x 20: red, blue, then a black square holding a green
// one (a sprite whose black is to be masked out).
Rgb picture_at(int x, int y) {
  if (x < 20) return RED;
  if (x < 40) return BLUE;
  return (x >= 45 && x < 55 && y >= 5 && y < 15) ? GREEN : BLACK;
}
const std::string &picture() {
  static std::string path;
  if (path.empty()) {
    std::string s = "P6\n60 20\n255\n";
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 60; ++x) {
        Rgb c = picture_at(x, y);
        s += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
      }
    path = rwh::tmp().file("pic.ppm");
    testkit::write_file(path, s);
  }
  return path;
}

// A drawable read once; colours through the window's colormap.
struct Shot {
  int w = 0, h = 0;
  std::vector<Rgb> px;
  Shot(RunWindow &rw, Drawable dr, int width, int height) : w(width), h(height) {
    Display *d = rw.display;
    XSync(d, False);
    XWindowAttributes a;
    XGetWindowAttributes(d, rw.window, &a);
    XImage *img = XGetImage(d, dr, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!img) return;
    std::map<unsigned long, Rgb> known;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        unsigned long p = XGetPixel(img, x, y);
        auto it = known.find(p);
        if (it == known.end()) {
          XColor c{};
          c.pixel = p;
          XQueryColor(d, a.colormap, &c);
          it = known.emplace(p, Rgb{c.red >> 8, c.green >> 8, c.blue >> 8}).first;
        }
        px.push_back(it->second);
      }
    XDestroyImage(img);
  }
  Rgb at(int x, int y) const { return px.empty() ? Rgb{-1, -1, -1} : px[static_cast<std::size_t>(y * w + x)]; }
  // How many pixels of the rectangle are not `c`.
  int not_of(int x, int y, int rw, int rh, Rgb c) const {
    int n = 0;
    for (int j = y; j < y + rh; ++j)
      for (int i = x; i < x + rw; ++i)
        if (!(at(i, j) == c)) ++n;
    return n;
  }
};

std::string rec(int type, const std::vector<std::string> &fields, std::uint16_t flags = 0) {
  return aw::record(flags, aw::type_word(type), aw::fields(fields));
}
std::string ani(const std::vector<std::string> &records, std::uint8_t kind = aw::KIND_2, std::uint8_t version = 5) {
  std::string s = aw::header(kind, version);
  for (const std::string &r : records) s += r;
  return s;
}
std::string save(const std::string &name, const std::string &bytes) {
  std::string path = rwh::tmp().file(name);
  testkit::write_file(path, bytes);
  return path;
}

// Records by kind, as the handlers read their fields (field 0 a comment).
std::string picture_rec(const std::string &at, const std::string &where, const std::string &effect = "",
                        const std::string &dir = "", const std::string &speed = "", const std::string &dur = "") {
  return rec(ANI_PICTURE, {"pic", "RGB", picture(), at, where, effect, dir, speed, dur});
}
std::string fill_rec(const std::string &size, const std::string &color, const std::string &at,
                     const std::string &where, const std::string &effect = "CUT") {
  return rec(ANI_COLOR_FILL, {"fill", size, color, "", at, where, effect, "", "", ""});
}
std::string restore_rec(const std::string &source, const std::string &where) {
  return rec(ANI_RESTORE, {"restore", source, where, "", "", "", ""});
}
std::string shapes_rec(const std::string &shape, const std::string &outline, const std::string &geometry,
                       const std::string &repeat, const std::string &speed, const std::string &total,
                       const std::string &leave) {
  return rec(ANI_SHAPES, {"shapes", shape, outline, "2", geometry, repeat, speed, total, leave});
}
std::string pause_rec(const std::string &seconds) { return rec(ANI_PAUSE, {"pause", seconds}); }
std::string wait_rec(const std::string &c0, const std::string &c1, const std::string &timeout) {
  return rec(ANI_WAIT, {"wait", c0, c1, timeout});
}
std::string lock_rec(int type, const std::string &shape, const std::string &geometry) {
  return rec(type, {"lock", shape, geometry});
}
struct SpriteFields {
  std::string size = "20,20", sources = "0,0", path, distance, delay, trail = "O", mask_color, mask_points,
              mask_polygons, relative = "O", total, erase = "O";
};
std::string sprite_rec(const SpriteFields &s) {
  return rec(ANI_SPRITE, {"sprite", s.size, s.sources, s.path, s.distance, s.delay, s.trail, s.mask_color,
                          s.mask_points, s.mask_polygons, s.relative, s.total, s.erase});
}

void paint(RunWindow &rw, unsigned long pixel) {
  GC gc = XCreateGC(rw.display, rw.window, 0, nullptr);
  XSetForeground(rw.display, gc, pixel);
  XFillRectangle(rw.display, rw.window, gc, 0, 0, 400, 300);
  XFillRectangle(rw.display, rw.pixmap, gc, 0, 0, 400, 300);
  XFreeGC(rw.display, gc);
  XSync(rw.display, False);
}

// The texts of the reports shown while `body` runs; each is answered.
std::vector<std::string> reports_during(const std::function<void()> &body) {
  static std::vector<std::string> texts;
  static bool active;
  texts.clear();
  active = true;
  XtAppAddTimeOut(AppContext, 5, [](XtPointer, XtIntervalId *) {
    struct Poll {
      static void tick(XtPointer, XtIntervalId *) {
        if (!active) return;
        Widget dialog = XtNameToWidget(top_level, "*cv_error");
        if (dialog && XtIsManaged(dialog)) {
          XmString text = nullptr;
          XtVaGetValues(dialog, XmNmessageString, &text, nullptr);
          char *t = getcstext(text);
          texts.push_back(t ? t : "");
          XtFree(t);
          XmStringFree(text);
          XtUnmanageChild(dialog);
          XtCallCallbacks(dialog, XmNokCallback, nullptr);
          CVTimerEnd(XtDisplay(dialog), 0);
        }
        XtAppAddTimeOut(AppContext, 5, tick, nullptr);
      }
    };
    Poll::tick(nullptr, nullptr);
  }, nullptr);
  // The harness's own watch would answer the box first now and then.
  rwh::answers_paused() = true;
  body();
  rwh::answers_paused() = false;
  active = false;
  return texts;
}

// Plays the file by a display icon in a white 400 x 300 window and hands
// the window to `look` afterwards (unless the run stopped).
struct Played {
  bool looked = false;
  double seconds = 0;
};
Played play(const std::string &path, const std::function<void(RunWindow &)> &look = nullptr,
            const std::function<void(RunWindow &)> &before = nullptr) {
  Played out;
  clock_type::time_point start;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    RunWindow &rw = rwins[CURRENT_WINDOW];
    if (name == "clear") {
      paint(rw, CLIGetNodeInfo(rw.display)->white_pixel);
      if (before) before(rw);
      start = clock_type::now();
    } else if (name == "look") {
      out.seconds = std::chrono::duration<double>(clock_type::now() - start).count();
      out.looked = true;
      if (look) look(rw);
    }
  };
  run_flow(Flow()
               .create("w", "0,0,400,300", "Title", "", "WHITE")
               .probe("clear")
               .add(1, "play", {"slot id=102", Flow::text(path), Flow::text("0,0")})
               .probe("look"));
  if (!out.looked) out.seconds = std::chrono::duration<double>(clock_type::now() - start).count();
  return out;
}

// ---- every record type

TEST(Player, RecordsDrawOnTheWindowAndTheBackingPixmap) {
  std::string path = save(
      "all.ani",
      ani({picture_rec("O", ""),                       // into the picture buffer only
           restore_rec("0,0,20,20", "10,10"),          // its red part appears
           fill_rec("30,20", "0,255,0", "X", "50,10"),
           fill_rec("30,20", "0,0,255", "O", "50,40"),  // no location: the editor's window only
           picture_rec("X", "100,10", "CUT"),          // straight onto the window
           picture_rec("X", "100,40", "WIPE", "RIGHT", "FASTEST", "0.3"),
           shapes_rec("RECTANGLES", "O", "10,70,20,10", "2", "VERY FAST", "", "X"),
           shapes_rec("ELLIPSES", "X", "40,70,20,10", "1", "VERY FAST", "", "O"),
           shapes_rec("POLYGONS", "O", "70,70;90,70;90,90;70,90", "1", "VERY FAST", "", "X"),
           rec(ANI_COMMENT, {"nothing to see"}),
           aw::record(0, 0, aw::fields({"a type the map turns into -1"})),
           rec(ANI_COLOR_FILL, {"disabled", "10,10", "255,0,0", "", "X", "0,0", "CUT", "", "", ""}, ANI_FLAG_DISABLED),
           pause_rec("0.05")}));
  Played p = play(path, [](RunWindow &rw) {
    for (Drawable dr : {static_cast<Drawable>(rw.window), static_cast<Drawable>(rw.pixmap)}) {
      SCOPED_TRACE(dr == rw.window ? "window" : "backing pixmap");
      Shot s(rw, dr, 200, 100);
      EXPECT_EQ(s.not_of(10, 10, 20, 20, RED), 0) << "restore";
      EXPECT_EQ(s.not_of(50, 10, 30, 20, GREEN), 0) << "fill at a location";
      EXPECT_EQ(s.not_of(50, 40, 30, 20, WHITE), 0) << "fill without a location";
      for (int y : {10, 40}) {
        int bad = 0;
        for (int j = 0; j < 20; ++j)
          for (int i = 0; i < 60; ++i) bad += !(s.at(100 + i, y + j) == picture_at(i, j));
        EXPECT_EQ(bad, 0) << "picture at 100," << y;
      }
      EXPECT_EQ(s.not_of(10, 70, 20, 10, BLACK), 0) << "rectangle left drawn";
      EXPECT_EQ(s.not_of(35, 65, 30, 20, WHITE), 0) << "ellipse outline erased";
      EXPECT_EQ(s.at(80, 80), BLACK) << "polygon left drawn";
      EXPECT_EQ(s.at(95, 80), WHITE);
      EXPECT_EQ(s.at(0, 0), WHITE) << "disabled record";
    }
  });
  EXPECT_TRUE(p.looked);
  EXPECT_EQ(rwh::reports(), std::vector<std::string>{});
}

// The three kinds of file give the same fill: kind 1 through the type map,
// kind '1' converted (no comment field, a 16-bit colour text, old speed
// words).
TEST(Player, FilesOfEveryKindPlay) {
  std::string fill2 = aw::fields({"c", "40,30", "255,0,0", "", "X", "20,20", "CUT", "", "", ""});
  std::string old = aw::fields({"40,30", "65535,0,0", "X", "20,20", "CUT", "", "VERY FAST"});
  struct Case {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"kind2.ani", aw::header(aw::KIND_2, 5) + aw::record(0, aw::type_word(ANI_COLOR_FILL), fill2)},
      {"kind1.ani", aw::header(aw::KIND_1, 6) + aw::record(0, aw::type_word(ANI_COLOR_FILL), fill2)},
      {"kindold.ani", aw::header(aw::KIND_OLD, '3') + aw::record(0, ANI_COLOR_FILL, old)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    play(save(c.name, c.bytes), [](RunWindow &rw) {
      Shot s(rw, rw.window, 80, 60);
      EXPECT_EQ(s.not_of(20, 20, 40, 30, RED), 0);
      EXPECT_EQ(s.at(19, 19), WHITE);
    });
  }
  EXPECT_EQ(rwh::reports(), std::vector<std::string>{});
}

// A restore before any picture shows the buffer's own background, not the
// server's leftovers; so does one after a straight draw resized it.
TEST(Player, NewPictureBufferIsCleared) {
  Rgb turquoise{0x48, 0xd1, 0xcc};
  std::string path = save("clear.ani", ani({restore_rec("0,0,30,30", "0,0"), picture_rec("X", "200,200", "CUT"),
                                            restore_rec("0,0,60,20", "40,0")}));
  play(path, [&](RunWindow &rw) {
    Shot s(rw, rw.window, 100, 30);
    Rgb want = s.at(0, 0);
    if (rw.attributes.depth > 8) {
      EXPECT_EQ(want, turquoise);
    }
    EXPECT_EQ(s.not_of(0, 0, 30, 30, want), 0);
    EXPECT_EQ(s.not_of(40, 0, 60, 20, want), 0);
  });
}

// ---- locks

TEST(Player, LocksKeepFillsOutAndTheNextPlayStartsUnlocked) {
  std::string path =
      save("locks.ani", ani({lock_rec(ANI_LOCK, "R", "10,10,30,30"), fill_rec("100,100", "0,255,0", "X", "0,0"),
                             lock_rec(ANI_UNLOCK, "R", "10,10,30,30"), lock_rec(ANI_LOCK, "E", "50,50,40,40"),
                             fill_rec("100,100", "0,0,255", "X", "0,0"), rec(ANI_INVERT_LOCKS, {""}),
                             fill_rec("100,100", "255,0,0", "X", "0,0")}));
  play(path, [](RunWindow &rw) {
    for (Drawable dr : {static_cast<Drawable>(rw.window), static_cast<Drawable>(rw.pixmap)}) {
      Shot s(rw, dr, 110, 110);
      EXPECT_EQ(s.not_of(10, 10, 30, 30, BLUE), 0) << "locked under the green fill, open under the blue";
      EXPECT_EQ(s.at(70, 70), RED) << "inside the ellipse: locked under the blue, open again after inverting";
      EXPECT_EQ(s.not_of(0, 0, 5, 5, BLUE), 0) << "outside: blue, locked after inverting";
      EXPECT_EQ(s.at(51, 51), BLUE) << "the corner of the ellipse's box lies outside it";
    }
  });
  // Starts unlocked: the red fill covers everything.
  play(save("after.ani", ani({fill_rec("100,100", "255,0,0", "X", "0,0")})), [](RunWindow &rw) {
    Shot s(rw, rw.window, 100, 100);
    EXPECT_EQ(s.not_of(0, 0, 100, 100, RED), 0);
  });
}

// The play area ends 20 rows above the screen's bottom: a fill reaching
// further stops there, a straight picture draw does not.
TEST(Player, PlayAreaEndsAboveTheScreenBottom) {
  std::string path = save("bottom.ani", ani({fill_rec("100,1024", "0,255,0", "X", "0,0"),
                                             picture_rec("X", "200,995", "CUT")}));
  bool looked = false;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    RunWindow &rw = rwins[CURRENT_WINDOW];
    if (name == "clear") paint(rw, CLIGetNodeInfo(rw.display)->white_pixel);
    if (name != "look") return;
    looked = true;
    int h = rw.attributes.height;
    ASSERT_GE(h, 1015);
    Shot s(rw, rw.window, 260, 1015);
    EXPECT_EQ(s.not_of(0, 990, 100, 14, GREEN), 0) << "rows above 1004";
    EXPECT_EQ(s.not_of(0, 1004, 100, 11, WHITE), 0) << "rows from 1004 on";
    int bad = 0;
    for (int j = 0; j < 20; ++j)
      for (int i = 0; i < 60; ++i) bad += !(s.at(200 + i, 995 + j) == picture_at(i, j));
    EXPECT_EQ(bad, 0) << "the straight draw reaches below 1004";
  };
  run_flow(Flow()
               .create("tall", "0,0,1280,1024", "Title", "", "WHITE")
               .probe("clear")
               .add(1, "play", {"slot id=102", Flow::text(path), Flow::text("0,0")})
               .probe("look"));
  EXPECT_TRUE(looked);
}

// The sprites' steps as they are drawn.
struct Frame {
  int step, x, y;
  Rgb seen;   // the colour at the sprite's centre right after the step
};
std::vector<Frame> frames;
void take_frame(int step, int x, int y) {
  RunWindow &rw = rwins[CURRENT_WINDOW];
  Rgb c{-1, -1, -1};
  if (x + 10 >= 0 && y + 10 >= 0) c = Shot(rw, rw.window, x + 11, y + 11).at(x + 10, y + 10);
  frames.push_back({step, x, y, c});
}

// ---- nested files

TEST(Player, NestedFilesShareTheLocksAndSelfNestingIsBounded) {
  std::string inner = save("inner.ani", ani({lock_rec(ANI_LOCK, "R", "0,0,20,20"), fill_rec("40,40", "0,255,0", "X", "0,0")}));
  std::string outer = save("outer.ani", ani({rec(ANI_NESTED, {"", inner}), fill_rec("60,60", "0,0,255", "X", "0,0")}));
  play(outer, [](RunWindow &rw) {
    Shot s(rw, rw.window, 60, 60);
    EXPECT_EQ(s.not_of(0, 0, 20, 20, WHITE), 0) << "the lock set inside stays after it";
    EXPECT_EQ(s.at(30, 30), BLUE);
    EXPECT_EQ(s.at(30, 5), BLUE);
  });
  // A file naming itself twice: one report at the depth limit, and the
  // records after the nested ones play, once at each depth: the second
  // nesting is not followed again at every depth (the one-point sprite
  // at the end counts the plays of the file).
  std::string self_path = rwh::tmp().file("self");   // the extension is added
  SpriteFields mark;
  mark.path = "333,222";
  std::string self = save("self.ani", ani({rec(ANI_NESTED, {"", self_path}), rec(ANI_NESTED, {"", self_path}),
                                           fill_rec("30,30", "255,0,0", "X", "0,0"), sprite_rec(mark)}));
  Played p;
  frames.clear();
  animate_step_hook = take_frame;
  std::vector<std::string> texts = reports_during([&] {
    p = play(self, [](RunWindow &rw) { EXPECT_EQ(Shot(rw, rw.window, 30, 30).not_of(0, 0, 30, 30, RED), 0); });
  });
  animate_step_hook = nullptr;
  EXPECT_TRUE(p.looked);
  ASSERT_EQ(texts.size(), 1u) << testing::PrintToString(texts);
  EXPECT_NE(texts[0].find("nest too deeply"), std::string::npos) << texts[0];
  EXPECT_EQ(frames.size(), static_cast<std::size_t>(ani::NEST_MAX + 1)) << "plays of the file";
}

// ---- timing: pause, wait

// A file the player cannot read is told to the user: a name given without
// its extension, where the player looks for the name with ".ani" added, and
// a file that is no regular file (a FIFO would hold the player up for ever).
TEST(Player, FilesItCannotReadAreReported) {
  const std::string bare = save("walk", ani({fill_rec("10,10", "255,0,0", "X", "0,0")}));
  const std::string fifo = rwh::tmp().file("pipe.ani");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const auto &[path, named] : {std::pair{bare, bare + ".ani"}, std::pair{fifo, fifo}}) {
    SCOPED_TRACE(path);
    Played p;
    std::vector<std::string> texts = reports_during([&] { p = play(path); });
    EXPECT_TRUE(p.looked);
    ASSERT_EQ(texts.size(), 1u) << testing::PrintToString(texts);
    EXPECT_NE(texts[0].find("The animation file cannot be opened: " + named), std::string::npos) << texts[0];
  }
}

// What the play asked of the toolkit's time-outs since the window was
// cleared (the harness's own report watch left out).
std::vector<xtimers::Timer> play_timers() {
  std::vector<xtimers::Timer> out;
  for (const xtimers::Timer &t : xtimers::asked())
    if (t.proc != rwh::answer_reports) out.push_back(t);
  return out;
}
std::vector<unsigned long> intervals(const std::vector<xtimers::Timer> &timers) {
  std::vector<unsigned long> out;
  for (const xtimers::Timer &t : timers) out.push_back(t.interval);
  return out;
}

// A pause and a wait each ask for their time and end when it has passed; a
// negative pause waits for nothing.
TEST(Player, PausesAndWaitsTakeTheirTime) {
  Played p = play(save("pause.ani", ani({pause_rec("0.3"), wait_rec("O", "O", "0.2"), pause_rec("-3")})), nullptr,
                  [](RunWindow &) { xtimers::forget(); });
  EXPECT_TRUE(p.looked);
  EXPECT_GE(p.seconds, 0.5);
  const std::vector<xtimers::Timer> asked = play_timers();
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked[0].interval, 300u);
  EXPECT_EQ(asked[1].interval, 200u);
  EXPECT_TRUE(asked[0].fired && asked[1].fired);
  for (std::size_t i = 2; i < asked.size(); ++i) EXPECT_EQ(asked[i].interval, 0u) << testing::PrintToString(intervals(asked));
}

// A click ends a wait armed for it: the press is condition 0, the release
// condition 1. The fill after it shows that the play went on, and the
// wait's time-out was taken away unfired.
TEST(Player, ClickEndsAWait) {
  for (const char *which : {"press", "release"}) {
    SCOPED_TRACE(which);
    bool press = std::string(which) == "press";
    std::string path = save(std::string("wait_") + which + ".ani",
                            ani({wait_rec(press ? "X" : "O", press ? "O" : "X", "30"), fill_rec("20,20", "0,255,0", "X", "0,0")}));
    pid_t clicker = -1;
    Played p = play(
        path, [](RunWindow &rw) { EXPECT_EQ(Shot(rw, rw.window, 20, 20).at(5, 5), GREEN); },
        [&](RunWindow &) {
          rwh::point_into_window(100, 100);
          xtimers::forget();
          // The click once the wait is armed.
          xtimers::on_ask() = [&](const xtimers::Timer &t) {
            if (t.interval == 30000 && clicker < 0) clicker = rwh::xdo_later({"click", "1"});
          };
        });
    xtimers::on_ask() = nullptr;
    rwh::reap(clicker);
    EXPECT_TRUE(p.looked);
    const std::vector<xtimers::Timer> asked = xtimers::asked_for(30000);
    ASSERT_EQ(asked.size(), 1u) << "the wait's time-out";
    EXPECT_FALSE(asked[0].fired) << "the click ended the wait, not its time-out";
    EXPECT_TRUE(asked[0].removed);
  }
}


// ---- stops

// Control+Shift+E typed during each kind of long record ends the play at
// once: once the key has been read, no step is drawn, no time-out of the
// play fires, no later record plays and the run stops.
TEST(Player, ControlShiftEStopsAtOnce) {
  SpriteFields long_walk;
  long_walk.path = "0,0;300,0";
  long_walk.distance = "1";
  long_walk.delay = "100";
  struct Case {
    const char *name;
    std::string record;
  } cases[] = {
      {"pause", pause_rec("60")},
      {"shapes", shapes_rec("R", "O", "10,10,50,50", "1000", "VERY SLOW", "60", "O")},
      {"sprite", picture_rec("O", "") + sprite_rec(long_walk)},
      {"transition", picture_rec("X", "0,0", "DISSOLVE", "", "", "VERY SLOW")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A one-point sprite after the long record: its step would be seen.
    SpriteFields after;
    after.path = "333,222";
    std::string path = save(std::string("stop_") + c.name + ".ani", aw::header(aw::KIND_2, 5) + c.record + sprite_rec(after));
    static bool key_read;
    static int steps_after_key, fired_after_key;
    key_read = false;
    steps_after_key = fired_after_key = 0;
    pid_t typist = -1;
    frames.clear();
    animate_step_hook = [](int step, int x, int y) {
      if (key_read) ++steps_after_key;
      take_frame(step, x, y);
    };
    xtimers::on_fire() = [](const xtimers::Timer &t) {
      if (key_read && t.proc != rwh::answer_reports) ++fired_after_key;
    };
    Played p = play(path, nullptr, [&](RunWindow &rw) {
      // The run's own key handler comes first; this one sees the key after
      // it (the E, not the modifiers pressed before it).
      XtAddEventHandler(rw.drawing_area, KeyPressMask, False,
                        [](Widget, XtPointer, XEvent *e, Boolean *) {
                          if (XLookupKeysym(&e->xkey, 0) == XK_e) key_read = true;
                        },
                        nullptr);
      rwh::point_into_window(200, 150);
      // The key once the long record waits for the first time.
      xtimers::on_ask() = [&](const xtimers::Timer &t) {
        if (t.proc != rwh::answer_reports && typist < 0) typist = rwh::escape_later();
      };
    });
    xtimers::on_ask() = nullptr;
    xtimers::on_fire() = nullptr;
    animate_step_hook = nullptr;
    rwh::reap(typist);
    EXPECT_FALSE(p.looked) << "the run stopped";
    for (const Frame &f : frames) EXPECT_NE(f.x, 333) << "no record after the stop";
    EXPECT_TRUE(key_read);
    EXPECT_EQ(steps_after_key, 0);
    EXPECT_EQ(fired_after_key, 0);
    USER_ESCAPE = 0;
  }
}

// zoetra_stop from an Xt time-out ends a long pause; a stop asked for while
// nothing plays is forgotten when the next animation starts.
TEST(Player, StopFromATimeOutAndAnIdleStopForgotten) {
  std::string path = save("timeout.ani", ani({pause_rec("60"), fill_rec("20,20", "0,255,0", "X", "0,0")}));
  Played p = play(path, [](RunWindow &rw) { EXPECT_EQ(Shot(rw, rw.window, 20, 20).at(5, 5), WHITE); },
                  [](RunWindow &) {
                    xtimers::forget();
                    // The stop's time-out is set once the pause waits.
                    xtimers::on_ask() = [](const xtimers::Timer &t) {
                      if (t.interval == 60000)
                        XtAppAddTimeOut(AppContext, 300, [](XtPointer, XtIntervalId *) { zoetra_stop(); }, nullptr);
                    };
                  });
  xtimers::on_ask() = nullptr;
  EXPECT_TRUE(p.looked) << "a stop of the animation alone does not stop the run";
  const std::vector<xtimers::Timer> pause = xtimers::asked_for(60000);
  ASSERT_EQ(pause.size(), 1u);
  EXPECT_FALSE(pause[0].fired) << "the stop ended the pause";
  zoetra_stop();
  EXPECT_TRUE(zoetra_stop_requested());
  p = play(save("idle.ani", ani({fill_rec("20,20", "0,255,0", "X", "0,0")})),
           [](RunWindow &rw) { EXPECT_EQ(Shot(rw, rw.window, 20, 20).at(5, 5), GREEN); });
  EXPECT_TRUE(p.looked);
}

// ---- sprites

Played play_sprite(const std::string &name, const std::vector<std::string> &before, const SpriteFields &s,
                   const std::function<void(RunWindow &)> &look) {
  std::vector<std::string> records = before;
  records.insert(records.begin(), picture_rec("O", ""));
  records.push_back(sprite_rec(s));
  frames.clear();
  animate_step_hook = take_frame;
  Played p = play(save(name, ani(records)), look);
  animate_step_hook = nullptr;
  return p;
}

TEST(Sprite, PathStepsAtTheInterpolatedPoints) {
  SpriteFields s;
  s.path = "0,100;100,100";
  s.distance = "Coarse";   // 12 pixels
  play_sprite("steps.ani", {}, s, [](RunWindow &rw) {
    Shot shot(rw, rw.window, 140, 130);
    EXPECT_EQ(shot.not_of(100, 100, 20, 20, RED), 0) << "the sprite stays at the end";
    EXPECT_EQ(shot.not_of(0, 100, 100, 20, WHITE), 0) << "the background comes back behind it";
  });
  std::vector<int> xs;
  for (const Frame &f : frames) xs.push_back(f.x);
  EXPECT_EQ(xs, (std::vector<int>{0, 12, 25, 37, 50, 62, 75, 87, 100}));
  for (const Frame &f : frames) EXPECT_EQ(f.seen, RED) << "step " << f.step;
}

TEST(Sprite, SourcesCycleTrailsStayAndErasingRestores) {
  SpriteFields s;
  s.sources = "0,0;20,0";
  s.path = "0,150;30,150;60,150;90,150";
  s.trail = "X";
  play_sprite("trail.ani", {}, s, [](RunWindow &rw) {
    Shot shot(rw, rw.window, 120, 180);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(shot.not_of(30 * i, 150, 20, 20, i % 2 ? BLUE : RED), 0) << "copy " << i;
  });
  std::vector<Rgb> seen;
  for (const Frame &f : frames) seen.push_back(f.seen);
  EXPECT_EQ(seen, (std::vector<Rgb>{RED, BLUE, RED, BLUE}));

  // With erase-at-end the trail stays too; only the sprite at the last
  // point goes.
  s.erase = "X";
  play_sprite("erase.ani", {}, s, [](RunWindow &rw) {
    Shot shot(rw, rw.window, 120, 180);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shot.not_of(30 * i, 150, 20, 20, i % 2 ? BLUE : RED), 0) << "copy " << i;
    EXPECT_EQ(shot.not_of(90, 150, 20, 20, WHITE), 0) << "erased at the end";
  });
  seen.clear();
  for (const Frame &f : frames) seen.push_back(f.seen);
  EXPECT_EQ(seen, (std::vector<Rgb>{RED, BLUE, RED, BLUE}));
}

TEST(Sprite, MasksCutTheSprite) {
  // Colour mask: the black of the picture is not drawn.
  SpriteFields colour;
  colour.sources = "40,0";
  colour.path = "200,50";
  colour.mask_color = "BLACK";
  play_sprite("mask_colour.ani", {}, colour, [](RunWindow &rw) {
    Shot s(rw, rw.window, 230, 80);
    EXPECT_EQ(s.not_of(205, 55, 10, 10, GREEN), 0);
    EXPECT_EQ(s.at(201, 51), WHITE);
    EXPECT_EQ(s.at(218, 68), WHITE);
  });
  // A relative polygon mask: a triangle of the sprite's upper left half.
  SpriteFields polygon;
  polygon.path = "200,50";
  polygon.mask_polygons = "0,0;20,0;0,20;0,0";
  polygon.relative = "X";
  play_sprite("mask_polygon.ani", {}, polygon, [](RunWindow &rw) {
    Shot s(rw, rw.window, 230, 80);
    EXPECT_EQ(s.at(203, 53), RED);
    EXPECT_EQ(s.at(217, 67), WHITE);
  });
  // Mask points read the picture at the point; points past its edge read
  // nothing outside it.
  SpriteFields points;
  points.path = "200,50";
  points.mask_points = "50,10;1000,1000";
  play_sprite("mask_points.ani", {}, points, [](RunWindow &rw) {
    Shot s(rw, rw.window, 230, 80);
    EXPECT_EQ(s.at(202, 52), RED) << "the picture at 50,10 is not white there";
  });
}

TEST(Sprite, LockedRectangleIsNeverDrawnInto) {
  SpriteFields s;
  s.path = "0,50;200,50";
  s.distance = "10";
  bool clean = true;
  animate_step_hook = nullptr;
  std::string path = save("sprite_lock.ani", ani({picture_rec("O", ""), lock_rec(ANI_LOCK, "R", "90,40,30,40"), sprite_rec(s)}));
  frames.clear();
  animate_step_hook = [](int step, int x, int y) {
    take_frame(step, x, y);
    RunWindow &rw = rwins[CURRENT_WINDOW];
    if (Shot(rw, rw.window, 120, 80).not_of(90, 40, 30, 40, WHITE) != 0) frames.back().seen = {-2, -2, -2};
  };
  play(path, [&](RunWindow &rw) { clean = Shot(rw, rw.window, 220, 80).not_of(90, 40, 30, 40, WHITE) == 0; });
  animate_step_hook = nullptr;
  EXPECT_TRUE(clean);
  EXPECT_EQ(frames.size(), 21u);
  for (const Frame &f : frames) EXPECT_NE(f.seen, (Rgb{-2, -2, -2})) << "step " << f.step;
}

// ---- colour cells (counted from a second client)

int free_cells(Display *d) {
  Colormap cmap = DefaultColormap(d, DefaultScreen(d));
  std::vector<unsigned long> got;
  unsigned long p;
  while (XAllocColorCells(d, cmap, False, nullptr, 0, &p, 1)) got.push_back(p);
  if (!got.empty()) XFreeColors(d, cmap, got.data(), static_cast<int>(got.size()), 0);
  XSync(d, False);
  return static_cast<int>(got.size());
}

TEST(Player, ColourCellsAreReleasedAtTheEnd) {
  Display *other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  if (DefaultVisual(other, DefaultScreen(other))->c_class != PseudoColor) {
    XCloseDisplay(other);
    GTEST_SKIP() << "cells are counted on a PseudoColor screen";
  }
  std::vector<std::string> records;
  for (int i = 0; i < 60; ++i)
    records.push_back(fill_rec("10,10", i % 3 == 0 ? "17,34,51" : i % 3 == 1 ? "68,85,102" : "119,136,153", "X",
                               std::to_string(i * 5) + ",0"));
  records.push_back(pause_rec("0.3"));
  static int during = -1;
  static Display *counter;
  counter = other;
  during = -1;
  int before = free_cells(other);
  ASSERT_GT(before, 3);
  play(save("cells.ani", ani(records)), nullptr, [](RunWindow &) {
    XtAppAddTimeOut(AppContext, 150, [](XtPointer, XtIntervalId *) { during = free_cells(counter); }, nullptr);
  });
  int after = free_cells(other);
  // The three colours, one cell each however many records use them, and
  // the picture buffer's turquoise background.
  EXPECT_EQ(during, before - 4);
  EXPECT_EQ(after, before);
  XCloseDisplay(other);
}

// @variables in a record are replaced before it plays.
TEST(Player, VariablesInRecords) {
  std::string name = std::string("@ANIX") + std::string(2, '\0');
  VARput_vvalue(VARins_var(&VAR_TABLE, name.data()), "40");
  play(save("vars.ani", ani({fill_rec("10,10", "0,255,0", "X", "@ANIX,0")})), [](RunWindow &rw) {
    Shot s(rw, rw.window, 60, 10);
    EXPECT_EQ(s.at(45, 5), GREEN);
    EXPECT_EQ(s.at(5, 5), WHITE);
  });
}

// The step words of a sprite record are verb words of the run time.
TEST(Sprite, StepWords) {
  struct Case {
    const char *word;
    int distance, delay;
  } cases[] = {{"Coarse", 12, 0},   {"Medium", 6, 100},  {"Smooth", 3, 0},     {"Use Path", 0, 0},
               {"Very Smooth", 1, 0}, {"Fast", 0, 25},  {"Slow", 0, 200},     {"Very Fast", 0, 0},
               {"Very Slow", 0, 300}, {"7", 7, 7},      {"", 0, 0},           {"-4", 0, 0}};
  for (const Case &c : cases) {
    EXPECT_EQ(animate_step_distance(c.word), c.distance) << c.word;
    EXPECT_EQ(animate_step_delay(c.word), c.delay) << c.word;
  }
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
