// Coordinate scaler: the conversions stored pages rely on, the decimal
// texts and the conversion of coordinate texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zoetra/scaler.h"

namespace {

struct Scale {
  int resolution;
  int to_virtual;
  std::int16_t in, out;
};

TEST(Scaler, SingleValues) {
  const Scale cases[] = {
      {1024, 1, 512, 16000},  {1024, 0, 16000, 512}, {1024, 0, 100, 3},  {1024, 0, 150, 5},
      {1024, 0, -150, -4},    {1024, 0, -16, 0},     {1024, 1, 1, 31},   {1024, 0, 31, 1},
      {800, 1, 799, 31960},   {1280, 0, 16000, 640}, {1024, 1, 0, 0},    {200, 0, 0, 0},
      {1024, 0, 32000, 1024}, {2000, 1, 1, 16},      {1024, 0, -32000, -1024},
      // Beyond what 16 bits hold the result saturates rather than wraps.
      {200, 1, 6000, 32767},  {200, 1, -6000, -32768},
  };
  for (const Scale &c : cases) {
    SetScalerRes(c.resolution, 7);
    std::int16_t x = c.in;
    ScaleCoordPt(c.to_virtual, &x, nullptr);
    EXPECT_EQ(x, c.out) << c.in << " at " << c.resolution << (c.to_virtual ? " to virtual" : " to pixels");
    // The vertical resolution serves y alone.
    SetScalerRes(7, c.resolution);
    std::int16_t y = c.in;
    ScaleCoordPt(c.to_virtual, nullptr, &y);
    EXPECT_EQ(y, c.out);
  }
}

TEST(Scaler, FlagLowByteAndNullPointers) {
  SetScalerRes(1024, 864);
  std::int16_t x = 512, y = 432;
  ScaleCoordPt(0x100, &x, &y);   // low byte 0: to pixels
  EXPECT_EQ(x, 16);
  EXPECT_EQ(y, 12);
  ScaleCoordPt(1, nullptr, nullptr);   // nothing to do, nothing happens
  x = 512;
  y = 432;
  ScaleCoordPt(1, &x, &y);
  EXPECT_EQ(x, 16000);
  EXPECT_EQ(y, 16000);
}

TEST(Scaler, DecimalTexts) {
  struct Case {
    std::int16_t v;
    const char *text;
  } cases[] = {{0, "0"}, {-305, "-305"}, {10000, "10000"}, {7, "7"}, {32767, "32767"}, {-1, "-1"}, {1000, "1000"}};
  for (const Case &c : cases) {
    int n = -1;
    const char *t = cvCOORDtoa(c.v, &n);
    EXPECT_STREQ(t, c.text);
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.text)));
  }
  EXPECT_STREQ(cvCOORDtoa(42, nullptr), "42");
}

TEST(Scaler, CoordinateTexts) {
  struct Case {
    int xres, yres, to_virtual, keep;
    const char *in, *out;
  } cases[] = {
      // 100 as x, 200 as y.
      {1024, 2048, 0, 1, "100,200", "3,13"},
      // A variable reference between two numbers counts as one coordinate
      // unless alternation is kept.
      {1024, 2048, 0, 0, "100,@v,200", "3,@v,6"},
      {1024, 2048, 0, 1, "100,@v,200", "3,@v,13"},
      // A sign stays a character; the magnitude is converted.
      {1024, 2048, 0, 1, "-100;x 200", "-3;x 13"},
      // One digit grows to five in virtual units.
      {1024, 1024, 1, 1, "1,1", "31,31"},
      {1024, 1024, 1, 1, "", ""},
  };
  for (const Case &c : cases) {
    SetScalerRes(c.xres, c.yres);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s", c.in);
    EXPECT_EQ(ScaleCoordStr(c.to_virtual, buffer, c.keep), 1);
    EXPECT_STREQ(buffer, c.out) << c.in;
  }
}

}  // namespace
