// The image-service routines over our own image and display layers, on a
// real X server: tear-downs before set-up, loading a PPM into a slot and
// its window, the result codes, zooming, sizes, tear-downs and the
// coordinate dialog.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include <X11/Xutil.h>
#include <Xm/Label.h>
#include <Xm/Xm.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/globals.h"
#include "lib/display.h"
#include "lib/xutil.h"
#include "smo/sgi.h"
#include "tests/support/testkit.h"
#include "tests/support/rtshell.h"

namespace {

// Loads a small PPM into image slots on a live X server and compares the pixels of the slot's
// window with the file's colours. The top-level window, the picture file and the library's slot
// tables are shared by the whole suite, so the tests depend on their order. The first one needs
// the tables not yet set up, and the one that fills all slots needs earlier tests to have released
// theirs. Callers pass their own window and slot arrays, which the library fills at the index it
// returns.
class Sgi : public ::testing::Test {
 protected:
  static inline Window parent = 0;
  static inline testkit::TempDir *dir = nullptr;
  static inline std::string ppm;

  static void SetUpTestSuite() {
    ASSERT_TRUE(rtshell::open("sgi_xtest"));
    // The shell has no child to take a size from, and Xt refuses to realize a shell of zero width
    // or height.
    XtVaSetValues(top_level, XmNwidth, 300, XmNheight, 200, nullptr);
    XtRealizeWidget(top_level);
    parent = XtWindow(top_level);
    // The parent has to be viewable: XGetImage fails on windows that are not, and the first test
    // checks the map state.
    XMapWindow(top_display, parent);
    XSync(top_display, False);
    dir = new testkit::TempDir;
    // 4 x 2: red, green, blue, white over black, grey, cyan, magenta.
    const unsigned char px[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255,
                                0, 0, 0, 128, 128, 128, 0, 255, 255, 255, 0, 255};
    ppm = dir->file("p.ppm");
    // The pixel bytes include zeros, so the string is built with an explicit length of 4 * 2 * 3 =
    // 24.
    testkit::write_file(ppm, "P6\n4 2\n255\n" + std::string(reinterpret_cast<const char *>(px), sizeof px));
  }

  // Returns the pixels row by row from the top as 0xRRGGBB, or an empty vector if the image cannot
  // be fetched. The sync lets drawing requests still in the queue reach the window first.
  static std::vector<unsigned long> rgb_of(Window w, int width, int height) {
    XSync(top_display, False);
    XImage *img = XGetImage(top_display, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
    std::vector<unsigned long> out;
    if (!img) return out;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        XColor c{};
        c.pixel = XGetPixel(img, x, y);
        XQueryColor(top_display, DefaultColormap(top_display, DefaultScreen(top_display)), &c);
        // X reports 16 bits per channel, and the shift keeps the upper 8: a grey of 0x8080 becomes
        // 0x80.
        out.push_back(((c.red >> 8) << 16) | ((c.green >> 8) << 8) | (c.blue >> 8));
      }
    XDestroyImage(img);
    return out;
  }
  // The same eight pixels as in the PPM, in the same order, so pixel (x, y) is at y * 4 + x.
  static const std::vector<unsigned long> &picture() {
    static const std::vector<unsigned long> p{0xff0000, 0x00ff00, 0x0000ff, 0xffffff,
                                              0x000000, 0x808080, 0x00ffff, 0xff00ff};
    return p;
  }
};

// Runs first: gtest keeps the order of a file's tests.
TEST_F(Sgi, TearDownsBeforeSetUpDoNothing) {
  ASSERT_EQ(SGItablesSet, 0);
  SmoPropValue v{};
  v.data = SGIimageCreate(2, 2);
  SGIdestroyGLWidget(parent);
  SGIdestroyImage(1);
  SGIdestroyAllImages();
  SGIdestroyAllGLWidgets();
  // The value's image is released even though no tables exist and slot 3 was never filled.
  SGIobliterateImageIdata(&v, parent, 3);
  EXPECT_EQ(v.data, nullptr);
  EXPECT_EQ(SGItablesSet, 0);
  XWindowAttributes wa;
  XGetWindowAttributes(top_display, parent, &wa);
  // The parent was passed as the window to several tear-downs above and must still be on screen.
  EXPECT_EQ(wa.map_state, IsViewable);
  // The first question about a window sets the tables up and says no.
  EXPECT_EQ(isGLXwindow(parent), 0);
  EXPECT_EQ(SGItablesSet, 1);
}

TEST_F(Sgi, DisplayingAFileShowsItInItsSlotsWindow) {
  Window windows[SGI_SLOTS];
  int slots[SGI_SLOTS];
  // Both arrays start uninitialized, so they must be set up before the first load.
  SGIinitWidgetArray(windows);
  SGIinitImageArray(slots);
  const int slot = SGIdisplayImageW(top_display, ppm.c_str(), 10, 20, 1, parent, nullptr, windows, slots);
  ASSERT_GT(slot, 0);
  EXPECT_EQ(slots[slot], slot);
  ASSERT_NE(windows[slot], 0u);
  // The caller's arrays are indexed by the slot number, the library's own table by one less: slot
  // 1 is windows[1] but SGIglWindows[0].
  EXPECT_EQ(windows[slot], SGIglWindows[slot - 1]);
  EXPECT_EQ(isGLXwindow(windows[slot]), 1);
  EXPECT_EQ(SGIimage_width(slot), 4);
  EXPECT_EQ(SGIimage_height(slot), 2);
  EXPECT_EQ(rgb_of(windows[slot], 4, 2), picture());
  // Zoomed twice across and three times down.
  ASSERT_EQ(SGIzoomImage(slot, 8, 6, 2.0, 3.0), 1);
  XSync(top_display, False);
  EXPECT_EQ(SGIimage_width(slot), 8);
  EXPECT_EQ(SGIimage_height(slot), 6);
  const auto zoomed = rgb_of(windows[slot], 8, 6);
  // Stops here if the window could not be read, since the loop would index an empty vector.
  ASSERT_EQ(zoomed.size(), 48u);
  // Every source pixel covers a block 2 wide and 3 high. Window pixel (5, 4) comes from column 5 /
  // 2 = 2 and row 4 / 3 = 1, index 6, which is cyan.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(zoomed[static_cast<std::size_t>(y * 8 + x)], picture()[static_cast<std::size_t>((y / 3) * 4 + x / 2)]);
  ASSERT_EQ(SGIresizeImage(slot, 3, 1), 1);
  EXPECT_EQ(SGIimage_width(slot), 3);
  EXPECT_EQ(SGIimage_height(slot), 1);
  // Tear-down: the window goes to the root, unmapped; the slot is free.
  SGIdestroyGLWidgets(windows);
  SGIdestroyImages(slots);
  XWindowAttributes wa;
  // The array still holds the window's id, and the window must still exist on the server, or this
  // request would raise an X error.
  XGetWindowAttributes(top_display, windows[slot], &wa);
  EXPECT_EQ(wa.map_state, IsUnmapped);
  Window root, up, *children = nullptr;
  unsigned n = 0;
  XQueryTree(top_display, windows[slot], &root, &up, &children, &n);
  if (children) XFree(children);
  EXPECT_EQ(up, root);
  EXPECT_EQ(SGIimage_width(slot), 0);
  // A later load into the same slot reuses its window.
  const int again = SGIloadImageW(top_display, ppm.c_str(), 0, 0, 0, parent, nullptr, windows, slots);
  EXPECT_EQ(again, slot);
  EXPECT_EQ(SGIglWindows[slot - 1], windows[slot]);
  // Gives the slot back, as the next test needs all 64 free.
  SGIdestroyImage(again);
}

TEST_F(Sgi, ResultCodes) {
  Window windows[SGI_SLOTS] = {};
  int slots[SGI_SLOTS] = {};
  // Three failing loads, each with one bad argument: a missing file, a fifth argument of 2, and no
  // parent window.
  EXPECT_EQ(SGIloadImageW(top_display, dir->file("none.ppm").c_str(), 0, 0, 1, parent, nullptr, windows, slots),
            SGI_NOT_OPENED);
  EXPECT_EQ(SGIloadImageW(top_display, ppm.c_str(), 0, 0, 2, parent, nullptr, windows, slots), SGI_NO_INPUT);
  EXPECT_EQ(SGIloadImageW(top_display, ppm.c_str(), 0, 0, 1, 0, nullptr, windows, slots), SGI_NO_WINDOW);
  std::vector<int> taken;
  // There are 64 slots. All these loads succeed, so the failed ones above did not hold on to a
  // slot.
  for (int i = 0; i < 64; ++i) {
    const int s = SGIloadImageW(top_display, ppm.c_str(), 0, 0, 1, parent, nullptr, windows, slots);
    ASSERT_GT(s, 0) << i;
    taken.push_back(s);
  }
  EXPECT_EQ(SGIloadImageW(top_display, ppm.c_str(), 0, 0, 1, parent, nullptr, windows, slots), SGI_NO_SLOT);
  SGIdestroyAllImages();
  EXPECT_GT(SGIloadImageW(top_display, ppm.c_str(), 0, 0, 1, parent, nullptr, windows, slots), 0);
  SGIdestroyAllImages();
  SGIdestroyAllGLWidgets();
}

TEST_F(Sgi, ImagesMoveBetweenValuesAndSlots) {
  SgiImage *img = SGIimageOpen(ppm.c_str());
  ASSERT_NE(img, nullptr);
  Window windows[SGI_SLOTS] = {};
  int slots[SGI_SLOTS] = {};
  const int slot = SGIimageIdataToPmapThing(top_display, img, 5, 5, nullptr, parent, nullptr, windows, slots);
  ASSERT_GT(slot, 0);
  SmoPropValue v{};
  ASSERT_EQ(SGImakeImageIdata(&v, slot, 0, 0), 1);
  // The data is a pointer to an image and not a packed block, so the size stays 0.
  EXPECT_EQ(v.size, 0u);
  EXPECT_EQ(static_cast<SgiImage *>(v.data)->rgb, img->rgb);
  std::vector<std::uint8_t> part(6);
  // Takes two pixels from column 1 of the second row: grey, then cyan.
  ASSERT_EQ(SGIimageGetRGB(img, 1, 1, 2, 1, part.data()), 1);
  EXPECT_EQ(part, (std::vector<std::uint8_t>{128, 128, 128, 0, 255, 255}));
  // Column 3 plus width 2 is 5, past the image's width of 4, so the request is refused and not
  // clipped. A negative column is refused likewise.
  EXPECT_EQ(SGIimageGetRGB(img, 3, 1, 2, 1, part.data()), 0);
  EXPECT_EQ(SGIimagePutRGB(img, -1, 0, 1, 1, part.data()), 0);
  // One call empties both the value and the slot.
  SGIobliterateImageIdata(&v, windows[slot], slot);
  EXPECT_EQ(v.data, nullptr);
  EXPECT_EQ(SGIimage_width(slot), 0);
  // Loading into a slot left img with the caller, who still has to delete it.
  SGIimageDelete(img);
}

TEST_F(Sgi, TheCoordinateDialogShowsXY) {
  SGIshow_xy(top_level, 3, 4);
  Widget dialog = SGIcoordDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(XtIsManaged(dialog));
  Widget label = XtNameToWidget(dialog, "Xy label");
  ASSERT_NE(label, nullptr);
  XmString s = nullptr;
  XtVaGetValues(label, XmNlabelString, &s, nullptr);
  char *text = nullptr;
  XmStringGetLtoR(s, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text);
  EXPECT_STREQ(text, "3,4");
  XtFree(text);
  XmStringFree(s);
  // Motif names the shell it makes around a dialog after the dialog, with "_popup" added.
  EXPECT_STREQ(XtName(XtParent(dialog)), "GLX Cords_popup");
  // Hiding unmanages the dialog without destroying it, so the widget can still be asked about.
  SGInoshow_xy();
  EXPECT_FALSE(XtIsManaged(dialog));
}

}  // namespace
