// The viewer's image algorithm kernels on small 24-bit fixtures, and the
// parameter texts they are given.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "lib/Pv/image/pvalg.h"

namespace {

// Checks the image kernels by building small pictures in memory, running a kernel over a rectangle
// and comparing pixels with values worked out by hand. Pic stores packed rows of three bytes per
// pixel, without padding, and its raw buffer goes to the kernels along with the width and height.
// A destination mostly starts as a copy of the source, so pixels that must stay untouched can be
// compared with the original. The last test feeds texts to the parameter parsers and checks the
// pairs of numbers they return.
struct Pic {
  int w, h;
  std::vector<byte> p;
  Pic(int w_, int h_, int fill = 0) : w(w_), h(h_), p(static_cast<size_t>(w_) * h_ * 3, static_cast<byte>(fill)) {}
  byte *at(int x, int y) { return &p[(static_cast<size_t>(y) * w + x) * 3]; }
  void set(int x, int y, int r, int g, int b) {
    byte *q = at(x, y);
    q[0] = static_cast<byte>(r), q[1] = static_cast<byte>(g), q[2] = static_cast<byte>(b);
  }
  std::vector<int> rgb(int x, int y) {
    byte *q = at(x, y);
    return {q[0], q[1], q[2]};
  }
};

// A picture of varied colours.
Pic varied(int w, int h) {
  // Each channel is a fixed formula of x and y, so a failure repeats exactly; (2, 3), for example,
  // gets 107, 223, 78.
  Pic s(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s.set(x, y, (x * 37 + y * 11) & 255, (x * 5 + y * 71) & 255, (x * y * 13) & 255);
  return s;
}

TEST(Kernels, BlurMeansOverTheClippedSquare) {
  Pic s = varied(6, 5), d = s;
  blurConvolv(s.p.data(), 6, 5, d.p.data(), 0, 0, 6, 5, 1);
  EXPECT_EQ(d.p, s.p) << "mask size 1";
  // The rectangle covers columns 1 to 4 and rows 1 to 3. Neighbours outside it are left out of the
  // mean even though the picture has them, and the divisor shrinks to match: 4 at the corner, 9 at
  // (2, 2).
  blurConvolv(s.p.data(), 6, 5, d.p.data(), 1, 1, 4, 3, 3);
  for (int c = 0; c < 3; ++c) {
    // (1,1) is a corner of the rectangle: four pixels inside it.
    int sum = s.at(1, 1)[c] + s.at(2, 1)[c] + s.at(1, 2)[c] + s.at(2, 2)[c];
    EXPECT_EQ(d.at(1, 1)[c], sum / 4);
    sum = 0;
    for (int y = 1; y <= 3; ++y)
      for (int x = 1; x <= 3; ++x) sum += s.at(x, y)[c];
    EXPECT_EQ(d.at(2, 2)[c], sum / 9);
  }
  EXPECT_EQ(d.rgb(0, 0), s.rgb(0, 0)) << "outside the rectangle";
  EXPECT_EQ(d.rgb(5, 4), s.rgb(5, 4));
}

TEST(Kernels, EdgeOfUniformGreyAndEmboss) {
  Pic s(5, 4, 100), d = s;
  edgeConvolv(s.p.data(), 5, 4, d.p.data(), 0, 0, 5, 4);
  EXPECT_EQ(d.rgb(2, 1), (std::vector<int>{0, 0, 0})) << "interior";
  EXPECT_EQ(d.rgb(0, 0), (std::vector<int>{255, 255, 255})) << "the border, normalised";
  EXPECT_EQ(d.rgb(4, 3), (std::vector<int>{255, 255, 255}));

  Pic e = varied(5, 4), f(5, 4, 7);
  Pic u(5, 4, 60);
  // f starts filled with 7, so a pixel the kernel skipped would show up here, border included.
  doAngleConvolv(u.p.data(), 5, 4, f.p.data(), 0, 0, 5, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(f.rgb(x, y), (std::vector<int>{128, 128, 128}));
  // A selection lower than 3 rows only turns grey 128.
  Pic g = e;
  doAngleConvolv(e.p.data(), 5, 4, g.p.data(), 1, 1, 3, 2);
  EXPECT_EQ(g.rgb(2, 1), (std::vector<int>{128, 128, 128}));
  EXPECT_EQ(g.rgb(0, 0), e.rgb(0, 0));
}

TEST(Kernels, EmbossArithmetic) {
  Pic s(3, 3, 0), d = s;
  // a b c / d e f / g h i = 0 0 0 / 0 0 0 / 0 0 200 in red: (2 * 200) / 8 = 50.
  s.set(2, 2, 200, 0, 0);
  doAngleConvolv(s.p.data(), 3, 3, d.p.data(), 0, 0, 3, 3);
  // The channels are weighted 11, 16 and 5 parts of 32: (11 * 178 + 2048 + 640) >> 5 = 4646 >> 5 =
  // 145.
  const int red = 128 + 50, grey = (11 * red + 16 * 128 + 5 * 128) >> 5;
  EXPECT_EQ(d.rgb(1, 1), (std::vector<int>{grey, grey, grey}));
}

TEST(Kernels, OilPaintFirstMetWinsTies) {
  // d is copied before the white squares are set and so is all black: white at (4, 3) must come
  // from the kernel. Each 4 x 4 window holds eight pixels of either colour, which leaves the scan
  // order to decide.
  Pic s(6, 6), d = s;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x)
      if ((x + y) % 2) s.set(x, y, 255, 255, 255);
  doOilPaint(s.p.data(), 6, 6, d.p.data(), 0, 0, 6, 6, 3);
  // Window of (3, 3): rows 1..4, columns 1..4, starting at (1, 1), black.
  EXPECT_EQ(d.rgb(3, 3), (std::vector<int>{0, 0, 0}));
  // Window of (4, 3): starts at (2, 1), white.
  EXPECT_EQ(d.rgb(4, 3), (std::vector<int>{255, 255, 255}));
}

TEST(Kernels, DespeckleMedianAndEvenCounts) {
  Pic s(3, 3), d = s;
  const int reds[9] = {10, 200, 30, 40, 50, 60, 70, 80, 250};
  for (int i = 0; i < 9; ++i) s.set(i % 3, i / 3, reds[i], 0, 0);
  // Sorted, the nine reds are 10 30 40 50 60 70 80 200 250, with 60 in the middle. The clipped
  // corner window has an even count, so its two middle values are averaged to 45.
  doMedianFilter(s.p.data(), 3, 3, d.p.data(), 0, 0, 3, 3, 3);
  EXPECT_EQ(d.at(1, 1)[0], 60) << "median of nine";
  EXPECT_EQ(d.at(0, 0)[0], (40 + 50) / 2) << "four values at the corner: 10 40 50 200";
}

TEST(Kernels, SharpenFactorZeroKeepsValue) {
  Pic s = varied(5, 5), d = s;
  doSharpConvov(s.p.data(), 5, 5, d.p.data(), 0, 0, 5, 5, 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(d.at(x, y)[c], s.at(x, y)[c], 1) << x << "," << y;
  Pic e = s;
  doSharpConvov(s.p.data(), 5, 5, e.p.data(), 1, 1, 2, 3, 50);
  EXPECT_EQ(e.p, s.p) << "a rectangle narrower than 3 changes nothing";
}

TEST(Kernels, BlendRampsFromTheBorder) {
  Pic s(7, 5, 0), d = s;
  for (int x = 0; x < 7; ++x) s.set(x, 0, 90, 90, 90), s.set(x, 4, 90, 90, 90);
  for (int y = 0; y < 5; ++y) s.set(0, y, 90, 90, 90), s.set(6, y, 90, 90, 90);
  // The first copy was taken before the border was painted, so d is copied again.
  d = s;
  // blend writes to its first argument, where the blur takes its source. The interior starts at 0,
  // so 90 throughout means that it is rebuilt from the border alone.
  blend(d.p.data(), 7, 5, s.p.data(), 0, 0, 7, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) ASSERT_EQ(d.rgb(x, y), (std::vector<int>{90, 90, 90})) << x << "," << y;

  Pic t = varied(7, 5), u = t;
  blend(u.p.data(), 7, 5, t.p.data(), 0, 0, 2, 5);
  EXPECT_EQ(u.p, t.p) << "narrower than 3";
}

TEST(Kernels, RotateQuarterTurnWithClear) {
  Pic s = varied(8, 8), d = s;
  // A 4 x 2 selection at (2, 3) turned by 90 degrees over a cleared area
  // (the clear colour is black).
  rotate(s.p.data(), 8, 8, d.p.data(), 2, 3, 4, 2, 90, 1);
  // Turned about its middle, the 4 x 2 box stands 2 wide and 4 high. (2, 3) is then in the
  // selection but not under the turned pixels, while (4, 2) is above the selection and under them.
  EXPECT_EQ(d.rgb(2, 3), (std::vector<int>{0, 0, 0})) << "an uncovered corner of the selection";
  EXPECT_NE(d.rgb(4, 2), s.rgb(4, 2)) << "written outside the selection, inside the widened box";
  EXPECT_EQ(d.rgb(0, 0), s.rgb(0, 0));
}

TEST(Kernels, PixelizeBlocks) {
  Pic s = varied(10, 8), d = s;
  pixelize(s.p.data(), 10, 8, d.p.data(), 0, 0, 10, 8, 1, 1);
  EXPECT_EQ(d.p, s.p);
  // Two blocks of 5 x 8 fill the picture. The first is checked at its top left and bottom right
  // pixels, both holding the truncated mean of 40 pixels.
  pixelize(s.p.data(), 10, 8, d.p.data(), 0, 0, 10, 8, 5, 8);
  for (int c = 0; c < 3; ++c) {
    long sum = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 5; ++x) sum += s.at(x, y)[c];
    EXPECT_EQ(d.at(0, 0)[c], sum / 40);
    EXPECT_EQ(d.at(4, 7)[c], sum / 40);
  }
  EXPECT_NE(d.rgb(5, 0), d.rgb(4, 0)) << "the next block";
  Pic e = s;
  pixelize(s.p.data(), 10, 8, e.p.data(), 2, 2, 3, 3, 50, 50);
  EXPECT_EQ(e.rgb(2, 2), e.rgb(4, 4)) << "one block for the whole rectangle";
  EXPECT_EQ(e.rgb(1, 1), s.rgb(1, 1));
}

TEST(Kernels, SpreadStaysInItsRectangleAndRow) {
  // A fixed seed makes the shuffle repeatable, so the check below that the order changed cannot
  // fail by chance.
  pvSpreadSeed = 12345;
  Pic s = varied(9, 7), d = s;
  spread(d.p.data(), 9, 7, 2, 1, 5, 4, 1, 0);  // 1x0: within the row
  for (int y = 0; y < 7; ++y) {
    std::vector<std::vector<int>> a, b;
    for (int x = 0; x < 9; ++x) a.push_back(s.rgb(x, y)), b.push_back(d.rgb(x, y));
    if (y < 1 || y > 4) {
      EXPECT_EQ(a, b) << "row " << y << " outside the rectangle";
      continue;
    }
    EXPECT_EQ(std::vector<std::vector<int>>(a.begin(), a.begin() + 2), std::vector<std::vector<int>>(b.begin(), b.begin() + 2));
    // Sorting both rows compares them as collections: pixels may change places, but none may be
    // lost or doubled.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b) << "row " << y << " keeps its pixels";
  }
  Pic e = s;
  spread(e.p.data(), 9, 7, 0, 0, 9, 7, -3, 0);  // distance mode
  std::vector<std::vector<int>> a, b;
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) a.push_back(s.rgb(x, y)), b.push_back(e.rgb(x, y));
  EXPECT_NE(a, b);
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
  // The same seed, the same result.
  Pic f = s;
  spread(f.p.data(), 9, 7, 0, 0, 9, 7, -3, 0);
  EXPECT_EQ(f.p, e.p);
  // The seed is a global that outlives the test. The checks above are all non-fatal, so this line
  // is reached even when one fails.
  pvSpreadSeed = 0;
}

TEST(Parameters, Texts) {
  // The two parsers disagree on purpose: a zero is refused as a block size but accepted as a
  // spread. A single number n means an n x n block for one and the pair (-n, 0) for the other. The
  // number columns are not checked where the text is refused.
  struct Case {
    const char *text;
    int pixOk, bw, bh, spreadOk, xf, yf;
  } cases[] = {
      {"1", 1, 1, 1, 1, -1, 0},   {"5x8", 1, 5, 8, 1, 5, 8}, {"0", 0, 0, 0, 1, 0, 0},
      {"x5", 0, 0, 0, 0, 0, 0},   {"3x", 0, 0, 0, 0, 0, 0},  {"0x0", 0, 0, 0, 1, 0, 0},
      {"1x0", 0, 0, 0, 1, 1, 0},  {"10", 1, 10, 10, 1, -10, 0},
  };
  for (const Case &c : cases) {
    int a = -7, b = -7;
    EXPECT_EQ(PVparsePixelize(c.text, &a, &b), c.pixOk) << c.text;
    if (c.pixOk) {
      EXPECT_EQ((std::vector<int>{a, b}), (std::vector<int>{c.bw, c.bh})) << c.text;
    }
    EXPECT_EQ(PVparseSpread(c.text, &a, &b), c.spreadOk) << c.text;
    if (c.spreadOk) {
      EXPECT_EQ((std::vector<int>{a, b}), (std::vector<int>{c.xf, c.yf})) << c.text;
    }
  }
  EXPECT_EQ(PValgNumber("3"), 3);
  EXPECT_EQ(PValgNumber(""), 0);
  EXPECT_EQ(PValgNumber("99999999999999999999999"), INT_MAX) << "too large is out of range, not wrapped";
  int a, b;
  // The assertion must be fatal, because a is uninitialised until a parse succeeds.
  ASSERT_EQ(PVparsePixelize("99999999999999999999x2", &a, &b), 1);
  EXPECT_GT(a, 0);
}

}  // namespace
