// Graphic objects on a real X server (depth 24 here, depth 8 again through
// graphic.cmake): PPM and GIF pictures (written by netpbm) in each display
// mode, read back from the window with XGetImage and compared pixel by
// pixel; transparent colours and their masks; static graphics in the
// backing pixmap; embedded pictures from page files in both byte orders.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include <Mrm/MrmPublic.h>
#include <X11/Xutil.h>
#include <Xm/DrawingA.h>
#include <Xm/Xm.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/globals.h"
#include "icons/runwin.h"
#include "lib/display.h"
#include "lib/i18n.h"
#include "lib/pathfile.h"
#include "lib/xutil.h"
#include "smo/graphic.h"
#include "smo/imgblock.h"
#include "smo/objlist.h"
#include "smo/pagedisp.h"
#include "smo/sgi.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/smoevents.h"
#include "smo/smotags.h"
#include "smo/smotrans.h"
#include "tests/smo/smokit.h"
#include "tests/support/pagewriter.h"
#include "tests/support/testkit.h"
#include "tests/support/rtshell.h"

namespace {

// The run window's size, which the background object takes over in full.
constexpr int kWidth = 400, kHeight = 300;
// The expected layouts follow from this size: an object of 40 x 20 scales the picture by two both
// ways, one of 60 x 20 by three across and two down.
constexpr int kPicW = 20, kPicH = 10;

// The test picture: red left half, blue right half, a green square at
// 2..5 x 2..5 (the colour made transparent).
std::string picture_colour(int x, int y) {
  // The square lies inside the red half, so it has to be tested before the halves.
  if (x >= 2 && x <= 5 && y >= 2 && y <= 5) return "0,255,0";
  return x < kPicW / 2 ? "255,0,0" : "0,0,255";
}

// The shell, the run window and the two picture files are set up once for the suite. A test adds
// objects to window 0 with add, gives them values with set or set_at, draws with show, and reads
// pixels back through expect_area. TearDown empties the window for the next test.
class Graphic : public ::testing::Test {
 protected:
  static inline testkit::TempDir *dir = nullptr;
  static inline std::string ppm, gif;

  static void SetUpTestSuite() {
    ASSERT_TRUE(rtshell::open("graphic_xtest"));
    // Xt refuses to realize a shell of zero width or height, so the size is given before the call.
    XtVaSetValues(top_level, XmNwidth, 100, XmNheight, 100, nullptr);
    XtRealizeWidget(top_level);
    ASSERT_TRUE(rtshell::start_smo());
    make_run_window();
    dir = new testkit::TempDir;
    // The header of a binary PPM: width, height and the largest part, 255, which makes each colour
    // part below one byte.
    std::string bytes = "P6\n" + std::to_string(kPicW) + " " + std::to_string(kPicH) + "\n255\n";
    for (int y = 0; y < kPicH; ++y)
      for (int x = 0; x < kPicW; ++x) {
        // The file is made from the same function the tests compare with, so picture and
        // expectation cannot drift apart.
        const std::string c = picture_colour(x, y);
        int r, g, b;
        std::sscanf(c.c_str(), "%d,%d,%d", &r, &g, &b);
        bytes += static_cast<char>(r);
        bytes += static_cast<char>(g);
        bytes += static_cast<char>(b);
      }
    ppm = dir->file("pic.ppm");
    testkit::write_file(ppm, bytes);
    gif = dir->file("pic.gif");
    // The GIF has the same pixels as the PPM: three colours fit its palette without loss. A
    // failure here, such as a missing ppmtogif, stops the suite with the shell's error text.
    auto r = testkit::run({"/bin/sh", "-c", "ppmtogif '" + ppm + "' > '" + gif + "'"});
    ASSERT_EQ(r.status, 0) << r.err;
  }

  static void make_run_window() { rtshell::make_run_window(kWidth, kHeight); }
  // Handles events until the condition holds or the time is up. Callers that pass a condition that
  // stays false use it to let events run for a fixed time.
  static bool wait_for(const std::function<bool()> &done, int ms = 3000) { return rtshell::pump_until(done, ms); }

  void SetUp() override { smokit::start_recording(); }
  void TearDown() override {
    // Objects left on the page would be drawn again, and counted, in the next test.
    CVdestroyAllObjs(0);
    SMOsetMessageRecorder(nullptr);
  }

  // Makes one object of a registered class and puts it on the page of window 0. Nothing is drawn
  // yet: the values must be set first, then show lays the page out.
  SmoObject *add(int cls, int x, int y, int w, int h) {
    int n = 0;
    SmoObject **a = SMOCreateNewObject(top_display, nullptr, &SMOreg[cls], &n);
    SmoObject *o = a[0];
    // Only the array that carried the new object is freed; the object lives on in the window's
    // list until CVdestroyAllObjs.
    std::free(a);
    o->x = x, o->y = y, o->width = w, o->height = h;
    o->win_index = 0;
    CVAddToObjLst(0, o);
    return o;
  }
  // A yellow object over the whole window. The tests add it first, so it lies under the pictures,
  // and its yellow is what a transparent pixel with no other picture beneath must show.
  SmoObject *background() {
    SmoObject *bg = add(SMO_CLASS_SELECT, 0, 0, kWidth, kHeight);
    set(bg, TAG_BACKGROUND, "255,255,0");
    return bg;
  }
  // Finds the property by its tag, as its position differs between classes. A class without the
  // tag fails the test and leaves this helper before a negative index is used.
  void set(SmoObject *o, int tag, const char *value) {
    const int i = SMOpropTagToIndex(o, tag);
    ASSERT_GE(i, 0) << tag;
    SMOsetPropValue(o, i, value);
  }
  // Takes the position itself. In the static graphic class 0 is the transparent colour, 1 the
  // display mode and 4 the file.
  void set_at(SmoObject *o, int at, const char *value) { SMOsetPropValue(o, at, value); }
  void show() {
    SMODisplayObjects(rwins[0].drawing_area, &rwins[0].objects, &rwins[0].object_count, "Page");
    // The condition stays false, so this spends the full 150 ms on events, among them the
    // exposures that get the new windows painted.
    wait_for([] { return false; }, 150);
  }

  // The colours of a drawable's rectangle as "r,g,b" (8-bit parts).
  static std::vector<std::string> colours(Drawable d, int x, int y, int w, int h) {
    // Waits until the server has carried out the drawing requested so far.
    XSync(top_display, False);
    XImage *img = XGetImage(top_display, d, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                            ZPixmap);
    std::vector<std::string> out;
    // An empty result fails the size check in expect_area, so a failed read shows up as a test
    // failure and not as a crash.
    if (!img) return out;
    // XQueryColor waits for an answer from the server. Remembering the colour of a pixel value
    // keeps that to one call for each distinct value instead of one for each pixel.
    std::map<unsigned long, std::string> known;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        const unsigned long p = XGetPixel(img, i, j);
        auto it = known.find(p);
        if (it == known.end()) {
          XColor c{};
          c.pixel = p;
          XQueryColor(top_display, SMOcmap, &c);
          // X colour parts have 16 bits; the high byte gives the usual range, 0xffff becoming 255.
          it = known.emplace(p, std::to_string(c.red >> 8) + "," + std::to_string(c.green >> 8) + "," +
                                    std::to_string(c.blue >> 8)).first;
        }
        out.push_back(it->second);
      }
    XDestroyImage(img);
    return out;
  }
  // Compares every pixel of the rectangle with the expected colour.
  static void expect_area(Drawable d, int x, int y, int w, int h,
                          const std::function<std::string(int, int)> &want) {
    const auto got = colours(d, x, y, w, h);
    // The colours come row by row, so pixel (i, j) is at j * w + i. A short result must stop here,
    // before it is indexed.
    ASSERT_EQ(got.size(), static_cast<std::size_t>(w * h));
    int wrong = 0;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        const std::string &g = got[static_cast<std::size_t>(j * w + i)];
        // Wrong pixels are counted to the end, but only the first five are printed, so a picture
        // that is wrong throughout does not flood the log.
        if (g != want(i, j) && ++wrong <= 5) ADD_FAILURE() << "at " << i << "," << j << ": " << g << " not " << want(i, j);
      }
    EXPECT_EQ(wrong, 0);
  }
  // Gives 0 for an object without a widget and for a widget that is not realized yet.
  static Window window_of(SmoObject *o) { return o->widgets[0] ? XtWindow(o->widgets[0]) : 0; }
  static std::pair<int, int> size_of(Window w) {
    XWindowAttributes wa;
    XGetWindowAttributes(top_display, w, &wa);
    return {wa.width, wa.height};
  }
};

// Puts one object for each mode side by side, at x 10, 90, 170 and 250. The widest is 50, so with
// steps of 80 none covers its neighbour and the page can be read at their places too.
TEST_F(Graphic, EachDisplayModeLaysOutPpmAndGif) {
  struct Mode {
    const char *mode;
    int w, h;                                     // the object's size
    int shown_w, shown_h;                         // the window's size after the layout
    std::function<std::string(int, int)> want;
  };
  // Actual Size shrinks the window to the picture. Clip keeps the object's size and leaves white
  // around the picture. Scale by two shows picture pixel (3, 2) at (7, 5). Tile repeats it, so
  // (23, 12) is (3, 2) again.
  const Mode modes[] = {
      {"Actual Size", 50, 50, kPicW, kPicH, picture_colour},
      {"Clip", 50, 30, 50, 30,
       [](int x, int y) { return x < kPicW && y < kPicH ? picture_colour(x, y) : std::string("255,255,255"); }},
      {"Scale", 40, 20, 40, 20, [](int x, int y) { return picture_colour(x / 2, y / 2); }},
      {"Tile", 50, 25, 50, 25, [](int x, int y) { return picture_colour(x % kPicW, y % kPicH); }},
  };
  for (const std::string &file : {ppm, gif}) {
    // The objects of the last round are destroyed at the end of the loop, so the page is built
    // anew for the second file.
    background();
    std::vector<SmoObject *> objs;
    int x = 10;
    for (const Mode &m : modes) {
      SmoObject *o = add(SMO_CLASS_GRAPHIC, x, 20, m.w, m.h);
      set(o, TAG_FILE, file.c_str());
      set(o, TAG_DISPLAY_SIZE, m.mode);
      set(o, TAG_BACKGROUND, "255,255,255");
      objs.push_back(o);
      x += 80;
    }
    show();
    for (std::size_t i = 0; i < objs.size(); ++i) {
      SCOPED_TRACE(file + " " + modes[i].mode);
      const Window w = window_of(objs[i]);
      ASSERT_NE(w, 0u);
      XWindowAttributes wa;
      XGetWindowAttributes(top_display, w, &wa);
      // XGetImage on a window that is not viewable is an X error, so this must hold before the
      // pixels are read.
      ASSERT_EQ(wa.map_state, IsViewable);
      EXPECT_EQ(size_of(w), std::make_pair(modes[i].shown_w, modes[i].shown_h));
      expect_area(w, 0, 0, modes[i].shown_w, modes[i].shown_h, modes[i].want);
      // The page shows the object's window where the object is.
      expect_area(rwins[0].window, objs[i]->x, objs[i]->y, modes[i].shown_w, modes[i].shown_h, modes[i].want);
      // An opaque live object keeps no picture pixmap: the window has it.
      EXPECT_EQ(objs[i]->pixmap, SMO_NO_PIXMAP);
    }
    // Actual Size also writes the picture's size back into the object, which was made 50 x 50.
    EXPECT_EQ(objs[0]->width, kPicW);
    EXPECT_EQ(objs[0]->height, kPicH);
    EXPECT_TRUE(smokit::messages().empty());
    CVdestroyAllObjs(0);
  }
}

// Two objects ask for the same transparent colour, one in actual size and one tiled; only the
// first may end up with a mask.
TEST_F(Graphic, ATransparentColourBuildsAMaskAndTilingDropsIt) {
  background();
  // Taken before the colours are set. The check after show expects both objects counted, the tiled
  // one too, although its transparent flag is 0 by then.
  const int count = SMOtrnCount;
  SmoObject *clear = add(SMO_CLASS_GRAPHIC, 10, 10, 50, 50);
  set(clear, TAG_FILE, ppm.c_str());
  set(clear, TAG_DISPLAY_SIZE, "Actual Size");
  set(clear, TAG_TRANSPARENT_COLOR, "0,255,0");
  SmoObject *tiled = add(SMO_CLASS_GRAPHIC, 100, 10, 30, 15);
  set(tiled, TAG_FILE, ppm.c_str());
  set(tiled, TAG_DISPLAY_SIZE, "Tile");
  set(tiled, TAG_TRANSPARENT_COLOR, "0,255,0");
  show();
  EXPECT_EQ(clear->transparent, 1);
  EXPECT_EQ(SMOtrnCount, count + 2);
  ASSERT_NE(clear->mask, SMO_NO_PIXMAP);
  ASSERT_NE(clear->pixmap, SMO_NO_PIXMAP);   // kept for the composition under it
  // The mask is one bit deep, so a single plane is read.
  XImage *mask = XGetImage(top_display, clear->mask, 0, 0, kPicW, kPicH, 1, XYPixmap);
  ASSERT_NE(mask, nullptr);
  // A 0 bit leaves the pixel out and a 1 bit draws it: 16 zeros for the 4 x 4 green square, ones
  // for the other 184 pixels.
  for (int y = 0; y < kPicH; ++y)
    for (int x = 0; x < kPicW; ++x)
      EXPECT_EQ(XGetPixel(mask, x, y), picture_colour(x, y) == "0,255,0" ? 0u : 1u) << x << "," << y;
  XDestroyImage(mask);
  // Tiled: no mask, drawn opaque with the green showing.
  EXPECT_EQ(tiled->transparent, 0);
  EXPECT_EQ(tiled->mask, SMO_NO_PIXMAP);
  expect_area(window_of(tiled), 0, 0, 30, 15, [](int x, int y) { return picture_colour(x % kPicW, y % kPicH); });
  // Taking the colour away makes the object opaque and uncounts it.
  set(clear, TAG_TRANSPARENT_COLOR, "");
  // The new value is stored first; then the class is told, with the property's index, so that it
  // drops the mask and draws again.
  clear->cls->OBJValue(clear, 2, SMOpropTagToIndex(clear, TAG_TRANSPARENT_COLOR), nullptr);
  EXPECT_EQ(clear->transparent, 0);
  EXPECT_EQ(clear->mask, SMO_NO_PIXMAP);
  wait_for([] { return false; }, 100);
  expect_area(window_of(clear), 0, 0, kPicW, kPicH, picture_colour);
}

// Static graphics are drawn into the page's backing pixmap and then removed from the object list,
// so the pixels must be right in the pixmap, in the window, and after the window has been cleared.
TEST_F(Graphic, StaticGraphicsArePaintedIntoThePageAndSurviveExposure) {
  background();
  // The object is larger than its picture; in Actual Size only 20 x 10 pixels of it are drawn, and
  // only those are compared.
  SmoObject *opaque = add(SMO_CLASS_STATICGRAPHIC, 30, 40, 60, 60);
  set_at(opaque, 4, gif.c_str());
  set_at(opaque, 1, "Actual Size");
  SmoObject *scaled = add(SMO_CLASS_STATICGRAPHIC, 230, 40, 60, 20);
  set_at(scaled, 4, ppm.c_str());
  set_at(scaled, 1, "Scale");
  // Over the scaled picture: its green shows what lies under it.
  SmoObject *clear = add(SMO_CLASS_STATICGRAPHIC, 240, 45, kPicW, kPicH);
  set_at(clear, 4, ppm.c_str());
  set_at(clear, 1, "Actual Size");
  set_at(clear, 0, "0,255,0");
  // This one has nothing but the yellow background under it, so its green must turn yellow.
  SmoObject *alone = add(SMO_CLASS_STATICGRAPHIC, 130, 40, kPicW, kPicH);
  set_at(alone, 4, ppm.c_str());
  set_at(alone, 1, "Actual Size");
  set_at(alone, 0, "0,255,0");
  // Painting the page must leave the count of transparent objects as it is here.
  const int count = SMOtrnCount;
  show();
  // The objects are gone from the page; no window of theirs exists.
  ASSERT_EQ(rwins[0].object_count, 1);
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  XQueryTree(top_display, rwins[0].window, &root, &parent, &children, &n);
  // Xlib allocates the list of children and the caller frees it; with no children the pointer
  // stays null.
  if (children) XFree(children);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(SMOtrnCount, count);
  // The picture of 20 x 10 fills 60 x 20, so three columns and two rows of the window show one
  // picture pixel.
  auto scaled_at = [](int x, int y) { return picture_colour(x / 3, y / 2); };
  // One set of expectations serves the pixmap and the window, before and after the exposure.
  auto check = [&](Drawable d) {
    expect_area(d, 30, 40, kPicW, kPicH, picture_colour);
    expect_area(d, 130, 40, kPicW, kPicH, [](int x, int y) {
      const std::string c = picture_colour(x, y);
      return c == "0,255,0" ? std::string("255,255,0") : c;
    });
    expect_area(d, 230, 40, 60, 20, [&](int x, int y) {
      // The clear picture lies at 240,45 and the scaled one at 230,40, hence the offset of 10,5.
      // Area pixel (20, 10) is (10, 5) of the clear picture, whose blue covers the red of the
      // scaled one. Pixel (13, 8) is (3, 3), green, so the scaled picture is expected there.
      const int cx = x - 10, cy = y - 5;
      if (cx >= 0 && cx < kPicW && cy >= 0 && cy < kPicH && picture_colour(cx, cy) != "0,255,0")
        return picture_colour(cx, cy);
      return scaled_at(x, y);
    });
  };
  check(rwins[0].pixmap);
  check(rwins[0].window);
  // A forced exposure repaints the window from its background: the drawing stays.
  XClearArea(top_display, rwins[0].window, 0, 0, 0, 0, True);
  wait_for([] { return false; }, 100);
  check(rwins[0].window);
  // For a person to look at: the page as a PPM where SMO_SCREENSHOTS says.
  const std::string shots = testkit::env("SMO_SCREENSHOTS");
  // Without a directory in SMO_SCREENSHOTS no file is written.
  if (!shots.empty()) {
    const int depth = DefaultDepth(top_display, DefaultScreen(top_display));
    // This part of the window takes in the four pictures, which end at x 290 and y 60.
    const auto c = colours(rwins[0].window, 0, 0, 320, 120);
    std::string ppm_bytes = "P6\n320 120\n255\n";
    for (const std::string &rgb : c) {
      int r, g, b;
      std::sscanf(rgb.c_str(), "%d,%d,%d", &r, &g, &b);
      ppm_bytes += static_cast<char>(r);
      ppm_bytes += static_cast<char>(g);
      ppm_bytes += static_cast<char>(b);
    }
    // The depth in the name keeps the runs at depth 24 and depth 8 from overwriting each other's
    // file.
    testkit::write_file(shots + "/static-graphics-depth" + std::to_string(depth) + ".ppm", ppm_bytes);
  }
}

TEST_F(Graphic, ThePicturesColourCellsStayTaken) {
  // On a colour-mapped screen, colours asked for after the picture is shown
  // must not take the cells its pixels use.
  background();
  SmoObject *o = add(SMO_CLASS_GRAPHIC, 10, 10, 50, 50);
  set(o, TAG_FILE, ppm.c_str());
  set(o, TAG_DISPLAY_SIZE, "Actual Size");
  show();
  std::vector<unsigned long> taken;
  Colormap cmap = DefaultColormap(top_display, DefaultScreen(top_display));
  // Asks for up to 64 writable cells of its own. A screen whose colormap has none to give ends the
  // loop at once, and the test then just compares the picture.
  for (int i = 0; i < 64; ++i) {
    unsigned long pixel;
    if (!XAllocColorCells(top_display, cmap, False, nullptr, 0, &pixel, 1)) break;
    XColor c{};
    c.pixel = pixel;
    // The stored colours read back with green 48 and blue 212, which no picture colour has, so a
    // picture cell that was handed out again would show as a wrong pixel.
    c.red = static_cast<unsigned short>(i * 1000);
    c.green = 12345;
    c.blue = 54321;
    c.flags = DoRed | DoGreen | DoBlue;
    XStoreColor(top_display, cmap, &c);
    taken.push_back(pixel);
  }
  expect_area(window_of(o), 0, 0, kPicW, kPicH, picture_colour);
  if (!taken.empty()) XFreeColors(top_display, cmap, taken.data(), static_cast<int>(taken.size()), 0);
}

TEST_F(Graphic, UnsetAndMissingFilesShowNothing) {
  background();
  // This name stands for no file at all: it must give no message, unlike the path below, which
  // names a file that does not exist.
  SmoObject *unset = add(SMO_CLASS_GRAPHIC, 10, 10, 30, 30);
  set(unset, TAG_FILE, "cvnothing.ppm");
  set(unset, TAG_DISPLAY_SIZE, "Clip");
  SmoObject *missing = add(SMO_CLASS_GRAPHIC, 60, 10, 30, 30);
  const std::string gone = dir->file("gone.ppm");
  set(missing, TAG_FILE, gone.c_str());
  show();
  EXPECT_EQ(unset->pixmap, SMO_NO_PIXMAP);
  XColor black{};
  // An object without a picture shows pixel value 0. What colour that is depends on the screen's
  // colormap, so it is asked for and not assumed to be black.
  black.pixel = 0;
  XQueryColor(top_display, SMOcmap, &black);
  const std::string zero =
      std::to_string(black.red >> 8) + "," + std::to_string(black.green >> 8) + "," + std::to_string(black.blue >> 8);
  expect_area(window_of(unset), 0, 0, 30, 30, [&](int, int) { return zero; });
  // One message in all, and it is the missing file's: it carries the path. The unset name stays
  // silent.
  ASSERT_EQ(smokit::messages().size(), 1u);
  EXPECT_EQ(smokit::messages()[0].id, 5);
  EXPECT_EQ(smokit::messages()[0].args, (std::vector<std::string>{"Graphic object", gone}));
}

// An 8-bit block of 6 x 4 pixels in two colours, palette of 256 records.
pagewriter::ImageBlock magenta_cyan() {
  // Rows take eight bytes: six pixels and two bytes of padding, which fill up to a multiple of
  // four.
  pagewriter::ImageBlock b;
  b.width = 6;
  b.height = 4;
  b.depth = b.bits_per_pixel = 8;
  b.bytes_per_line = 8;
  b.red_mask = b.green_mask = b.blue_mask = 0;
  // Records not in use have pixel 256, which an 8-bit pixel cannot hold, and no colour flags.
  b.palette.resize(256, pagewriter::ImageColour{256, 0, 0, 0, 0});
  b.palette[0] = {0, 0xffff, 0, 0xffff, 7};
  b.palette[1] = {1, 0, 0xffff, 0xffff, 7};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) b.rows += static_cast<char>(x < 3 ? 0 : 1);
  return b;
}
// The split at column 3 has to match the rows built above.
std::string magenta_cyan_at(int x, int) { return x < 3 ? "255,0,255" : "0,255,255"; }

// The page names a file and embeds a picture as well. The sizes tell which was used: 6 x 4 is the
// embedded one, 20 x 10 would be the file.
TEST_F(Graphic, EmbeddedPicturesInBothByteOrdersWinOverTheFile) {
  testkit::TempDir pages;
  pagewriter::Page page;
  page.name = "Embedded";
  pagewriter::Object bg;
  bg.cls = "Select";
  bg.code = 0;
  bg.width = 1000;
  bg.height = 1000;
  page.objects.push_back(bg);
  // The little-endian block comes first, so it becomes object 1 of the page and the big-endian one
  // object 2; object 0 is the background.
  for (bool big : {false, true}) {
    pagewriter::Object g;
    g.cls = "Graphic";
    // Apart on the screen whatever the page's scale.
    g.x = static_cast<std::int16_t>(big ? 3000 : 300);
    g.y = 300;
    g.width = g.height = 100;
    g.props = {pagewriter::short_text(TAG_FILE, 9, ppm), pagewriter::word(4038, 6032),
               pagewriter::blob(4357, pagewriter::image_block(magenta_cyan(), big)), pagewriter::word(4194, 6141)};
    page.objects.push_back(g);
  }
  const std::string path = pages.file("embedded.smt");
  testkit::write_file(path, pagewriter::page_file({page}));
  CVswapObjs(0);
  ASSERT_EQ(SMOReadFileRun(rwins[0].drawing_area, top_display, path.c_str(), "Embedded", 0, 0, 0), 1);
  CVsetObjs(0);
  SMORefreshPageRun(rwins[0].drawing_area);
  CVsetObjs(0);
  wait_for([] { return false; }, 150);
  ASSERT_EQ(rwins[0].object_count, 3);
  for (int i = 1; i <= 2; ++i) {
    SmoObject *o = rwins[0].objects[i];
    SCOPED_TRACE(i);
    ASSERT_EQ(o->cls->id, SMO_CLASS_GRAPHIC);
    EXPECT_EQ(size_of(window_of(o)), std::make_pair(6, 4));
    expect_area(window_of(o), 0, 0, 6, 4, magenta_cyan_at);
    SmoPropValue *v = gPictureData(o);
    ASSERT_NE(v, nullptr);
    // Size 0 with data present marks a picture turned into a live image; a stored block has its
    // length there.
    EXPECT_EQ(v->size, 0u);
    EXPECT_NE(v->data, nullptr);
    // A new file name at run time: the embedded picture still shows.
    set(o, TAG_FILE, gif.c_str());
    EXPECT_EQ(o->cls->OBJValue(o, 2, SMOpropTagToIndex(o, TAG_FILE), nullptr), 1);
    wait_for([] { return false; }, 50);
    expect_area(window_of(o), 0, 0, 6, 4, magenta_cyan_at);
  }
  EXPECT_TRUE(smokit::messages().empty());
}

// Goes from a stored block to a live image and back through the class's own state changes, and
// compares the bytes at each stop.
TEST_F(Graphic, StoringAndRestoringTheEmbeddedPictureKeepsItsBytes) {
  // A block in the display's own format: the X image of a pixmap of this
  // server, stored and restored, is the same bytes again.
  XImage *probe = XGetImage(top_display, rwins[0].pixmap, 0, 0, 7, 3, AllPlanes, ZPixmap);
  // Only the layout of this image is used: byte order, padding, depth and masks. Its pixels are
  // replaced by the rows made below.
  ASSERT_NE(probe, nullptr);
  pagewriter::ImageBlock b;
  b.width = 7;
  b.height = 3;
  b.byte_order = static_cast<std::uint32_t>(probe->byte_order);
  b.unit = static_cast<std::uint32_t>(probe->bitmap_unit);
  b.bit_order = static_cast<std::uint32_t>(probe->bitmap_bit_order);
  b.pad = static_cast<std::uint32_t>(probe->bitmap_pad);
  b.depth = static_cast<std::uint32_t>(probe->depth);
  b.bytes_per_line = static_cast<std::uint32_t>(probe->bytes_per_line);
  b.bits_per_pixel = static_cast<std::uint32_t>(probe->bits_per_pixel);
  b.red_mask = static_cast<std::uint32_t>(probe->red_mask);
  b.green_mask = static_cast<std::uint32_t>(probe->green_mask);
  b.blue_mask = static_cast<std::uint32_t>(probe->blue_mask);
  // At depth 8 or less pixels are palette positions, so the block needs a palette.
  if (probe->depth <= 8) b.palette = magenta_cyan().palette;
  // The bytes alternate between 0 and 1, both of which have a colour in the palette.
  for (int i = 0; i < probe->bytes_per_line * 3; ++i) b.rows += static_cast<char>(i % 2);
  XDestroyImage(probe);
  // Written in the byte order this host does not use, so that reading has to swap the fields.
  const std::string stored = pagewriter::image_block(b, !bigE());
  background();
  SmoObject *o = add(SMO_CLASS_GRAPHIC, 10, 10, 40, 40);
  set(o, TAG_DISPLAY_SIZE, "Actual Size");
  // Position 35 is the picture's kind, which decides how the bytes are read.
  set_at(o, 35, "Ximage");
  SmoPropValue *v = gPictureData(o);
  v->data = std::malloc(stored.size());
  std::memcpy(v->data, stored.data(), stored.size());
  // The size other than 0 marks the data as a stored block, which show must then convert.
  v->size = static_cast<std::uint32_t>(stored.size());
  show();
  EXPECT_TRUE(smokit::messages().empty());
  ASSERT_EQ(v->size, 0u);
  // Written in this host's order now; on a deep display every other field
  // as it was (an 8-bit display's colour cells renumber the pixels).
  const std::string host = pagewriter::image_block(b, bigE() != 0);
  auto bytes = [&] { return std::string(static_cast<char *>(v->data), v->size); };
  // State 100 turns the live image into a stored block and 101 turns it back; the value's size
  // tells which form it is in.
  ASSERT_EQ(o->cls->StateChange(o, 100), 1);
  ASSERT_NE(v->size, 0u);
  const std::string first = bytes();
  // At depth 8 only the length can be compared with the original, as the pixel values follow the
  // cells the display gave out.
  if (b.depth > 8) {
    EXPECT_TRUE(first == host);
  }
  EXPECT_EQ(first.size(), host.size());
  // Storing what is stored already must leave the bytes alone.
  o->cls->StateChange(o, 100);
  EXPECT_TRUE(bytes() == first);
  ASSERT_EQ(o->cls->StateChange(o, 101), 1);
  EXPECT_EQ(v->size, 0u);
  ASSERT_EQ(o->cls->StateChange(o, 100), 1);
  EXPECT_TRUE(bytes() == first);
  // Leaves the picture as a live image again before TearDown destroys the object.
  o->cls->StateChange(o, 101);
}

TEST_F(Graphic, ThreeHundredGraphicsAllGetTheirRows) {
  background();
  // A graphic object holds a row while it exists. The count is compared with this start value, not
  // with 0.
  const int rows = gCount();
  std::vector<SmoObject *> objs;
  for (int i = 0; i < 301; ++i) {
    // Twenty to a line, 20 pixels apart. The last one, i = 300, lands at 0,300, just below the
    // window, and must still get its row and its window.
    SmoObject *o = add(SMO_CLASS_GRAPHIC, (i % 20) * 20, (i / 20) * 20, 10, 10);
    set(o, TAG_DISPLAY_SIZE, "Clip");
    objs.push_back(o);
  }
  show();
  EXPECT_EQ(gCount(), rows + 301);
  for (SmoObject *o : objs) {
    EXPECT_GE(gGetId(o), 0);
    EXPECT_NE(window_of(o), 0u);
  }
  // Destroyed here, before TearDown, so that the rows given back can be counted.
  CVdestroyAllObjs(0);
  EXPECT_EQ(gCount(), rows);
}

}  // namespace
