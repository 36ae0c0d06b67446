// System colours on a real server: start-up's fixed colours and caret GC,
// colour texts turned into pixels (standard names, X names, numbers) as the
// colormap shows them, the run time's picture colours given back, and the
// monochrome rules on a two-entry colormap kept in memory. Runs at depth 24
// and at depth 8.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include "tests/lib/fakecmap.h"

#include <X11/Intrinsic.h>

#include <set>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/report.h"
#include "core/var.h"
#include "icons/syscolor.h"
#include "lib/colorcell.h"
#include "lib/display.h"
#include "lib/xutil.h"

namespace {

// Opened once by SetUpTestSuite and then shared by the tests: the colormap, the fixed colours in
// std_colors and the allocation list sets[0] carry over from one test to the next. Tests that
// change hardware.cmap_size put the old value back for the same reason.
CliNodeInfo *info = nullptr;

// Asks the server what colour the pixel shows, so tests can compare colours instead of pixel
// numbers, which differ between visuals. Components come back as 16-bit values; callers shift them
// right by 8 to compare 8-bit ones.
XColor shown(unsigned long pixel) {
  XSync(top_display, False);
  XColor c{};
  c.pixel = pixel;
  XQueryColor(top_display, info->visual.colormap, &c);
  return c;
}

class SysColor : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "syscolor_xtest";
    static char *argv[] = {name, nullptr};
    info = CVXopen("CORVANE", nullptr, &argc, argv);
    top_level = info->shell;
    CVset_main_shell(top_level);
    AppContext = AC = info->app;
    CVset_main_context(info->app);
    top_display = info->display;
    top_screen = info->screen;
    top_screen_num = info->screen_num;
    // Has to precede cv__set_colors, which takes no arguments and works from the globals set here,
    // this size included.
    hardware.cmap_size = static_cast<std::uint16_t>(info->visual.map_entries);
    cv__set_colors();
  }
};

}  // namespace

TEST_F(SysColor, StartUpFixesTheRunTimesColours) {
  XGCValues v{};
  // Only the fields named in the mask are filled in, so a value checked below must have its bit
  // here.
  ASSERT_TRUE(XGetGCValues(top_display, CURSOR_GC, GCFunction | GCLineWidth | GCLineStyle | GCCapStyle | GCJoinStyle, &v));
  // Inverting makes a second draw at the same place restore the pixels, which lets a caret be
  // removed without saving what lay under it.
  EXPECT_EQ(v.function, GXinvert);
  EXPECT_EQ(v.line_width, 2);
  EXPECT_EQ(v.line_style, LineSolid);
  EXPECT_EQ(v.cap_style, CapButt);
  EXPECT_EQ(v.join_style, JoinMiter);
  EXPECT_STREQ(sv[SV_DISPLAY_DEPTH].current, std::to_string(DefaultDepth(top_display, top_screen_num)).c_str());
  EXPECT_EQ(hardware.cmap_size, info->visual.map_entries);
  // Each run-time colour must be the very pixel at its place in std_colors, not merely a similar
  // colour.
  struct {
    unsigned long pixel;
    int index;
  } fixed[] = {{CV_LIB_BLACK, 47}, {CV_LIB_WHITE, 0},     {CV_LIB_RED, 32},       {CV_LIB_GREEN, 24},
               {CV_LIB_BLUE, 43},  {CV_LIB_FIREBRICK, 38}, {CV_LIB_LIGHTGREY, 8}, {CV_LIB_LIGHTBLUE, 21}};
  for (const auto &f : fixed) EXPECT_EQ(f.pixel, info->std_colors[f.index].pixel) << f.index;
  EXPECT_EQ(shown(CV_LIB_GREEN).green, 65535);

  // A two-entry colormap counts as none.
  hardware.cmap_size = 2;
  // Run again because the size is judged during this call: 2 goes in and 0 comes out.
  cv__set_colors();
  EXPECT_EQ(hardware.cmap_size, 0);
  // The real size goes back, since the later tests look up colours in the full colormap.
  hardware.cmap_size = static_cast<std::uint16_t>(info->visual.map_entries);
}

TEST_F(SysColor, ColourTextsBecomePixels) {
  XColor orchid{}, exact{};
  // The last argument receives the colour the screen can really show, which is what the "orchid"
  // case compares with; the exact database value is not used.
  ASSERT_TRUE(XLookupColor(top_display, info->visual.colormap, "orchid", &exact, &orchid));
  struct {
    const char *text;
    unsigned r, g, b;   // 8-bit colour the pixel shows
  } cases[] = {
      {"255,0,0", 255, 0, 0},
      {"256,0,0", 0, 0, 0},       // only the low 8 bits count
      {"255", 255, 0, 0},         // missing numbers are 0
      {"0, 0, 255", 0, 0, 255},
      {"@", 0, 0, 0},
      {"@count", 0, 0, 0},
      {"0,255,0,extra", 0, 255, 0},
      {"LTGRAY", 0xc0, 0xc0, 0xc0},
      {"orchid", orchid.red / 256u, orchid.green / 256u, orchid.blue / 256u},
      {"#102030", 0x10, 0x20, 0x30},
  };
  for (const auto &c : cases) {
    // Comparing the shown colour, not the pixel, lets one table serve both depths. For "256,0,0"
    // the red number is 256 & 255 = 0, so the pixel must show black.
    XColor s = shown(cv__find_color(top_display, c.text));
    EXPECT_EQ(s.red >> 8, c.r) << c.text;
    EXPECT_EQ(s.green >> 8, c.g) << c.text;
    EXPECT_EQ(s.blue >> 8, c.b) << c.text;
  }
  // Standard names: letter case and blanks do not count.
  for (const char *name : {"LIME", "lime", "LiMe"}) EXPECT_EQ(cv__find_color(top_display, name), info->std_colors[24].pixel);
  // With the blank dropped and case ignored, "lt gray" becomes LTGRAY and yields the same standard
  // pixel, index 8.
  EXPECT_EQ(cv__find_color(top_display, "lt gray"), info->std_colors[8].pixel);
  EXPECT_EQ(cv__find_color(top_display, "Navy"), info->std_colors[46].pixel);
}

TEST_F(SysColor, UnknownNameIsReportedAndBlack) {
  // The lookup still returns a usable pixel, the standard black at index 47, so a caller needs no
  // error branch; the failure shows only in CVerr_text. A null name gives the same black.
  EXPECT_EQ(cv__find_color(top_display, "nosuchcolour"), info->std_colors[47].pixel);
  EXPECT_STREQ(CVerr_text, "\nFindColor Error : Bad Color Name 'nosuchcolour'\n");
  EXPECT_EQ(cv__find_color(top_display, nullptr), info->std_colors[47].pixel);
}

TEST_F(SysColor, ColourNumbers) {
  XColor c{};
  // An empty text yields 0, while a text with at least one number yields 3 even if numbers are
  // missing, as "300,-1" shows.
  EXPECT_EQ(colorStringToCoord("", &c, 3), 0);
  EXPECT_EQ(colorStringToCoord("1,2,3", &c, 3), 3);
  // An 8-bit number n widens to n * 257, so that 255 becomes exactly 65535 and 1 becomes 257.
  EXPECT_EQ(c.red, 257);
  EXPECT_EQ(c.green, 514);
  EXPECT_EQ(c.blue, 771);
  EXPECT_EQ(colorStringToCoord("300,-1", &c, 3), 3);
  // 300 keeps its low 8 bits, 300 - 256 = 44, giving 44 * 257 = 11308. In the same way -1 becomes
  // 255, hence 65535, and the missing blue stays 0.
  EXPECT_EQ(c.red, 44 * 257);
  EXPECT_EQ(c.green, 65535);
  EXPECT_EQ(c.blue, 0);
}

TEST_F(SysColor, PictureColoursAreGivenBack) {
  CliPixelList &set0 = info->sets[0];
  // Starting from zero makes the counts below reflect only this test's allocations, whatever
  // earlier tests left in the list.
  set0.count = 0;
  XColor c{};
  c.red = 0x1300;
  c.green = 0x2400;
  c.blue = 0x3500;
  c.flags = DoRed | DoGreen | DoBlue;
  EXPECT_EQ(cv__best_color_match(top_display, &c), 1);
  EXPECT_EQ(shown(c.pixel).green >> 8, 0x24);
  // Only dynamic visuals have cells that a client can own, so the check through a second client
  // makes sense there alone; otherwise the list count is the evidence.
  bool dynamic = CLIBdynamic_class(info->visual.vclass);
  EXPECT_EQ(set0.count, 1);
  if (dynamic) {
    // A private cell: another client can have it once it is given back.
    Display *other = XOpenDisplay(nullptr);
    // Lists the cells nobody holds: the second client takes cells one by one until the server
    // refuses, then returns them. The first sync makes the server handle our pending frees before
    // the other connection asks; the last one makes the cells available again before the next
    // call.
    auto free_now = [&] {
      XSync(top_display, False);
      std::vector<unsigned long> got;
      unsigned long p;
      while (XAllocColorCells(other, info->visual.colormap, False, nullptr, 0, &p, 1)) got.push_back(p);
      if (!got.empty()) XFreeColors(other, info->visual.colormap, got.data(), static_cast<int>(got.size()), 0);
      XSync(other, False);
      return std::set<unsigned long>(got.begin(), got.end());
    };
    // Still held by the run time, so the other client cannot get it; after deallocate_pcx_colors
    // the same pixel must turn up among the free ones.
    EXPECT_EQ(free_now().count(c.pixel), 0u);
    deallocate_pcx_colors(top_display);
    EXPECT_EQ(set0.count, 0);
    EXPECT_EQ(free_now().count(c.pixel), 1u);
    XCloseDisplay(other);
  } else {
    deallocate_pcx_colors(top_display);
    EXPECT_EQ(set0.count, 0);
  }
  // Colours given as numbers enter the same list as picture colours, and loadup_ctable empties it
  // just as deallocate_pcx_colors does.
  cv__find_color(top_display, "1,2,3");
  EXPECT_EQ(set0.count, 1);
  loadup_ctable(top_display);
  EXPECT_EQ(set0.count, 0);
}

TEST_F(SysColor, ColourOfAPixel) {
  XColor *c = returncolorstruct(CV_LIB_RED);
  EXPECT_EQ(c->red >> 8, 0xff);
  EXPECT_EQ(c->green, 0);
  // A pixel the colormap does not have reads as black instead of ending the
  // program with a protocol error.
  c = returncolorstruct(1ul << 30);
  EXPECT_EQ(c->red, 0);
}

TEST_F(SysColor, MonochromeRules) {
  fakecmap::Map &m = fakecmap::new_map(StaticGray, 2);
  CliNodeInfo *mono = fakecmap::open(m, 1);
  std::uint16_t saved = hardware.cmap_size;
  // Size 0 is what cv__set_colors stores for a two-entry colormap, and it is what selects the
  // monochrome rules.
  hardware.cmap_size = 0;
  unsigned long white = mono->std_colors[0].pixel, black = mono->std_colors[47].pixel;
  // Were the two pixels equal, the cases below could not tell black from white.
  ASSERT_NE(white, black);
  // A name gives white unless it is black in either letter case, even a name nobody knows. Numbers
  // and "@" give black, so "255,255,255" comes out black too.
  struct {
    const char *text;
    unsigned long pixel;
  } cases[] = {
      {"BLACK", black}, {"black", black}, {"RED", white},       {"WHITE", white},
      {"nosuch", white}, {"255,255,255", black}, {"@", black}, {"0,0,0", black},
  };
  for (const auto &c : cases) EXPECT_EQ(cv__find_color(m.key(), c.text), c.pixel) << c.text;
  // The monochrome answers must come from the fixed colours without asking the colormap for a
  // shared colour or a cell.
  EXPECT_EQ(m.shared_calls + m.cell_calls, 0);
  hardware.cmap_size = saved;
}
