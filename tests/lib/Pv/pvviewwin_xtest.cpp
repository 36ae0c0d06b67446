// The pvview program's companion windows, driven as a person would with
// xdotool: the visual browser (at most four), the text viewer on a text
// file and on a compressed one (no temporary copy stays), the comments of a
// GIF, and the colour editor's "Norm" on a low-contrast picture.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/lib/Pv/pvtest.h"
#include "tests/lib/Pv/pvviewkit.h"

namespace {

using pvviewkit::waitFor;
using pvviewkit::xdo;
using testkit::TempDir;

class Companions : public testing::Test {
 protected:
  void SetUp() override {
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
  }
  void TearDown() override {
    pvviewkit::stop(pid);
    XCloseDisplay(display);
  }
  void start(const std::vector<std::string> &files) {
    pid = pvviewkit::spawnViewer(files, dir.path(), dir.file("out.txt"), 1,
                                 [&] { setenv("TMPDIR", tmp.path().c_str(), 1); });
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitFor([&] { return (mainW = shown("PVview")) != 0; }));
    ASSERT_TRUE(waitFor([&] { return (ctrl = shown("PVcontrols")) != 0; }));
  }
  int finish() { return pvviewkit::exitStatus(pid); }
  std::vector<Window> all(const char *cls, const char *title = nullptr) {
    return pvviewkit::windows(display, cls, title);
  }
  Window shown(const char *cls, const char *title = nullptr) { return pvviewkit::window(display, cls, title); }
  void pointTo(Window w, int x, int y) {
    pvviewkit::movePointer(display, w, x, y);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Keys typed in the control window: it is never covered here.
  void key(const std::string &k) {
    pointTo(ctrl, 300, 150);
    xdo({"key", k});
  }
  void click(Window w, int x, int y) {
    pointTo(w, x, y);
    xdo({"click", "1"});
  }
  void keyIn(Window w, const std::string &k) {
    pointTo(w, 2, 2);
    xdo({"key", k});
  }
  // Mean green of what the picture window shows.
  double mean() {
    XSync(display, False);
    XWindowAttributes xwa;
    XGetWindowAttributes(display, mainW, &xwa);
    XImage *im = XGetImage(display, mainW, 0, 0, xwa.width, xwa.height, AllPlanes, ZPixmap);
    double sum = 0;
    for (int y = 0; y < xwa.height; ++y)
      for (int x = 0; x < xwa.width; ++x) {
        XColor c;
        c.pixel = XGetPixel(im, x, y);
        XQueryColor(display, xwa.colormap, &c);
        sum += c.green >> 8;
      }
    XDestroyImage(im);
    return sum / (xwa.width * xwa.height);
  }
  // The mean once the window has stopped changing: a page is drawn, and
  // its colours set, in steps a busy machine may hold apart, so a look
  // taken as the picture changes can see it half done. Three looks in a
  // row agree (a guard of 30 s).
  double settledMean() {
    double last = mean();
    int same = 1;
    for (int i = 0; i < 300 && same < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const double now = mean();
      same = std::abs(now - last) < 0.01 ? same + 1 : 1;
      last = now;
    }
    return last;
  }
  // Brightness range of what the picture window shows.
  std::pair<int, int> range() {
    XSync(display, False);
    XWindowAttributes xwa;
    XGetWindowAttributes(display, mainW, &xwa);
    XImage *im = XGetImage(display, mainW, 0, 0, xwa.width, xwa.height, AllPlanes, ZPixmap);
    int lo = 255, hi = 0;
    for (int y = 0; y < xwa.height; y += 3)
      for (int x = 0; x < xwa.width; x += 3) {
        XColor c;
        c.pixel = XGetPixel(im, x, y);
        XQueryColor(display, xwa.colormap, &c);
        const int v = c.green >> 8;
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
      }
    XDestroyImage(im);
    return {lo, hi};
  }
  std::vector<std::string> tmpFiles() {
    std::vector<std::string> out;
    if (DIR *d = opendir(tmp.path().c_str())) {
      while (dirent *e = readdir(d))
        if (e->d_name[0] != '.') out.push_back(e->d_name);
      closedir(d);
    }
    return out;
  }

  Display *display = nullptr;
  TempDir dir, tmp;
  pid_t pid = -1;
  Window mainW = 0, ctrl = 0;
};

TEST_F(Companions, BrowserWindowsFourAtMost) {
  testkit::write_file(dir.file("g.ppm"), "P6\n4 4\n255\n" + std::string(48, '\x40'));
  start({"g.ppm"});
  key("ctrl+v");
  ASSERT_TRUE(waitFor([&] { return all("PVbrowser").size() == 1; }));
  EXPECT_NE(shown("PVbrowser", "pv visual browser"), 0u);
  for (int i = 0; i < 4; ++i) key("ctrl+v");
  ASSERT_TRUE(waitFor([&] { return all("PVbrowser").size() == 4; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(all("PVbrowser").size(), 4u) << "a fifth open does nothing";
  // Esc in one closes it.
  Window w = shown("PVbrowser", "pv visual browser (2)");
  ASSERT_NE(w, 0u);
  pointTo(w, 300, 100);
  xdo({"key", "Escape"});
  ASSERT_TRUE(waitFor([&] { return all("PVbrowser").size() == 3; }));
  key("q");
  EXPECT_EQ(finish(), 0);
}

TEST_F(Companions, TextViewerCommentsAndACompressedFile) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "line " + std::to_string(i) + " of the notes\n";
  testkit::write_file(dir.file("notes.txt"), text);
  testkit::write_file(dir.file("z.txt"), text);
  pvtest::tool({"compress", "-f", dir.file("z.txt")});
  testkit::write_file(dir.file("c.ppm"), "P6\n8 8\n255\n" + std::string(192, '\x50'));
  pvtest::tool({"convert", dir.file("c.ppm"), "-set", "comment", "two lines\nof comment", dir.file("c.gif")});
  start({"c.gif", "notes.txt", "z.txt.Z"});

  key("ctrl+c");
  ASSERT_TRUE(waitFor([&] { return shown("PVtextview", "pv image comments") != 0; }));
  // The text viewer shows the list's current row: the picture file itself.
  key("ctrl+t");
  ASSERT_TRUE(waitFor([&] { return shown("PVtextview", "pv text viewer") != 0; }));
  Window tv = shown("PVtextview", "pv text viewer");
  pointTo(tv, 100, 100);
  xdo({"key", "Escape"});
  ASSERT_TRUE(waitFor([&] { return shown("PVtextview", "pv text viewer") == 0; }));

  // The compressed file, chosen in the list (third row), read through a
  // temporary copy that is gone at once.
  pointTo(ctrl, 40, 10 + 2 * 17 + 8);
  xdo({"click", "1"});
  key("ctrl+t");
  ASSERT_TRUE(waitFor([&] { return shown("PVtextview", "pv text viewer") != 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(tmpFiles(), std::vector<std::string>{});
  key("q");
  EXPECT_EQ(finish(), 0);
}

TEST_F(Companions, ColourEditorNormStretchesALowContrastPicture) {
  // Greys from 100 to 150 only.
  std::string ppm = "P6\n64 32\n255\n";
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) ppm.append(3, static_cast<char>(100 + x * 50 / 63));
  testkit::write_file(dir.file("low.ppm"), ppm);
  start({"low.ppm"});
  std::pair<int, int> before;
  ASSERT_TRUE(waitFor([&] {
    before = range();
    return before.second > before.first;
  }));
  // At depth 8 the greys come from the display's few colours.
  EXPECT_GE(before.first, 60);
  EXPECT_LE(before.second, 195);
  key("e");
  Window ed = 0;
  ASSERT_TRUE(waitFor([&] { return (ed = shown("PVcedit")) != 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // "Norm": the command panel at (10, 336), first column, third row.
  click(ed, 10 + 1 + 26, 336 + 1 + 48 + 11);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The editor covers the picture: "e" again hides it.
  key("e");
  ASSERT_TRUE(waitFor([&] { return shown("PVcedit") == 0; }));
  EXPECT_TRUE(waitFor([&] {
    auto [lo, hi] = range();
    return lo < before.first - 40 && hi > before.second + 40;
  })) << range().first << ".." << range().second;
  key("q");
  EXPECT_EQ(finish(), 0);
}

// A FITS cube of three planes, each brighter than the one before: Page
// Down and Page Up step through them, 'p' goes to a page by number, and
// no page file stays behind.
TEST_F(Companions, PagesOfAMultiPageFile) {
  std::string head;
  for (const char *card : {"SIMPLE  =                    T", "BITPIX  =                    8",
                           "NAXIS   =                    3", "NAXIS1  =                   16",
                           "NAXIS2  =                    8", "NAXIS3  =                    3", "END"}) {
    std::string c(card);
    c.resize(80, ' ');
    head += c;
  }
  head.resize(2880, ' ');
  std::string data;
  for (int k = 0; k < 3; ++k)
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) data += static_cast<char>(20 + 70 * k + x);
  data.resize(2880, '\0');
  testkit::write_file(dir.file("cube.fits"), head + data);
  start({"cube.fits"});
  double m[3];
  ASSERT_TRUE(waitFor([&] { return mean() > 0; }));
  m[0] = settledMean();
  keyIn(mainW, "Next");
  ASSERT_TRUE(waitFor([&] { return mean() > m[0] + 20; })) << m[0] << " then " << mean();
  m[1] = settledMean();
  keyIn(mainW, "Next");
  ASSERT_TRUE(waitFor([&] { return mean() > m[1] + 20; })) << m[1] << " then " << mean();
  m[2] = settledMean();
  keyIn(mainW, "Next");  // past the last page: the bell, nothing else
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NEAR(mean(), m[2], 1);
  keyIn(mainW, "Prior");
  ASSERT_TRUE(waitFor([&] { return std::abs(mean() - m[1]) < 1; }));
  keyIn(mainW, "p");
  Window p = 0;
  ASSERT_TRUE(waitFor([&] { return (p = shown("PVpopup")) != 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  xdo({"key", "ctrl+u"});
  xdo({"type", "1"});
  xdo({"key", "Return"});
  ASSERT_TRUE(waitFor([&] { return std::abs(mean() - m[0]) < 1; }));
  EXPECT_EQ(tmpFiles(), std::vector<std::string>{});
  keyIn(mainW, "q");
  EXPECT_EQ(finish(), 0);
}

// The information window: every line has its value ("Colors:" too), and
// a part of it uncovered is repainted without blanking the rest.
TEST_F(Companions, InfoWindowKeepsItsLinesWhenPartlyUncovered) {
  testkit::write_file(dir.file("g.ppm"), "P6\n4 4\n255\n" + std::string(48, '\x40'));
  start({"g.ppm"});
  key("i");
  Window info = 0;
  ASSERT_TRUE(waitFor([&] { return (info = shown("PVinfo")) != 0; }));
  XFontStruct *fi = XLoadQueryFont(display, "-*-helvetica-medium-r-normal-*-12-*-*-*-*-*-*-*");
  if (!fi) fi = XLoadQueryFont(display, "fixed");
  ASSERT_NE(fi, nullptr);
  const int rowh = fi->ascent + fi->descent + 3, asc = fi->ascent;
  XFreeFont(display, fi);
  // Pixels unlike the window's background in a band of the window.
  auto ink = [&](int x, int y, int w, int h) {
    XSync(display, False);
    XImage *im = XGetImage(display, info, x, y, w, h, AllPlanes, ZPixmap);
    XImage *bg = XGetImage(display, info, 480, 120, 1, 1, AllPlanes, ZPixmap);
    if (!im || !bg) return -1;
    const unsigned long back = XGetPixel(bg, 0, 0);
    int n = 0;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) n += XGetPixel(im, i, j) != back;
    XDestroyImage(im);
    XDestroyImage(bg);
    return n;
  };
  // The value of each of the seven lines, "Colors:" the last.
  for (int line = 0; line < 7; ++line) {
    SCOPED_TRACE(line);
    const int base = 49 + line * rowh;
    EXPECT_TRUE(waitFor([&] { return ink(100, base - asc, 300, rowh) > 0; })) << "an empty value";
  }
  const int before = ink(5, 40, 400, 7 * rowh);
  ASSERT_GT(before, 0);
  // A window of the test's own over the right-hand part, then gone.
  XSetWindowAttributes xswa;
  xswa.override_redirect = True;
  xswa.background_pixel = BlackPixel(display, DefaultScreen(display));
  auto [rx, ry] = pvviewkit::rootPoint(display, info, 400, 150);
  Window cover = XCreateWindow(display, DefaultRootWindow(display), rx, ry, 90, 60, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixel, &xswa);
  XMapRaised(display, cover);
  XSync(display, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  XDestroyWindow(display, cover);
  XSync(display, False);
  // Settled: the lines are all drawn again, not only the part uncovered.
  EXPECT_TRUE(waitFor([&] { return ink(5, 40, 400, 7 * rowh) == before; }))
      << ink(5, 40, 400, 7 * rowh) << " of " << before;
  key("q");
  EXPECT_EQ(finish(), 0);
}

}  // namespace
