// 24-to-8-bit reduction: the few-colour test, the quick, best and slow
// methods and the way back to 24 bits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "lib/Pv/image/pvtools.h"

namespace {

struct Maps {
  byte r[256], g[256], b[256];
  Maps() {
    memset(r, 0xaa, 256);
    memset(g, 0xaa, 256);
    memset(b, 0xaa, 256);
  }
};

// A w x h picture of n distinct colours, pixel i of colour i mod n.
std::vector<byte> distinct(int w, int h, int n) {
  std::vector<byte> p(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < p.size() / 3; ++i) {
    const int c = static_cast<int>(i % n);
    p[3 * i] = static_cast<byte>(c & 0xff);
    p[3 * i + 1] = static_cast<byte>((c >> 8) & 0xff);
    p[3 * i + 2] = static_cast<byte>((c * 7) & 0xff);
  }
  return p;
}

class Reduce : public testing::Test {
 protected:
  void SetUp() override {
    noqcheck = 0;
    conv24 = 6;
  }
  byte *conv(std::vector<byte> &p, int w, int h, int n, Maps &m) { return Conv24to8(p.data(), w, h, n, m.r, m.g, m.b); }
};

TEST_F(Reduce, QuickTestLimits) {
  struct Case {
    int colors, count;
    bool kept;
  } cases[] = {{255, 0, true}, {256, 0, false}, {256, 256, true}, {10, 9, false}, {10, 10, true}};
  for (const Case &c : cases) {
    std::vector<byte> p = distinct(16, 16, c.colors);
    byte out[256];
    Maps m;
    EXPECT_EQ(quick_check(p.data(), 16, 16, out, m.r, m.g, m.b, c.count <= 0 ? 255 : c.count), c.kept ? 1 : 0)
        << c.colors << " colours, count " << c.count;
    if (!c.kept) continue;
    for (int i = 0; i < 256; ++i) {
      ASSERT_EQ(m.r[out[i]], p[3 * i]);
      ASSERT_EQ(m.g[out[i]], p[3 * i + 1]);
      ASSERT_EQ(m.b[out[i]], p[3 * i + 2]);
    }
    if (c.colors < 256) {
      EXPECT_EQ(m.r[c.colors], 0xaa) << "entries beyond the colours stay";
    }
  }
}

TEST_F(Reduce, QuickTestOrdersByPackedValue) {
  std::vector<byte> p = {255, 0, 0, 0, 0, 255, 0, 255, 0};
  Maps m;
  byte *o = conv(p, 3, 1, 0, m);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ((std::vector<int>{m.r[0], m.g[0], m.b[0]}), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ((std::vector<int>{m.r[1], m.g[1], m.b[1]}), (std::vector<int>{0, 255, 0}));
  EXPECT_EQ((std::vector<int>{m.r[2], m.g[2], m.b[2]}), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(o[0], 2);
  EXPECT_EQ(o[1], 0);
  EXPECT_EQ(o[2], 1);
  free(o);
}

TEST_F(Reduce, QuickMethodIndexAndErrors) {
  // (128,128,128) gets index 146 = palette (146,146,170): errors -18, -18,
  // -42, of which the right neighbour gets 7/16, truncated toward zero.
  std::vector<byte> p = {128, 128, 128, 128, 128, 128};
  byte out[2];
  Maps m;
  ASSERT_EQ(quick_quant(p.data(), 2, 1, out, m.r, m.g, m.b), 0);
  EXPECT_EQ(out[0], 146);
  EXPECT_EQ((std::vector<int>{m.r[146], m.g[146], m.b[146]}), (std::vector<int>{146, 146, 170}));
  // 128 + (-18*7)/16 = 128 - 7 = 121; blue 128 + (-42*7)/16 = 128 - 18 = 110.
  EXPECT_EQ(out[1], 0x60 | 0x0c | 0x01);
  // All 256 entries of the fixed palette, whatever count was asked.
  const int levels[8] = {0, 36, 73, 109, 146, 182, 219, 255}, blues[4] = {0, 85, 170, 255};
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(m.r[i], levels[i >> 5]);
    ASSERT_EQ(m.g[i], levels[(i >> 2) & 7]);
    ASSERT_EQ(m.b[i], blues[i & 3]);
  }
  conv24 = 5;
  std::vector<byte> many = distinct(40, 40, 1600);
  Maps m2;
  byte *o = conv(many, 40, 40, 16, m2);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(memcmp(m2.r, m.r, 256), 0);
  EXPECT_EQ(memcmp(m2.b, m.b, 256), 0);
  free(o);
}

TEST_F(Reduce, QuickMethodErrorGoesDown) {
  // Pixel (0,1) starts with 5/16 of (0,0)'s error (-18, -18, -42) and 3/16
  // of (1,0)'s (121-109 = 12, 12, 110-85 = 25), each product divided
  // separately: red 128 - 5 + 2 = 125, blue 128 - 13 + 4 = 119.
  std::vector<byte> p(2 * 2 * 3, 128);
  byte out[4];
  Maps m;
  ASSERT_EQ(quick_quant(p.data(), 2, 2, out, m.r, m.g, m.b), 0);
  EXPECT_EQ(out[1], 0x60 | 0x0c | 0x01);
  EXPECT_EQ(out[2], (125 & 0xe0) | ((125 & 0xe0) >> 3) | ((119 & 0xc0) >> 6));
}

TEST_F(Reduce, BestWithOneColourIsTheMean) {
  std::vector<byte> p = {0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 100, 40};
  byte out[4];
  Maps m;
  ASSERT_EQ(best_quant(p.data(), 4, 1, out, m.r, m.g, m.b, 1), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], 0);
  EXPECT_EQ((std::vector<int>{m.r[0], m.g[0], m.b[0]}), (std::vector<int>{50, 25, 10}));
  EXPECT_EQ(m.r[1], 0xaa);
}

TEST_F(Reduce, BestCoarsensBeyond32767Colours) {
  // 40,000 distinct colours: counted again at maxval 127, map scaled back.
  const int w = 200, h = 200;
  std::vector<byte> p(static_cast<size_t>(w) * h * 3);
  for (int i = 0; i < w * h; ++i) {
    p[3 * i] = static_cast<byte>(i & 0xff);
    p[3 * i + 1] = static_cast<byte>(i >> 8);
    p[3 * i + 2] = 255;
  }
  std::vector<byte> out(static_cast<size_t>(w) * h);
  Maps m;
  ASSERT_EQ(best_quant(p.data(), w, h, out.data(), m.r, m.g, m.b, 256), 0);
  // Blue 255 became 127 and came back as 127*255/127 = 255.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(m.b[i], 255) << i;
  // Every red value is a multiple of 255/127 steps' truncation: r*255/127.
  for (int i = 0; i < 256; ++i) {
    bool ok = false;
    for (int v = 0; v <= 127 && !ok; ++v) ok = m.r[i] == v * 255 / 127;
    ASSERT_TRUE(ok) << int(m.r[i]);
  }
}

TEST_F(Reduce, BestSumsPass32Bits) {
  // 12 megapixels of one bright colour: count x value exceeds 2^31.
  const int w = 4000, h = 3000;
  std::vector<byte> p(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < p.size(); i += 3) p[i] = 250, p[i + 1] = 251, p[i + 2] = 252;
  std::vector<byte> out(static_cast<size_t>(w) * h);
  Maps m;
  ASSERT_EQ(best_quant(p.data(), w, h, out.data(), m.r, m.g, m.b, 1), 0);
  EXPECT_EQ((std::vector<int>{m.r[0], m.g[0], m.b[0]}), (std::vector<int>{250, 251, 252}));
  ASSERT_EQ(slow_quant(p.data(), w, h, out.data(), m.r, m.g, m.b, 4), 0);
  // One cell (capped at 65,535): its centre.
  EXPECT_EQ((std::vector<int>{m.r[0], m.g[0], m.b[0]}), (std::vector<int>{252, 250, 252}));
  for (size_t i = 0; i < out.size(); i += 9973) ASSERT_EQ(out[i], 0);
}

TEST_F(Reduce, SlowWithFewerBoxesThanAsked) {
  // Three histogram cells: three boxes at most, whatever count is asked.
  std::vector<byte> p;
  const byte cols[3][3] = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}};
  for (int i = 0; i < 30; ++i) p.insert(p.end(), cols[i % 3], cols[i % 3] + 3);
  std::vector<byte> out(30);
  Maps m;
  ASSERT_EQ(slow_quant(p.data(), 30, 1, out.data(), m.r, m.g, m.b, 200), 0);
  std::set<int> used(out.begin(), out.end());
  for (int u : used) EXPECT_LT(u, 3);
  EXPECT_EQ(m.r[3], 0xaa) << "only the boxes made are written";
  std::set<std::vector<int>> made;
  for (int i = 0; i < 3; ++i) made.insert({m.r[i], m.g[i], m.b[i]});
  EXPECT_TRUE(made.count({4, 2, 4}));
  EXPECT_TRUE(made.count({252, 2, 4}));
  EXPECT_TRUE(made.count({4, 2, 252}));
}

TEST_F(Reduce, EveryMethodKeepsToTheCount) {
  std::vector<byte> p = distinct(64, 64, 4096);
  for (int method : {5, 6, 7}) {
    conv24 = method;
    Maps m;
    byte *o = conv(p, 64, 64, 16, m);
    ASSERT_NE(o, nullptr);
    std::set<int> used(o, o + 64 * 64);
    if (method != 5) {
      EXPECT_LE(*used.rbegin(), 15) << method;
    }
    free(o);
  }
  Maps m;
  EXPECT_EQ(Conv24to8(nullptr, 4, 4, 0, m.r, m.g, m.b), nullptr);
}

TEST_F(Reduce, BackTo24Bits) {
  byte p8[3] = {0, 2, 200};
  Maps m;
  m.r[0] = 1, m.g[0] = 2, m.b[0] = 3;
  m.r[2] = 4, m.g[2] = 5, m.b[2] = 6;
  byte *o = Conv8to24(p8, 3, 1, m.r, m.g, m.b);
  ASSERT_NE(o, nullptr);
  const byte want[9] = {1, 2, 3, 4, 5, 6, 0xaa, 0xaa, 0xaa};  // entry 200 never written
  EXPECT_EQ(memcmp(o, want, 9), 0);
  free(o);
}

}  // namespace

// The widening writes one word a pixel, overlapping the next: against a
// byte-by-byte reference, every length writes exactly its 3 n bytes (a
// guard byte after them stays) and picture sizes across the blocks of the
// whole-picture conversion come out whole.
TEST(Widen, AgreesWithLookupByLookup) {
  Maps m;
  for (int i = 0; i < 256; ++i)
    m.r[i] = static_cast<byte>(i * 7 + 1), m.g[i] = static_cast<byte>(255 - i), m.b[i] = static_cast<byte>(i ^ 0x5a);
  PvWidenTable tab;
  PVwidenTable(m.r, m.g, m.b, &tab);
  auto reference = [&](const std::vector<byte> &in) {
    std::vector<byte> out;
    for (byte c : in) out.insert(out.end(), {m.r[c], m.g[c], m.b[c]});
    return out;
  };
  unsigned s = 7;
  auto indices = [&](size_t n) {
    std::vector<byte> in(n);
    for (byte &c : in) c = static_cast<byte>((s = s * 1103515245u + 12345u) >> 16);
    return in;
  };
  for (size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 17u, 1000u}) {
    SCOPED_TRACE(n);
    const std::vector<byte> in = indices(n);
    std::vector<byte> out(3 * n + 1, 0xee);
    PVwiden8(in.data(), n, tab, out.data());
    EXPECT_EQ(std::vector<byte>(out.begin(), out.begin() + 3 * n), reference(in));
    EXPECT_EQ(out[3 * n], 0xee);
  }
  struct Size {
    int w, h;
  } sizes[] = {{1, 1}, {3, 1}, {1, 7}, {511, 513}};  // the last crosses a block of the conversion
  for (const Size &z : sizes) {
    SCOPED_TRACE(std::to_string(z.w) + "x" + std::to_string(z.h));
    std::vector<byte> in = indices(static_cast<size_t>(z.w) * z.h);
    byte *o = Conv8to24(in.data(), z.w, z.h, m.r, m.g, m.b);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(std::vector<byte>(o, o + 3 * in.size()), reference(in));
    free(o);
  }
}
