// Smart-text palettes at depth 8: the cells a page's palette takes while it
// is drawn are given back afterwards (counted by a second client), a second
// page with other colours draws in its own, and a page shown on a second
// display draws with that display's colours and stipple.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include <X11/Intrinsic.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lib/display.h"
#include "tests/support/smtwriter.h"
#include "tests/support/testkit.h"
#include "text/colorlib.h"
#include "text/smarttext.h"
#include "text/smtread.h"

namespace {

int argc_ = 1;
char arg0_[] = "palette_d8";
char *argv_[] = {arg0_, nullptr};

char *no_variables(const char *, int) { return nullptr; }

// Palette colours: k 0 black, 1 white, the rest from a seed, 8-bit exact.
std::vector<smtw::Rgb> palette(int seed) {
  std::vector<smtw::Rgb> v;
  for (int k = 0; k < 66; ++k) {
    if (k < 2) {
      int c = k ? 65535 : 0;
      v.push_back({c, c, c});
    } else {
      v.push_back({(k * 37 + seed) % 256 * 257, (k * 91 + seed) % 256 * 257, (k * 53 + seed) % 256 * 257});
    }
  }
  return v;
}

// One block: background 9, shadow 7 (stippled) of depth 4.
std::string page_file(int seed) {
  smtw::Block b;
  b.x = 10;
  b.y = 10;
  b.width = 60;
  b.height = 40;
  b.background = 9;
  b.border_color = 12;
  b.border_width = 2;
  b.shadow_style = 7;
  b.shadow_depth = 4;
  b.text = "Cells\n";
  return smtw::palette(palette(seed)) + smtw::page("p", 0, 0, {b});
}

struct Target {
  Display *d;
  Pixmap p;
  GC gc;
  explicit Target(Display *display) : d(display) {
    p = XCreatePixmap(d, DefaultRootWindow(d), 100, 80, static_cast<unsigned>(DefaultDepth(d, 0)));
    gc = XCreateGC(d, p, 0, nullptr);
  }
  ~Target() {
    XFreeGC(d, gc);
    XFreePixmap(d, p);
  }
  int show(const std::string &path) {
    int r = RUNsmart_text_display(d, p, gc, path.c_str(), 0, 0, "p", nullptr, nullptr);
    XSync(d, False);
    return r;
  }
  // The colour a pixel of the drawing shows, 8 bits a channel.
  smtw::Rgb at(int x, int y) {
    XImage *im = XGetImage(d, p, x, y, 1, 1, AllPlanes, ZPixmap);
    XColor c{};
    c.pixel = XGetPixel(im, 0, 0);
    XDestroyImage(im);
    XQueryColor(d, DefaultColormap(d, 0), &c);
    return {c.red >> 8, c.green >> 8, c.blue >> 8};
  }
};

bool same8(const smtw::Rgb &a, const smtw::Rgb &b) { return a.r >> 8 == b.r && a.g >> 8 == b.g && a.b >> 8 == b.b; }

// Cells another client can still take, given back at once.
int free_cells(Display *other) {
  Colormap map = DefaultColormap(other, 0);
  std::vector<unsigned long> got;
  unsigned long px;
  while (XAllocColorCells(other, map, False, nullptr, 0, &px, 1)) got.push_back(px);
  if (!got.empty()) XFreeColors(other, map, got.data(), static_cast<int>(got.size()), 0);
  XSync(other, False);
  return static_cast<int>(got.size());
}

TEST(Palette8, CellsGoBackAndEachPageDrawsInItsColours) {
  CliNodeInfo *info = CVXopen("CORVANE", nullptr, &argc_, argv_);
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(DefaultVisual(info->display, 0)->c_class, PseudoColor);
  smt_host.translate = no_variables;
  testkit::TempDir dir;
  std::string one = dir.file("one.txt"), two = dir.file("two.txt");
  testkit::write_file(one, page_file(0));
  testkit::write_file(two, page_file(101));
  Display *other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);

  Target t(info->display);
  ASSERT_EQ(t.show(one), SMT_SHOWN);   // fonts and standard colours settle
  int before = free_cells(other);
  ASSERT_EQ(t.show(one), SMT_SHOWN);
  EXPECT_TRUE(same8(palette(0)[9], t.at(30, 30)));   // the block's background
  EXPECT_TRUE(same8(palette(0)[0], t.at(69, 48)));   // a set pixel of the stippled shadow
  EXPECT_EQ(free_cells(other), before);
  ASSERT_EQ(t.show(two), SMT_SHOWN);
  EXPECT_TRUE(same8(palette(101)[9], t.at(30, 30)));
  EXPECT_EQ(free_cells(other), before);
  XCloseDisplay(other);
}

TEST(Palette8, SecondDisplayDrawsWithItsOwnColours) {
  CliNodeInfo *info = CVXopen("CORVANE", nullptr, &argc_, argv_);
  smt_host.translate = no_variables;
  testkit::TempDir dir;
  std::string one = dir.file("one.txt");
  testkit::write_file(one, page_file(7));
  testkit::XServer second("640x480x8");  // a second display
  ASSERT_FALSE(second.name().empty());
  Display *d2 = XOpenDisplay(second.name().c_str());
  ASSERT_NE(d2, nullptr);
  // The second server's colormap is filled differently, so the same colour
  // has another pixel there.
  XColor filler{};
  filler.red = 1234;
  XAllocColor(d2, DefaultColormap(d2, 0), &filler);

  Target first(info->display);
  ASSERT_EQ(first.show(one), SMT_SHOWN);
  ColorLibTable *table1 = ColorTable;
  Target t2(d2);
  ASSERT_EQ(t2.show(one), SMT_SHOWN);
  EXPECT_NE(ColorTable, table1);
  EXPECT_TRUE(same8(palette(7)[9], t2.at(30, 30)));
  EXPECT_TRUE(same8(palette(7)[0], t2.at(69, 48)));
  // And the first display still draws right after the second.
  ASSERT_EQ(first.show(one), SMT_SHOWN);
  EXPECT_TRUE(same8(palette(7)[9], first.at(30, 30)));
  XCloseDisplay(d2);
}

}  // namespace
