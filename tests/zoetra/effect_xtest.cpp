// The transition effects on a real server. Display icons of QD flows show a
// picture through every effect, direction and two speeds, and end with the
// picture on the window, in the backing pixmap and after an exposure (at
// depth 24 here and at depth 8 PseudoColor, effect.cmake). Frames taken by
// inside a paced effect, as it asks to wait after a step, are matched
// against the geometry of the steps drawn; Control+Shift+E typed with
// xdotool stops a paced effect.
#include "tests/icons/rwharness.h"
#include "tests/icons/seen.h"
#include "tests/support/xtimers.h"

#include <algorithm>
#include <cstdlib>

#include "lib/display.h"
#include "zoetra/effect.h"

using rwh::Flow;
using rwh::run_flow;

namespace {

using testpics::PRIMARIES;
using testpics::Rgb;

// Stripes of the eight colours every visual shows exactly, so that content
// shown shifted or mirrored differs.
Rgb primary_at(int x, int y) { return PRIMARIES[(x / 3 + 3 * (y / 4)) % 8]; }

std::string ppm(int w, int h) {
  std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgb c = primary_at(x, y);
      s += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
    }
  return s;
}

// The colours a drawable shows in a rectangle, through the window's colormap.
std::vector<Rgb> seen(RunWindow &rw, Drawable dr, int x, int y, int w, int h) {
  return testpics::read_shown(rw.display, rw.window, dr, x, y, w, h).px;
}

// "" when the window area (0, 0, aw, ah) holds the picture at (px, py) on
// white, else where it first differs.
std::string differs(const std::vector<Rgb> &got, int aw, int ah, int px, int py, int pw, int ph) {
  if (got.size() != static_cast<std::size_t>(aw * ah)) return "could not read";
  int bad = 0, first = -1;
  for (int y = 0; y < ah; ++y)
    for (int x = 0; x < aw; ++x) {
      int u = x - px, v = y - py;
      Rgb want = (u >= 0 && v >= 0 && u < pw && v < ph) ? primary_at(u, v) : Rgb{255, 255, 255};
      if (!(got[static_cast<std::size_t>(y * aw + x)] == want)) {
        if (first < 0) first = y * aw + x;
        ++bad;
      }
    }
  if (!bad) return "";
  return std::to_string(bad) + " pixels differ, first at " + std::to_string(first % aw) + "," +
         std::to_string(first / aw);
}

void paint_white(RunWindow &rw) {
  GC gc = XCreateGC(rw.display, rw.window, 0, nullptr);
  XSetForeground(rw.display, gc, CLIGetNodeInfo(rw.display)->white_pixel);
  XFillRectangle(rw.display, rw.window, gc, 0, 0, 300, 200);
  XFillRectangle(rw.display, rw.pixmap, gc, 0, 0, 300, 200);
  XFreeGC(rw.display, gc);
}

// Scribbles over the window alone and has the server expose it: what comes
// back is what the backing pixmap holds.
void expose(RunWindow &rw) {
  GC gc = XCreateGC(rw.display, rw.window, 0, nullptr);
  XSetForeground(rw.display, gc, BlackPixel(rw.display, DefaultScreen(rw.display)));
  XFillRectangle(rw.display, rw.window, gc, 0, 0, 300, 200);
  XFreeGC(rw.display, gc);
  rwh::cover_and_uncover(CURRENT_WINDOW);
  rwh::pump(150);
}

const char *const BOX_WORDS[] = {"OUTSIDE IN", "INSIDE OUT"};
const char *const MOVE_WORDS[] = {"DOWN", "LEFT", "RIGHT", "UP"};
const char *const SPLIT_WORDS[] = {"HORIZONTAL IN", "HORIZONTAL OUT", "VERTICAL IN", "VERTICAL OUT"};

struct EffectWord {
  const char *word;
  std::vector<const char *> directions;   // empty: the effect takes none
  const char *unused;                      // a direction it does not use
};
const std::vector<EffectWord> &effect_table() {
  static const std::vector<EffectWord> t = {
      {"DOUBLE BOX", {BOX_WORDS, BOX_WORDS + 2}, "DOWN"},
      {"DOUBLE WIPE", {MOVE_WORDS, MOVE_WORDS + 4}, "OUTSIDE IN"},
      {"DOUBLE SPLIT", {SPLIT_WORDS, SPLIT_WORDS + 4}, "UP"},
      {"CUT", {}, nullptr},
      {"DISSOLVE", {}, nullptr},
      {"SLIDE", {MOVE_WORDS, MOVE_WORDS + 4}, "VERTICAL IN"},
      {"PUSH", {MOVE_WORDS, MOVE_WORDS + 4}, "INSIDE OUT"},
      {"COPY", {}, nullptr},
      {"REVEAL", {MOVE_WORDS, MOVE_WORDS + 4}, "NONE"},
      {"BOX", {BOX_WORDS, BOX_WORDS + 2}, "LEFT"},
      {"WIPE", {MOVE_WORDS, MOVE_WORDS + 4}, "NONE"},
      {"SPLIT", {SPLIT_WORDS, SPLIT_WORDS + 4}, "OUTSIDE IN"},
  };
  return t;
}

// Every effect in every direction it uses at two speeds (the display icon's
// third word paces through the duration words), each in a direction it does
// not use, and a word no table knows: a flow of display icons, each looked
// at by a probe after it.
TEST(Effects, DisplayIconsEndWithThePicture) {
  const int PW = 47, PH = 35, X = 21, Y = 13, AW = 100, AH = 70;
  std::string path = rwh::tmp().file("stripes.ppm");
  testkit::write_file(path, ppm(PW, PH));
  std::vector<std::string> texts;
  for (const EffectWord &e : effect_table()) {
    std::vector<const char *> dirs = e.directions;
    if (dirs.empty()) dirs.push_back("");
    for (const char *d : dirs)
      for (const char *speed : {"VERY SLOW", "FAST"}) texts.push_back(std::string(e.word) + "," + d + "," + speed);
    if (e.unused) texts.push_back(std::string(e.word) + "," + e.unused + ",SLOW");
  }
  texts.push_back(std::string("wipe"));   // direction NONE: used by no effect
  texts.push_back("FLY,UP,FAST");         // no table knows the word
  texts.push_back("split,vertical out,3");

  Flow flow;
  flow.create("w", "0,0,300,200", "Title", "", "WHITE").probe("clear");
  for (std::size_t i = 0; i < texts.size(); ++i)
    flow.add(1, "show", {"slot id=352", Flow::text(path), Flow::text(std::to_string(X) + "," + std::to_string(Y)),
                         Flow::text(texts[i])})
        .probe("look" + std::to_string(i));
  std::size_t looked = 0;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    RunWindow &rw = rwins[CURRENT_WINDOW];
    if (name.rfind("look", 0) == 0) {
      std::size_t i = std::strtoul(name.c_str() + 4, nullptr, 10);
      SCOPED_TRACE(texts[i]);
      ++looked;
      EXPECT_EQ(differs(seen(rw, rw.window, 0, 0, AW, AH), AW, AH, X, Y, PW, PH), "") << "window";
      EXPECT_EQ(differs(seen(rw, rw.pixmap, 0, 0, AW, AH), AW, AH, X, Y, PW, PH), "") << "backing pixmap";
      if (texts[i].find("SLOW") != std::string::npos) {
        expose(rw);
        EXPECT_EQ(differs(seen(rw, rw.window, 0, 0, AW, AH), AW, AH, X, Y, PW, PH), "") << "after an exposure";
      }
      GC gc = XCreateGC(rw.display, rw.window, 0, nullptr);
      XGCValues v;
      XGetGCValues(rw.display, rw.gc, GCFunction, &v);
      EXPECT_EQ(v.function, GXcopy) << "the run window's GC is left at GXcopy";
      XFreeGC(rw.display, gc);
    }
    paint_white(rw);
  };
  run_flow(flow.probe("end"));
  EXPECT_EQ(looked, texts.size());
  EXPECT_EQ(rwh::reports(), std::vector<std::string>{});
}

// ---- do_effect itself, on drawables of a run window

// Runs `body` inside a run with a window open.
void in_window(const std::function<void(RunWindow &)> &body) {
  bool ran = false;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name != "body") return;
    ran = true;
    body(rwins[CURRENT_WINDOW]);
  };
  run_flow(Flow().create("w", "0,0,300,200").probe("body"));
  EXPECT_TRUE(ran);
}

struct Drawables {
  Display *d;
  CliNodeInfo *info;
  Pixmap source, target, second;
  GC gc;
  unsigned depth;
  int w, h;
  Drawables(RunWindow &rw, int width, int height) : d(rw.display), info(CLIGetNodeInfo(rw.display)), w(width), h(height) {
    depth = static_cast<unsigned>(info->visual.depth);
    source = XCreatePixmap(d, rw.window, static_cast<unsigned>(w), static_cast<unsigned>(h), depth);
    target = XCreatePixmap(d, rw.window, static_cast<unsigned>(w + 20), static_cast<unsigned>(h + 20), depth);
    second = XCreatePixmap(d, rw.window, static_cast<unsigned>(w + 20), static_cast<unsigned>(h + 20), depth);
    gc = XCreateGC(d, rw.window, 0, nullptr);
  }
  ~Drawables() {
    XFreeGC(d, gc);
    XFreePixmap(d, source);
    XFreePixmap(d, target);
    XFreePixmap(d, second);
  }
  void fill(Drawable dr, unsigned long pixel, int x, int y, int fw, int fh) {
    XSetFunction(d, gc, GXcopy);
    XSetForeground(d, gc, pixel);
    XFillRectangle(d, dr, gc, x, y, static_cast<unsigned>(fw), static_cast<unsigned>(fh));
  }
  std::vector<unsigned long> pixels(Drawable dr, int x, int y, int pw, int ph) {
    XSync(d, False);
    std::vector<unsigned long> out;
    XImage *img = XGetImage(d, dr, x, y, static_cast<unsigned>(pw), static_cast<unsigned>(ph), AllPlanes, ZPixmap);
    if (!img) return out;
    for (int j = 0; j < ph; ++j)
      for (int i = 0; i < pw; ++i) out.push_back(XGetPixel(img, i, j));
    XDestroyImage(img);
    return out;
  }
  // Counts the pixels of `dr` (its whole w + 20 by h + 20) equal to `pixel`
  // inside and outside the area at 10, 10.
  std::pair<int, int> count(Drawable dr, unsigned long pixel) {
    std::vector<unsigned long> p = pixels(dr, 0, 0, w + 20, h + 20);
    int in = 0, out = 0;
    for (int y = 0; y < h + 20; ++y)
      for (int x = 0; x < w + 20; ++x)
        if (p[static_cast<std::size_t>(y * (w + 20) + x)] == pixel)
          (x >= 10 && y >= 10 && x < w + 10 && y < h + 10 ? in : out) += 1;
    return {in, out};
  }
  EffectSpec spec(int effect, int direction, int speed, int duration) {
    EffectSpec s{};
    s.effect = static_cast<std::int16_t>(effect);
    s.direction = static_cast<std::int16_t>(direction);
    s.speed = speed;
    s.duration = duration;
    s.source = source;
    s.target = target;
    s.target2 = second;
    s.dst_x = s.dst_y = 10;
    s.width = static_cast<std::uint16_t>(w);
    s.height = static_cast<std::uint16_t>(h);
    return s;
  }
};

// Every effect and direction with the fill flag (the animation player's
// colour fills): the area and only the area takes the colour, on the target
// and the second target, and the GC is left at GXcopy.
TEST(Effects, FillColourPath) {
  in_window([](RunWindow &rw) {
    Drawables dr(rw, 33, 21);
    unsigned long black = dr.info->black_pixel, white = dr.info->white_pixel;
    for (int effect = 0; effect < 12; ++effect)
      for (int direction = 0; direction <= 10; ++direction)
        for (int speed : {1, 7, 0, 65536, 100000}) {
          SCOPED_TRACE("effect " + std::to_string(effect) + " direction " + std::to_string(direction) + " speed " +
                       std::to_string(speed));
          dr.fill(dr.target, white, 0, 0, dr.w + 20, dr.h + 20);
          dr.fill(dr.second, white, 0, 0, dr.w + 20, dr.h + 20);
          EffectSpec s = dr.spec(effect, direction, speed, 0);
          s.source = 0;
          s.fill = 1;
          s.fill_color.pixel = black;
          XSetForeground(dr.d, dr.gc, white);
          EXPECT_EQ(do_effect(dr.d, dr.gc, nullptr, &s), 1);
          EXPECT_EQ(dr.count(dr.target, black), std::make_pair(dr.w * dr.h, 0)) << "target";
          EXPECT_EQ(dr.count(dr.second, black), std::make_pair(dr.w * dr.h, 0)) << "second target";
          XGCValues v;
          XGetGCValues(dr.d, dr.gc, GCFunction | GCForeground, &v);
          EXPECT_EQ(v.function, GXcopy);
          EXPECT_EQ(v.foreground, black) << "the fill colour stays in the GC";
          if (HasFailure()) return;
        }
  });
}

// Refusals, stops and the directions an effect does not use.
TEST(Effects, StopsRefusalsAndUnusedDirections) {
  in_window([](RunWindow &rw) {
    Drawables dr(rw, 40, 30);
    unsigned long black = dr.info->black_pixel, white = dr.info->white_pixel;
    dr.fill(dr.source, black, 0, 0, dr.w, dr.h);
    struct Case {
      const char *name;
      int effect, direction, speed;
      int abort;          // the abort flag before the call
      bool target, source;
      int result;
      bool drawn, drawn_second;
    } cases[] = {
        {"no target: nothing anywhere", 10, 2, 1, 0, false, true, 0, false, false},
        {"no source and no fill", 10, 2, 1, 0, true, false, 0, false, false},
        {"copy with the abort flag set: done anyway", 7, 0, 1, 1, true, true, 1, true, true},
        {"cut with the abort flag set", 3, 0, 1, 1, true, true, 1, true, true},
        {"slide stopped: all at once, 0", 5, 2, 1, 1, true, true, 0, true, true},
        {"dissolve stopped", 4, 0, 1, 1, true, true, 0, true, true},
        {"box twice stopped", 0, 0, 1, 1, true, true, 0, true, true},
        // An effect given a direction it does not use once drew nothing on
        // the window and reported success, so a picture reached only the
        // backing pixmap; now it is shown at once.
        {"wipe, direction 0: a plain copy", 10, 0, 1, 0, true, true, 1, true, true},
        {"box, direction 4: a plain copy", 9, 4, 1, 0, true, true, 1, true, true},
        {"box twice, direction 2: a plain copy", 0, 2, 1, 0, true, true, 1, true, true},
        {"split, direction 99: a plain copy", 11, 99, 1, 0, true, true, 1, true, true},
        {"effect number 40: a plain copy", 40, 2, 1, 0, true, true, 1, true, true},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      dr.fill(dr.target, white, 0, 0, dr.w + 20, dr.h + 20);
      dr.fill(dr.second, white, 0, 0, dr.w + 20, dr.h + 20);
      EffectSpec s = dr.spec(c.effect, c.direction, c.speed, 0);
      if (!c.target) s.target = 0;
      if (!c.source) s.source = 0;
      volatile int abort = c.abort;
      EXPECT_EQ(do_effect(dr.d, dr.gc, &abort, &s), c.result);
      int area = dr.w * dr.h;
      EXPECT_EQ(dr.count(dr.target, black), std::make_pair(c.drawn ? area : 0, 0));
      EXPECT_EQ(dr.count(dr.second, black), std::make_pair(c.drawn_second ? area : 0, 0));
    }
  });
}

// Empty and one-pixel areas, and the largest area an EffectSpec holds (on a
// small target: the server clips), end for every effect and direction. The
// box's offsets once went round in 16 bits and never passed half of an area
// 65535 pixels each way.
TEST(Effects, EdgeAreasEnd) {
  in_window([](RunWindow &rw) {
    Drawables dr(rw, 4, 4);
    struct Area {
      int w, h, speed;
    } areas[] = {{0, 0, 1}, {0, 30, 1}, {30, 0, 1}, {1, 1, 1}, {3, 2, 2}, {65535, 65535, 1000}};
    for (const Area &a : areas)
      for (int effect = 0; effect < 12; ++effect)
        for (int direction = 0; direction <= 10; ++direction) {
          SCOPED_TRACE(std::to_string(a.w) + "x" + std::to_string(a.h) + " effect " + std::to_string(effect) +
                       " direction " + std::to_string(direction));
          EffectSpec s = dr.spec(effect, direction, a.speed, 0);
          s.width = static_cast<std::uint16_t>(a.w);
          s.height = static_cast<std::uint16_t>(a.h);
          s.source = 0;
          s.fill = 1;
          s.fill_color.pixel = dr.info->black_pixel;
          EXPECT_EQ(do_effect(dr.d, dr.gc, nullptr, &s), 1);
        }
  });
}

// ---- frames in the middle of a paced effect (depth 24: the pixel values
// themselves say which content, and which of its pixels, a pixel shows)

constexpr unsigned long NEW_TAG = 0x800000, OLD_TAG = 0x400000;
unsigned long new_px(int x, int y) { return NEW_TAG | static_cast<unsigned long>(x) << 11 | static_cast<unsigned long>(y); }
unsigned long old_px(int x, int y) { return OLD_TAG | static_cast<unsigned long>(x) << 11 | static_cast<unsigned long>(y); }

void put_coded(Drawables &dr, Drawable to, int x0, int y0, unsigned long (*code)(int, int)) {
  XImage *img = XCreateImage(dr.d, dr.info->visual.info.visual, dr.depth, ZPixmap, 0, nullptr,
                             static_cast<unsigned>(dr.w), static_cast<unsigned>(dr.h), 32, 0);
  img->data = static_cast<char *>(std::malloc(static_cast<std::size_t>(img->bytes_per_line * dr.h)));
  for (int y = 0; y < dr.h; ++y)
    for (int x = 0; x < dr.w; ++x) XPutPixel(img, x, y, code(x, y));
  XSetFunction(dr.d, dr.gc, GXcopy);
  XPutImage(dr.d, to, dr.gc, img, 0, 0, x0, y0, static_cast<unsigned>(dr.w), static_cast<unsigned>(dr.h));
  XDestroyImage(img);
}

// The pacing time-outs an effect asks for while it runs (the harness's own
// report watch left out): an effect draws a step, then asks to wait its
// pace, so when it asks for the k-th time, k steps are on the target.
// `at_ask` is called at each ask with the number asked so far.
struct Pacing {
  std::vector<unsigned long> intervals;
  explicit Pacing(std::function<void(int)> at_ask = nullptr) {
    xtimers::on_ask() = [this, at_ask](const xtimers::Timer &t) {
      if (t.proc == rwh::answer_reports || t.proc == own) return;
      intervals.push_back(t.interval);
      if (at_ask) at_ask(static_cast<int>(intervals.size()));
    };
  }
  ~Pacing() { xtimers::on_ask() = nullptr; }
  Pacing(const Pacing &) = delete;
  Pacing &operator=(const Pacing &) = delete;
  // A time-out of the test's own, not counted.
  static inline XtTimerCallbackProc own = nullptr;
};

// The frame expected after k drawing steps of an effect on a W x H area with
// step s, as the effect's geometry gives it.
using Model = std::function<unsigned long(int k, int x, int y)>;

// Box frames drawn so far: the bands of each frame offset, clipped to the area.
Model box_model(int W, int H, int s, bool inside_out, bool ored) {
  return [=](int k, int x, int y) {
    std::vector<int> offsets;
    if (!inside_out) {
      for (int o = 0, n = 0; n < k && o <= W / 2 && o <= H / 2; o += s, ++n) offsets.push_back(o);
    } else {
      int n = 0;
      for (int o = std::max(W / 2, H / 2); o >= 0 && n < k; o -= s, ++n)
        if (o <= W / 2 && o <= H / 2) offsets.push_back(o);
    }
    bool hit = false;
    for (int o : offsets) {
      int FW = W - 2 * o, FH = H - 2 * o;
      auto in = [&](int rx, int ry, int rw, int rh) { return x >= rx && x < rx + rw && y >= ry && y < ry + rh; };
      hit = hit || in(o, o, FW, s) || in(o, o, s, FH) || in(o, o + FH - s, FW, s) || in(o + FW - s, o, s, FH);
    }
    if (!hit) return old_px(x, y);
    return ored ? (new_px(x, y) | old_px(x, y)) : new_px(x, y);
  };
}

struct FrameCase {
  const char *name;
  int effect, direction;
  int steps;       // steps of the pace (duration / steps is the delay)
  int drawn_max;   // steps that draw at most
  int at;          // ms into the effect when the frame is taken
  Model model;
  int speed = 0;   // the speed given, when not the step itself
};

std::vector<FrameCase> frame_cases(int W, int H, int s) {
  auto NEW = new_px;
  auto OLD = old_px;
  auto OR = [](int x, int y) { return new_px(x, y) | old_px(x, y); };
  std::vector<FrameCase> c;
  // Wipe: strips of new content in place.
  c.push_back({"wipe down", 10, 2, H / s, H / s, 350, [=](int k, int x, int y) {
                 return y < std::min(k * s, H) ? NEW(x, y) : OLD(x, y);
               }});
  c.push_back({"wipe up", 10, 5, H / s, H / s, 350, [=](int k, int x, int y) {
                 return y >= H - k * s ? NEW(x, y) : OLD(x, y);
               }});
  c.push_back({"wipe right to left", 10, 3, W / s, W / s, 350, [=](int k, int x, int y) {
                 return x >= W - k * s ? NEW(x, y) : OLD(x, y);
               }});
  c.push_back({"wipe left to right", 10, 4, W / s, W / s, 350, [=](int k, int x, int y) {
                 return x < k * s ? NEW(x, y) : OLD(x, y);
               }});
  // Wipe and split take the low 16 bits of the speed.
  FrameCase wide = c[0];
  wide.name = "wipe down, speed 65536 + step";
  wide.speed = 65536 + s;
  c.push_back(wide);
  // Reveal: the old content beyond the edge is pushed on by each strip.
  c.push_back({"reveal down", 8, 2, H / s, H / s, 350, [=](int k, int x, int y) {
                 int m = std::min(k * s, H);
                 return y < m ? NEW(x, y) : OLD(x, y - m);
               }});
  c.push_back({"reveal up", 8, 5, H / s, H / s, 350, [=](int k, int x, int y) {
                 int n = H - k * s;
                 return y >= n ? NEW(x, y) : OLD(x, y + H - n);
               }});
  c.push_back({"reveal right to left", 8, 3, W / s, W / s, 350, [=](int k, int x, int y) {
                 int n = W - k * s;
                 return x >= n ? NEW(x, y) : OLD(x + W - n, y);
               }});
  c.push_back({"reveal left to right", 8, 4, W / s, W / s, 350, [=](int k, int x, int y) {
                 int m = std::min(k * s, W);
                 return x < m ? NEW(x, y) : OLD(x - m, y);
               }});
  // Slide: the far end of the new content first; the first step shows nothing.
  c.push_back({"slide down", 5, 2, H / s, H / s, 350, [=](int k, int x, int y) {
                 int l = std::max(0, (k - 1) * s);
                 return y < l ? NEW(x, H - l + y) : OLD(x, y);
               }});
  c.push_back({"slide up", 5, 5, H / s, H / s + 1, 350, [=](int k, int x, int y) {
                 int r = H - std::max(0, (k - 1) * s);
                 return y >= r ? NEW(x, y - r) : OLD(x, y);
               }});
  c.push_back({"slide in from the left", 5, 4, W / s, W / s, 350, [=](int k, int x, int y) {
                 int l = std::max(0, (k - 1) * s);
                 return x < l ? NEW(W - l + x, y) : OLD(x, y);
               }});
  c.push_back({"slide in from the right", 5, 3, W / s, W / s + 1, 350, [=](int k, int x, int y) {
                 int r = W - std::max(0, (k - 1) * s);
                 return x >= r ? NEW(x - r, y) : OLD(x, y);
               }});
  // Slide and push: the old content moves ahead of the new.
  c.push_back({"push down", 6, 2, H / s, H / s, 350, [=](int k, int x, int y) {
                 if (k == 0) return OLD(x, y);
                 int l = (k - 1) * s;
                 if (y < l) return NEW(x, H - l + y);
                 if (y < l + s || l + s >= H) return OLD(x, y - l);
                 return OLD(x, y - l - s);
               }});
  c.push_back({"push up", 6, 5, H / s, H / s, 350, [=](int k, int x, int y) {
                 if (k == 0) return OLD(x, y);
                 int r = H - (k - 1) * s;
                 if (y >= r) return NEW(x, y - r);
                 if (y >= r - s) return OLD(x, y + H - r);
                 return OLD(x, y + H - r + s);
               }});
  c.push_back({"push from the left", 6, 4, W / s, W / s, 350, [=](int k, int x, int y) {
                 if (k == 0) return OLD(x, y);
                 int l = (k - 1) * s;
                 if (x < l) return NEW(W - l + x, y);
                 if (x < l + s || l + s >= W) return OLD(x - l, y);
                 return OLD(x - l - s, y);
               }});
  // Split: pairs of strips from the edges, or from the centre.
  c.push_back({"split edges to centre", 11, 6, W / (2 * s), W / (2 * s) + 1, 350, [=](int k, int x, int y) {
                 int reach = k * s;
                 return (x < reach || x >= W - reach) ? NEW(x, y) : OLD(x, y);
               }});
  c.push_back({"split centre to top and bottom", 11, 9, H / (2 * s), H / (2 * s) + 1, 350, [=](int k, int x, int y) {
                 int o = H / 2 - (k - 1) * s;
                 return k > 0 && y >= o && y < H - o ? NEW(x, y) : OLD(x, y);
               }});
  FrameCase split = c.back();
  split.name = "split, speed 65536 + step";
  split.speed = 65536 + s;
  c.push_back(split);
  // Box frames both ways; inside out on this wider-than-high area first
  // waits without drawing.
  c.push_back({"box outside in", 9, 0, std::min(W, H) / (2 * s), std::min(W, H) / (2 * s) + 1, 350,
               box_model(W, H, s, false, false)});
  c.push_back({"box inside out", 9, 1, std::min(W, H) / (2 * s), std::max(W, H) / (2 * s) + 1, 350,
               box_model(W, H, s, true, false)});
  // The twice effects: the first pass ORs the new content over the old, at
  // half the duration.
  c.push_back({"wipe twice, first pass", 1, 2, H / s * 2, H / s, 250, [=](int k, int x, int y) {
                 return y < std::min(k * s, H) ? OR(x, y) : OLD(x, y);
               }});
  c.push_back({"split twice, first pass", 2, 8, H / (2 * s) * 2, H / (2 * s) + 1, 200, [=](int k, int x, int y) {
                 int reach = k * s;
                 return (y < reach || y >= H - reach) ? OR(x, y) : OLD(x, y);
               }});
  c.push_back({"box twice, first pass", 0, 0, std::min(W, H) / (2 * s) * 2, std::min(W, H) / (2 * s) + 1, 200,
               box_model(W, H, s, false, true)});
  return c;
}

void save_frame(const std::string &name, const std::vector<unsigned long> &frame, int W, int H) {
  const char *dir = std::getenv("EFFECT_SHOTS");
  if (!dir || !*dir) return;
  // New content in the picture's own stripes, old content grey, OR'd red.
  std::string s = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
  for (unsigned long p : frame) {
    int x = static_cast<int>(p >> 11 & 0x7FF), y = static_cast<int>(p & 0x7FF);
    Rgb c = (p & NEW_TAG) && (p & OLD_TAG) ? Rgb{255, 40, 40}
            : (p & NEW_TAG)                ? Rgb{((x / 10 + y / 10) % 2) ? 0 : 60, 160 + (x % 40) * 2, 200}
                                           : Rgb{150 + (y % 40), 150 + (y % 40), 150 + (y % 40)};
    s += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
  }
  testkit::write_file(std::string(dir) + "/" + name + ".ppm", s);
}

TEST(Effects, MidTransitionFramesFollowTheGeometry) {
  in_window([](RunWindow &rw) {
    if (CLIGetNodeInfo(rw.display)->visual.depth != 24) GTEST_SKIP() << "the coded pixels need depth 24";
    const int W = 160, H = 120, s = 10, D = 1000;
    Drawables dr(rw, W, H);
    put_coded(dr, dr.source, 0, 0, new_px);
    for (const FrameCase &c : frame_cases(W, H, s)) {
      SCOPED_TRACE(c.name);
      put_coded(dr, dr.target, 10, 10, old_px);
      EffectSpec spec = dr.spec(c.effect, c.direction, c.speed ? c.speed : s, D);
      // The frame once half the drawing steps are done.
      const int k = std::max(1, c.drawn_max / 2);
      std::vector<unsigned long> frame;
      {
        Pacing pacing([&](int asked) {
          if (asked == k) frame = dr.pixels(dr.target, 10, 10, W, H);
        });
        EXPECT_EQ(do_effect(dr.d, dr.gc, nullptr, &spec), 1);
        ASSERT_FALSE(frame.empty()) << pacing.intervals.size() << " waits";
        EXPECT_GE(static_cast<int>(pacing.intervals.size()), c.drawn_max - 1);
        for (unsigned long ms : pacing.intervals) EXPECT_EQ(ms, static_cast<unsigned long>(D / c.steps));
      }
      EXPECT_EQ(effect_pacing_pending(), 0);
      std::string name = c.name;
      std::replace(name.begin(), name.end(), ' ', '-');
      std::replace(name.begin(), name.end(), ',', '_');
      save_frame(name, frame, W, H);
      int off_model = 0;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) off_model += frame[static_cast<std::size_t>(y * W + x)] != c.model(k, x, y);
      EXPECT_EQ(off_model, 0) << "the frame after " << k << " steps";
      // And the end: the whole new content in place.
      std::vector<unsigned long> end = dr.pixels(dr.target, 10, 10, W, H);
      int wrong = 0;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) wrong += end[static_cast<std::size_t>(y * W + x)] != new_px(x, y);
      EXPECT_EQ(wrong, 0);
    }
  });
}

// A dissolve frame taken midway: every cell is wholly new, in place, or
// wholly old, and as many are new as steps were drawn. At speed 16 the
// four by four cells all reach into the area (at other speeds a last column
// or row can start at the edge and show nothing).
TEST(Effects, DissolveFrameMidway) {
  in_window([](RunWindow &rw) {
    if (CLIGetNodeInfo(rw.display)->visual.depth != 24) GTEST_SKIP() << "the coded pixels need depth 24";
    const int W = 150, H = 100, speed = 16, D = 1000, n = 4, cw = 48, ch = 32, k = 7;
    Drawables dr(rw, W, H);
    put_coded(dr, dr.source, 0, 0, new_px);
    put_coded(dr, dr.target, 10, 10, old_px);
    EffectSpec spec = dr.spec(4, 0, speed, D);
    std::vector<unsigned long> frame;
    {
      Pacing pacing([&](int asked) {
        if (asked == k) frame = dr.pixels(dr.target, 10, 10, W, H);
      });
      EXPECT_EQ(do_effect(dr.d, dr.gc, nullptr, &spec), 1);
      EXPECT_EQ(pacing.intervals, std::vector<unsigned long>(n * n, D / (n * n)));
    }
    ASSERT_FALSE(frame.empty());
    save_frame("dissolve", frame, W, H);
    int fresh = 0, mixed = 0;
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) {
        int news = 0, olds = 0;
        for (int y = r * ch + 1; y < std::min(H, (r + 1) * ch); ++y)
          for (int x = c * cw + 1; x < std::min(W, (c + 1) * cw); ++x) {
            unsigned long p = frame[static_cast<std::size_t>(y * W + x)];
            news += p == new_px(x, y);
            olds += p == old_px(x, y);
          }
        int inside = (std::min(H, (r + 1) * ch) - r * ch - 1) * (std::min(W, (c + 1) * cw) - c * cw - 1);
        if (news == inside) ++fresh;
        else if (olds != inside) ++mixed;
      }
    EXPECT_EQ(mixed, 0) << "cells drawn in part";
    EXPECT_EQ(fresh, k) << "cells new after " << k << " steps";
  });
}

// The dissolve draws every cell once: drawn with GXxor over black, a cell's
// inside shows the picture when drawn an odd number of times, and the
// one-pixel seams where neighbours overlap come back to black.
TEST(Effects, DissolveDrawsEachCellOnce) {
  in_window([](RunWindow &rw) {
    if (CLIGetNodeInfo(rw.display)->visual.depth != 24) GTEST_SKIP() << "the coded pixels need depth 24";
    const int W = 100, H = 100;
    Drawables dr(rw, W, H);
    put_coded(dr, dr.source, 0, 0, new_px);
    dr.fill(dr.target, 0, 0, 0, W + 20, H + 20);
    for (int speed : {10, 5}) {
      SCOPED_TRACE(speed);
      dr.fill(dr.target, 0, 0, 0, W + 20, H + 20);
      EffectSpec spec = dr.spec(4, 0, speed, 0);
      spec.target2 = 0;
      XSetFunction(dr.d, dr.gc, GXxor);
      EXPECT_EQ(do_effect(dr.d, dr.gc, nullptr, &spec), 1);
      XSetFunction(dr.d, dr.gc, GXcopy);
      std::vector<unsigned long> got = dr.pixels(dr.target, 10, 10, W, H);
      const int cell = W * 2 * speed / 100;   // 20 and 10: whole pixels
      int bad = 0;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          bool seam = (x && x % cell == 0) || (y && y % cell == 0);
          bad += got[static_cast<std::size_t>(y * W + x)] != (seam ? 0 : new_px(x, y));
        }
      EXPECT_EQ(bad, 0);
      // Outside the area: nothing, the cells at the far edges stop at it.
      EXPECT_EQ(dr.count(dr.target, 0).second, (W + 20) * (H + 20) - W * H);
    }
  });
}

// ---- stopping a paced effect

volatile int private_abort = 0;
void set_private_abort(XtPointer, XtIntervalId *) { private_abort = 1; }

// The abort flag set by a time-out during the second step's wait: the rest
// comes at once, without another wait.
TEST(Effects, AbortFlagSetMidway) {
  in_window([](RunWindow &rw) {
    Drawables dr(rw, 40, 100);
    unsigned long black = dr.info->black_pixel, white = dr.info->white_pixel;
    dr.fill(dr.source, black, 0, 0, dr.w, dr.h);
    Pacing::own = set_private_abort;
    for (int effect : {5, 4, 9, 11, 1}) {
      SCOPED_TRACE(effect);
      dr.fill(dr.target, white, 0, 0, dr.w + 20, dr.h + 20);
      dr.fill(dr.second, white, 0, 0, dr.w + 20, dr.h + 20);
      EffectSpec s = dr.spec(effect, effect == 9 ? 0 : effect == 11 ? 8 : 2, 10, 2000);
      private_abort = 0;
      {
        Pacing pacing([](int asked) {
          if (asked == 2) XtAppAddTimeOut(AppContext, 0, set_private_abort, nullptr);
        });
        EXPECT_EQ(do_effect(dr.d, dr.gc, &private_abort, &s), 0);
        EXPECT_EQ(pacing.intervals.size(), 2u) << "stopped at the next step";
      }
      EXPECT_EQ(effect_pacing_pending(), 0) << "no pacing time-out outlives the effect";
      EXPECT_EQ(dr.count(dr.target, black), std::make_pair(dr.w * dr.h, 0));
      EXPECT_EQ(dr.count(dr.second, black), std::make_pair(dr.w * dr.h, 0));
    }
    Pacing::own = nullptr;
  });
}

// Control+Shift+E typed during a long paced transition on the run window,
// as the animation player will call it: the effect asks for no wait once
// the key has been read and ends with the whole picture on the window and
// the backing pixmap, and the run stops.
TEST(Effects, ControlShiftEStopsAPacedTransition) {
  int result = -1;
  std::size_t waits = 0, waits_after_key = 0;
  bool pending = true;
  std::vector<unsigned long> window, backing;
  unsigned long black = 0;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name != "effect") return;
    RunWindow &rw = rwins[CURRENT_WINDOW];
    Drawables dr(rw, 120, 80);
    black = dr.info->black_pixel;
    dr.fill(dr.source, black, 0, 0, dr.w, dr.h);
    rwh::point_into_window(150, 150);
    // 80 steps of 375 ms; the key is typed once three are drawn.
    EffectSpec s = dr.spec(10, 2, 1, 30000);
    s.target = rw.window;
    s.target2 = rw.pixmap;
    pid_t typist = -1;
    {
      Pacing pacing([&](int asked) {
        if (asked == 3) typist = rwh::escape_later();
        if (USER_ESCAPE) ++waits_after_key;
      });
      XSynchronize(rw.display, True);
      result = do_effect(rw.display, rw.gc, &USER_ESCAPE, &s);
      XSynchronize(rw.display, False);
      waits = pacing.intervals.size();
    }
    pending = effect_pacing_pending() != 0;
    rwh::reap(typist);
    window = dr.pixels(rw.window, 10, 10, dr.w, dr.h);
    backing = dr.pixels(rw.pixmap, 10, 10, dr.w, dr.h);
  };
  run_flow(Flow().create("w", "0,0,300,200").probe("effect").probe("after"));
  EXPECT_EQ(result, 0);
  EXPECT_GE(waits, 3u);
  EXPECT_LT(waits, 80u) << "the key ended the effect";
  EXPECT_EQ(waits_after_key, 0u);
  EXPECT_FALSE(pending);
  EXPECT_EQ(std::count(window.begin(), window.end(), black), 120 * 80) << "window";
  EXPECT_EQ(std::count(backing.begin(), backing.end(), black), 120 * 80) << "backing pixmap";
  EXPECT_EQ(rwh::probes_reached(), std::vector<std::string>{"effect"}) << "the run stops";
  USER_ESCAPE = 0;
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
