// Pictures through the whole load onto a real server: the X image the
// picture component hands back, read as the colours the display shows.
// The same program runs on every visual Xvfb offers (see pvcolor.cmake);
// each check knows what the visual can show.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros (None, Bool, Status) clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "lib/Pv/pv.h"
#include "lib/Pv/image/pvconv.h"
#include "lib/colorcell.h"
#include "lib/display.h"
#include "tests/lib/Pv/pvtest.h"
#include "tests/support/testkit.h"

namespace {

using pvtest::Picture;
using pvtest::Rgb;

constexpr int PICTURE_SET = 4;  // the colour-cell list of the picture component

// Colours every visual here can show exactly: red and green on the eighths
// of 255, blue on the thirds, as the 3-3-2 cube and the 8-bit visuals have
// them.
const Rgb palette[] = {{0, 0, 0},     {255, 255, 255}, {255, 0, 0},  {0, 255, 0},
                       {0, 0, 255},   {109, 182, 170}, {218, 36, 85}, {145, 72, 255}};
constexpr int NPAL = 8;

// Blocks of palette colours, `block` pixels square.
Picture blocks(int w, int h, int block) {
  Picture p;
  p.w = w;
  p.h = h;
  p.rgb.resize(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgb &c = palette[(x / block + 3 * (y / block)) % NPAL];
      unsigned char *q = &p.rgb[(static_cast<size_t>(y) * w + x) * 3];
      q[0] = static_cast<unsigned char>(c.r), q[1] = static_cast<unsigned char>(c.g),
      q[2] = static_cast<unsigned char>(c.b);
    }
  return p;
}

int grey_shown(const Rgb &c) {
  // The component asks for (11 r + 16 g + 5 b) / 32 on grey visuals; the
  // colour cells keep 30/59/11 of that, which is the same grey.
  return (11 * c.r + 16 * c.g + 5 * c.b) >> 5;
}
int grey_static(const Rgb &c) { return (30 * c.r + 59 * c.g + 11 * c.b) / 100; }

class PictureOnDisplay : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    info = CLIGetNodeInfo(display);
  }
  int vclass() const { return info->visual.info.c_class; }
  int depth() const { return info->visual.depth; }
  bool grey() const { return vclass() == GrayScale || vclass() == StaticGray; }
  bool masks() const { return vclass() == TrueColor || vclass() == DirectColor; }
  bool dynamic() const { return vclass() == PseudoColor || vclass() == GrayScale; }

  std::string write_ppm(const Picture &p, const char *name) {
    std::string path = dir.file(name);
    testkit::write_file(path, p.ppm());
    return path;
  }
  std::string write_gif(const Picture &p, const char *name) {
    std::string ppm = write_ppm(p, "src.ppm");
    std::string path = dir.file(name);
    testkit::write_file(path, pvtest::tool({"/usr/bin/ppmtogif", ppm}));
    return path;
  }

  // As the picture bridge calls it: the table refreshed and the picture's
  // cell count cleared first. Nothing may appear on standard output.
  XImage *load(const std::string &path) {
    CLIBloadup_ctable(display, &info->sets[PICTURE_SET].count);
    std::string a1 = path;
    char a0[] = "pv";
    char *argv[] = {a0, a1.data(), nullptr};
    int flag = 1;
    testing::internal::CaptureStdout();
    XImage *im = PVopen(display, info->root, info, 2, argv, &flag);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(flag, 0);
    return im;
  }

  Rgb shown(XImage *im, int x, int y, Colormap cmap = 0) {
    XColor c;
    c.pixel = XGetPixel(im, x, y);
    if (vclass() == GrayScale && !cmap) {
      // The colour cells store only green on GrayScale and the server mixes
      // in what red and blue the cell held before; what was asked for is in
      // the colour-cell manager's table.
      c = info->pixel_table.at(c.pixel);
    } else {
      XQueryColor(display, cmap ? cmap : info->visual.colormap, &c);
    }
    return {c.red >> 8, c.green >> 8, c.blue >> 8};
  }
  Rgb mean(XImage *im, int x0, int y0, int n, Colormap cmap = 0) {
    long s[3] = {0, 0, 0};
    for (int y = y0; y < y0 + n; ++y)
      for (int x = x0; x < x0 + n; ++x) {
        Rgb c = shown(im, x, y, cmap);
        s[0] += c.r, s[1] += c.g, s[2] += c.b;
      }
    const long k = static_cast<long>(n) * n;
    return {static_cast<int>(s[0] / k), static_cast<int>(s[1] / k), static_cast<int>(s[2] / k)};
  }

  // What a colour must look like here: exact within `tol` on colour
  // visuals, its grey on grey ones (an 8-bit picture's colours are asked for
  // as greys; the standard cube's colours are greyed by the display).
  void expect_colour(const Rgb &got, const Rgb &want, int tol, const std::string &where, bool deep = false) {
    if (grey()) {
      EXPECT_NEAR(got.g, deep ? grey_static(want) : grey_shown(want), tol)
          << where << " shown " << got << " for " << want;
    } else {
      EXPECT_NEAR(got.r, want.r, tol) << where << " shown " << got << " for " << want;
      EXPECT_NEAR(got.g, want.g, tol) << where << " shown " << got << " for " << want;
      EXPECT_NEAR(got.b, want.b, tol) << where << " shown " << got << " for " << want;
    }
  }

  // The server reads the image as we wrote it: through a pixmap and back.
  void expect_round_trip(XImage *im) {
    Pixmap pm = XCreatePixmap(display, info->root, static_cast<unsigned>(im->width),
                              static_cast<unsigned>(im->height), static_cast<unsigned>(depth()));
    GC gc = XCreateGC(display, pm, 0, nullptr);
    XPutImage(display, pm, gc, im, 0, 0, 0, 0, static_cast<unsigned>(im->width), static_cast<unsigned>(im->height));
    XImage *back = XGetImage(display, pm, 0, 0, static_cast<unsigned>(im->width), static_cast<unsigned>(im->height),
                             AllPlanes, ZPixmap);
    ASSERT_NE(back, nullptr);
    int bad = 0;
    for (int y = 0; y < im->height; ++y)
      for (int x = 0; x < im->width; ++x)
        if (XGetPixel(back, x, y) != XGetPixel(im, x, y)) ++bad;
    EXPECT_EQ(bad, 0);
    XDestroyImage(back);
    XFreeGC(display, gc);
    XFreePixmap(display, pm);
  }

  // Free cells of the display's colormap, counted by a second client.
  int free_cells() {
    XSync(display, False);  // our own frees reach the server first
    Display *other = XOpenDisplay(nullptr);
    std::vector<unsigned long> got;
    unsigned long p;
    while (got.size() < 4096 && XAllocColorCells(other, info->visual.colormap, False, nullptr, 0, &p, 1))
      got.push_back(p);
    XCloseDisplay(other);
    return static_cast<int>(got.size());
  }

  void release_picture_cells() { CLIBdeallocateColors(display, &info->sets[PICTURE_SET]); }

  static Display *display;
  static CliNodeInfo *info;
  testkit::TempDir dir;
};
Display *PictureOnDisplay::display;
CliNodeInfo *PictureOnDisplay::info;

// Colour visuals show these exactly (16 bits: 5 and 6 bits a channel;
// StaticColor: the server's rounding of the eighths).
int exact_tol(int depth) { return depth < 24 ? 5 : 0; }

TEST_F(PictureOnDisplay, EightBitPictureInItsOwnColours) {
  if (vclass() == DirectColor) GTEST_SKIP() << "the default DirectColor map holds no ramp; see DirectColorFromTheColormap";
  Picture src = blocks(48, 24, 6);
  XImage *im = load(write_gif(src, "eight.gif"));
  ASSERT_NE(im, nullptr);
  ASSERT_EQ(im->width, 48);
  ASSERT_EQ(im->height, 24);
  const int tol = grey() ? 3 : exact_tol(depth());
  for (int y = 0; y < 24; y += 5)
    for (int x = 0; x < 48; x += 5) expect_colour(shown(im, x, y), src.at(x, y), tol, "pixel " + std::to_string(x));
  expect_round_trip(im);
  XDestroyImage(im);
  release_picture_cells();
}

TEST_F(PictureOnDisplay, TwentyFourBitPictureDitheredOrExact) {
  if (vclass() == DirectColor) GTEST_SKIP() << "see DirectColorFromTheColormap";
  Picture src = blocks(96, 48, 24);
  XImage *im = load(write_ppm(src, "deep.ppm"));
  ASSERT_NE(im, nullptr);
  ASSERT_EQ(im->width, 96);
  ASSERT_EQ(im->height, 48);
  // TrueColor shows every pixel; elsewhere the standard cube is dithered
  // and only the mean of an area is the colour.
  for (int by = 0; by < 2; ++by)
    for (int bx = 0; bx < 4; ++bx) {
      const Rgb want = src.at(bx * 24, by * 24);
      if (masks())
        expect_colour(shown(im, bx * 24 + 12, by * 24 + 12), want, exact_tol(depth()), "block");
      else if (vclass() != GrayScale)
        expect_colour(mean(im, bx * 24 + 4, by * 24 + 4, 16), want, 16, "block mean", true);
      // On GrayScale a full colormap hands the cube the cells nearest by a
      // weighting of red and blue that a grey cell does not show, so the
      // means are not the picture's there; the pixels below still are.
    }
  if (!masks()) {
    // Every pixel is the cube's pixel of the 3-3-2 dither of the picture.
    byte *d = Do332ColorDither(src.rgb.data(), nullptr, 96, 48, nullptr, nullptr, nullptr, stdrdisp, stdgdisp,
                               stdbdisp, 256);
    ASSERT_NE(d, nullptr);
    int bad = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 96; ++x)
        if (XGetPixel(im, x, y) != stdcols[d[y * 96 + x]]) ++bad;
    EXPECT_EQ(bad, 0);
    free(d);
  }
  expect_round_trip(im);
  XDestroyImage(im);
  release_picture_cells();
}

TEST_F(PictureOnDisplay, LargerThanTheDisplayKeepsItsAspect) {
  if (vclass() == DirectColor) GTEST_SKIP() << "see DirectColorFromTheColormap";
  const int dw = info->width, dh = info->height;
  ASSERT_EQ(dw, 1280);
  ASSERT_EQ(dh, 1024);
  // 2000 x 1000: the width limits, 1280 x 640, smoothed.
  Picture wide = blocks(2000, 1000, 1000);
  XImage *im = load(write_ppm(wide, "wide.ppm"));
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->width, 1280);
  EXPECT_EQ(im->height, 640);
  const int tol24 = masks() ? exact_tol(depth()) + 1 : 16;
  expect_colour(mean(im, 300, 300, 16), wide.at(500, 500), tol24, "left half", true);
  expect_colour(mean(im, 940, 300, 16), wide.at(1500, 500), tol24, "right half", true);
  XDestroyImage(im);
  release_picture_cells();

  // An 8-bit picture 1600 x 1600: the height limits, 1024 x 1024, smoothed
  // and dithered back onto its own colours (flat areas stay exact).
  Picture tall = blocks(1600, 1600, 800);
  im = load(write_gif(tall, "tall.gif"));
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->width, 1024);
  EXPECT_EQ(im->height, 1024);
  const int tol8 = grey() ? 3 : exact_tol(depth());
  expect_colour(shown(im, 200, 200), tall.at(400, 400), tol8, "top left");
  expect_colour(shown(im, 800, 800), tall.at(1200, 1200), tol8, "bottom right");
  XDestroyImage(im);
  release_picture_cells();
}

TEST_F(PictureOnDisplay, EightBitRowsArePaddedToFourBytes) {
  if (depth() != 8) GTEST_SKIP() << "depth 8 only";
  Picture src = blocks(5, 2, 1);
  XImage *im = load(write_gif(src, "five.gif"));
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->bytes_per_line, 8);
  for (int y = 0; y < 2; ++y)
    for (int i = 5; i < 8; ++i) EXPECT_EQ(im->data[y * 8 + i], 0);
  XDestroyImage(im);
  release_picture_cells();
}

TEST_F(PictureOnDisplay, PictureCellsAreListedReleasedOrKept) {
  if (!dynamic()) GTEST_SKIP() << "cells are only taken on PseudoColor and GrayScale";
  Picture src = blocks(32, 32, 4);
  std::string path = write_gif(src, "cells.gif");
  const int before = free_cells();

  XImage *im = load(path);
  ASSERT_NE(im, nullptr);
  const int taken = info->sets[PICTURE_SET].count;
  EXPECT_GT(taken, 0);
  EXPECT_EQ(free_cells(), before - taken);
  // Every pixel of the image is a colour of the picture's own list or one
  // the colour-cell manager already held.
  std::set<unsigned long> listed(info->sets[PICTURE_SET].pixels.begin(),
                                 info->sets[PICTURE_SET].pixels.begin() + taken);
  std::vector<unsigned long> first;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) first.push_back(XGetPixel(im, x, y));
  XDestroyImage(im);

  // Kept: the next load of the same colours reuses the cells and lists
  // nothing new.
  std::vector<unsigned long> kept(listed.begin(), listed.end());
  im = load(path);
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(info->sets[PICTURE_SET].count, 0);
  EXPECT_EQ(free_cells(), before - taken);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(XGetPixel(im, x, y), first[static_cast<size_t>(y) * 32 + x]);
  XDestroyImage(im);

  // Released: the cells are free again.
  CliPixelList list;
  list.pixels = kept;
  list.count = static_cast<int>(kept.size());
  CLIBdeallocateColors(display, &list);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(free_cells(), before);
}

TEST_F(PictureOnDisplay, CellsTheComponentFreesLeaveThePictureList) {
  if (!dynamic()) GTEST_SKIP() << "cells are only taken on PseudoColor and GrayScale";
  const int before = free_cells();
  XImage *im = load(write_gif(blocks(16, 16, 4), "own.gif"));
  ASSERT_NE(im, nullptr);
  XDestroyImage(im);
  const int taken = info->sets[PICTURE_SET].count;
  ASSERT_GT(taken, 1);
  // The component hands one of them back itself (as a colour-map mode
  // change within a load does): it is free and no longer listed, so the
  // bridge's release later cannot free it a second time.
  unsigned long one = info->sets[PICTURE_SET].pixels[0];
  pvFreeColors(display, info->visual.colormap, &one, 1, 0);
  EXPECT_EQ(info->sets[PICTURE_SET].count, taken - 1);
  for (int i = 0; i < info->sets[PICTURE_SET].count; ++i) EXPECT_NE(info->sets[PICTURE_SET].pixels[i], one);
  EXPECT_EQ(free_cells(), before - taken + 1);
  release_picture_cells();
  EXPECT_EQ(free_cells(), before);
}

TEST_F(PictureOnDisplay, FullColormapGivesTheNearestColours) {
  if (!dynamic()) GTEST_SKIP() << "only a colormap of cells fills up";
  // Another client holds every free cell but three, all black.
  Display *other = XOpenDisplay(nullptr);
  std::vector<unsigned long> held;
  unsigned long p;
  while (XAllocColorCells(other, info->visual.colormap, False, nullptr, 0, &p, 1)) held.push_back(p);
  ASSERT_GE(held.size(), 3u);
  XFreeColors(other, info->visual.colormap, held.data(), 3, 0);
  XSync(other, False);

  Picture src = blocks(32, 32, 4);
  XImage *im = load(write_gif(src, "full.gif"));
  ASSERT_NE(im, nullptr);
  EXPECT_LE(info->sets[PICTURE_SET].count, 3);
  // Each colour is either itself or the nearest the colormap holds, by the
  // colour-cell manager's weighting and its table of the colormap.
  const std::vector<XColor> &all = info->pixel_table;
  for (int y = 0; y < 32; y += 4)
    for (int x = 0; x < 32; x += 4) {
      const Rgb want = src.at(x, y);
      XColor req{};
      req.red = static_cast<unsigned short>(want.r * 257);
      req.green = static_cast<unsigned short>(want.g * 257);
      req.blue = static_cast<unsigned short>(want.b * 257);
      if (vclass() == GrayScale) {
        const int g = grey_shown(want) * 257;
        req.red = req.green = req.blue = static_cast<unsigned short>(g);
        req.green = static_cast<unsigned short>(g * 30 / 100 + g * 59 / 100 + g * 11 / 100);
      }
      const unsigned long pix = XGetPixel(im, x, y);
      const Rgb got = shown(im, x, y);
      const bool exact = vclass() == GrayScale ? got.g == req.green >> 8
                                               : (got.r == want.r && got.g == want.g && got.b == want.b);
      if (exact) continue;
      const int nearest = CLIBnearest(all.data(), static_cast<int>(all.size()), req.red, req.green, req.blue);
      EXPECT_EQ(CLIBcolor_distance(all[pix], req.red, req.green, req.blue),
                CLIBcolor_distance(all[static_cast<size_t>(nearest)], req.red, req.green, req.blue))
          << "colour " << want << " shown as pixel " << pix;
    }
  XDestroyImage(im);
  release_picture_cells();
  XCloseDisplay(other);
}

TEST_F(PictureOnDisplay, DirectColorFromTheColormap) {
  if (vclass() != DirectColor) GTEST_SKIP() << "DirectColor only";
  Visual *v = info->visual.info.visual;
  // With the server's own map (no ramp in it) the picture is no longer all
  // black: the conversion table is filled from the colormap.
  {
    XImage *im = load(write_ppm(blocks(32, 16, 4), "default.ppm"));
    ASSERT_NE(im, nullptr);
    std::set<unsigned long> values;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 32; ++x) values.insert(XGetPixel(im, x, y));
    EXPECT_GT(values.size(), 1u);
    XDestroyImage(im);
  }
  // A linear map and a reversed one: either way the colours shown are the
  // picture's, because the table follows the map.
  const int cells_r = static_cast<int>(v->red_mask >> 0) + 1;  // masks 0x7, 0x38, 0xc0
  ASSERT_EQ(v->red_mask, 0x7u);
  ASSERT_EQ(v->green_mask, 0x38u);
  ASSERT_EQ(v->blue_mask, 0xc0u);
  const Colormap saved = info->visual.colormap;
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "reversed map" : "linear map");
    Colormap cm = XCreateColormap(display, info->root, v, AllocAll);
    std::vector<XColor> st;
    for (int i = 0; i < cells_r; ++i) {
      const int k = reversed ? cells_r - 1 - i : i;
      XColor c{};
      c.pixel = static_cast<unsigned long>(i) | (static_cast<unsigned long>(i) << 3);
      c.red = c.green = static_cast<unsigned short>(65535 * k / 7);
      c.flags = DoRed | DoGreen;
      st.push_back(c);
    }
    for (int i = 0; i < 4; ++i) {
      const int k = reversed ? 3 - i : i;
      XColor c{};
      c.pixel = static_cast<unsigned long>(i) << 6;
      c.blue = static_cast<unsigned short>(65535 * k / 3);
      c.flags = DoBlue;
      st.push_back(c);
    }
    XStoreColors(display, cm, st.data(), static_cast<int>(st.size()));
    info->visual.colormap = cm;

    Picture src = blocks(32, 16, 4);
    XImage *im = load(write_gif(src, "direct.gif"));
    ASSERT_NE(im, nullptr);
    for (int y = 0; y < 16; y += 3)
      for (int x = 0; x < 32; x += 3) expect_colour(shown(im, x, y, cm), src.at(x, y), 2, "8-bit");
    XDestroyImage(im);
    im = load(write_ppm(src, "direct.ppm"));
    ASSERT_NE(im, nullptr);
    for (int y = 0; y < 16; y += 3)
      for (int x = 0; x < 32; x += 3) expect_colour(shown(im, x, y, cm), src.at(x, y), 2, "24-bit");
    XDestroyImage(im);
    info->visual.colormap = saved;
    XFreeColormap(display, cm);
  }
}

}  // namespace
