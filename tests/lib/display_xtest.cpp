// Opening displays and their records on a real server: one record per
// connection, the visual and colormap facts, the named colours as the
// colormap shows them, the private colormap of CV_CREATE_CMAP and the
// forced grey class of CV_GRAYSCALE (grey on the screen, also for a colour
// picture). Runs at depth 24 and at depth 8.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include "tests/lib/xchild.h"

#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "lib/colorcell.h"
#include "lib/display.h"
#include "lib/pvbridge.h"
#include "tests/support/testkit.h"

namespace {

int argc_ = 1;
char arg0_[] = "display_xtest";
char *argv_[] = {arg0_, nullptr};

CliNodeInfo *open_default() { return CVXopen("CORVANE", nullptr, &argc_, argv_); }

XColor query(Display *d, Colormap map, unsigned long pixel) {
  XColor c{};
  c.pixel = pixel;
  XQueryColor(d, map, &c);
  return c;
}

std::set<unsigned long> held_pixels(CliNodeInfo *info) {
  std::set<unsigned long> held;
  for (const CliCellRecord &r : info->cells) held.insert(r.color.pixel);
  return held;
}

}  // namespace

TEST(CVXopen, OneRecordPerConnection) {
  xchild::run([] {
    const char *name = std::getenv("DISPLAY");
    CliNodeInfo *a = CVXopen("CORVANE", name, &argc_, argv_);
    ASSERT_NE(a, nullptr);
    CliNodeInfo *b = CVXopen("CORVANE", name, &argc_, argv_);
    int n = 0;
    CLIGetNodeInfoList(&n);
    EXPECT_EQ(a, b);
    EXPECT_EQ(n, 1);
    EXPECT_STREQ(a->display_name, name);
    ASSERT_NE(a->shell, nullptr);
    EXPECT_EQ(XtDisplay(a->shell), a->display);
    EXPECT_EQ(XtWidgetToApplicationContext(a->shell), a->app);
    EXPECT_STREQ(XtName(a->shell), "CORVANE");

    // Without a name the default display opens again, every time.
    CliNodeInfo *c = open_default(), *d = open_default();
    EXPECT_NE(c, d);
    EXPECT_NE(c->display, d->display);
    EXPECT_NE(c->app, d->app);
    EXPECT_STREQ(c->display_name, DisplayString(c->display));
    CliNodeInfo **list = CLIGetNodeInfoList(&n);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(list[2], d);

    // A named display that does not open gives no record.
    EXPECT_EQ(CVXopen("CORVANE", ":987", &argc_, argv_), nullptr);
    CLIGetNodeInfoList(&n);
    EXPECT_EQ(n, 3);
  });
}

TEST(CLIGetNodeInfo, DisplayOpenedElsewhereHasNoShell) {
  xchild::run([] {
    Display *d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    CliNodeInfo *info = CLIGetNodeInfo(d);
    EXPECT_EQ(info->shell, nullptr);
    EXPECT_EQ(info->app, nullptr);
    EXPECT_EQ(info->display, d);
    EXPECT_EQ(CLIGetNodeInfo(d), info);
    EXPECT_EQ(info->colorlib_ready, 1);
    EXPECT_EQ(query(d, info->visual.colormap, info->std_colors[32].pixel).red >> 8, 0xff);   // RED
  });
}

TEST(CLIGetNodeInfo, VisualAndScreenFacts) {
  xchild::run([] {
    CliNodeInfo *info = open_default();
    Display *d = info->display;
    int s = DefaultScreen(d);
    EXPECT_EQ(info->screen_num, s);
    EXPECT_EQ(info->width, DisplayWidth(d, s));
    EXPECT_EQ(info->height, DisplayHeight(d, s));
    EXPECT_EQ(info->root, RootWindow(d, s));
    EXPECT_EQ(info->visual.depth, DefaultDepth(d, s));
    EXPECT_EQ(info->visual.info.visual, DefaultVisual(d, s));
    EXPECT_EQ(info->visual.vclass, DefaultVisual(d, s)->c_class);
    EXPECT_EQ(info->visual.map_entries, DefaultVisual(d, s)->map_entries);
    EXPECT_EQ(info->visual.colormap, DefaultColormap(d, s));
    EXPECT_EQ(info->default_visual.colormap, DefaultColormap(d, s));
    EXPECT_EQ(info->private_cmap, 0);
    EXPECT_NE(info->image_gc, nullptr);
    Colormap shell_map = 0;
    XtVaGetValues(info->shell, XtNcolormap, &shell_map, nullptr);
    EXPECT_EQ(shell_map, info->visual.colormap);
    if (DisplayWidthMM(d, s) == 361) {
      EXPECT_EQ(DPI, 90);   // a 1280-pixel screen at -dpi 90
    } else {
      EXPECT_EQ(DPI, static_cast<int>(info->width / (DisplayWidthMM(d, s) / 25.4)));
    }
  });
}

TEST(NamedColours, TheColormapShowsTheTable) {
  xchild::run([] {
    CliNodeInfo *info = open_default();
    Display *d = info->display;
    bool dynamic = CLIBdynamic_class(info->visual.vclass);
    for (int i = 0; i < CLI_STD_COLORS; ++i) {
      const CliColorEntry &e = info->std_colors[i];
      EXPECT_STREQ(e.spec, cli_std_colors[i].spec);
      EXPECT_EQ(e.pixel, e.color.pixel);
      // On a static visual a colour equal to the one before is reused (3).
      EXPECT_TRUE(e.state == 1 || (!dynamic && e.state == 3)) << e.name << " " << e.state;
      XColor want{};
      XParseColor(d, info->visual.colormap, e.spec, &want);
      XColor shown = query(d, info->visual.colormap, e.pixel);
      EXPECT_EQ(shown.red >> 8, want.red >> 8) << e.name;
      EXPECT_EQ(shown.green >> 8, want.green >> 8) << e.name;
      EXPECT_EQ(shown.blue >> 8, want.blue >> 8) << e.name;
    }
    std::set<unsigned long> custom;
    for (const CliColorEntry &e : info->custom_colors) {
      EXPECT_EQ(e.name, nullptr);
      custom.insert(e.pixel);
      // A private cell each where the colormap is writable.
      EXPECT_EQ(e.state, dynamic ? 2 : 1);
    }
    EXPECT_EQ(custom.size(), dynamic ? 16u : 1u);
    if (dynamic) {
      EXPECT_EQ(info->own_pixels.count, 64);
    }
  });
}

TEST(NamedColours, FreeCellsHoldComplementColours) {
  if (xchild::screen_kind().vclass != PseudoColor) GTEST_SKIP() << "a 256-entry dynamic colormap";
  xchild::run([] {
    CliNodeInfo *info = open_default();
    Display *other = XOpenDisplay(nullptr);
    Colormap map = info->visual.colormap;
    // The free cells, as another client finds them.
    std::set<unsigned long> free_cells;
    std::vector<unsigned long> got;
    unsigned long p;
    while (XAllocColorCells(other, map, False, nullptr, 0, &p, 1)) got.push_back(p);
    free_cells.insert(got.begin(), got.end());
    XFreeColors(other, map, got.data(), static_cast<int>(got.size()), 0);
    ASSERT_GT(free_cells.size(), 100u);
    int checked = 0;
    for (unsigned long f : free_cells) {
      unsigned long mirror = f ^ 255;
      if (free_cells.count(mirror)) continue;   // its mirror changed during the pass
      XColor a = query(other, map, f), b = query(other, map, mirror);
      EXPECT_EQ(a.red, static_cast<unsigned short>(~b.red)) << f;
      EXPECT_EQ(a.green, static_cast<unsigned short>(~b.green)) << f;
      EXPECT_EQ(a.blue, static_cast<unsigned short>(~b.blue)) << f;
      ++checked;
    }
    EXPECT_GT(checked, 50);
    XCloseDisplay(other);
  });
}

TEST(Environment, GreyScaleClass) {
  int vclass = xchild::screen_kind().vclass;
  xchild::run([vclass] {
    setenv("CV_GRAYSCALE", "", 1);
    CliNodeInfo *info = open_default();
    unsetenv("CV_GRAYSCALE");
    if (vclass == PseudoColor || vclass == DirectColor) {
      EXPECT_EQ(info->visual.vclass, GrayScale);
      EXPECT_EQ(info->default_visual.vclass, GrayScale);
      EXPECT_EQ(info->visual.info.c_class, vclass);
      // The grey level goes into every component: which one drives the
      // screen is the server's affair.
      const CliColorEntry &red = info->std_colors[32];
      EXPECT_EQ(red.color.red, 19660);
      EXPECT_EQ(red.color.green, 19660);
      EXPECT_EQ(red.color.blue, 19660);
    } else {
      // A static visual keeps its class: its colormap has no writable cells
      // to put grey levels into.
      EXPECT_EQ(info->visual.vclass, vclass);
    }
  });
}

// A colour picture shown on a PseudoColor screen in the grey class: every
// pixel of it on the screen, looked up in the colormap as the screen shows
// it, is grey, and so is every named colour. Once with the cells free, once
// with another client holding all but a few of them in colours of its own,
// so that the nearest colours are taken and must be greys too.
class GreyScreen : public ::testing::TestWithParam<int> {};

TEST_P(GreyScreen, PicturesAndColoursShowGreyOnAColourScreen) {
  if (xchild::screen_kind().vclass != PseudoColor) GTEST_SKIP() << "an 8-bit colour-mapped screen";
  const int leave_free = GetParam();
  Display *other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  if (leave_free >= 0) {
    Colormap map = DefaultColormap(other, DefaultScreen(other));
    std::vector<unsigned long> held;
    unsigned long p;
    while (XAllocColorCells(other, map, False, nullptr, 0, &p, 1)) held.push_back(p);
    ASSERT_GT(held.size(), static_cast<std::size_t>(leave_free));
    XFreeColors(other, map, held.data(), leave_free, 0);
    for (std::size_t i = static_cast<std::size_t>(leave_free); i < held.size(); ++i) {
      XColor c{};
      c.pixel = held[i];
      c.red = static_cast<unsigned short>(i * 9973);
      c.green = static_cast<unsigned short>(i * 27011 + 12000);
      c.blue = static_cast<unsigned short>(i * 40009 + 30000);
      c.flags = DoRed | DoGreen | DoBlue;
      XStoreColor(other, map, &c);
    }
    XSync(other, False);
  }
  testkit::TempDir dir;
  constexpr int w = 96, h = 64;
  std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      ppm += {static_cast<char>(x * 255 / (w - 1)), static_cast<char>(y * 255 / (h - 1)),
              static_cast<char>((x * 7 + y * 13) & 255)};
  const std::string file = dir.file("colours.ppm");
  testkit::write_file(file, ppm);
  xchild::run([&] {
    setenv("CV_GRAYSCALE", "", 1);
    CliNodeInfo *info = open_default();
    unsetenv("CV_GRAYSCALE");
    Display *d = info->display;
    ASSERT_EQ(info->visual.vclass, GrayScale);
    Pixmap pixmap = 0;
    int pw = 0, ph = 0;
    ASSERT_EQ(CVPvOpen(d, info->image_gc, file.c_str(), nullptr, &pixmap, &pw, &ph, 1), 1);
    ASSERT_EQ(pw, w);
    ASSERT_EQ(ph, h);
    // On a window of its own, read back from the screen.
    Window win = XCreateSimpleWindow(d, info->root, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), 0, 0, 0);
    XSelectInput(d, win, ExposureMask);
    XMapRaised(d, win);
    XEvent ev;
    XWindowEvent(d, win, ExposureMask, &ev);
    XCopyArea(d, pixmap, win, info->image_gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), 0, 0);
    XSync(d, False);
    XImage *shown = XGetImage(d, win, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    ASSERT_NE(shown, nullptr);
    std::set<unsigned long> pixels;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) pixels.insert(XGetPixel(shown, x, y));
    XDestroyImage(shown);
    // All the picture's greys where the cells are free; a few where they are not.
    EXPECT_GT(pixels.size(), leave_free < 0 ? 100u : 2u);
    int coloured = 0;
    for (unsigned long p : pixels) {
      XColor c = query(d, info->visual.colormap, p);
      if (c.red != c.green || c.green != c.blue) ++coloured;
    }
    EXPECT_EQ(coloured, 0) << "of " << pixels.size() << " pixels";
    for (const CliColorEntry &e : info->std_colors) {
      XColor c = query(d, info->visual.colormap, e.pixel);
      EXPECT_TRUE(c.red == c.green && c.green == c.blue) << e.name;
    }
  });
  XCloseDisplay(other);
}

// -1: every free cell left free; 8: another client holds all but eight.
INSTANTIATE_TEST_SUITE_P(Environment, GreyScreen, ::testing::Values(-1, 8));

TEST(Environment, PrivateColormap) {
  xchild::ScreenKind kind = xchild::screen_kind();
  xchild::run([kind] {
    setenv("CV_CREATE_CMAP", "1", 1);
    testing::internal::CaptureStdout();
    CliNodeInfo *info = open_default();
    std::string out = testing::internal::GetCapturedStdout();
    unsetenv("CV_CREATE_CMAP");
    Display *d = info->display;
    Colormap def = DefaultColormap(d, DefaultScreen(d));
    if (kind.depth > 23) {
      EXPECT_EQ(out, "");
      EXPECT_EQ(info->private_cmap, 0);
      EXPECT_EQ(info->visual.colormap, def);
      return;
    }
    // Xvfb's default colormap holds a colour cube from pixel 2 on, which a
    // fresh colormap does not carry over: the colours are copied by hand.
    EXPECT_EQ(out,
              "\nCLI: XCopyColormapAndFree failed. Forcing copy of default cmap. 77 cells lost to system."
              "\nCLI: Created New Colormap as requested: class=3");
    EXPECT_EQ(info->private_cmap, 1);
    Colormap mine = info->visual.colormap;
    ASSERT_NE(mine, def);
    EXPECT_EQ(info->default_visual.colormap, def);
    Colormap shell_map = 0;
    XtVaGetValues(info->shell, XtNcolormap, &shell_map, nullptr);
    EXPECT_EQ(shell_map, mine);
    Display *other = XOpenDisplay(nullptr);
    for (unsigned long p = 0; p < 77; ++p) {
      XColor a = query(other, def, p), b = query(other, mine, p);
      EXPECT_EQ(a.red, b.red) << p;
      EXPECT_EQ(a.green, b.green) << p;
      EXPECT_EQ(a.blue, b.blue) << p;
    }
    // The first 77 cells stay taken; the program's own colours come after.
    for (const CliColorEntry &e : info->std_colors) EXPECT_GE(e.pixel, 77u) << e.name;
    EXPECT_EQ(query(other, mine, info->std_colors[24].pixel).green, 65535);   // LIME
    unsigned long q = 0;
    ASSERT_TRUE(XAllocColorCells(other, mine, False, nullptr, 0, &q, 1));
    EXPECT_GE(q, 77u);
    EXPECT_EQ(held_pixels(info).count(q), 0u);
    XCloseDisplay(other);
  });
}
