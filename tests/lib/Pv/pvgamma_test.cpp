// Colour and gamma mapping: the dither curve, the HSV conversions, the map
// path and the 24-bit path through the colour-editing state, the hue table,
// and the equalising and normalising curves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "lib/Pv/image/pvtools.h"

namespace {

// The colour code works on global state, so each test starts from a reset one. black and white get
// different values to let a test tell which was chosen. pic is either null or malloc'd by the
// test, and TearDown frees it.
class Gamma : public testing::Test {
 protected:
  void SetUp() override {
    PVresetColorState();
    displayMods = 0;
    picType = PIC8;
    ncols = 256;
    numcols = 0;
    black = 1;
    white = 2;
    pic = epic = cpic = nullptr;
  }
  void TearDown() override {
    displayMods = 0;
    free(pic);
    pic = epic = cpic = nullptr;
  }
  // One map entry through Gammify1.
  std::vector<int> map1(int r, int g, int b) {
    // The tests set the controls directly, so the modifications are counted again before entry 0
    // is mapped from rcmap, gcmap and bcmap into rMap, gMap and bMap.
    rcmap[0] = static_cast<byte>(r), gcmap[0] = static_cast<byte>(g), bcmap[0] = static_cast<byte>(b);
    count_hsv_mods();
    Gammify1(0);
    return {rMap[0], gMap[0], bMap[0]};
  }
  // One 24-bit pixel through GammifyPic24 (the pixel itself when no copy).
  std::vector<int> pix1(int r, int g, int b) {
    byte p[3] = {static_cast<byte>(r), static_cast<byte>(g), static_cast<byte>(b)};
    // A null result means unchanged, and the input values are returned in its place. Otherwise the
    // copy belongs to the caller; free accepts both.
    byte *o = GammifyPic24(p, 1, 1);
    std::vector<int> v = o ? std::vector<int>{o[0], o[1], o[2]} : std::vector<int>{r, g, b};
    free(o);
    return v;
  }
};

TEST_F(Gamma, DitherCurve) {
  GenerateFSGamma();
  // The curve pulls dark values down (64 to 33) and light ones up (192 to 222), nearly keeps the
  // middle, and reaches 255 already at 240.
  const int at[][2] = {{0, 0}, {20, 0}, {32, 5}, {64, 33}, {128, 127}, {192, 222}, {224, 249}, {239, 254}, {240, 255},
                       {255, 255}};
  for (auto &a : at) EXPECT_EQ(fsgamcr[a[0]], a[1]) << a[0];
}

TEST_F(Gamma, RgbToHsv) {
  // Hue is in degrees, with -1 for greys, which have none; saturation and value run from 0 to 1.
  // Magenta checks that a hue just short of red wraps to 300 instead of coming out as -60.
  struct Case {
    int r, g, b;
    double h, s, v;
  } cases[] = {{0, 0, 0, -1, 0, 0},         {255, 0, 0, 0, 1, 1},       {255, 255, 0, 60, 1, 1},
               {0, 255, 255, 180, 1, 1},    {0, 0, 255, 240, 1, 1},     {128, 128, 128, -1, 0, 128 / 255.0},
               {255, 0, 255, 300, 1, 1}};
  for (const Case &c : cases) {
    double h, s, v;
    rgb2hsv(c.r, c.g, c.b, &h, &s, &v);
    EXPECT_DOUBLE_EQ(h, c.h) << c.r << "," << c.g << "," << c.b;
    EXPECT_DOUBLE_EQ(s, c.s);
    EXPECT_DOUBLE_EQ(v, c.v);
  }
}

TEST_F(Gamma, HsvToRgb) {
  // Hues 0 and 360 are both red, and -1 gives a grey. Halves round up: 0.5 * 255 = 127.5 becomes
  // 128.
  struct Case {
    double h, s, v;
    int r, g, b;
  } cases[] = {{360, 1, 1, 255, 0, 0}, {0, 1, 1, 255, 0, 0},     {-1, 0.5, 0.5, 128, 128, 128},
               {120, 1, 1, 0, 255, 0}, {240, 1, 0.5, 0, 0, 128}, {60, 0.5, 1, 255, 255, 128}};
  for (const Case &c : cases) {
    int r, g, b;
    hsv2rgb(c.h, c.s, c.v, &r, &g, &b);
    EXPECT_EQ(r, c.r) << c.h;
    EXPECT_EQ(g, c.g) << c.h;
    EXPECT_EQ(b, c.b) << c.h;
  }
}

TEST_F(Gamma, ModsOffCopiesTheUsedEntriesOnly) {
  numcols = 5;
  // The 7 marks entries that were not written: with numcols 5 only 0 to 4 may change.
  for (int i = 0; i < 256; ++i) rcmap[i] = gcmap[i] = bcmap[i] = static_cast<byte>(i), rMap[i] = 7;
  GammifyColors();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rMap[i], i);
  for (int i = 5; i < 256; ++i) ASSERT_EQ(rMap[i], 7) << i;
  byte p[3] = {10, 20, 30};
  EXPECT_EQ(GammifyPic24(p, 1, 1), nullptr);
}

TEST_F(Gamma, BlackOrWhiteWithoutColours) {
  ncols = 0;
  numcols = 2;
  rcmap[0] = gcmap[0] = bcmap[0] = 128;
  // One step less in a single channel turns white into black, which fixes the threshold from both
  // sides.
  rcmap[1] = 127, gcmap[1] = bcmap[1] = 128;
  GammifyColors();
  EXPECT_EQ(cols[0], white);
  EXPECT_EQ(cols[1], black);
}

TEST_F(Gamma, NothingToChangeGivesNoCopy) {
  // Modifications are switched on, but after the reset the controls are neutral, so the picture
  // needs no copy.
  displayMods = 1;
  EXPECT_EQ(pix1(10, 20, 30), (std::vector<int>{10, 20, 30}));
  byte p[3] = {10, 20, 30};
  EXPECT_EQ(GammifyPic24(p, 1, 1), nullptr);
}

TEST_F(Gamma, DarknessLimits) {
  displayMods = 1;
  // Red turned green shows whether a colour kept its saturation.
  hueRanges[0] = {330, 30, 0, 90, 150, 0};
  // The table takes hue 0 to 120, so a red that keeps its saturation comes out green. One that
  // loses it comes out grey at its brightest channel, whatever the hue.
  build_hue_table();
  // A map entry loses it at a brightest channel of 15, keeps it at 16.
  EXPECT_EQ(map1(15, 0, 0), (std::vector<int>{15, 15, 15}));
  EXPECT_EQ(map1(16, 0, 0), (std::vector<int>{0, 16, 0}));
  // A 24-bit pixel loses it at 16, keeps it at 17.
  EXPECT_EQ(pix1(16, 0, 0), (std::vector<int>{16, 16, 16}));
  EXPECT_EQ(pix1(17, 0, 0), (std::vector<int>{0, 17, 0}));
}

TEST_F(Gamma, WhiteRemap) {
  displayMods = 1;
  whtHD = {0, 0, 1};
  EXPECT_EQ(map1(128, 128, 128), (std::vector<int>{128, 128, 128}));
  // A grey gets hue 0 and half saturation: red stays at 128 and the other two fall to 128 * (1 -
  // 0.5) = 64.
  whtHD = {0, 50, 1};
  EXPECT_EQ(map1(128, 128, 128), (std::vector<int>{128, 64, 64}));
  EXPECT_EQ(pix1(128, 128, 128), (std::vector<int>{128, 64, 64}));
}

TEST_F(Gamma, SaturationOffset) {
  displayMods = 1;
  // The offset is added and the sum limited: -100 leaves a grey at the brightest channel, 200.
  // With +100 the saturation 0.5 of (200, 100, 100) would pass 1 and stops there, so green and
  // blue become 0.
  satAdjust = -100;
  EXPECT_EQ(map1(200, 50, 50), (std::vector<int>{200, 200, 200}));
  EXPECT_EQ(pix1(200, 50, 50), (std::vector<int>{200, 200, 200}));
  satAdjust = 100;
  EXPECT_EQ(map1(200, 100, 100), (std::vector<int>{200, 0, 0}));
  EXPECT_EQ(pix1(200, 100, 100), (std::vector<int>{200, 0, 0}));
  EXPECT_EQ(map1(90, 90, 90), (std::vector<int>{90, 90, 90}));  // no hue, nothing to saturate
}

TEST_F(Gamma, ChannelCurves) {
  displayMods = 1;
  // Only red's curve is reversed: 10 becomes 255 - 10 = 245, and the other channels must stay as
  // they were.
  for (int i = 0; i < 256; ++i) rGraf.func[i] = static_cast<byte>(255 - i);
  EXPECT_EQ(map1(10, 20, 30), (std::vector<int>{245, 20, 30}));
  EXPECT_EQ(pix1(10, 20, 30), (std::vector<int>{245, 20, 30}));
}

TEST_F(Gamma, HueRanges) {
  // A range equal to its destination changes nothing.
  build_hue_table();
  for (int i = 0; i < 360; ++i) ASSERT_EQ(hueRemap[i], i);
  // A source of one hue changes exactly one entry.
  hueRanges[2] = {100, 100, 0, 200, 250, 0};
  // A source of one hue has no length to scale by; it takes the start of the destination, 200.
  build_hue_table();
  int changed = 0;
  for (int i = 0; i < 360; ++i) changed += hueRemap[i] != i;
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(hueRemap[100], 200);
  // Red's sector (330..30) turned onto green's (90..150).
  hueRanges[2] = {90, 150, 0, 90, 150, 0};
  hueRanges[0] = {330, 30, 0, 90, 150, 0};
  // Range 2 was set back onto itself, so only red's range acts. The source runs through 0: hue 0
  // lies 30 of 60 degrees along it and lands on 90 + 30 = 120, while 60 is outside and stays.
  build_hue_table();
  EXPECT_EQ(hueRemap[330], 90);
  EXPECT_EQ(hueRemap[0], 120);
  EXPECT_EQ(hueRemap[30], 150);
  EXPECT_EQ(hueRemap[60], 60);
  // Counter-clockwise destination runs backwards.
  hueRanges[0] = {330, 30, 0, 150, 90, 1};
  build_hue_table();
  EXPECT_EQ(hueRemap[330], 150);
  EXPECT_EQ(hueRemap[30], 90);
  count_hsv_mods();
  // The remapping counts as one modification, however many hues it moves.
  EXPECT_EQ(hsvModCount, 1);
}

TEST_F(Gamma, EqualisingCurveOfOneIntensity) {
  picType = PIC24;
  pWIDE = 4, pHIGH = 2;
  // Must come from malloc, since TearDown releases it with free.
  pic = static_cast<byte *>(malloc(24));
  for (int i = 0; i < 24; ++i) pic[i] = 100;  // intensity (11+16+5)*100 >> 5 = 100
  int curve[256], lo, hi;
  // With one intensity the range has no width. The curve must still be defined: 0 up to and
  // including that intensity, 255 above it.
  build_histeq_curve(curve, &lo, &hi);
  EXPECT_EQ(lo, 100);
  EXPECT_EQ(hi, 100);
  for (int i = 0; i <= 100; ++i) ASSERT_EQ(curve[i], 0) << i;
  for (int i = 101; i < 256; ++i) ASSERT_EQ(curve[i], 255) << i;
  // Installs the same curve as the intensity graph, where it counts as one modification.
  DoHistEq();
  EXPECT_EQ(intGraf.func[100], 0);
  EXPECT_EQ(intGraf.func[101], 255);
  EXPECT_EQ(hsvModCount, 1);
}

TEST_F(Gamma, NormalisingFullRangeIsIdentity) {
  picType = PIC8;
  numcols = 2;
  rcmap[0] = gcmap[0] = bcmap[0] = 0;
  rcmap[1] = gcmap[1] = bcmap[1] = 255;
  // For a full range the inner handles sit at 1 and 254, not on the ends, with y equal to x. The
  // line therefore stays the identity and does not count as a modification.
  DoNorm();
  ASSERT_EQ(intGraf.nhands, 4);
  EXPECT_EQ(intGraf.hands[1].x, 1);
  EXPECT_EQ(intGraf.hands[1].y, 1);
  EXPECT_EQ(intGraf.hands[2].x, 254);
  EXPECT_EQ(intGraf.hands[2].y, 254);
  EXPECT_EQ(intGraf.spline, 0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(intGraf.func[i], i);
  EXPECT_EQ(hsvModCount, 0);

  // Intensities 50 to 150 are stretched over 0 to 255 in a straight line: 100 is halfway, 127.5,
  // and rounds to 128.
  rcmap[0] = gcmap[0] = bcmap[0] = 50;
  rcmap[1] = gcmap[1] = bcmap[1] = 150;
  DoNorm();
  EXPECT_EQ(intGraf.hands[1].x, 50);
  EXPECT_EQ(intGraf.hands[1].y, 0);
  EXPECT_EQ(intGraf.hands[2].x, 150);
  EXPECT_EQ(intGraf.hands[2].y, 255);
  EXPECT_EQ(intGraf.func[50], 0);
  EXPECT_EQ(intGraf.func[100], 128);
  EXPECT_EQ(intGraf.func[150], 255);
}

}  // namespace
