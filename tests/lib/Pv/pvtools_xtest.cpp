// The picture tools after a load on a display: the load itself stays as it
// was (no reduction, no colour adjustment), and a loaded picture kept alive
// is cropped, uncropped, turned and switched between 8 and 24 bits, the X
// image read back each time.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <thread>

#include "lib/Pv/image/pvtools.h"
#include "lib/Pv/viewer/pvviewer.h"
#include "lib/display.h"
#include "lib/pathfile.h"
#include "tests/lib/Pv/pvtest.h"

namespace {

using pvtest::Picture;
using testkit::TempDir;

class Tools : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    info = CLIGetNodeInfo(display);
  }
  void SetUp() override { cvModifyPath(PK_GRAPHIC, pictures.path().c_str()); }
  void TearDown() override {
    PVdropImage();
    KillOldPics();
    pvKeepPics = 0;
  }
  XImage *open(const std::string &path) {
    std::string a1 = path;
    char a0[] = "pv";
    char *argv[] = {a0, a1.data(), nullptr};
    int flag;
    return PVopen(display, info->root, info, 2, argv, &flag);
  }
  std::string file(const std::string &name, const std::string &bytes) {
    std::string path = dir.file(name);
    testkit::write_file(path, bytes);
    return path;
  }
  // The colour an image pixel shows on this 24-bit TrueColor display.
  static pvtest::Rgb shown(XImage *im, int x, int y) {
    const unsigned long p = XGetPixel(im, x, y);
    return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
  }
  // Every pixel of the image against picture `src` read through `map`.
  template <typename Map>
  static void expectImage(XImage *im, int w, int h, Map map) {
    ASSERT_NE(im, nullptr);
    ASSERT_EQ(im->width, w);
    ASSERT_EQ(im->height, h);
    int bad = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (!(shown(im, x, y) == map(x, y)) && bad++ < 3)
          ADD_FAILURE() << x << "," << y << ": " << shown(im, x, y) << " expected " << map(x, y);
  }

  static Display *display;
  static CliNodeInfo *info;
  TempDir dir, pictures;
};
Display *Tools::display;
CliNodeInfo *Tools::info;

TEST_F(Tools, LoadRunsNoReductionAndNoAdjustment) {
  const long before = pvConv24to8Calls;
  Picture p24 = pvtest::colourPicture(60, 40, 200, 3);
  for (auto &b : p24.rgb) b = static_cast<unsigned char>(b ^ (&b - p24.rgb.data()));  // many colours
  XImage *a = open(file("a.ppm", p24.ppm()));
  std::string gif = pvtest::tool({"ppmtogif", file("g.ppm", pvtest::colourPicture(30, 20, 40).ppm())});
  XImage *b = open(file("b.gif", gif));
  EXPECT_EQ(pvConv24to8Calls, before) << "the load reduced a picture";
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  expectImage(a, 60, 40, [&](int x, int y) { return p24.at(x, y); });
  XDestroyImage(a);
  XDestroyImage(b);
  EXPECT_EQ(displayMods, 0);
  byte px[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(GammifyPic24(px, 2, 1), nullptr);
}

TEST_F(Tools, KeptPictureCropRotateAndSwitch) {
  pvKeepPics = 1;
  Picture src = pvtest::colourPicture(50, 30, 120, 4);
  XImage *first = open(file("k.ppm", src.ppm()));
  ASSERT_NE(first, nullptr);
  XDestroyImage(first);
  ASSERT_NE(pic, nullptr) << "the loaded picture is kept";
  ASSERT_EQ(picType, PIC24);

  CropRedisplay(10, 5, 20, 12, 0);
  EXPECT_NE(cpic, pic);
  EXPECT_EQ(but[BUT_UNCROP].active, 1);
  expectImage(theImage, 20, 12, [&](int x, int y) { return src.at(x + 10, y + 5); });

  EXPECT_EQ(UnCrop(), 1);
  EXPECT_EQ(cpic, pic);
  EXPECT_EQ(but[BUT_UNCROP].active, 0);
  expectImage(theImage, 50, 30, [&](int x, int y) { return src.at(x, y); });

  CropRedisplay(10, 5, 20, 12, 0);
  Rotate(0);
  EXPECT_EQ((std::vector<int>{pWIDE, pHIGH, cXOFF, cYOFF, cWIDE, cHIGH}), (std::vector<int>{30, 50, 13, 10, 12, 20}));
  // Clockwise: image (x, y) shows crop pixel (y, h-1-x).
  expectImage(theImage, 12, 20, [&](int x, int y) { return src.at(10 + y, 5 + 11 - x); });
  Rotate(1);
  expectImage(theImage, 20, 12, [&](int x, int y) { return src.at(x + 10, y + 5); });
  UnCrop();

  // 120 colours go to 8 bits exactly and come back unchanged.
  Change824Mode(PIC8);
  EXPECT_EQ(picType, PIC8);
  EXPECT_EQ(conv24MB.lit[PV_CONV24_8BIT], 1);
  EXPECT_EQ(conv24MB.lit[PV_CONV24_24BIT], 0);
  EXPECT_EQ(dispMB.dim[PV_DISP_NORMCOLORS], 0);
  expectImage(theImage, 50, 30, [&](int x, int y) { return src.at(x, y); });
  Change824Mode(PIC24);
  EXPECT_EQ(picType, PIC24);
  EXPECT_EQ(conv24MB.lit[PV_CONV24_24BIT], 1);
  EXPECT_EQ(dispMB.dim[PV_DISP_NORMCOLORS], 1);
  expectImage(theImage, 50, 30, [&](int x, int y) { return src.at(x, y); });
}

TEST_F(Tools, ZoomInWithControlAndOutAgain) {
  pvKeepPics = 1;
  Picture src = pvtest::colourPicture(50, 30, 90, 5);
  XImage *first = open(file("z.ppm", src.ppm()));
  ASSERT_NE(first, nullptr);
  XDestroyImage(first);
  mainW = XCreateSimpleWindow(display, rootW, 0, 0, 50, 30, 0, black, white);
  XSelectInput(display, mainW, ButtonPressMask | StructureNotifyMask);
  XMapWindow(display, mainW);
  for (XEvent e;;) {
    XNextEvent(display, &e);
    if (e.type == MapNotify) break;
  }
  // Control and button 1 at (30, 20), released with Control still held.
  testkit::RunResult xdo;
  std::thread t([&xdo, w = mainW] {
    xdo = testkit::run({pvtest::which("xdotool"), "mousemove", "--window", std::to_string(w), "30", "20", "keydown",
                        "ctrl", "mousedown", "1", "sleep", "0.5", "mouseup", "1", "sleep", "0.5", "keyup", "ctrl"},
                       "", {}, 30);
  });
  XEvent e;
  do XNextEvent(display, &e);
  while (e.type != ButtonPress);
  DoZoom(e.xbutton.x, e.xbutton.y, e.xbutton.button, &e);
  t.join();
  EXPECT_EQ(xdo.status, 0) << xdo.err;
  // Half of each side around the point, shown at the same size.
  EXPECT_EQ((std::vector<int>{cXOFF, cYOFF, cWIDE, cHIGH}), (std::vector<int>{18, 13, 25, 15}));
  EXPECT_EQ((std::vector<int>{eWIDE, eHIGH}), (std::vector<int>{50, 30}));
  expectImage(theImage, 50, 30, [&](int x, int y) { return src.at(18 + x / 2, 13 + y / 2); });

  // Button 3 shows twice as much around the crop: from (-25,-15) to
  // (75,45) of the display, (5,5) to (55,35) of the picture (a negative
  // display point lands one picture pixel further out), moved inside: the
  // whole picture again.
  DoZoom(10, 10, Button3, nullptr);
  EXPECT_EQ((std::vector<int>{cXOFF, cYOFF, cWIDE, cHIGH}), (std::vector<int>{0, 0, 50, 30}));
  EXPECT_EQ(cpic, pic);
  expectImage(theImage, 50, 30, [&](int x, int y) { return src.at(x, y); });
  UnCrop();
  DoZoom(10, 10, Button3, nullptr);  // no crop: only the bell
  EXPECT_EQ(cpic, pic);
  XDestroyWindow(display, mainW);
  mainW = 0;
}

}  // namespace
