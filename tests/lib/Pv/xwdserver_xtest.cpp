// The X server's own dumps: a window of known pixels dumped by `xwd`, read
// back as the server shows those pixels. The same program runs on the
// visuals of xwdserver.cmake (24, 16 and 15-bit TrueColor, 8-bit
// PseudoColor, StaticGray and DirectColor), each with its own layout of
// pixels, units and colour map.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros (None, Bool, Status) clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/Pv/pv.h"
#include "tests/lib/Pv/pvtest.h"
#include "tests/support/testkit.h"

namespace {

using pvtest::Record;
using pvtest::Rgb;

TEST(XwdServerDump, ReadsAsTheServerShowsIt) {
  Display *d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const int scr = DefaultScreen(d);
  Visual *vis = DefaultVisual(d, scr);
  const int depth = DefaultDepth(d, scr);
  const Colormap cmap = DefaultColormap(d, scr);

  // Colours of three levels a channel: few enough for every map here.
  std::vector<unsigned long> pixels;
  for (int i = 0; i < 27; i++) {
    const unsigned short level[3] = {0, 0x6060, 0xffff};
    XColor c{};
    c.red = level[i % 3], c.green = level[i / 3 % 3], c.blue = level[i / 9];
    c.flags = DoRed | DoGreen | DoBlue;
    ASSERT_NE(XAllocColor(d, cmap, &c), 0) << "colour " << i;
    pixels.push_back(c.pixel);
  }
  // What the server shows for each pixel, as the reader scales it: a
  // TrueColor channel's top byte, a map entry (PseudoColor, StaticGray and
  // DirectColor) as component x 255 / 65535.
  const bool mapped = vis->c_class != TrueColor;
  std::vector<Rgb> want;
  for (unsigned long p : pixels) {
    XColor c{};
    c.pixel = p;
    XQueryColor(d, cmap, &c);
    if (mapped)
      want.push_back({c.red * 255 / 65535, c.green * 255 / 65535, c.blue * 255 / 65535});
    else
      want.push_back({c.red >> 8, c.green >> 8, c.blue >> 8});
  }

  // An odd width, so that lines of 16 and 8-bit pixels end in pad.
  const int w = 37, h = 9;
  auto index = [&](int x, int y) { return (x * 5 + y * 7 + x * y) % 27; };
  Window win = XCreateSimpleWindow(d, RootWindow(d, scr), 0, 0, w, h, 0, 0, 0);
  XSelectInput(d, win, ExposureMask);
  XMapWindow(d, win);
  for (XEvent ev;;) {
    XNextEvent(d, &ev);
    if (ev.type == Expose) break;
  }
  XImage *im = XCreateImage(d, vis, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, w, h, BitmapPad(d), 0);
  ASSERT_NE(im, nullptr);
  im->data = static_cast<char *>(calloc(static_cast<size_t>(im->bytes_per_line) * h, 1));
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) XPutPixel(im, x, y, pixels[static_cast<size_t>(index(x, y))]);
  XPutImage(d, win, DefaultGC(d, scr), im, 0, 0, 0, 0, w, h);
  XDestroyImage(im);
  XSync(d, False);

  testkit::TempDir dir;
  char id[32];
  snprintf(id, sizeof id, "0x%lx", win);
  const std::string path = dir.file("window.xwd");
  testkit::write_file(path, pvtest::tool({"xwd", "-silent", "-nobdrs", "-id", id}));
  Record rec;
  ASSERT_EQ(LoadXWD(path.c_str(), &rec), 1) << "depth " << depth << ", class " << vis->c_class;
  ASSERT_EQ(rec.width, w);
  ASSERT_EQ(rec.height, h);
  int bad = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      if (!(rec.at(x, y) == want[static_cast<size_t>(index(x, y))]) && bad++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << rec.at(x, y) << " shown as "
                      << want[static_cast<size_t>(index(x, y))];
  EXPECT_EQ(bad, 0) << rec.fullDesc;
  XCloseDisplay(d);
}

}  // namespace
