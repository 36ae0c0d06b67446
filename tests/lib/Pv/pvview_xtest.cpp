// The pvview program on a display, driven as a person would: keys and
// pointer drags from xdotool in a second process, what it shows read back
// with XGetImage and checked against the source pictures and ImageMagick's
// crop, rotate and flip of them.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "lib/Pv/viewer/pvviewer.h"
#include "tests/lib/Pv/pvtest.h"
#include "tests/lib/Pv/pvviewkit.h"

namespace {

using pvviewkit::waitFor;
using pvviewkit::xdo;
using pvtest::Picture;
using pvtest::Rgb;
using testkit::TempDir;

// Reads a binary PPM (as ImageMagick writes it) into a picture.
Picture readPPM(const std::string &bytes) {
  Picture p;
  int maxv = 0, n = 0;
  if (sscanf(bytes.c_str(), "P6 %d %d %d%n", &p.w, &p.h, &maxv, &n) != 3) return p;
  p.rgb.assign(bytes.begin() + n + 1, bytes.end());
  p.rgb.resize(static_cast<size_t>(p.w) * p.h * 3);
  return p;
}

class PvView : public testing::Test {
 protected:
  void SetUp() override {
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Visual *v = DefaultVisual(display, DefaultScreen(display));
    truecolor = v->c_class == TrueColor;
    // A 400 x 300 picture of many colours and a 200 x 100 GIF of few.
    a = pvtest::colourPicture(400, 300, 256, 11);
    for (size_t i = 0; i < a.rgb.size(); i += 3) a.rgb[i] = static_cast<unsigned char>((i / 3) % 400 * 255 / 399);
    testkit::write_file(dir.file("a.ppm"), a.ppm());
    b = pvtest::colourPicture(200, 100, 40, 3);
    testkit::write_file(dir.file("b.ppm"), b.ppm());
    testkit::write_file(dir.file("b.gif"), pvtest::tool({"ppmtogif", dir.file("b.ppm")}));
  }
  void TearDown() override {
    pvviewkit::stop(pid);
    XCloseDisplay(display);
  }

  void start(const std::vector<std::string> &files) {
    out = dir.file("out.txt");
    pid = pvviewkit::spawnViewer(files, dir.path(), out, 1);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitFor([&] { return (mainW = findWindow("PVview")) != 0; })) << "no picture window";
    ASSERT_TRUE(waitFor([&] { return findWindow("PVcontrols") != 0; }));
    ctrl = findWindow("PVcontrols");
  }
  int finish() { return pvviewkit::exitStatus(pid); }

  Window findWindow(const char *cls, const char *title = nullptr) { return pvviewkit::window(display, cls, title); }
  std::string title() { return pvviewkit::title(display, mainW); }
  std::pair<int, int> size(Window w) { return pvviewkit::size(display, w); }
  std::pair<int, int> at(Window w, int x, int y) { return pvviewkit::rootPoint(display, w, x, y); }
  void pointTo(Window w, int x, int y) { pvviewkit::movePointer(display, w, x, y); }
  void key(Window w, const std::string &k) {
    pointTo(w, 5, 5);
    xdo({"key", k});
  }
  // What the window shows, as colours.
  Picture shown(Window w) {
    Picture p;
    auto [ww, hh] = size(w);
    XImage *im = XGetImage(display, w, 0, 0, ww, hh, AllPlanes, ZPixmap);
    p.w = ww;
    p.h = hh;
    p.rgb.resize(static_cast<size_t>(ww) * hh * 3);
    XWindowAttributes xwa;
    XGetWindowAttributes(display, w, &xwa);
    for (int y = 0; y < hh; ++y)
      for (int x = 0; x < ww; ++x) {
        XColor c;
        c.pixel = XGetPixel(im, x, y);
        if (truecolor) {
          c.red = static_cast<unsigned short>(((c.pixel >> 16) & 255) * 257);
          c.green = static_cast<unsigned short>(((c.pixel >> 8) & 255) * 257);
          c.blue = static_cast<unsigned short>((c.pixel & 255) * 257);
        } else {
          XQueryColor(display, xwa.colormap, &c);
        }
        unsigned char *q = &p.rgb[(static_cast<size_t>(y) * ww + x) * 3];
        q[0] = static_cast<unsigned char>(c.red >> 8);
        q[1] = static_cast<unsigned char>(c.green >> 8);
        q[2] = static_cast<unsigned char>(c.blue >> 8);
      }
    XDestroyImage(im);
    return p;
  }
  // The window shows `want` exactly (on a true-colour display), or its
  // size only elsewhere.
  void expectShows(const Picture &want) {
    ASSERT_TRUE(waitFor([&] { return size(mainW) == std::make_pair(want.w, want.h); }))
        << size(mainW).first << "x" << size(mainW).second << " expected " << want.w << "x" << want.h;
    if (!truecolor) return;
    Picture got;
    waitFor([&] {
      XSync(display, False);
      got = shown(mainW);
      return got.rgb == want.rgb;
    });
    int bad = 0;
    for (int y = 0; y < want.h; ++y)
      for (int x = 0; x < want.w; ++x)
        if (!(got.at(x, y) == want.at(x, y)) && bad++ < 3)
          ADD_FAILURE() << x << "," << y << ": " << got.at(x, y) << " expected " << want.at(x, y);
  }
  Picture convert(std::vector<std::string> ops) {
    std::vector<std::string> argv{"convert", dir.file("a.ppm")};
    argv.insert(argv.end(), ops.begin(), ops.end());
    argv.push_back("ppm:-");
    return readPPM(pvtest::tool(argv));
  }
  // Drags out a selection with button 1 from (x1, y1) to (x2, y2). The
  // viewer follows a held button by asking where the pointer is, not by its
  // events: the button goes up only once the outline it draws (inverted)
  // has reached the far corner, however long a busy machine keeps it from
  // looking.
  void dragIn(Window w, int x1, int y1, int x2, int y2) {
    unsigned long corner = 0;
    ASSERT_TRUE(pvtest::pixel(display, w, x2, y2, &corner));
    pointTo(w, x1, y1);
    xdo({"mousedown", "1"});
    auto [rx, ry] = at(w, x2, y2);
    // No "--sync" (it waits for a motion that never comes when the pointer
    // is there already); the motion reaches the server before the release.
    xdo({"mousemove", std::to_string(rx), std::to_string(ry)});
    const bool followed = waitFor([&] { return !pvtest::shows(display, w, x2, y2, corner); });
    xdo({"mouseup", "1"});
    ASSERT_TRUE(followed) << "the selection's outline never reached " << x2 << "," << y2;
  }
  // The question shown, once it is under the pointer: keys go to the
  // window the pointer is in.
  Window popup() {
    Window w = 0;
    waitFor([&] { return (w = findWindow("PVpopup")) != 0 && pointerIn(w); });
    return w;
  }
  bool pointerIn(Window w) {
    Window root, child;
    int rx, ry, x, y;
    unsigned mask;
    return XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &x, &y, &mask) &&
           child == w;
  }
  // True once another client holds a passive grab of button 1 on the
  // root: ours is then refused.
  bool rootButtonTaken() {
    static bool refused;
    refused = false;
    auto old = XSetErrorHandler([](Display *, XErrorEvent *e) {
      if (e->error_code == BadAccess) refused = true;
      return 0;
    });
    Window root = DefaultRootWindow(display);
    XGrabButton(display, Button1, 0, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None);
    XSync(display, False);
    if (!refused) XUngrabButton(display, Button1, 0, root);
    XSync(display, False);
    XSetErrorHandler(old);
    return refused;
  }
  // Types a text into the question now shown, replacing its preset, and
  // answers with Return; then no question is up, or the one titled `next`.
  void answer(const std::string &text, const char *next = nullptr) {
    Window p = popup();
    ASSERT_NE(p, 0u) << "no question shown";
    xdo({"key", "ctrl+u"});
    if (!text.empty()) xdo({"type", "--delay", "20", text});
    xdo({"key", "Return"});
    if (next) ASSERT_TRUE(waitFor([&] { return findWindow("PVpopup", next) != 0; }));
    else ASSERT_TRUE(waitFor([&] { return findWindow("PVpopup") == 0; }));
  }

  Display *display = nullptr;
  bool truecolor = true;
  TempDir dir;
  Picture a, b;
  std::string out;
  pid_t pid = -1;
  Window mainW = 0, ctrl = 0;
};

TEST_F(PvView, StepsThroughFilesAndQuits) {
  start({"a.ppm", "b.gif"});
  EXPECT_EQ(title(), "a.ppm");
  expectShows(a);
  key(mainW, "space");
  ASSERT_TRUE(waitFor([&] { return title() == "b.gif"; }));
  expectShows(b);
  key(mainW, "space");  // at the end: the bell, no wrap
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(title(), "b.gif");
  key(mainW, "BackSpace");
  ASSERT_TRUE(waitFor([&] { return title() == "a.ppm"; }));
  expectShows(a);

  // A double click on the list's second row, then Return on the first.
  pointTo(ctrl, 40, 10 + 17 + 8);
  xdo({"click", "--repeat", "2", "--delay", "80", "1"});
  ASSERT_TRUE(waitFor([&] { return title() == "b.gif"; }));
  pointTo(ctrl, 40, 10 + 8);
  xdo({"click", "1"});
  xdo({"key", "Return"});
  ASSERT_TRUE(waitFor([&] { return title() == "a.ppm"; }));

  key(mainW, "q");
  EXPECT_EQ(finish(), 0);
}

// The toolkit's options come before the file names: -display names the
// display (none in the environment), -geometry the picture window's size
// and place; what is left are the files.
TEST_F(PvView, TakesTheToolkitsOptions) {
  const std::string disp = testkit::env("DISPLAY");
  out = dir.file("out.txt");
  pid = pvviewkit::spawnViewer({"-display", disp, "-geometry", "200x150+30+40", "b.gif", "a.ppm"}, dir.path(), out, 2,
                               [] { unsetenv("DISPLAY"); });
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(waitFor([&] { return (mainW = findWindow("PVview", "b.gif")) != 0; }))
      << "no picture window: " << testkit::read_file(out);
  ASSERT_TRUE(waitFor([&] { return (ctrl = findWindow("PVcontrols")) != 0; }));
  EXPECT_TRUE(waitFor([&] { return size(mainW) == std::make_pair(200, 150); })) << "the size asked for";
  XWindowAttributes xwa;
  XGetWindowAttributes(display, mainW, &xwa);  // the place is the border's outer corner
  EXPECT_EQ(at(mainW, -xwa.border_width, -xwa.border_width), std::make_pair(30, 40)) << "the place asked for";
  // The second file is the next one: no option was taken for a file.
  key(ctrl, "space");
  EXPECT_TRUE(waitFor([&] { return title() == "a.ppm"; }));
  key(ctrl, "q");
  EXPECT_EQ(finish(), 0);
  EXPECT_EQ(testkit::read_file(out).find("-display"), std::string::npos) << testkit::read_file(out);
}

// Under a window manager (mwm) the place -geometry gives is the frame's, as
// the toolkit's programs have it: its top-left corner, or its right and
// bottom edges when counted from there; a picture made larger and smaller
// again keeps it there.
TEST_F(PvView, UnderAWindowManagerTheFrameTakesThePlaceGiven) {
  pvviewkit::WindowManager wm(display);
  ASSERT_TRUE(wm.running()) << "mwm did not start";
  const int sw = DisplayWidth(display, DefaultScreen(display)), sh = DisplayHeight(display, DefaultScreen(display));
  struct Row {
    const char *geometry;
    bool fromEnd;  // the place counts the frame's right and bottom edges
    int x, y;
    std::vector<const char *> keys;  // typed in the picture before the look
  } const rows[] = {
      {"+200+150", false, 200, 150, {}},
      {"-10-20", true, sw - 10, sh - 20, {}},
      {"+200+150", false, 200, 150, {"greater", "less"}},
  };
  // The frame about the picture window: the root's child that holds it.
  const auto frame = [&](Window w) {
    for (;;) {
      Window root, parent, *kids = nullptr;
      unsigned n = 0;
      if (!XQueryTree(display, w, &root, &parent, &kids, &n)) return w;
      if (kids) XFree(kids);
      if (parent == root) return w;
      w = parent;
    }
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(r.geometry) + (r.keys.empty() ? "" : ", larger and smaller"));
    out = dir.file("out.txt");
    pid = pvviewkit::spawnViewer({"-geometry", r.geometry, "b.gif"}, dir.path(), out, 1);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitFor([&] { return (mainW = pvviewkit::windowDeep(display, "PVview")) != 0; }));
    ASSERT_TRUE(waitFor([&] { return frame(mainW) != mainW; })) << "no frame";
    for (const char *k : r.keys) {
      const auto before = size(mainW);
      key(mainW, k);
      ASSERT_TRUE(waitFor([&] { return size(mainW) != before; })) << k;
    }
    std::pair<int, int> got;
    const bool placed = waitFor([&] {
      XWindowAttributes f;
      XGetWindowAttributes(display, frame(mainW), &f);
      got = r.fromEnd ? std::make_pair(f.x + f.width + 2 * f.border_width, f.y + f.height + 2 * f.border_width)
                      : std::make_pair(f.x, f.y);
      return got == std::make_pair(r.x, r.y);
    }, 10);
    EXPECT_TRUE(placed) << "the frame's place is " << got.first << "," << got.second;
    key(mainW, "q");
    EXPECT_EQ(finish(), 0);
  }
}

TEST_F(PvView, DefaultPictureWithoutFiles) {
  start({});
  PictureInfo pi;
  memset(&pi, 0, sizeof pi);
  LoadDfltPic(&pi);
  Picture want;
  want.w = pi.width;
  want.h = pi.height;
  for (int i = 0; i < pi.width * pi.height; ++i) {
    const int c = pi.pixels[i];
    want.rgb.insert(want.rgb.end(), {pi.red[c], pi.green[c], pi.blue[c]});
  }
  free(pi.pixels);
  expectShows(want);
  key(mainW, "q");
  EXPECT_EQ(finish(), 0);
}

TEST_F(PvView, SelectCropUncropRotateFlip) {
  start({"a.ppm"});
  expectShows(a);
  ASSERT_NO_FATAL_FAILURE(dragIn(mainW, 10, 10, 59, 39));
  key(mainW, "c");
  expectShows(convert({"-crop", "50x30+10+10", "+repage"}));
  key(mainW, "u");
  expectShows(a);

  // Control+Left crops the right column away.
  key(mainW, "ctrl+Left");
  expectShows(convert({"-crop", "399x300+0+0", "+repage"}));
  key(mainW, "u");
  expectShows(a);

  key(mainW, "t");
  expectShows(convert({"-rotate", "90"}));
  key(mainW, "T");
  expectShows(a);
  key(mainW, "T");
  expectShows(convert({"-rotate", "-90"}));
  key(mainW, "t");
  key(mainW, "h");
  expectShows(convert({"-flop"}));
  key(mainW, "h");
  key(mainW, "v");
  expectShows(convert({"-flip"}));
  key(mainW, "q");
  EXPECT_EQ(finish(), 0);
}

TEST_F(PvView, SetSizeQuestion) {
  start({"a.ppm"});
  expectShows(a);
  key(mainW, "S");
  answer("75%");
  ASSERT_TRUE(waitFor([&] { return size(mainW) == std::make_pair(300, 225); }));

  key(mainW, "S");
  answer("400", "pv notice");
  answer("");  // the error notice: Return takes it away
  EXPECT_NE(testkit::read_file(out).find("Error:  The entered SetSize string is not valid."), std::string::npos);

  key(mainW, "S");
  answer("0 x 300", "pv notice");
  answer("");
  EXPECT_NE(testkit::read_file(out).find("The new desired image display size of '0 x 300' is ludicrous.  Ignored."),
            std::string::npos);
  EXPECT_EQ(size(mainW), std::make_pair(300, 225));
  key(mainW, "q");
  EXPECT_EQ(finish(), 0);
}

// "Int. Expand" (I) makes each side a whole multiple or a whole fraction of
// the cropped picture's side, here 100 x 343: from 240 shown of 100 the
// factor is 2 (nearest to 2.4), from 250 it is 3 (2.5 rounds up), from 30
// it is 1/3 (nearest to 0.3; 1/4, the first below, is farther). From 7 of
// 343 it is 1/49, which makes exactly 7 again. The picture's columns are
// all of different colours and its rows alike, so a side made larger shows
// each source column as often as the factor says, whatever rows were taken.
TEST_F(PvView, IntExpandToWholeFactors) {
  Picture c;
  c.w = 100;
  c.h = 343;
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x)
      c.rgb.insert(c.rgb.end(), {static_cast<unsigned char>(x * 2), static_cast<unsigned char>(255 - x * 2),
                                 static_cast<unsigned char>(x * 37 & 255)});
  testkit::write_file(dir.file("c.ppm"), c.ppm());
  start({"c.ppm"});
  expectShows(c);
  const struct {
    const char *shown;
    int w, h;
    int factor;   // of the width when it is whole; 0: the size only is looked at
  } rows[] = {{"240 x 7", 200, 7, 2}, {"250 x 343", 300, 343, 3}, {"30 x 343", 33, 343, 0}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.shown);
    key(mainW, "S");
    answer(r.shown);
    int w = 0, h = 0;
    ASSERT_EQ(sscanf(r.shown, "%d x %d", &w, &h), 2);
    ASSERT_TRUE(waitFor([&] { return size(mainW) == std::make_pair(w, h); }));
    key(mainW, "I");
    if (!r.factor) {
      ASSERT_TRUE(waitFor([&] { return size(mainW) == std::make_pair(r.w, r.h); }))
          << size(mainW).first << "x" << size(mainW).second;
      continue;
    }
    Picture want;
    want.w = r.w;
    want.h = r.h;
    for (int y = 0; y < r.h; ++y)
      for (int x = 0; x < r.w; ++x) {
        const Rgb s = c.at(x / r.factor, 0);
        want.rgb.insert(want.rgb.end(), {static_cast<unsigned char>(s.r), static_cast<unsigned char>(s.g),
                                         static_cast<unsigned char>(s.b)});
      }
    expectShows(want);
  }
  key(mainW, "q");
  EXPECT_EQ(finish(), 0);
}

// Despeckle through the real question equals ImageMagick's 3 x 3 median
// inside a 1-pixel border; Meta+u brings the source back; after a new
// picture "Undo All" does nothing.
TEST_F(PvView, DespeckleUndoAndANewPicture) {
  start({"a.ppm", "b.gif"});
  expectShows(a);
  key(mainW, "alt+k");
  answer("3");
  if (truecolor) {
    const Picture med = convert({"-statistic", "Median", "3x3"});
    Picture got;
    waitFor([&] {
      got = shown(mainW);
      return got.at(10, 10) == med.at(10, 10);
    });
    int bad = 0;
    for (int y = 1; y < a.h - 1; ++y)
      for (int x = 1; x < a.w - 1; ++x)
        if (!(got.at(x, y) == med.at(x, y)) && bad++ < 3)
          ADD_FAILURE() << x << "," << y << ": " << got.at(x, y) << " expected " << med.at(x, y);
  }
  key(mainW, "alt+u");
  expectShows(a);

  key(mainW, "alt+e");
  key(mainW, "space");
  ASSERT_TRUE(waitFor([&] { return title() == "b.gif"; }));
  expectShows(b);
  key(mainW, "alt+u");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  expectShows(b);
  key(mainW, "q");
  EXPECT_EQ(finish(), 0);
}

// Control+G, Return, and a click on a window of known content: the grab
// becomes the shown picture, equal to the window's content as the server
// gives it.
TEST_F(PvView, GrabAWindow) {
  start({"b.gif"});
  expectShows(b);
  const int screen = DefaultScreen(display);
  Window target = XCreateSimpleWindow(display, DefaultRootWindow(display), 600, 500, 120, 80, 0,
                                      BlackPixel(display, screen), WhitePixel(display, screen));
  XSelectInput(display, target, ExposureMask);
  XMapWindow(display, target);
  XEvent ev;
  XWindowEvent(display, target, ExposureMask, &ev);
  GC gc = XCreateGC(display, target, 0, nullptr);
  for (int i = 0; i < 8; ++i) {
    XSetForeground(display, gc, i % 2 ? BlackPixel(display, screen) : WhitePixel(display, screen));
    XFillRectangle(display, target, gc, i * 15, (i * 7) % 40, 15, 40);
  }
  XSync(display, False);
  const Picture want = shown(target);  // what the server holds, as xwd reads it

  key(mainW, "ctrl+g");
  ASSERT_NE(popup(), 0u);
  xdo({"key", "Return"});
  ASSERT_TRUE(waitFor([&] { return findWindow("PVpopup") == 0; }));
  // The grab waits for a press anywhere on the screen: the click counts
  // once the viewer has taken the root's button.
  ASSERT_TRUE(waitFor([&] { return rootButtonTaken(); }));
  pointTo(target, 30, 30);
  // A click the viewer has no turn to see while the button is down (as on
  // a busy machine) is taken all the same.
  kill(pid, SIGSTOP);
  xdo({"click", "1"});
  kill(pid, SIGCONT);
  ASSERT_TRUE(waitFor([&] { return title() == "<grab>"; }));
  expectShows(want);
  XFreeGC(display, gc);
  key(mainW, "q");
  EXPECT_EQ(finish(), 0);
}

}  // namespace

