// The viewer's screen grab in-process, driven as a person would: a helper
// process answers the grab question and clicks or drags with xdotool once
// the grab waits for the pointer (the viewer's first look at the pointer
// tells it, through the pointer hook, which otherwise asks the server as
// usual). What was grabbed is compared with what the server shows there.
//
// A rubber band is dragged while the viewer is stopped: once it sees the
// press it grabs the server, which holds back every other client's
// requests, xdotool's among them, until the button is up; a person's hand
// is not held back so. Stopped, the viewer finds press, moves and release
// waiting when it goes on, as on a busy machine.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "lib/Pv/viewer/pvgrab.h"
#include "lib/Pv/viewer/pvviewer.h"
#include "lib/display.h"
#include "tests/lib/Pv/pvtest.h"
#include "tests/lib/Pv/pvviewkit.h"

namespace {

using pvviewkit::waitFor;
using pvviewkit::xdo;

Display *display;
// The helper reads a byte here once the viewer first asks for the pointer.
int ready[2] = {-1, -1};
bool told;

int passThrough(Window w, int *x, int *y, unsigned *mask) {
  // The grab asks about the root; the question's buttons about themselves.
  if (!told && w == rootW) {
    // Whatever the grab asked of the server before is done by now.
    XSync(display, False);
    told = write(ready[1], "r", 1) == 1;
  }
  Window root, child;
  int wx, wy;
  return XQueryPointer(display, w, &root, &child, x, y, &wx, &wy, mask);
}

// ---- the helper's side, in a process of its own

bool pointerIn(Display *d, Window w) {
  Window root, child;
  int rx, ry, x, y;
  unsigned mask;
  return XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &x, &y, &mask) && child == w;
}

// Answers the grab question with `key`, after typing `delay` (when given)
// into its delay field.
bool answer(Display *d, const std::string &key, const std::string &delay) {
  Window w = 0;
  if (!waitFor([&] { return (w = pvviewkit::window(d, "PVpopup", "pv grab")) != 0 && pointerIn(d, w); }))
    return false;
  if (!delay.empty()) {
    xdo({"key", "ctrl+u"});
    xdo({"type", delay});
  }
  xdo({"key", key});
  return waitFor([&] { return pvviewkit::window(d, "PVpopup") == 0; });
}

bool waitReady() {
  char c;
  return read(ready[0], &c, 1) == 1;
}

std::string num(int v) { return std::to_string(v); }

// ---- the test's side

struct Rect {
  int x, y, w, h;
  bool operator==(const Rect &o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
std::ostream &operator<<(std::ostream &os, const Rect &r) {
  return os << r.w << "x" << r.h << "+" << r.x << "+" << r.y;
}

class GrabTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(DefaultVisual(display, DefaultScreen(display))->c_class, TrueColor);
    PVreset(display, CLIGetNodeInfo(display));
    pvInteractive = 1;
    mfinfo = XLoadQueryFont(display, "fixed");
    mfont = mfinfo ? mfinfo->fid : 0;
    if (mfont) XSetFont(display, theGC, mfont);
    PVmakeStipples();
    XSetErrorHandler(pvErrorHandler);
    // The screen's content: stripes of many colours on the root.
    XSetWindowBackgroundPixmap(display, rootW, stripes(97, 61, 0x102030));
    XClearWindow(display, rootW);
    XSync(display, False);
  }
  void TearDown() override { end(); }
  // Each case of a table begins with the grab's settings as the viewer
  // starts, and ends with its windows gone and no grab kept.
  void begin() {
    ASSERT_EQ(pipe(ready), 0);
    told = false;
    pvPointerHook = passThrough;
    pvTimerHook = nullptr;
    grabDelay = 0;
    // The question opens under the pointer, away from the windows.
    XWarpPointer(display, None, rootW, 0, 0, 0, 0, 640, 640);
    XSync(display, False);
  }
  void end() {
    pvPointerHook = nullptr;
    pvTimerHook = nullptr;
    for (Window w : windows) XDestroyWindow(display, w);
    windows.clear();
    for (int &fd : ready) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
    PictureInfo pi{};
    if (LoadGrab(&pi)) free(pi.pixels);
    XSync(display, False);
  }

  // A pixmap of vertical and horizontal stripes from `base`.
  static Pixmap stripes(int w, int h, unsigned long base) {
    Pixmap p = XCreatePixmap(display, rootW, static_cast<unsigned>(w), static_cast<unsigned>(h), 24);
    GC gc = XCreateGC(display, p, 0, nullptr);
    for (int y = 0; y < h; y += 3)
      for (int x = 0; x < w; x += 5) {
        XSetForeground(display, gc, (base + static_cast<unsigned long>(x * 0x0b0301 + y * 0x000507)) & 0xffffff);
        XFillRectangle(display, p, gc, x, y, 5, 3);
      }
    XFreeGC(display, gc);
    return p;
  }
  // A top-level window of stripes of its own, shown, no window manager's.
  Window window(Rect r, unsigned long base) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixmap = stripes(r.w, r.h, base);
    Window w = XCreateWindow(display, rootW, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h), 0,
                             CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixmap, &a);
    XMapRaised(display, w);
    XSync(display, False);
    XFreePixmap(display, a.background_pixmap);
    windows.push_back(w);
    return w;
  }

  // Grab() while the helper does its part; false when the helper failed.
  int grabWith(const std::function<bool(Display *)> &part) {
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      close(ready[1]);
      Display *d = XOpenDisplay(nullptr);
      _exit(d && part(d) ? 0 : 1);
    }
    const int r = Grab();
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the helper did not do its part";
    return r;
  }

  // The grab taken, against the screen now: every pixel of `where`.
  void expectGrabbed(Rect where) {
    PictureInfo pi{};
    ASSERT_EQ(LoadGrab(&pi), 1);
    EXPECT_EQ((Rect{where.x, where.y, pi.width, pi.height}), where);
    EXPECT_EQ((std::vector<int>{pi.normw, pi.normh}), (std::vector<int>{pi.width, pi.height}));
    EXPECT_EQ(pi.type, PIC24);
    EXPECT_STREQ(pi.fullDesc, "<24-bit internal>");
    EXPECT_EQ(std::string(pi.shortDesc), num(where.w) + "x" + num(where.h) + " image.");
    EXPECT_EQ((std::vector<int>{pi.saveFormat, pi.colorType}), (std::vector<int>{-1, -1}));
    if (pi.width == where.w && pi.height == where.h) {
      XImage *im = XGetImage(display, rootW, where.x, where.y, static_cast<unsigned>(where.w),
                             static_cast<unsigned>(where.h), AllPlanes, ZPixmap);
      ASSERT_NE(im, nullptr);
      int bad = 0;
      for (int y = 0; y < where.h; ++y)
        for (int x = 0; x < where.w; ++x) {
          const unsigned long p = XGetPixel(im, x, y);
          const unsigned char *g = pi.pixels + (static_cast<size_t>(y) * pi.width + x) * 3;
          const pvtest::Rgb want{static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255),
                                 static_cast<int>(p & 255)};
          const pvtest::Rgb got{g[0], g[1], g[2]};
          if (!(got == want) && bad++ < 3) ADD_FAILURE() << x << "," << y << ": " << got << " on the screen " << want;
        }
      XDestroyImage(im);
    }
    free(pi.pixels);
    EXPECT_EQ(LoadGrab(&pi), 0) << "a grab is taken once";
  }
  // What Grab() returned (`r`) is `result`: with 1, it took `want`; with
  // 0, nothing.
  void expectOutcome(int r, int result, Rect want) {
    EXPECT_EQ(r, result);
    if (result) {
      expectGrabbed(want);
    } else {
      PictureInfo pi{};
      EXPECT_EQ(LoadGrab(&pi), 0) << "nothing grabbed";
    }
  }

  std::vector<Window> windows;
};

TEST_F(GrabTest, AClickTakesTheWindowClippedToTheScreen) {
  struct Case {
    const char *name;
    std::vector<Rect> wins;
    int x, y, button;
    int result;
    Rect want;
  } cases[] = {
      {"the root: the whole screen", {}, 5, 1000, 1, 1, {0, 0, 1280, 1024}},
      {"a window", {{300, 200, 120, 80}}, 330, 230, 1, 1, {300, 200, 120, 80}},
      {"the root beside a window", {{300, 200, 120, 80}}, 290, 230, 1, 1, {0, 0, 1280, 1024}},
      {"a window past the right and bottom edges", {{1200, 970, 200, 150}}, 1210, 980, 1, 1, {1200, 970, 80, 54}},
      {"a window past the left and top edges", {{-50, -30, 200, 150}}, 20, 20, 1, 1, {0, 0, 150, 120}},
      {"a window past every edge", {{-10, -10, 1300, 1100}}, 600, 100, 1, 1, {0, 0, 1280, 1024}},
      {"the right button cancels", {{300, 200, 120, 80}}, 330, 230, 3, 0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    begin();
    unsigned long base = 0x400000;
    for (const Rect &r : c.wins) window(r, base += 0x1f2f3f);
    const int r = grabWith([&](Display *d) {
      if (!answer(d, "Return", "") || !waitReady()) return false;
      xdo({"mousemove", num(c.x), num(c.y)});
      xdo({"click", num(c.button)});
      return true;
    });
    expectOutcome(r, c.result, c.want);
    end();
  }
}

TEST_F(GrabTest, ARubberBandTakesTheArea) {
  struct Case {
    const char *name;
    std::vector<Rect> wins;
    int x1, y1, x2, y2;
    int result;
    Rect want;
  } cases[] = {
      {"down and right", {}, 100, 100, 300, 250, 1, {100, 100, 200, 150}},
      {"up and left", {}, 300, 250, 100, 100, 1, {100, 100, 200, 150}},
      {"inside a window", {{200, 300, 300, 200}}, 220, 320, 400, 450, 1, {220, 320, 180, 130}},
      {"across two windows", {{200, 300, 150, 100}, {400, 300, 150, 100}}, 250, 320, 450, 380, 1,
       {250, 320, 200, 60}},
      {"one pixel", {}, 100, 100, 101, 101, 1, {100, 100, 1, 1}},
      {"no width", {}, 100, 100, 100, 140, 0, {}},
      {"nowhere", {}, 100, 100, 100, 100, 0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    begin();
    unsigned long base = 0x008000;
    for (const Rect &r : c.wins) window(r, base += 0x2f1f0f);
    const pid_t viewer = getpid();
    const int r = grabWith([&](Display *d) {
      if (!answer(d, "Return", "") || !waitReady()) return false;
      kill(viewer, SIGSTOP);
      xdo({"mousemove", num(c.x1), num(c.y1)});
      xdo({"mousedown", "2"});
      xdo({"mousemove", num(c.x2), num(c.y2)});
      xdo({"mouseup", "2"});
      kill(viewer, SIGCONT);
      return true;
    });
    expectOutcome(r, c.result, c.want);
    end();
  }
}

// The delay runs before the grab waits for the pointer (none without one);
// a grab asked for meanwhile (its key, say) returns at once. AutoGrab takes
// the window under the pointer as the delay ends.
struct DelaySeen {
  int timers = 0;
  bool waitingAtFirst = false;  // the grab waited for the pointer already
  int inner = -1;               // a grab asked for during the first pause
  bool innerAsked = false;      // and it put its question
  Window warpTo = 0;
} seen;

constexpr Time ESCAPE_MARK = 12345;
Bool isEscapeMark(Display *, XEvent *e, XPointer) {
  return e->type == KeyPress && e->xkey.send_event && e->xkey.time == ESCAPE_MARK;
}

void timerSeen(int) {
  // The question's buttons pause too, as they are pressed.
  if (pvviewkit::window(display, "PVpopup") != 0) return;
  if (seen.timers++) return;
  seen.waitingAtFirst = told;
  if (grabDelay > 0) {
    // An Escape waits first in the queue: a question put now would take it
    // (and be cancelled) instead of waiting for an answer for ever.
    XEvent esc{};
    esc.xkey.type = KeyPress;
    esc.xkey.send_event = True;
    esc.xkey.display = display;
    esc.xkey.window = esc.xkey.root = rootW;
    esc.xkey.time = ESCAPE_MARK;
    esc.xkey.keycode = XKeysymToKeycode(display, XK_Escape);
    XPutBackEvent(display, &esc);
    seen.inner = Grab();
    XEvent left;
    seen.innerAsked = !XCheckIfEvent(display, &left, isEscapeMark, nullptr);
  }
  if (seen.warpTo) {
    Window root;
    int x, y;
    unsigned w, h, b, dep;
    XGetGeometry(display, seen.warpTo, &root, &x, &y, &w, &h, &b, &dep);
    XWarpPointer(display, None, rootW, 0, 0, 0, 0, x + 10, y + 10);
    XSync(display, False);
  }
}

TEST_F(GrabTest, TheDelayComesFirst) {
  struct Case {
    const char *name;
    const char *delay, *key;
    bool autograb;
    bool waitingAtFirst;
  } cases[] = {
      {"no delay: the first pause is the flash after the click", "0", "Return", false, true},
      {"a delay: its pauses come before the click", "1", "Return", false, false},
      {"AutoGrab after a delay", "1", "a", true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    begin();
    const Rect at{700, 100, 90, 70};
    const Window target = window(at, 0x203040);
    seen = DelaySeen{};
    if (c.autograb) seen.warpTo = target;
    pvTimerHook = [](int msec) {
      timerSeen(msec);
      usleep(static_cast<useconds_t>(msec) * 1000);
    };
    const int r = grabWith([&](Display *d) {
      if (!answer(d, c.key, c.delay)) return false;
      if (c.autograb) return true;
      if (!waitReady()) return false;
      xdo({"mousemove", num(at.x + 5), num(at.y + 5)});
      xdo({"click", "1"});
      return true;
    });
    EXPECT_EQ(grabDelay, atoi(c.delay)) << "kept for the next grab";
    EXPECT_EQ(r, 1);
    EXPECT_GT(seen.timers, 0);
    EXPECT_EQ(seen.waitingAtFirst, c.waitingAtFirst);
    if (grabDelay > 0) {
      EXPECT_EQ(seen.inner, 0) << "a grab during the delay";
      EXPECT_FALSE(seen.innerAsked) << "a grab during the delay put its question";
    }
    expectGrabbed(at);
    end();
  }
}

}  // namespace
