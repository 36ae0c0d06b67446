// Colour cells on a real server, watched from a second client the way
// another program on the screen sees them: shared and private cells, the
// nearest colour once the colormap is full, the cube and lock modes, and
// every cell given back at the end. Runs on a 24-bit TrueColor screen, an
// 8-bit PseudoColor screen and a 24-bit DirectColor screen (pixels far above
// the 256 colormap entries).
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include "tests/lib/xchild.h"

#include <X11/Intrinsic.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "lib/colorcell.h"
#include "lib/display.h"

namespace {

int argc_ = 1;
char arg0_[] = "colorcell_xtest";
char *argv_[] = {arg0_, nullptr};

// What the program sent is on the server before another client looks.
Display *program = nullptr;
void sync_program() {
  if (program) XSync(program, False);
}

CliNodeInfo *open_with_mode(const char *mode) {
  if (mode) setenv("CV_COLOR_MODE", mode, 1);
  CliNodeInfo *info = CVXopen("CORVANE", nullptr, &argc_, argv_);
  unsetenv("CV_COLOR_MODE");
  program = info->display;
  return info;
}

XColor rgb(unsigned short r, unsigned short g, unsigned short b) {
  XColor c{};
  c.red = r;
  c.green = g;
  c.blue = b;
  c.flags = DoRed | DoGreen | DoBlue;
  return c;
}

XColor query(Display *d, Colormap map, unsigned long pixel) {
  sync_program();
  XColor c{};
  c.pixel = pixel;
  XQueryColor(d, map, &c);
  return c;
}

// Every cell another client can take now, given back at once.
std::vector<unsigned long> free_cells(Display *other, Colormap map) {
  sync_program();
  std::vector<unsigned long> got;
  unsigned long p;
  while (XAllocColorCells(other, map, False, nullptr, 0, &p, 1)) got.push_back(p);
  if (!got.empty()) XFreeColors(other, map, got.data(), static_cast<int>(got.size()), 0);
  XSync(other, False);
  return got;
}

// Another client takes every free cell and keeps them.
void fill_colormap(Display *other, Colormap map) {
  unsigned long p;
  while (XAllocColorCells(other, map, False, nullptr, 0, &p, 1)) {
  }
  XSync(other, False);
}

bool skip_unless(int vclass) { return xchild::screen_kind().vclass != vclass; }

}  // namespace

TEST(StaticVisual, EveryRequestGetsASharedCell) {
  if (skip_unless(TrueColor)) GTEST_SKIP() << "TrueColor only";
  xchild::run([] {
    CliNodeInfo *info = open_with_mode(nullptr);
    Display *d = info->display;
    const XVisualInfo &v = info->visual.info;
    CliPixelList list;
    XColor c = rgb(65535, 0, 0);
    EXPECT_EQ(CLIBgetColorCell(d, &c, &list, 0), 1);
    EXPECT_EQ(c.pixel, v.red_mask);
    c = rgb(0, 0x8000, 65535);
    EXPECT_EQ(CLIBgetColorCell(d, &c, &list, 1), 1);
    if (v.green_mask == 0xff00 && v.blue_mask == 0xff) {
      EXPECT_EQ(c.pixel, 0x80ffu);
    }
    EXPECT_EQ(query(d, info->visual.colormap, c.pixel).blue, 65535);
    EXPECT_EQ(list.count, 2);
    // The same request again: the last answer.
    XColor again = c;
    EXPECT_EQ(CLIBgetColorCell(d, &again, &list, 1), 3);
    EXPECT_EQ(again.pixel, c.pixel);
    // Nothing to give back on a static colormap: the list is only emptied.
    CLIBdeallocateColors(d, &list);
    EXPECT_EQ(list.count, 0);
    CLIBdeallocateAllColors(d);
  });
}

TEST(DynamicVisual, SharedAndPrivateCells) {
  if (skip_unless(PseudoColor)) GTEST_SKIP() << "PseudoColor only";
  xchild::run([] {
    CliNodeInfo *info = open_with_mode(nullptr);
    Display *d = info->display;
    Colormap map = info->visual.colormap;
    Display *other = XOpenDisplay(nullptr);
    CliPixelList list;

    XColor s = rgb(0x1200, 0x3400, 0x5600);
    ASSERT_EQ(CLIBgetColorCell(d, &s, &list, 1), 1);
    // A shared cell: another client asking for the colour gets the same one.
    XColor theirs = rgb(0x1200, 0x3400, 0x5600);
    ASSERT_TRUE(XAllocColor(other, map, &theirs));
    EXPECT_EQ(theirs.pixel, s.pixel);

    XColor p = rgb(0x6500, 0x4300, 0x2100);
    ASSERT_EQ(CLIBgetColorCell(d, &p, &list, 0), 2);
    XColor seen = query(other, map, p.pixel);
    EXPECT_EQ(seen.red >> 8, 0x65);
    EXPECT_EQ(seen.green >> 8, 0x43);
    // A private cell is not handed to anyone else.
    theirs = rgb(0x6500, 0x4300, 0x2100);
    ASSERT_TRUE(XAllocColor(other, map, &theirs));
    EXPECT_NE(theirs.pixel, p.pixel);
    EXPECT_EQ(list.count, 2);

    // Given back: the private cell is free again for others.
    std::size_t before = free_cells(other, map).size();
    CLIBdeallocateColors(d, &list);
    EXPECT_EQ(list.count, 0);
    std::vector<unsigned long> after = free_cells(other, map);
    EXPECT_EQ(after.size(), before + 1);
    EXPECT_EQ(std::set<unsigned long>(after.begin(), after.end()).count(p.pixel), 1u);
    XCloseDisplay(other);
  });
}

TEST(DynamicVisual, FullColormapGivesTheNearestColour) {
  if (skip_unless(PseudoColor)) GTEST_SKIP() << "PseudoColor only";
  xchild::run([] {
    CliNodeInfo *info = open_with_mode(nullptr);
    Display *d = info->display;
    Colormap map = info->visual.colormap;
    Display *other = XOpenDisplay(nullptr);
    fill_colormap(other, map);
    CLIBloadup_ctable(d, &info->sets[0].count);   // what the map holds now
    std::vector<XColor> all(256);
    for (unsigned long i = 0; i < 256; ++i) all[i] = query(other, map, i);

    struct {
      unsigned short r, g, b;
    } cases[] = {{0x1000, 0x5000, 0x2000}, {0xfe00, 0x0100, 0x0100}, {0x8000, 0x8000, 0x8000}, {1, 2, 3}};
    for (const auto &k : cases) {
      XColor c = rgb(k.r, k.g, k.b);
      EXPECT_EQ(CLIBgetColorCell(d, &c, &info->sets[0], 1), 3);
      ASSERT_LT(c.pixel, 256u);
      unsigned got = CLIBcolor_distance(all[c.pixel], k.r, k.g, k.b);
      for (const XColor &e : all) EXPECT_LE(got, CLIBcolor_distance(e, k.r, k.g, k.b));
      EXPECT_EQ(c.red >> 8, all[c.pixel].red >> 8);
    }
    EXPECT_EQ(info->sets[0].count, 0);
    XCloseDisplay(other);
  });
}

TEST(DynamicVisual, Static125Cube) {
  if (skip_unless(PseudoColor)) GTEST_SKIP() << "PseudoColor only";
  xchild::run([] {
    testing::internal::CaptureStderr();
    CliNodeInfo *info = open_with_mode("static125");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ".\n");
    ASSERT_EQ(info->color_mode, CLI_MODE_STATIC125);
    Display *d = info->display;
    Colormap map = info->visual.colormap;
    Display *other = XOpenDisplay(nullptr);
    for (int k = 0; k < 125; ++k) {
      XColor want{};
      CLIBcube_entry(125, k, &want);
      XColor seen = query(other, map, info->cube_base + static_cast<unsigned long>(k));
      EXPECT_EQ(seen.red >> 8, want.red >> 8) << k;
      EXPECT_EQ(seen.green >> 8, want.green >> 8) << k;
      EXPECT_EQ(seen.blue >> 8, want.blue >> 8) << k;
    }
    // No request takes a cell: what others can take stays the same.
    std::size_t free_before = free_cells(other, map).size();
    CliPixelList list;
    XColor c = rgb(0, 65535, 0);
    EXPECT_EQ(CLIBgetColorCell(d, &c, &list, 1), 3);
    EXPECT_EQ(c.pixel, info->cube_base + 15 + 4 * 25);
    c = rgb(0x1234, 0x5678, 0x9abc);
    EXPECT_EQ(CLIBgetColorCell(d, &c, &list, 0), 3);
    EXPECT_GE(c.pixel, info->cube_base);
    EXPECT_LT(c.pixel, info->cube_base + 125);
    EXPECT_EQ(free_cells(other, map).size(), free_before);
    EXPECT_EQ(info->std_colors[24].pixel, info->cube_base + 15 + 4 * 25);   // LIME
    CLIBdeallocateAllColors(d);
    EXPECT_EQ(free_cells(other, map).size(), free_before + 125);
    XCloseDisplay(other);
  });
}

TEST(DynamicVisual, Static225NeedsMoreThanTheServerHas) {
  if (skip_unless(PseudoColor)) GTEST_SKIP() << "PseudoColor only";
  xchild::run([] {
    // Xvfb keeps a colour cube of its own in the default colormap, leaving
    // fewer than 225 free cells. The line says how many, as another client
    // counts them, and what to set instead.
    Display *other = XOpenDisplay(nullptr);
    const std::size_t have = free_cells(other, DefaultColormap(other, DefaultScreen(other))).size();
    XCloseDisplay(other);
    ASSERT_LT(have, 225u);
    testing::internal::CaptureStderr();
    CliNodeInfo *info = open_with_mode("STATIC225");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\n1 load default map Alloc cels 225 FAILED to alloc cells\n!"
              "\nCV_COLOR_MODE=STATIC225 needs 225 free colour cells, one after the other, in the colormap; it has " +
                  std::to_string(have) +
                  " free, so colours are allocated as without CV_COLOR_MODE.\n"
                  "Set CV_COLOR_MODE=STATIC125 (a cube of 125 cells) instead, or end the programs that hold colour "
                  "cells of the display; an 8-bit Xvfb never has 225 free.\n");
    EXPECT_EQ(info->color_mode, CLI_MODE_NORMAL);
    EXPECT_EQ(info->custom_colors[0].state, 2);
  });
}

TEST(DynamicVisual, LockBottom128HoldsTheUpperHalf) {
  if (skip_unless(PseudoColor)) GTEST_SKIP() << "PseudoColor only";
  xchild::run([] {
    testing::internal::CaptureStdout();
    CliNodeInfo *info = open_with_mode("LOCK_BOTTOM_128");
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(info->color_mode, CLI_MODE_LOCK_BOTTOM_128);
    EXPECT_EQ(out.rfind("\nSuccessfully Locked Bottom 128 colors !!!\n", 0), 0u);
    Display *d = info->display;
    Colormap map = info->visual.colormap;
    Display *other = XOpenDisplay(nullptr);
    for (const CliColorEntry &e : info->std_colors) EXPECT_LT(e.pixel, 128u) << e.name;
    for (unsigned long p : free_cells(other, map)) EXPECT_LT(p, 128u);
    CliPixelList list;
    for (int i = 0; i < 80; ++i) {
      XColor c = rgb(static_cast<unsigned short>(i * 800), 0x4000, 0x2000);
      CLIBgetColorCell(d, &c, &list, 0);
      EXPECT_LT(c.pixel, 128u) << i;
    }
    CLIBdeallocateAllColors(d);
    std::vector<unsigned long> after = free_cells(other, map);
    std::set<unsigned long> s(after.begin(), after.end());
    for (unsigned long p = 128; p < 256; ++p) EXPECT_EQ(s.count(p), 1u) << p;
    XCloseDisplay(other);
  });
}

TEST(DynamicVisual, EveryCellIsGivenBackAtTheEnd) {
  // (DirectColor takes no cells at all: see DirectColorColoursComeFromTheRamp.)
  if (skip_unless(PseudoColor)) GTEST_SKIP() << "PseudoColor only";
  xchild::run([] {
    Display *other = XOpenDisplay(nullptr);
    Colormap map = DefaultColormap(other, DefaultScreen(other));
    std::size_t fresh = free_cells(other, map).size();
    CliNodeInfo *info = open_with_mode(nullptr);
    Display *d = info->display;
    for (int i = 0; i < 30; ++i) {
      XColor c = rgb(static_cast<unsigned short>(i * 2000 + 7), 0x1111, static_cast<unsigned short>(i * 99));
      CLIBgetColorCell(d, &c, &info->sets[i % 3], i % 2);
    }
    CLIBset_lock_mode(d, 1);
    XColor c = rgb(0x4242, 0x4242, 0x4243);
    EXPECT_EQ(CLIBgetColorCell(d, &c, &info->sets[1], 0), 2);
    CLIBdeallocateColors(d, &info->sets[1]);   // held by the lock
    EXPECT_LT(free_cells(other, map).size(), fresh - 60);
    CLIBdeallocateAllColors(d);
    EXPECT_EQ(free_cells(other, map).size(), fresh);
    XCloseDisplay(other);
  });
}

TEST(DynamicVisual, DirectColorColoursComeFromTheRamp) {
  if (skip_unless(DirectColor)) GTEST_SKIP() << "DirectColor only";
  xchild::run([] {
    Display *other = XOpenDisplay(nullptr);
    Colormap map = DefaultColormap(other, DefaultScreen(other));
    CliNodeInfo *info = open_with_mode(nullptr);
    Display *d = info->display;
    ASSERT_EQ(info->visual.map_entries, 256);
    // The set-up left a linear ramp in every free cell and took none: a
    // cell of the program's own would overwrite what pictures are shown
    // through.
    std::size_t fresh = free_cells(other, map).size();
    EXPECT_GE(fresh, 250u);
    // (Entries 0 and 1 of each channel are the server's own.)
    for (unsigned long i : {2ul, 128ul, 255ul}) {
      XColor seen = query(other, map, i << 16 | i << 8 | i);
      EXPECT_EQ(seen.red, i * 257) << i;
      EXPECT_EQ(seen.green, i * 257) << i;
      EXPECT_EQ(seen.blue, i * 257) << i;
    }
    unsigned long highest = 0;
    for (int i = 0; i < 300; ++i) {
      XColor c = rgb(static_cast<unsigned short>(i * 200), static_cast<unsigned short>(65535 - i * 150), 0x3000);
      EXPECT_EQ(CLIBgetColorCell(d, &c, &info->sets[0], 0), 3) << i;
      if (c.pixel > highest) highest = c.pixel;
      // The pixel shows on the server exactly the colour answered, and that
      // is the asked colour to the nearest value held (one step of the ramp,
      // two where the server holds an entry).
      XColor seen = query(other, map, c.pixel);
      EXPECT_EQ(seen.red, c.red) << i;
      EXPECT_EQ(seen.green, c.green) << i;
      EXPECT_EQ(seen.blue, c.blue) << i;
      EXPECT_NEAR(c.red, i * 200, 257) << i;
      EXPECT_NEAR(c.green, 65535 - i * 150, 257) << i;
    }
    EXPECT_GT(highest, 255u);   // a pixel made of three indexes
    for (unsigned short v : {0, 65535}) {
      XColor c = rgb(v, v, v);
      CLIBgetColorCell(d, &c, nullptr, 1);
      XColor seen = query(other, map, c.pixel);
      EXPECT_EQ(seen.red, v);
      EXPECT_EQ(seen.green, v);
      EXPECT_EQ(seen.blue, v);
    }
    EXPECT_EQ(free_cells(other, map).size(), fresh);
    CLIBdeallocateAllColors(d);
    EXPECT_EQ(free_cells(other, map).size(), fresh);
    XCloseDisplay(other);
  });
}
