// The curve graph on a window of the test's own: drawn and read back, a
// handle dragged and a button pressed with xdotool, gamma typed.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <thread>

#include "lib/Pv/image/pvtools.h"
#include "lib/display.h"
#include "lib/pathfile.h"
#include "tests/lib/Pv/pvtest.h"

namespace {

using testkit::TempDir;

int drags;
void dragged() { ++drags; }

class GrafX : public testing::Test {
 protected:
  // One connection for the suite: the component keeps per-display records.
  static void SetUpTestSuite() { display = XOpenDisplay(nullptr); }
  void SetUp() override {
    ASSERT_NE(display, nullptr);
    CliNodeInfo *info = CLIGetNodeInfo(display);
    cvModifyPath(PK_GRAPHIC, pictures.path().c_str());
    // A load sets the component's display, GC and colours up.
    std::string path = dir.file("p.pgm");
    testkit::write_file(path, "P5 2 2 255\n\x01\x02\x03\x04");
    std::string a1 = path;
    char a0[] = "pv";
    char *argv[] = {a0, a1.data(), nullptr};
    int flag;
    if (XImage *im = PVopen(display, info->root, info, 2, argv, &flag)) XDestroyImage(im);
    top = XCreateSimpleWindow(display, rootW, 100, 100, 200, 170, 0, black, white);
    XSelectInput(display, top, StructureNotifyMask);
    XMapWindow(display, top);
    for (XEvent e;;) {
      XNextEvent(display, &e);
      if (e.type == MapNotify) break;
    }
    memset(&g, 0, sizeof g);
    InitGraf(&g);
    g.drawobj = dragged;
    PVgrafAttach(&g, top, 10, 10, black, white, "Intensity");
    XSync(display, False);
    redraw();
  }
  void TearDown() override {
    if (pending.joinable()) pending.join();
    PVgrafDetach(&g);
    XDestroyWindow(display, top);
    XSync(display, False);
  }
  void redraw() {
    XClearWindow(display, g.gwin);
    RedrawGraf(&g, 0);
    RedrawGraf(&g, 1);
    XSync(display, False);
  }
  unsigned long at(Window w, int x, int y) {
    XImage *im = XGetImage(display, w, x, y, 1, 1, AllPlanes, ZPixmap);
    const unsigned long p = XGetPixel(im, 0, 0);
    XDestroyImage(im);
    return p;
  }
  // The point of the curve for input i, in the curve area.
  unsigned long curveAt(int i) { return at(g.gwin, i / 2, 127 - g.func[i] / 2); }
  // Runs xdotool meanwhile; gives the window of the first button press.
  Window pressWhile(const std::vector<std::string> &args, XEvent *press) {
    std::vector<std::string> argv = {pvtest::which("xdotool")};
    argv.insert(argv.end(), args.begin(), args.end());
    std::thread t([this, argv] { xdo = testkit::run(argv, "", {}, 30); });
    for (;;) {
      XNextEvent(display, press);
      if (press->type == ButtonPress) break;
    }
    const Window w = press->xbutton.window;
    pending = std::move(t);
    return w;
  }
  void finish() {
    if (pending.joinable()) pending.join();
    EXPECT_EQ(xdo.status, 0) << xdo.err;
  }

  static Display *display;
  Window top;
  CurveGraph g;
  TempDir dir, pictures;
  std::thread pending;
  testkit::RunResult xdo;
};
Display *GrafX::display;

TEST_F(GrafX, DrawsCurveAndHandles) {
  EXPECT_EQ(curveAt(101), black);
  EXPECT_EQ(curveAt(201), black);
  EXPECT_EQ(at(g.gwin, 50, 20), white);
  // Handle (64, 64) sits at (32, 95) with a 6 x 6 outline around it.
  EXPECT_EQ(at(g.gwin, 29, 95), black);
  EXPECT_EQ(at(g.gwin, 35, 92), black);
  EXPECT_EQ(at(g.gwin, 31, 93), white);
}

TEST_F(GrafX, DragsAHandle) {
  XEvent e;
  const std::string win = std::to_string(g.gwin);
  // The pointer is put at the screen's centre once the drag starts; the
  // move after it is what counts: 20 right, 30 up.
  const Window w = pressWhile({"mousemove", "--window", win, "32", "95", "mousedown", "1", "sleep", "0.8",
                               "mousemove_relative", "--", "20", "-30", "sleep", "0.8", "mouseup", "1"},
                              &e);
  ASSERT_EQ(w, g.gwin);
  drags = 0;
  const int changed = ClickGraf(&g, w, e.xbutton.x, e.xbutton.y);
  finish();
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(g.hands[1].x, 84);
  EXPECT_EQ(g.hands[1].y, 94);
  EXPECT_GT(drags, 0);
  XSync(display, False);
  EXPECT_EQ(curveAt(84), black) << "the curve is drawn anew";
  EXPECT_EQ(at(g.gwin, 42 - 3, 127 - 47), black) << "the handle's outline moved";
}

TEST_F(GrafX, AddButtonInsertsAHandle) {
  XEvent e;
  const Window w = pressWhile({"mousemove", "--window", std::to_string(g.win), "149", "68", "click", "1"}, &e);
  ASSERT_EQ(w, g.win);
  EXPECT_EQ(ClickGraf(&g, w, e.xbutton.x, e.xbutton.y), 0) << "a handle on the curve changes nothing";
  finish();
  ASSERT_EQ(g.nhands, 5);
  // The widest gap (64..192) gets a handle in its middle, on the curve.
  EXPECT_EQ(g.hands[2].x, 128);
  EXPECT_EQ(g.hands[2].y, 128);
}

TEST_F(GrafX, GammaTypedShowsPromptThenCurve) {
  EXPECT_EQ(GrafKey(&g, "g"), 1);
  XSync(display, False);
  EXPECT_EQ(curveAt(101), white) << "the prompt replaces the curve";
  XImage *im = XGetImage(display, g.gwin, 0, 15, 128, 35, AllPlanes, ZPixmap);
  int ink = 0;
  for (int y = 0; y < 35; ++y)
    for (int x = 0; x < 128; ++x) ink += XGetPixel(im, x, y) == black;
  XDestroyImage(im);
  EXPECT_GT(ink, 30) << "\"Enter gamma\" and \"value: \" are written";
  EXPECT_EQ(GrafKey(&g, "2\r"), 2);
  XSync(display, False);
  EXPECT_EQ(g.func[64], 128);
  EXPECT_EQ(curveAt(65), black);
}

}  // namespace
