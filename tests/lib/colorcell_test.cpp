// The colour-cell policy below the X layer: the nearest-colour arithmetic and
// the cube layout as tables, and the allocation, reuse, release, lock and
// colour-mode rules on colormaps kept in memory (a monochrome screen and
// colormaps larger than 256 entries among them).
#include <gtest/gtest.h>

#include "tests/lib/fakecmap.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using fakecmap::Map;

XColor rgb(unsigned short r, unsigned short g, unsigned short b) {
  XColor c{};
  c.red = r;
  c.green = g;
  c.blue = b;
  c.flags = DoRed | DoGreen | DoBlue;
  return c;
}

// Each case opens its display with a given CV_COLOR_MODE (unset when null).
CliNodeInfo *open_with_mode(Map &m, const char *mode, int depth = 8) {
  if (mode) setenv("CV_COLOR_MODE", mode, 1);
  else unsetenv("CV_COLOR_MODE");
  CliNodeInfo *info = fakecmap::open(m, depth);
  unsetenv("CV_COLOR_MODE");
  return info;
}

}  // namespace

TEST(NearestColour, DistanceTable) {
  struct {
    XColor cand;
    unsigned short r, g, b;
    unsigned distance;
  } cases[] = {
      {rgb(1000, 2000, 3000), 1000, 2000, 3000, 0},
      // The shift truncates towards minus infinity: 255 above scores 0, 1 below -1.
      {rgb(255, 255, 255), 0, 0, 0, 0},
      {rgb(0, 0, 0), 1, 1, 1, 9},
      {rgb(256, 0, 0), 0, 0, 0, 3},
      {rgb(0, 256, 0), 0, 0, 0, 4},
      {rgb(0, 0, 256), 0, 0, 0, 2},
      {rgb(0, 0, 0), 256, 512, 768, 3 * 1 + 4 * 4 + 2 * 9},
      {rgb(0, 0, 0), 65535, 65535, 65535, 9 * 65536},
      {rgb(65535, 65535, 65535), 0, 0, 0, 9 * 255 * 255},
  };
  for (const auto &c : cases)
    EXPECT_EQ(CLIBcolor_distance(c.cand, c.r, c.g, c.b), c.distance) << c.r << "," << c.g << "," << c.b;
}

TEST(NearestColour, ChoosesTheSmallestDistanceEarliestFirst) {
  XColor cands[] = {rgb(0, 512, 0), rgb(512, 0, 0), rgb(0, 0, 512), rgb(0, 0, 512), rgb(0, 0, 0), rgb(0, 0, 0)};
  struct {
    int count;
    unsigned short r, g, b;
    int index;
  } cases[] = {
      {3, 0, 0, 0, 2},        // blue weighs least
      {2, 0, 0, 0, 1},        // red before green
      {4, 0, 0, 0, 2},        // a tie keeps the earlier
      {6, 0, 0, 0, 4},        // the first exact match ends the walk
      {6, 0, 512, 0, 0},
      {0, 0, 0, 0, 0},        // no candidate: the first entry
  };
  for (const auto &c : cases) EXPECT_EQ(CLIBnearest(cands, c.count, c.r, c.g, c.b), c.index) << c.count;
}

TEST(ColourCube, Layout) {
  struct {
    int n, k;
    unsigned short r, g, b;
  } cases[] = {
      {125, 0, 0, 0, 0},          {125, 1, 4681, 4681, 4681},  {125, 14, 65534, 65534, 65534},
      {125, 15, 0, 0, 0},         {125, 16, 16128, 0, 0},      {125, 19, 65280, 0, 0},
      {125, 20, 0, 0, 16128},     {125, 40, 0, 16128, 0},      {125, 124, 65280, 65280, 16128},
      {225, 40, 0, 7936, 0},      {225, 15 + 4 * 25, 0, 32512, 0},
      {225, 224, 65280, 65280, 16128},
  };
  for (const auto &c : cases) {
    XColor x{};
    CLIBcube_entry(c.n, c.k, &x);
    EXPECT_EQ(x.red, c.r) << c.n << " " << c.k;
    EXPECT_EQ(x.green, c.g) << c.n << " " << c.k;
    EXPECT_EQ(x.blue, c.b) << c.n << " " << c.k;
  }
}

TEST(ColourMode, NamesIgnoreCase) {
  EXPECT_EQ(CLIBcolor_mode("static125"), CLI_MODE_STATIC125);
  EXPECT_EQ(CLIBcolor_mode("Static225"), CLI_MODE_STATIC225);
  EXPECT_EQ(CLIBcolor_mode("lock_bottom_128"), CLI_MODE_LOCK_BOTTOM_128);
  EXPECT_EQ(CLIBcolor_mode("STATIC"), CLI_MODE_NORMAL);
  EXPECT_EQ(CLIBcolor_mode(""), CLI_MODE_NORMAL);
  EXPECT_EQ(CLIBcolor_mode(nullptr), CLI_MODE_NORMAL);
}

TEST(Scaling, ScaleRGBAndColourTexts) {
  unsigned short r = 255, g = 0x1280, b = 1;
  ScaleRGB(1, &r, &g, &b);
  EXPECT_EQ(r, 65535);
  EXPECT_EQ(g, 0x80 * 257);   // only the low 8 bits count
  EXPECT_EQ(b, 257);
  ScaleRGB(0, &r, &g, &b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0x80);
  EXPECT_EQ(b, 1);

  struct {
    int direction;
    const char *in, *out;
  } cases[] = {
      {1, "255,128,0", "65535,32896,0"},
      {0, "65535,32896,0", "255,128,0"},
      {1, "  1, 2,\t3", "257,514,771"},
      {1, "1,2,3,tail,more", "257,514,771,tail,more"},
      {1, "1,2,3 no comma tail", "257,514,771"},
      {1, "300,0,0", "11308,0,0"},
      {1, "RED", "RED"},
      {1, "1,2", "1,2"},
      {1, "", ""},
      {1, "1,2,3,0123456789012345678901234567890123456789", "257,514,771,012345678901234567890123456789012345"},
  };
  for (const auto &c : cases) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s", c.in);
    ScaleColorStr(c.direction, buf, sizeof buf);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
}

// A text that grows stays inside the buffer it is given: the numbers are
// written only when they fit, a tail is cut to fit.
TEST(Scaling, ColourTextsStayInTheirBuffer) {
  struct {
    const char *in;
    std::size_t size;
    const char *out;
  } cases[] = {
      {"0,-1,-1", 8, "0,-1,-1"},              // "0,255,255" needs 10 bytes
      {"0,-1,-1", 10, "0,255,255"},
      {"0,-1,-1,tail", 12, "0,255,255,t"},
      {"65535,65535,65535", 18, "255,255,255"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.in);
    char buf[32];
    std::memset(buf, '#', sizeof buf);
    std::memcpy(buf, c.in, std::strlen(c.in) + 1);
    ScaleColorStr(0, buf, c.size);
    EXPECT_STREQ(buf, c.out);
    for (std::size_t i = c.size; i < sizeof buf; ++i)
      if (i > std::strlen(c.in)) { EXPECT_EQ(buf[i], '#') << "byte " << i; }
  }
}

// --- Set-up of a display ---------------------------------------------------------

TEST(ColourSetUp, NamedColoursTakeCellsAndFreeCellsGetComplements) {
  Map &m = fakecmap::new_map(PseudoColor, 256);
  CliNodeInfo *info = open_with_mode(m, nullptr);
  EXPECT_EQ(info->color_mode, CLI_MODE_NORMAL);
  // Custom colours on private cells first, then the standard ones shared.
  for (int i = 0; i < CLI_CUSTOM_COLORS; ++i) {
    EXPECT_EQ(info->custom_colors[i].state, 2) << i;
    EXPECT_EQ(info->custom_colors[i].pixel, static_cast<unsigned long>(i));
    EXPECT_TRUE(m.cells[static_cast<std::size_t>(i)].writable);
  }
  for (int i = 0; i < CLI_STD_COLORS; ++i) {
    EXPECT_EQ(info->std_colors[i].state, 1) << i;
    EXPECT_STREQ(info->std_colors[i].name, cli_std_colors[i].name);
    EXPECT_EQ(info->std_colors[i].pixel, static_cast<unsigned long>(16 + i));
  }
  EXPECT_EQ(info->std_colors[3].color.red, 0xeaea);    // PLUM
  EXPECT_EQ(info->std_colors[3].color.green, 0xadad);
  EXPECT_EQ(info->custom_colors[14].color.blue, 0xffe1);
  EXPECT_EQ(m.ours(), 64);
  EXPECT_EQ(info->own_pixels.count, 64);
  // Every other cell was taken, given the complement of its mirror pixel's
  // colour (p XOR 255) and freed again.
  EXPECT_EQ(m.used(), 64);
  const XColor &c255 = m.cells[255].c;   // mirror 0: custom 0, #FFFFFFFFFFF1
  EXPECT_EQ(c255.red, 0);
  EXPECT_EQ(c255.green, 0);
  EXPECT_EQ(c255.blue, 0x000e);
  const XColor &c192 = m.cells[192].c;   // mirror 63: BLACK
  EXPECT_EQ(c192.red, 65535);
  const XColor &c100 = m.cells[100].c;   // mirror 155, still black then
  EXPECT_EQ(c100.green, 65535);
  const XColor &c150 = m.cells[150].c;   // mirror 105, complemented just before
  EXPECT_EQ(c150.green, 0);
  EXPECT_EQ(m.bad_requests, 0);
  // The pixel table knows what the colormap holds.
  EXPECT_EQ(info->pixel_table.size(), 256u);
  EXPECT_EQ(info->pixel_table[255].blue, 0x000e);
  EXPECT_EQ(info->pixel_table[16 + 3].red, 0xeaea);
}

TEST(ColourSetUp, MonochromeTakesNoCells) {
  Map &m = fakecmap::new_map(StaticGray, 2);
  CliNodeInfo *info = fakecmap::open(m, 1);
  EXPECT_EQ(m.shared_calls + m.cell_calls, 0);
  for (int i = 0; i < CLI_STD_COLORS; ++i) {
    EXPECT_EQ(info->std_colors[i].state, 0);
    EXPECT_EQ(info->std_colors[i].pixel, i == 0 ? info->white_pixel : info->black_pixel) << i;
    EXPECT_EQ(info->std_colors[i].color.red, i == 0 ? 65535 : 0);
  }
  for (int i = 0; i < CLI_CUSTOM_COLORS; ++i)
    EXPECT_EQ(info->custom_colors[i].pixel, i == 0 ? info->white_pixel : info->black_pixel) << i;
  EXPECT_STREQ(info->std_colors[47].name, "BLACK");

  // Requests on a static two-entry map are shared cells; a refusal gives white.
  CliPixelList list;
  XColor c = rgb(60000, 60000, 60000);
  EXPECT_EQ(CLIBgetColorCell(m.key(), &c, &list, 0), 1);
  EXPECT_EQ(c.pixel, 1u);
  m.refuse_shared = true;
  c = rgb(100, 100, 100);
  EXPECT_EQ(CLIBgetColorCell(m.key(), &c, &list, 0), 1);
  EXPECT_EQ(c.pixel, info->white_pixel);
  // Releasing on a two-entry map only forgets the list.
  int calls = m.cell_calls;
  CLIBdeallocateColors(m.key(), &list);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(m.cell_calls, calls);
  EXPECT_EQ(m.bad_requests, 0);
}

// --- Getting cells in normal mode --------------------------------------------------

class NormalMode : public ::testing::Test {
 protected:
  void SetUp() override {
    m = &fakecmap::new_map(PseudoColor, 256);
    info = open_with_mode(*m, nullptr);
    d = m->key();
  }
  Map *m = nullptr;
  CliNodeInfo *info = nullptr;
  Display *d = nullptr;
  CliPixelList list;
};

TEST_F(NormalMode, SharedPrivateAndReusedCells) {
  XColor c = rgb(1000, 2000, 3000);
  EXPECT_EQ(CLIBgetColorCell(d, &c, &list, 1), 1);
  unsigned long shared = c.pixel;
  EXPECT_FALSE(m->cells[shared].writable);
  // The same colour again: the last request, nothing added to the list.
  c = rgb(1000, 2000, 3000);
  EXPECT_EQ(CLIBgetColorCell(d, &c, &list, 1), 3);
  EXPECT_EQ(c.pixel, shared);
  EXPECT_EQ(list.count, 1);

  XColor p = rgb(5000, 6000, 7000);
  EXPECT_EQ(CLIBgetColorCell(d, &p, &list, 0), 2);
  EXPECT_TRUE(m->cells[p.pixel].writable);
  EXPECT_EQ(m->cells[p.pixel].c.green, 6000);
  EXPECT_EQ(list.count, 2);

  // An equal colour already held, asked after another one: reused.
  c = rgb(1000, 2000, 3000);
  EXPECT_EQ(CLIBgetColorCell(d, &c, &list, 0), 3);
  EXPECT_EQ(c.pixel, shared);
  // So is a named colour's cell.
  c = rgb(0xeaea, 0xadad, 0xeaea);
  EXPECT_EQ(CLIBgetColorCell(d, &c, &list, 1), 3);
  EXPECT_EQ(c.pixel, info->std_colors[3].pixel);
  EXPECT_EQ(list.count, 2);
  // Without a list nothing is recorded, yet the cell is held.
  c = rgb(9, 9, 9);
  EXPECT_EQ(CLIBgetColorCell(d, &c, nullptr, 1), 1);
  EXPECT_EQ(m->cells[c.pixel].refs, 1);
}

TEST_F(NormalMode, FullColormapGivesTheNearestColourUntilReopened) {
  XColor mine = rgb(40000, 0, 0);
  ASSERT_EQ(CLIBgetColorCell(d, &mine, &list, 0), 2);
  m->take_all_free();
  int before = m->cell_calls + m->shared_calls;
  XColor c = rgb(40100, 0, 0);
  EXPECT_EQ(CLIBgetColorCell(d, &c, &list, 1), 3);
  EXPECT_EQ(c.pixel, mine.pixel);
  EXPECT_EQ(c.red, 40000);   // the colour the cell has
  EXPECT_GT(m->cell_calls + m->shared_calls, before);
  // After a refusal no allocation is tried until allocation reopens.
  before = m->cell_calls + m->shared_calls;
  c = rgb(0, 0, 65535);
  EXPECT_EQ(CLIBgetColorCell(d, &c, &list, 1), 3);
  EXPECT_EQ(c.pixel, info->std_colors[43].pixel);   // BLUE
  EXPECT_EQ(m->cell_calls + m->shared_calls, before);
  // A release reopens it: the freed cell is had again.
  CLIBdeallocateColors(d, &list);
  EXPECT_EQ(m->cells[mine.pixel].refs, 0);
  c = rgb(1, 2, 3);
  EXPECT_EQ(CLIBgetColorCell(d, &c, &list, 0), 2);
  EXPECT_EQ(c.pixel, mine.pixel);
  // So does a refresh.
  c = rgb(7, 7, 7);
  EXPECT_EQ(CLIBgetColorCell(d, &c, &list, 0), 3);
  CLIBloadup_ctable(d, &list.count);
  EXPECT_EQ(list.count, 0);
  before = m->cell_calls + m->shared_calls;
  c = rgb(8, 8, 8);
  EXPECT_EQ(CLIBgetColorCell(d, &c, &list, 0), 3);
  EXPECT_GT(m->cell_calls + m->shared_calls, before);
}

TEST_F(NormalMode, ReleaseFreesListedCellsOnce) {
  XColor a = rgb(100, 0, 0), b = rgb(200, 0, 0), s = rgb(300, 0, 0);
  CLIBgetColorCell(d, &a, &list, 0);
  CLIBgetColorCell(d, &b, &list, 0);
  CLIBgetColorCell(d, &s, &list, 1);
  ASSERT_EQ(list.count, 3);
  std::size_t records = info->cells.size();
  // A pixel the library never took is skipped.
  CLIBlist_add(&list, 250);
  CLIBdeallocateColors(d, &list);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(m->cells[a.pixel].refs, 0);
  EXPECT_EQ(m->cells[b.pixel].refs, 0);
  EXPECT_EQ(m->cells[s.pixel].refs, 0);
  EXPECT_EQ(info->cells.size(), records - 3);
  EXPECT_EQ(m->bad_requests, 0);
  // Releasing again frees nothing twice.
  CLIBlist_add(&list, a.pixel);
  CLIBdeallocateColors(d, &list);
  EXPECT_EQ(m->bad_requests, 0);
}

TEST_F(NormalMode, LastAnswerDoesNotOutliveItsCell) {
  XColor c = rgb(12345, 0, 0);
  ASSERT_EQ(CLIBgetColorCell(d, &c, &list, 0), 2);
  unsigned long first = c.pixel;
  CLIBdeallocateColors(d, &list);
  m->take(first, 0, 65535, 0);   // another client takes the freed cell
  c = rgb(12345, 0, 0);
  EXPECT_EQ(CLIBgetColorCell(d, &c, &list, 0), 2);
  EXPECT_NE(c.pixel, first);
  EXPECT_EQ(m->cells[c.pixel].c.red, 12345);
}

TEST_F(NormalMode, LockModeHoldsCellsUntilItEnds) {
  CLIBset_lock_mode(d, 1);
  XColor p = rgb(1, 0, 0), s = rgb(2, 0, 0);
  ASSERT_EQ(CLIBgetColorCell(d, &p, &list, 0), 2);
  ASSERT_EQ(CLIBgetColorCell(d, &s, &list, 1), 1);
  // Refreshes keep the caller's count; releases free nothing.
  CLIBloadup_ctable(d, &list.count);
  EXPECT_EQ(list.count, 2);
  CLIBdeallocateColors(d, &list);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(m->cells[p.pixel].refs, 1);
  EXPECT_EQ(m->cells[s.pixel].refs, 1);
  // Ending the mode frees the private cells taken meanwhile; shared ones stay
  // until everything is released.
  CLIBset_lock_mode(d, 0);
  EXPECT_EQ(m->cells[p.pixel].refs, 0);
  EXPECT_EQ(m->cells[s.pixel].refs, 1);
  CLIBdeallocateAllColors(d);
  EXPECT_EQ(m->ours(), 0);
  EXPECT_EQ(m->bad_requests, 0);
}

TEST_F(NormalMode, EverythingIsReleasedAtTheEnd) {
  for (int i = 0; i < 40; ++i) {
    XColor c = rgb(static_cast<unsigned short>(i * 1000), 5, 5);
    CLIBgetColorCell(d, &c, &info->sets[0], i % 2);
  }
  CLIBset_lock_mode(d, 1);
  XColor c = rgb(1, 1, 1);
  CLIBgetColorCell(d, &c, &info->sets[1], 0);
  ASSERT_GT(m->ours(), 100);
  CLIBdeallocateAllColors(d);
  EXPECT_EQ(m->ours(), 0);
  EXPECT_EQ(m->bad_requests, 0);
  EXPECT_EQ(info->lock_mode, 0);
  // Lists that still name freed pixels free nothing again.
  CLIBdeallocateColors(d, &info->sets[0]);
  CLIBdeallocateColors(d, &info->own_pixels);
  EXPECT_EQ(m->bad_requests, 0);
}

TEST(GreyVisual, EveryComponentCarriesTheGreyLevel) {
  Map &m = fakecmap::new_map(GrayScale, 256);
  open_with_mode(m, nullptr);
  CliPixelList list;
  // Replaced before anything else, also for a colour already held.
  XColor c = rgb(65535, 0, 0);
  CLIBgetColorCell(m.key(), &c, &list, 1);
  EXPECT_EQ(c.red, 19660);
  EXPECT_EQ(c.green, 19660);
  EXPECT_EQ(c.blue, 19660);
  // Each product is divided on its own: 1, 1, 1 is grey 0, not 1.
  c = rgb(1, 1, 1);
  CLIBgetColorCell(m.key(), &c, &list, 1);
  EXPECT_EQ(c.green, 0);
  EXPECT_EQ(c.red, 0);
  // A private cell gets the grey level stored in all three components,
  // whatever the cell held before.
  unsigned long next = 0;
  while (m.cells[next].refs) ++next;
  unsigned short red_before = m.cells[next].c.red;
  c = rgb(static_cast<unsigned short>(red_before ^ 0xffff), 0, 60000);
  const unsigned short grey = static_cast<unsigned short>(60000 * 11 / 100 + (red_before ^ 0xffff) * 30 / 100);
  EXPECT_EQ(CLIBgetColorCell(m.key(), &c, &list, 0), 2);
  EXPECT_EQ(c.pixel, next);
  EXPECT_EQ(c.flags, DoRed | DoGreen | DoBlue);
  EXPECT_EQ(m.cells[next].c.red, grey);
  EXPECT_EQ(m.cells[next].c.green, grey);
  EXPECT_EQ(m.cells[next].c.blue, grey);
}

// --- Colour modes -------------------------------------------------------------------

TEST(ColourModes, Static125IsACubeThatNeverAllocates) {
  Map &m = fakecmap::new_map(PseudoColor, 256);
  m.take(0, 0, 0, 0);   // the cube starts at the first free cell
  testing::internal::CaptureStderr();
  CliNodeInfo *info = open_with_mode(m, "static125");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, ".\n");
  ASSERT_EQ(info->color_mode, CLI_MODE_STATIC125);
  EXPECT_EQ(info->cube_base, 1u);
  EXPECT_EQ(m.ours(), 125);
  EXPECT_EQ(m.cells[1 + 16].c.red, 16128);
  EXPECT_EQ(m.cells[1 + 124].c.green, 65280);
  // The named colours are cube colours, reused.
  EXPECT_EQ(info->std_colors[32].state, 3);
  EXPECT_EQ(info->std_colors[32].pixel, 1 + 19u);   // RED: red level 4
  EXPECT_EQ(info->std_colors[0].pixel, 1 + 14u);    // WHITE: the lightest grey
  int calls = m.cell_calls + m.shared_calls;
  CliPixelList list;
  XColor c = rgb(0, 0, 65535);
  EXPECT_EQ(CLIBgetColorCell(m.key(), &c, &list, 1), 3);
  EXPECT_EQ(c.pixel, 1 + 15 + 4 * 5u);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(m.cell_calls + m.shared_calls, calls);
  // Releases leave the caller's count untouched; refreshes and lock mode
  // change nothing.
  list.count = 3;
  CLIBdeallocateColors(m.key(), &list);
  EXPECT_EQ(list.count, 3);
  CLIBloadup_ctable(m.key(), &list.count);
  EXPECT_EQ(list.count, 3);
  CLIBset_lock_mode(m.key(), 1);
  EXPECT_EQ(info->lock_mode, 0);
  CLIBdeallocateAllColors(m.key());
  EXPECT_EQ(m.ours(), 0);
  EXPECT_EQ(m.bad_requests, 0);
}

// A cube that cannot be had: the system's line, then what the colormap has
// and what to do; the cells counted for it are given back, so the normal
// mode that follows starts from the first free cell.
TEST(ColourModes, CubesThatCannotBeHadSayWhatToDo) {
  const std::string use125 =
      "Set CV_COLOR_MODE=STATIC125 (a cube of 125 cells) instead, or end the programs that hold colour cells of the "
      "display; an 8-bit Xvfb never has 225 free.\n";
  const std::string unset =
      "End the programs that hold colour cells of the display, or leave CV_COLOR_MODE unset.\n";
  struct Case {
    const char *name, *mode;
    std::vector<unsigned long> taken;  // by another client
    std::string err;
    unsigned long first_free;
  } cases[] = {
      {"225 in pieces", "STATIC225", {100},
       ".\n\n2 load default map Alloc cells 225 FAILED to alloc contiguous cells\n!"
       "\nCV_COLOR_MODE=STATIC225 needs 225 free colour cells, one after the other, in the colormap; it has 255 free "
       "but not one after the other, so colours are allocated as without CV_COLOR_MODE.\n" + use125,
       0},
      {"225 of 216", "STATIC225", {},
       "\n1 load default map Alloc cels 225 FAILED to alloc cells\n!"
       "\nCV_COLOR_MODE=STATIC225 needs 225 free colour cells, one after the other, in the colormap; it has 216 "
       "free, so colours are allocated as without CV_COLOR_MODE.\n" + use125,
       40},
      {"125 of 56", "static125", {},
       "\n1 load default map Alloc cels 125 FAILED to alloc cells\n!"
       "\nCV_COLOR_MODE=STATIC125 needs 125 free colour cells, one after the other, in the colormap; it has 56 "
       "free, so colours are allocated as without CV_COLOR_MODE.\n" + unset,
       200},
  };
  for (unsigned long p = 0; p < 40; ++p) cases[1].taken.push_back(p);
  for (unsigned long p = 0; p < 200; ++p) cases[2].taken.push_back(p);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Map &m = fakecmap::new_map(PseudoColor, 256);
    for (unsigned long p : c.taken) m.take(p);
    testing::internal::CaptureStderr();
    CliNodeInfo *info = open_with_mode(m, c.mode);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(info->color_mode, CLI_MODE_NORMAL);
    EXPECT_EQ(info->custom_colors[0].state, 2);   // normal cells instead
    EXPECT_EQ(info->custom_colors[0].pixel, c.first_free);
  }

  Map &ok = fakecmap::new_map(PseudoColor, 256);
  testing::internal::CaptureStderr();
  CliNodeInfo *info = open_with_mode(ok, "STATIC225");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), ".\n");
  ASSERT_EQ(info->color_mode, CLI_MODE_STATIC225);
  EXPECT_EQ(ok.cells[15 + 25].c.green, 7936);
}

TEST(ColourModes, SmallOrStaticMapsIgnoreTheMode) {
  Map &small = fakecmap::new_map(PseudoColor, 250);
  EXPECT_EQ(open_with_mode(small, "STATIC125")->color_mode, CLI_MODE_NORMAL);
  Map &fixed = fakecmap::new_map(StaticColor, 256);
  EXPECT_EQ(open_with_mode(fixed, "STATIC125")->color_mode, CLI_MODE_NORMAL);
}

TEST(ColourModes, LockBottom128KeepsTheUpperHalf) {
  Map &m = fakecmap::new_map(PseudoColor, 256);
  testing::internal::CaptureStdout();
  CliNodeInfo *info = open_with_mode(m, "Lock_Bottom_128");
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(info->color_mode, CLI_MODE_LOCK_BOTTOM_128);
  EXPECT_EQ(out.rfind("\nSuccessfully Locked Bottom 128 colors !!!\n\nLocked inx=128\nLocked inx=129", 0), 0u);
  EXPECT_NE(out.find("\nLocked inx=255"), std::string::npos);
  for (unsigned long p = 128; p < 256; ++p) EXPECT_GT(m.cells[p].refs, 0) << p;
  // Allocation happens below 128; once that is full, only those pixels are
  // candidates.
  for (const CliColorEntry &e : info->std_colors) EXPECT_LT(e.pixel, 128u);
  m.take_all_free();
  CliPixelList list;
  XColor c = rgb(0x7f00, 0xff00, 0x0100);
  EXPECT_EQ(CLIBgetColorCell(m.key(), &c, &list, 1), 3);
  EXPECT_LT(c.pixel, 128u);
  EXPECT_EQ(c.pixel, info->std_colors[15].pixel);   // CV5
  // Everything goes back at the end, the held half too.
  CLIBdeallocateAllColors(m.key());
  EXPECT_EQ(m.ours(), 0);
  EXPECT_EQ(m.bad_requests, 0);
}

TEST(ColourModes, LockBottom128FailsWhenAnotherClientHoldsTheTop) {
  Map &m = fakecmap::new_map(PseudoColor, 256);
  m.take(200);
  testing::internal::CaptureStderr();
  CliNodeInfo *info = open_with_mode(m, "LOCK_BOTTOM_128");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "\nUnable to LOCK color cells: 128-255 Actual total locked=127\n");
  EXPECT_EQ(info->color_mode, CLI_MODE_NORMAL);
}

// --- Colormaps larger than 256 entries ------------------------------------------------

TEST(LargeColormap, TablesCoverEveryEntry) {
  Map &m = fakecmap::new_map(PseudoColor, 4096);
  CliNodeInfo *info = open_with_mode(m, nullptr, 12);
  ASSERT_EQ(info->pixel_table.size(), 4096u);
  // Fill the colormap through the library, far beyond 256 cells.
  for (int i = 0; i < 3000; ++i) {
    XColor c = rgb(static_cast<unsigned short>(i * 20), static_cast<unsigned short>(i * 7), 1);
    int r = CLIBgetColorCell(m.key(), &c, &info->sets[0], i % 2);
    ASSERT_TRUE(r == 1 || r == 2) << i;
  }
  EXPECT_EQ(info->sets[0].count, 3000);
  EXPECT_EQ(info->pixel_table[3000].red, m.cells[3000].c.red);
  m.take_all_free();
  // The nearest colour is found among high pixels too.
  XColor c = rgb(2990 * 20 - 100, 2990 * 7, 1);
  EXPECT_EQ(CLIBgetColorCell(m.key(), &c, &info->sets[0], 1), 3);
  EXPECT_EQ(c.pixel, 2990u + 64);   // after the 64 named colours
  CLIBdeallocateColors(m.key(), &info->sets[0]);
  EXPECT_EQ(m.ours(), 64);
  CLIBdeallocateAllColors(m.key());
  EXPECT_EQ(m.ours(), 0);
  EXPECT_EQ(m.bad_requests, 0);
}
