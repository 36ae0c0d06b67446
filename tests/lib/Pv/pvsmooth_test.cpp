// Smooth resizing and the two colour ditherers, on pictures built in memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "lib/Pv/image/pvconv.h"

namespace {

using Pic = std::unique_ptr<byte, decltype(&free)>;
Pic own(byte *p) { return Pic(p, &free); }

// A 24-bit picture whose pixel (x, y) is f(x, y).
template <class F>
std::vector<byte> make24(int w, int h, F f) {
  std::vector<byte> v(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto c = f(x, y);
      byte *p = &v[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = c[0], p[1] = c[1], p[2] = c[2];
    }
  return v;
}
struct RGB {
  int r, g, b;
  int operator[](int i) const { return i == 0 ? r : i == 1 ? g : b; }
};
RGB at(const byte *p, int w, int x, int y) {
  const byte *q = p + (static_cast<size_t>(y) * w + x) * 3;
  return {q[0], q[1], q[2]};
}

// The eight 3-bit and four 2-bit levels of the 3-3-2 index.
void cube332(byte *r, byte *g, byte *b) {
  for (int i = 0; i < 256; ++i) {
    r[i] = static_cast<byte>(255 * (i >> 5) / 7);
    g[i] = static_cast<byte>(255 * ((i >> 2) & 7) / 7);
    b[i] = static_cast<byte>(85 * (i & 3));
  }
}

TEST(Smooth24, ShrinkingBinsCoverEverySourcePixel) {
  // Red carries the column, green the row, so each result shows exactly
  // which source pixels its bin averaged. Each case crosses one worker.
  struct Case {
    int w, h, nw, nh, x, y;
    RGB want;
  } cases[] = {
      // Halving 2x2: the mean of all four (0, 3, 6, 10), not the top-left
      // pixel.
      {2, 2, 1, 1, 0, 0, {4, 4, 0}},
      // Width 100 to 50: the last result pixel includes source column 99.
      {100, 1, 50, 1, 49, 0, {98, 0, 0}},
      {100, 1, 50, 1, 0, 0, {0, 0, 0}},
      // Height 100 to 50 with width kept: the last row includes row 99.
      {1, 100, 1, 50, 0, 49, {0, 98, 0}},
      // Both shrink: the bottom-right bin is rows and columns 98 and 99.
      {100, 100, 50, 50, 49, 49, {98, 98, 0}},
      // 3 to 2: bins {0, 1} and {2}.
      {3, 3, 2, 2, 0, 0, {5, 0, 0}},
      {3, 3, 2, 2, 1, 1, {20, 2, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " -> " << c.nw << "x" << c.nh);
    auto src = make24(c.w, c.h, [&](int x, int y) {
      if (c.w == 2) return RGB{(x + 2 * y) * 10 / 3, (x + 2 * y) * 10 / 3, 0};  // 0, 3, 6, 10
      if (c.w == 3) return RGB{x * 10, y, 0};
      return RGB{x, y, 0};
    });
    auto out = own(Smooth24(src.data(), 1, c.w, c.h, c.nw, c.nh, nullptr, nullptr, nullptr));
    ASSERT_TRUE(out);
    RGB got = at(out.get(), c.nw, c.x, c.y);
    EXPECT_EQ(got.r, c.want.r);
    EXPECT_EQ(got.g, c.want.g);
    EXPECT_EQ(got.b, c.want.b);
  }
}

TEST(Smooth24, EvenAreasKeepTheirColourWhenEnlarged) {
  // White must stay (255, 255, 255): at the same size and enlarged, 24-bit
  // and 8-bit through the map.
  byte rmap[256] = {255, 10}, gmap[256] = {255, 20}, bmap[256] = {255, 30};
  std::vector<byte> white24(3 * 3 * 3, 255), white8(3 * 3, 0);
  for (int n : {3, 7}) {
    auto a = own(Smooth24(white24.data(), 1, 3, 3, n, n, nullptr, nullptr, nullptr));
    auto b = own(Smooth24(white8.data(), 0, 3, 3, n, n, rmap, gmap, bmap));
    ASSERT_TRUE(a && b);
    for (int i = 0; i < n * n * 3; ++i) {
      ASSERT_EQ(a.get()[i], 255) << "24-bit, size " << n << ", byte " << i;
      ASSERT_EQ(b.get()[i], 255) << "8-bit, size " << n << ", byte " << i;
    }
  }
}

TEST(Smooth24, BilinearMixesOwnLeftUpperAndCorner) {
  // At the same size every offset is -50: each result pixel is a quarter
  // of itself, its left, upper and upper-left neighbours.
  auto src = make24(2, 2, [](int x, int y) {
    static const int v[2][2] = {{0, 100}, {200, 40}};
    return RGB{v[y][x], 0, 0};
  });
  auto out = own(Smooth24(src.data(), 1, 2, 2, 2, 2, nullptr, nullptr, nullptr));
  ASSERT_TRUE(out);
  EXPECT_EQ(at(out.get(), 2, 0, 0).r, 0);
  EXPECT_EQ(at(out.get(), 2, 1, 0).r, 50);
  EXPECT_EQ(at(out.get(), 2, 0, 1).r, 100);
  EXPECT_EQ(at(out.get(), 2, 1, 1).r, 85);
  // An 8-bit picture of one index gives the map colour exactly.
  byte rmap[256] = {7}, gmap[256] = {8}, bmap[256] = {9};
  std::vector<byte> one(4, 0);
  auto p8 = own(Smooth24(one.data(), 0, 2, 2, 5, 3, rmap, gmap, bmap));
  ASSERT_TRUE(p8);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(at(p8.get(), 5, i % 5, i / 5).g, 8);
}

TEST(Smooth24, RefusesEmptySizes) {
  byte px[3] = {1, 2, 3};
  EXPECT_EQ(Smooth24(px, 1, 1, 1, 0, 5, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(Smooth24(nullptr, 1, 1, 1, 1, 1, nullptr, nullptr, nullptr), nullptr);
}

TEST(Dither, ErrorLimit) {
  struct {
    int e, want;
  } cases[] = {{0, 0}, {64, 64}, {65, 65}, {66, 66}, {67, 66}, {127, 96}, {128, 97}, {200, 97}, {255, 97},
               {-67, -66}, {-200, -97}, {400, 97}, {-400, -97}};
  for (auto c : cases) EXPECT_EQ(PVerrorLimit(c.e), c.want) << c.e;
}

TEST(Dither, ColoursAreBroughtIntoRange) {
  struct {
    int in[3], want[3];
  } cases[] = {
      {{300, 0, 0}, {255, 0, 0}},
      {{-20, 100, 50}, {0, 90, 40}},
      {{300, 600, 0}, {127, 255, 0}},
      {{10, 20, 30}, {10, 20, 30}},
      // Two equal minima: the later one is lifted and the earlier drops to 0.
      {{-10, -10, 100}, {0, 0, 95}},
  };
  for (auto &c : cases) {
    int v[3] = {c.in[0], c.in[1], c.in[2]};
    PVbringIntoRange(v);
    EXPECT_EQ(v[0], c.want[0]);
    EXPECT_EQ(v[1], c.want[1]);
    EXPECT_EQ(v[2], c.want[2]);
  }
}

TEST(DoColorDither, ExactColoursPassUnchanged) {
  byte rd[256] = {0, 255, 0, 90}, gd[256] = {0, 0, 255, 90}, bd[256] = {0, 0, 0, 90};
  auto src = make24(5, 4, [&](int x, int y) {
    int i = (x + y) % 4;
    return RGB{rd[i], gd[i], bd[i]};
  });
  auto out = own(DoColorDither(src.data(), nullptr, 5, 4, nullptr, nullptr, nullptr, rd, gd, bd, 4));
  ASSERT_TRUE(out);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(out.get()[y * 5 + x], (x + y) % 4);
}

TEST(DoColorDither, GreyOnBlackAndWhiteKeepsItsBrightness) {
  // 8-bit input through its map; one row and one column pass no error off
  // the picture (AddressSanitizer watches), and a square keeps its mean.
  byte rmap[256] = {128}, gmap[256] = {128}, bmap[256] = {128};
  byte rd[256] = {0, 255}, gd[256] = {0, 255}, bd[256] = {0, 255};
  struct {
    int w, h;
  } sizes[] = {{64, 64}, {64, 1}, {1, 64}};
  for (auto s : sizes) {
    std::vector<byte> src(static_cast<size_t>(s.w) * s.h, 0);
    auto out = own(DoColorDither(nullptr, src.data(), s.w, s.h, rmap, gmap, bmap, rd, gd, bd, 2));
    ASSERT_TRUE(out);
    int white = 0;
    for (int i = 0; i < s.w * s.h; ++i) white += out.get()[i];
    EXPECT_NEAR(white, s.w * s.h / 2, s.w * s.h / 10 + 1) << s.w << "x" << s.h;
  }
}

TEST(Do332ColorDither, IndexArithmeticAndMean) {
  byte r[256], g[256], b[256];
  cube332(r, g, b);
  struct {
    RGB in;
    int want;
  } single[] = {{{255, 255, 255}, 0xff}, {{0, 0, 0}, 0x00}, {{200, 100, 40}, 0xcd}};
  for (auto c : single) {
    byte px[3] = {static_cast<byte>(c.in.r), static_cast<byte>(c.in.g), static_cast<byte>(c.in.b)};
    auto out = own(Do332ColorDither(px, nullptr, 1, 1, nullptr, nullptr, nullptr, r, g, b, 256));
    ASSERT_TRUE(out);
    EXPECT_EQ(out.get()[0], c.want);
  }
  // A flat colour between the cube's levels comes out with its mean kept,
  // in both walking directions of the serpentine.
  const RGB flat{100, 150, 60};
  auto src = make24(64, 64, [&](int, int) { return flat; });
  auto out = own(Do332ColorDither(src.data(), nullptr, 64, 64, nullptr, nullptr, nullptr, r, g, b, 256));
  ASSERT_TRUE(out);
  for (int row : {10, 11}) {
    long s[3] = {0, 0, 0};
    for (int y = row; y < 64; y += 2)
      for (int x = 0; x < 64; ++x) {
        int i = out.get()[y * 64 + x];
        s[0] += r[i], s[1] += g[i], s[2] += b[i];
      }
    const long n = 64 * 27;
    EXPECT_NEAR(s[0] / n, flat.r, 6) << "rows from " << row;
    EXPECT_NEAR(s[1] / n, flat.g, 6) << "rows from " << row;
    EXPECT_NEAR(s[2] / n, flat.b, 10) << "rows from " << row;
  }
}

TEST(SmoothResize, ShrinksAnEightBitPictureOntoItsColours) {
  // 2x2 blocks of one index halve to that index.
  byte rmap[256] = {255, 0, 0}, gmap[256] = {0, 0, 255}, bmap[256] = {0, 255, 0};
  std::vector<byte> src(8 * 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) src[y * 8 + x] = static_cast<byte>(((x / 2) + (y / 2)) % 3);
  auto out = own(SmoothResize(src.data(), 8, 4, 4, 2, rmap, gmap, bmap, rmap, gmap, bmap, 3));
  ASSERT_TRUE(out);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(out.get()[y * 4 + x], (x + y) % 3) << x << "," << y;
}

}  // namespace
