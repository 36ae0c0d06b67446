// Colour-map order, colour allocation and the standard colour cube, without
// a server: on a TrueColor visual every pixel is computed from the masks,
// so a hand-made visual is enough.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros (None, Bool, Status) clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <vector>

#include "lib/Pv/pv.h"
#include "lib/Pv/image/pvconv.h"

namespace {

Visual make_visual(int vclass, unsigned long r, unsigned long g, unsigned long b, int entries) {
  Visual v{};
  v.c_class = vclass;
  v.red_mask = r;
  v.green_mask = g;
  v.blue_mask = b;
  v.map_entries = entries;
  return v;
}

// The picture state as PVopen leaves it, on a hand-made visual and no
// display connection.
class PictureState : public testing::Test {
 protected:
  void SetUp() override { use(make_visual(TrueColor, 0xff0000, 0xff00, 0xff, 256), 24); }
  void TearDown() override {
    pic = cpic = epic = egampic = nullptr;
    theVisual = nullptr;
  }
  void use(Visual v, int depth) {
    visual = v;
    theVisual = &visual;
    theDisp = nullptr;
    dispDEEP = depth;
    ncols = depth < 2 ? 0 : 1 << (depth < 8 ? depth : 8);
    ncells = 0;
    mono = 0;
    colorMapMode = allocMode = haveStdCmap = stdnfcols = novbrowse = nfcols = 0;
    browPerfect = 1;
    noFreeCols = useroot = 0;
    LocalCmap = 0;
    epicMode = 0;
    picType = PIC8;
    numcols = 0;
    memset(&dispMB, 0, sizeof dispMB);
  }
  Visual visual{};
};

TEST(SortColormap, CompactsAndOrders) {
  // Three of 256 entries in use: 7 (five pixels), 100 (two), 200 (one).
  byte r[256], g[256], b[256], order[256], trans[256];
  for (int i = 0; i < 256; ++i) r[i] = g[i] = b[i] = static_cast<byte>(i), trans[i] = 0xee;
  r[7] = 10, g[7] = 10, b[7] = 10;
  r[100] = 250, g[100] = 250, b[100] = 250;
  r[200] = 20, g[200] = 20, b[200] = 30;
  std::vector<byte> px = {200, 7, 7, 100, 7, 7, 100, 7};
  int n = -1;
  SortColormap(px.data(), 4, 2, &n, r, g, b, order, trans);
  EXPECT_EQ(n, 3);
  // Compacted in the order of the old indices.
  EXPECT_EQ(r[0], 10);
  EXPECT_EQ(r[1], 250);
  EXPECT_EQ(b[2], 30);
  EXPECT_EQ(trans[7], 0);
  EXPECT_EQ(trans[100], 1);
  EXPECT_EQ(trans[200], 2);
  // Values that never occur keep their translation; entries from numcols on
  // keep their colours.
  EXPECT_EQ(trans[8], 0xee);
  EXPECT_EQ(r[3], 3);
  EXPECT_EQ(r[100], 250);
  // Most used first, then the colour farthest from it, then the rest;
  // beyond the count the order stays the identity.
  EXPECT_EQ(order[0], 0);
  EXPECT_EQ(order[1], 1);
  EXPECT_EQ(order[2], 2);
  EXPECT_EQ(order[3], 3);
  EXPECT_EQ(order[255], 255);
}

TEST(SortColormap, TiesAndDegenerateCases) {
  byte r[256] = {}, g[256] = {}, b[256] = {}, order[256], trans[256] = {};
  int n;
  // Equal use: the lower compacted index goes first.
  std::vector<byte> two = {5, 9, 9, 5};
  SortColormap(two.data(), 2, 2, &n, r, g, b, order, trans);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(order[0], 0);
  // One colour: one entry.
  std::vector<byte> one(6, 42);
  SortColormap(one.data(), 3, 2, &n, r, g, b, order, trans);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(order[0], 0);
  EXPECT_EQ(trans[42], 0);
  // No pixels: nothing used.
  SortColormap(one.data(), 0, 0, &n, r, g, b, order, trans);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(order[0], 0);
  EXPECT_EQ(order[17], 17);
}

TEST(SortColormap, FarthestFirstThenMostUsedAtEvenPositions) {
  // Grey 0 is the most used, grey 2 (old index 1) the second most used but
  // next to it; ten further greys 20 apart. Positions 1 to 9 take the
  // farthest colours, position 10 (even) the most used that is left.
  byte r[256], g[256], b[256], order[256], trans[256];
  std::vector<byte> px;
  r[0] = 0;
  r[1] = 2;
  for (int i = 2; i < 12; ++i) r[i] = static_cast<byte>(20 * (i - 1));
  memcpy(g, r, 256);
  memcpy(b, r, 256);
  px.insert(px.end(), 100, 0);
  px.insert(px.end(), 50, 1);
  for (int i = 2; i < 12; ++i) px.push_back(static_cast<byte>(i));
  int n;
  SortColormap(px.data(), static_cast<int>(px.size()), 1, &n, r, g, b, order, trans);
  ASSERT_EQ(n, 12);
  EXPECT_EQ(order[0], 0);
  EXPECT_EQ(order[1], 11);  // grey 200, farthest from black
  EXPECT_EQ(order[10], 1);
  for (int i = 1; i < 10; ++i) EXPECT_NE(order[i], 1) << i;
}

TEST_F(PictureState, ColorCompress8RewritesEachBufferOnce) {
  byte trans[256];
  for (int i = 0; i < 256; ++i) trans[i] = static_cast<byte>(i + 1);
  byte a[4] = {1, 2, 3, 4}, c[2] = {9, 9};
  pic = a, pWIDE = 2, pHIGH = 2;
  cpic = a, cWIDE = 2, cHIGH = 2;
  epic = c, eWIDE = 2, eHIGH = 1;
  ColorCompress8(trans);
  EXPECT_EQ(a[0], 2);
  EXPECT_EQ(a[3], 5);
  EXPECT_EQ(c[0], 10);
  epic = cpic;
  ColorCompress8(trans);
  EXPECT_EQ(a[0], 3);
}

TEST(TopBitIndex, Values) {
  struct {
    int v, want;
  } cases[] = {{0, -1}, {1, 0}, {255, 7}, {0xff0000, 23}, {0x7e0, 10}, {0x40000000, 30}, {-1, 31}, {-5, 31}};
  for (auto c : cases) EXPECT_EQ(topBitIndex(c.v), c.want) << c.v;
}

TEST_F(PictureState, ComputedPixelsOnTrueAndDirectColor) {
  struct Case {
    const char *what;
    Visual v;
    unsigned short in[3], out[3];
    unsigned long pixel;
  } cases[] = {
      {"888", make_visual(TrueColor, 0xff0000, 0xff00, 0xff, 256), {0xffff, 0x8080, 0}, {0xff00, 0x8000, 0}, 0xff8000},
      {"565 white", make_visual(TrueColor, 0xf800, 0x7e0, 0x1f, 64), {0xffff, 0xffff, 0xffff}, {0xf800, 0xfc00, 0xf800},
       0xffff},
      {"332 DirectColor", make_visual(DirectColor, 0x7, 0x38, 0xc0, 8), {0xffff, 0, 0x8000}, {0xe000, 0, 0x8000}, 0x87},
  };
  for (int i = 0; i < 8; ++i) directConv[i] = i;
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    use(c.v, 24);
    XColor xc{};
    xc.red = c.in[0], xc.green = c.in[1], xc.blue = c.in[2];
    EXPECT_EQ(pvAllocColor(nullptr, 0, &xc), 1);
    EXPECT_EQ(xc.pixel, c.pixel);
    EXPECT_EQ(xc.red, c.out[0]);
    EXPECT_EQ(xc.green, c.out[1]);
    EXPECT_EQ(xc.blue, c.out[2]);
  }
}

TEST_F(PictureState, ReadOnlyAllocation) {
  // Three colours on a 24-bit TrueColor visual: all obtained in pass 1.
  byte px[3] = {0, 1, 2};
  pic = px, pWIDE = 3, pHIGH = 1;
  numcols = 3;
  rMap[0] = 255, gMap[0] = 0, bMap[0] = 0;
  rMap[1] = 0, gMap[1] = 128, bMap[1] = 0;
  rMap[2] = 1, gMap[2] = 2, bMap[2] = 3;
  for (int i = 0; i < 3; ++i) colAllocOrder[i] = static_cast<byte>(i);
  testing::internal::CaptureStdout();
  ChangeCmapMode(0, 0, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(cols[0], 0xff0000u);
  EXPECT_EQ(cols[1], 0x008000u);
  EXPECT_EQ(cols[2], 0x010203u);
  EXPECT_EQ(gdisp[1], 128);
  EXPECT_EQ(nfcols, 3);
  EXPECT_EQ(epicMode, 0);
}

TEST_F(PictureState, FewCellsShareTheNearestObtained) {
  // 100 colours where only 16 pixels may be had (a 4-bit display): pass 1
  // stops at 16 distinct pixels and every other entry shares the nearest of
  // them. Nothing of it reaches standard output.
  use(make_visual(TrueColor, 0xff0000, 0xff00, 0xff, 256), 4);
  std::vector<byte> px(100);
  for (int i = 0; i < 100; ++i) {
    px[static_cast<size_t>(i)] = static_cast<byte>(i);
    rMap[i] = static_cast<byte>(i * 2), gMap[i] = static_cast<byte>(255 - i), bMap[i] = static_cast<byte>(i);
    colAllocOrder[i] = static_cast<byte>(i);
  }
  pic = px.data(), pWIDE = 100, pHIGH = 1;
  numcols = 100;
  testing::internal::CaptureStdout();
  ChangeCmapMode(0, 0, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(nfcols, 16);
  for (int c = 16; c < 100; ++c) {
    int best = 1 << 30, want = -1;
    for (int j = 0; j < 16; ++j) {
      int d = (rMap[c] - rdisp[j]) * (rMap[c] - rdisp[j]) + (gMap[c] - gdisp[j]) * (gMap[c] - gdisp[j]) +
              (bMap[c] - bdisp[j]) * (bMap[c] - bdisp[j]);
      if (d < best) best = d, want = j;
    }
    EXPECT_EQ(cols[c], cols[want]) << c;
  }
}

TEST_F(PictureState, CubeModeSwitchesTheDisplayMode) {
  // On a 1-bit display nothing is requested, so the switches show alone.
  use(make_visual(PseudoColor, 0, 0, 0, 2), 1);
  byte px[2] = {0, 1};
  pic = px, pWIDE = 2, pHIGH = 1;
  numcols = 2;
  ChangeCmapMode(3, 0, 1);
  EXPECT_EQ(epicMode, 1);
  EXPECT_EQ(colorMapMode, 3);
  EXPECT_TRUE(dispMB.lit[9]);
  EXPECT_TRUE(dispMB.dim[PV_DISP_RWCOLORS]);
  EXPECT_EQ(allocMode, 0);
  ChangeCmapMode(0, 0, 1);
  EXPECT_EQ(epicMode, 0);
  EXPECT_TRUE(dispMB.lit[6]);
  EXPECT_FALSE(dispMB.lit[9]);
  EXPECT_FALSE(dispMB.dim[PV_DISP_RWCOLORS]);
  EXPECT_EQ(haveStdCmap, 0) << "mode 0 drops the cube";
}

TEST_F(PictureState, EightBitColoursOnTheCube) {
  byte px[1] = {0};
  pic = px, pWIDE = 1, pHIGH = 1;
  numcols = 1;
  rMap[0] = 255, gMap[0] = 10, bMap[0] = 200;
  ChangeCmapMode(3, 0, 1);
  // 3-3-2 index 0xe3: red level 7, green 0, blue 3.
  EXPECT_EQ(cols[0], 0xff00ffu);
  EXPECT_EQ(rdisp[0], 255);
  EXPECT_EQ(gdisp[0], 0);
  EXPECT_EQ(bdisp[0], 255);
}

TEST_F(PictureState, GammifyColorsOnBlackAndWhite) {
  use(make_visual(StaticGray, 0, 0, 0, 2), 1);
  black = 0, white = 1;
  numcols = 2;
  rcmap[0] = 128, gcmap[0] = 128, bcmap[0] = 128;
  rcmap[1] = 127, gcmap[1] = 128, bcmap[1] = 128;
  rMap[2] = 77;
  GammifyColors();
  EXPECT_EQ(cols[0], 1u);
  EXPECT_EQ(cols[1], 0u);
  EXPECT_EQ(rMap[1], 127);
  EXPECT_EQ(rMap[2], 77);
  EXPECT_EQ(GammifyPic24(rMap, 1, 1), nullptr);
}

TEST_F(PictureState, StandardCubeSizes) {
  struct Case {
    int depth;
    int vclass;
    int size;  // haveStdCmap
    int len;
  } cases[] = {
      {4, TrueColor, 1, 8}, {6, TrueColor, 2, 64}, {7, TrueColor, 3, 128}, {24, TrueColor, 5, 256}, {8, DirectColor, 5, 256},
  };
  for (int i = 0; i < 256; ++i) directConv[i] = i;
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth);
    use(make_visual(c.vclass, 0xff0000, 0xff00, 0xff, 256), c.depth);
    colorMapMode = 3;
    EXPECT_EQ(MakeStdCmaps(), 1);
    EXPECT_EQ(haveStdCmap, c.size);
    EXPECT_EQ(stdnfcols, c.len);
    EXPECT_EQ(stdcols[0xff], 0xffffffu);
    EXPECT_EQ(stdrdisp[0xff] + stdgdisp[0xff] + stdbdisp[0xff], 3 * 255);
    EXPECT_EQ(stdcols[0], 0u);
    EXPECT_EQ(stdrdisp[0] + stdgdisp[0] + stdbdisp[0], 0);
    EXPECT_STREQ(PVcubeStatus(), (std::string("Got all ") + std::to_string(c.len) + " colors.").c_str());
    // The same size again requests nothing.
    EXPECT_EQ(MakeStdCmaps(), 0);
    freeStdCmaps();
  }
  // 4x8x4: index 0x6d (r 3, g 3, b 1) is entry 45, colour (85, 109, 85).
  use(make_visual(TrueColor, 0xff0000, 0xff00, 0xff, 256), 7);
  colorMapMode = 3;
  MakeStdCmaps();
  EXPECT_EQ(stdrdisp[0x6d], 85);
  EXPECT_EQ(stdgdisp[0x6d], 109);
  EXPECT_EQ(stdbdisp[0x6d], 85);
  EXPECT_EQ(stdcols[0x6d], 0x556d55u);
  freeStdCmaps();
}

TEST_F(PictureState, CubeWithoutColours) {
  use(make_visual(PseudoColor, 0, 0, 0, 2), 1);
  colorMapMode = 3;
  EXPECT_EQ(MakeStdCmaps(), 0);
  EXPECT_EQ(haveStdCmap, 3);
  EXPECT_STREQ(PVcubeStatus(), "Got 0 out of 128 colors.");
  EXPECT_EQ(stdrdisp[0xff], 255);
  EXPECT_EQ(stdr[0x20 * 3], 109);
  EXPECT_EQ(stdb[2], 170);
  freeStdCmaps();
}

TEST(CubeOrder, BrightestThenFarthest) {
  byte r[8], g[8], b[8], order[8];
  for (int i = 0; i < 8; ++i) {
    r[i] = (i & 4) ? 255 : 0;
    g[i] = (i & 2) ? 255 : 0;
    b[i] = (i & 1) ? 255 : 0;
  }
  orderCubeColors(r, g, b, 8, order);
  EXPECT_EQ(order[0], 7);
  EXPECT_EQ(order[1], 0);
  // Every entry once.
  int seen = 0;
  for (int i = 0; i < 8; ++i) seen |= 1 << order[i];
  EXPECT_EQ(seen, 0xff);
}

}  // namespace
