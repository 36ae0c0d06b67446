// Pixel packing of the X image builders for every depth, bits per pixel,
// byte order and bit order, and the black-and-white ditherers, on images
// made by hand: the server here offers only a few of these formats.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros (None, Bool, Status) clash with it.
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/Pv/pv.h"
#include "lib/Pv/image/pvconv.h"

namespace {

// An image with only the fields the packers read, over a buffer of its own.
struct HandImage {
  // Zeroed, so the image's function pointers are null: Xlib calls that go through them, such as
  // XPutPixel or XDestroyImage, must not be used on it.
  XImage xim{};
  std::vector<char> data;
  // Depth, bits per pixel and line length are taken as given, without a check that they fit
  // together; the tests of refused formats depend on that. The buffer starts at zero, so padding
  // that a packer leaves alone reads as 0.
  HandImage(int w, int h, int depth, int bpp, int bpl, int byte_order = LSBFirst, int bit_order = LSBFirst) {
    data.assign(static_cast<size_t>(bpl) * h, 0);
    xim.width = w;
    xim.height = h;
    xim.depth = depth;
    xim.bits_per_pixel = bpp;
    xim.bytes_per_line = bpl;
    xim.byte_order = byte_order;
    xim.bitmap_bit_order = bit_order;
    // Points into this object's own vector: resizing data, or using a copy of the object, would
    // leave the pointer on the wrong buffer.
    xim.data = data.data();
  }
  // Goes through unsigned char so that 0xff becomes 255 and not -1 where char is signed.
  std::vector<int> bytes() const {
    std::vector<int> v;
    for (char c : data) v.push_back(static_cast<unsigned char>(c));
    return v;
  }
};

std::string hex(const std::vector<int> &v) {
  std::string s;
  // Two digits, a space and the terminator fill the four bytes, so the values must lie in 0..255.
  char b[4];
  for (int x : v) {
    snprintf(b, sizeof b, "%02x ", x);
    s += b;
  }
  return s;
}

TEST(PackIndexed, EveryDepthAndOrder) {
  // Picture bytes index a pixel table; values 1..5 map to themselves and
  // 6..9 to wide pixels.
  unsigned long ltab[256];
  for (int i = 0; i < 256; ++i) ltab[i] = static_cast<unsigned long>(i);
  ltab[6] = 0xff;
  ltab[7] = 0x1234;
  ltab[8] = 0x123456;
  // The top byte is set on purpose: the 32-bit case expects it to be packed as 0.
  ltab[9] = 0xff123456;
  const int L = LSBFirst, M = MSBFirst;
  // Each row is one line of pixels, and want lists all bpl bytes. At depth 2 the bit order
  // decides: 1, 2, 3, 0 from the low end is 1 + 8 + 48 = 0x39, from the high end 01 10 11 00 =
  // 0x6c. At 4/4 the byte order decides instead. The packed-pixel rows set the two orders opposite
  // to each other, so a packer that reads the wrong one fails.
  struct Case {
    const char *what;
    int depth, bpp, bpl, byte_order, bit_order, for24;
    std::vector<int> pic, want;
  } cases[] = {
      {"2/2 lsb bits", 2, 2, 2, M, L, 0, {1, 2, 3, 0, 1}, {0x39, 0x01}},
      {"2/2 msb bits", 2, 2, 2, L, M, 0, {1, 2, 3, 0, 1}, {0x6c, 0x40}},
      {"2/4 lsb bits", 2, 4, 2, M, L, 0, {1, 2, 3}, {0x21, 0x03}},
      {"2/4 msb bits", 2, 4, 2, L, M, 0, {1, 2, 3}, {0x12, 0x30}},
      {"2/8", 2, 8, 3, L, L, 0, {1, 2, 3}, {1, 2, 3}},
      {"4/4 msb bytes", 4, 4, 2, M, L, 0, {1, 2, 3}, {0x12, 0x30}},
      {"4/4 lsb bytes", 4, 4, 2, L, M, 0, {1, 2, 3}, {0x21, 0x03}},
      {"4/8", 4, 8, 3, L, L, 0, {1, 2, 3}, {1, 2, 3}},
      {"5/8", 5, 8, 2, L, L, 0, {1, 6}, {1, 0xff}},
      {"6/8 8-bit", 6, 8, 2, L, L, 0, {1, 6}, {1, 0xff}},
      {"6/8 24-bit keeps 6 bits", 6, 8, 2, L, L, 1, {1, 6}, {1, 0x3f}},
      {"8 padded", 8, 8, 8, L, L, 0, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 0, 0, 0}},
      {"12/16 msb", 12, 16, 2, M, L, 0, {7}, {0x12, 0x34}},
      {"12/16 lsb", 12, 16, 2, L, L, 0, {7}, {0x34, 0x12}},
      {"15/16 msb", 15, 16, 4, M, L, 1, {7, 1}, {0x12, 0x34, 0x00, 0x01}},
      {"16/16 lsb", 16, 16, 4, L, L, 1, {7, 1}, {0x34, 0x12, 0x01, 0x00}},
      {"24/32 msb", 24, 32, 4, M, L, 0, {8}, {0x00, 0x12, 0x34, 0x56}},
      {"24/32 lsb", 24, 32, 4, L, L, 0, {8}, {0x56, 0x34, 0x12, 0x00}},
      {"24/24 msb", 24, 24, 4, M, L, 1, {8}, {0x12, 0x34, 0x56, 0}},
      {"24/24 lsb", 24, 24, 4, L, L, 1, {8}, {0x56, 0x34, 0x12, 0}},
      {"32/32 msb top byte 0", 32, 32, 4, M, L, 0, {9}, {0x00, 0x12, 0x34, 0x56}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const int w = static_cast<int>(c.pic.size());
    HandImage im(w, 1, c.depth, c.bpp, c.bpl, c.byte_order, c.bit_order);
    std::vector<byte> pic(c.pic.begin(), c.pic.end());
    // Null means packed; otherwise the result is the message to show.
    EXPECT_EQ(PVpackIndexed(&im.xim, pic.data(), ltab, c.for24), nullptr);
    EXPECT_EQ(hex(im.bytes()), hex(c.want));
  }
}

TEST(PackIndexed, RowsStartAtTheirLine) {
  // Two rows of 3 pixels, 2 bits each, MSB bit order: each row its own byte.
  unsigned long ltab[256];
  for (int i = 0; i < 256; ++i) ltab[i] = static_cast<unsigned long>(i);
  // One byte per line holds three pixels and two spare bits: 11 00 01 00 = 0xc4, then 01 10 11 00
  // = 0x6c. Running the pixels on without a break would give 0xc5 0xb0.
  HandImage im(3, 2, 2, 2, 1, LSBFirst, MSBFirst);
  byte pic[6] = {3, 0, 1, 1, 2, 3};
  EXPECT_EQ(PVpackIndexed(&im.xim, pic, ltab, 0), nullptr);
  EXPECT_EQ(hex(im.bytes()), hex({0xc4, 0x6c}));
}

TEST(PackIndexed, FormatsWithoutCode) {
  unsigned long ltab[256] = {};
  byte pic[4] = {};
  // Some refusals hang on for24 and not on the format alone: 5/8 and 12/16 are packed with for24 0
  // in the test above and refused here with 1.
  struct {
    int depth, bpp, for24;
    const char *msg;
  } cases[] = {
      {2, 16, 0, "This display's too bizarre.  Can't create XImage."},
      {4, 2, 1, "This display's too bizarre.  Can't create XImage."},
      {6, 16, 0, "This display's too bizarre.  Can't create XImage."},
      {12, 8, 0, "No code for this type of display (depth=12, bperpix=8)"},
      {3, 8, 0, "no code to handle this display type (3 bits deep)"},
      {5, 8, 1, "no code to handle this display type (5 bits deep)"},
      {7, 8, 1, "no code to handle this display type (7 bits deep)"},
      {12, 16, 1, "no code to handle this display type (12 bits deep)"},
      {40, 32, 0, "no code to handle this display type (40 bits deep)"},
  };
  for (auto c : cases) {
    HandImage im(2, 1, c.depth, c.bpp, 8);
    const char *got = PVpackIndexed(&im.xim, pic, ltab, c.for24);
    ASSERT_NE(got, nullptr) << c.depth << "/" << c.bpp;
    EXPECT_STREQ(got, c.msg);
    EXPECT_EQ(hex(im.bytes()), hex(std::vector<int>(8, 0))) << "nothing packed";
  }
  // A line too short for the row is refused rather than overrun.
  HandImage im(8, 1, 8, 8, 4);
  EXPECT_NE(PVpackIndexed(&im.xim, pic, ltab, 0), nullptr);
}

TEST(PackMasks, TrueColorAndDirectColor) {
  const int L = LSBFirst, M = MSBFirst;
  // Only the first 8 entries matter, as the rows that use these tables pass 8 as their size.
  int ident[256] = {}, reversed[256] = {};
  for (int i = 0; i < 8; ++i) ident[i] = i, reversed[i] = 7 - i;
  int zero[256] = {};
  // A null conv means the channel is scaled straight into its mask. For 565 grey, 128 keeps its
  // top 5, 6 and 5 bits, 16, 32 and 16, which makes 0x8000 + 0x400 + 0x10 = 0x8410. With a table
  // the pixel value comes from its entries: reversed turns black's 0 into 7, filling all three
  // masks to 0xff.
  struct Case {
    const char *what;
    int bpp, bpl, order;
    unsigned long rm, gm, bm;
    const int *conv;
    int entries;
    std::vector<int> rgb, want;
  } cases[] = {
      {"888 in 32 msb", 32, 4, M, 0xff0000, 0xff00, 0xff, nullptr, 256, {0x12, 0x34, 0x56}, {0x00, 0x12, 0x34, 0x56}},
      {"888 in 32 lsb", 32, 4, L, 0xff0000, 0xff00, 0xff, nullptr, 256, {0x12, 0x34, 0x56}, {0x56, 0x34, 0x12, 0x00}},
      {"888 in 24 msb", 24, 3, M, 0xff0000, 0xff00, 0xff, nullptr, 256, {0x12, 0x34, 0x56}, {0x12, 0x34, 0x56}},
      {"888 in 24 lsb", 24, 3, L, 0xff0000, 0xff00, 0xff, nullptr, 256, {0x12, 0x34, 0x56}, {0x56, 0x34, 0x12}},
      {"565 white", 16, 2, L, 0xf800, 0x7e0, 0x1f, nullptr, 64, {255, 255, 255}, {0xff, 0xff}},
      {"565 grey msb", 16, 2, M, 0xf800, 0x7e0, 0x1f, nullptr, 64, {128, 128, 128}, {0x84, 0x10}},
      {"565 grey lsb", 16, 2, L, 0xf800, 0x7e0, 0x1f, nullptr, 64, {128, 128, 128}, {0x10, 0x84}},
      {"332 TrueColor", 8, 1, L, 0x7, 0x38, 0xc0, nullptr, 8, {0x20, 0x40, 0xff}, {0x01 | 0x10 | 0xc0}},
      {"DirectColor ramp", 8, 1, L, 0x7, 0x38, 0xc0, ident, 8, {255, 0, 0x80}, {0x07 | 0x80}},
      {"DirectColor empty table: black", 8, 1, L, 0x7, 0x38, 0xc0, zero, 8, {255, 255, 255}, {0x00}},
      {"DirectColor table is used", 8, 1, L, 0x7, 0x38, 0xc0, reversed, 8, {0, 0, 0}, {0xff}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A 32-bit pixel carries 24 bits of depth; for the other rows the depth equals the bits per
    // pixel.
    HandImage im(1, 1, c.bpp == 32 ? 24 : c.bpp, c.bpp, c.bpl, c.order);
    std::vector<byte> px(c.rgb.begin(), c.rgb.end());
    EXPECT_EQ(PVpackMasks(&im.xim, px.data(), c.rm, c.gm, c.bm, c.conv, c.entries), nullptr);
    EXPECT_EQ(hex(im.bytes()), hex(c.want));
  }
  HandImage im(1, 1, 12, 12, 4);
  byte px[3] = {};
  EXPECT_STREQ(PVpackMasks(&im.xim, px, 0xf00, 0xf0, 0xf, nullptr, 16),
               "Sorry, no code written to handle 12-bit TrueColor/DirectColor displays!");
}

// The ditherers read the display's black and white and the dither curve.
class BlackAndWhite : public testing::Test {
 protected:
  // Saves the globals before changing them. The identity curve lets picture values reach the error
  // diffusion unchanged, so the expected pixels can be worked out by hand; with black 0 and white
  // 1 a set bit is a white pixel.
  void SetUp() override {
    memcpy(saved, fsgamcr, 256);
    sb = black, sw = white;
    for (int i = 0; i < 256; ++i) fsgamcr[i] = static_cast<byte>(i);
    black = 0;
    white = 1;
  }
  // The curve and both pixel values are shared by the whole process, so later tests would see the
  // changed ones without this.
  void TearDown() override {
    memcpy(fsgamcr, saved, 256);
    black = sb, white = sw;
  }
  byte saved[256];
  unsigned long sb, sw;
};

// In the white rows ten pixels fill one byte and two bits of the next. The six spare bits stay 0,
// giving 0xc0 when bits start at the high end and 0x03 at the low end.
TEST_F(BlackAndWhite, FloydDitherize1) {
  struct {
    const char *what;
    int value, width, order;
    std::vector<int> want;
  } cases[] = {
      {"white msb", 255, 10, MSBFirst, {0xff, 0xc0}},
      {"white lsb", 255, 10, LSBFirst, {0xff, 0x03}},
      {"black", 0, 10, MSBFirst, {0x00, 0x00}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    HandImage im(c.width, 1, 1, 1, 2, LSBFirst, c.order);
    std::vector<byte> px(static_cast<size_t>(c.width) * 3, static_cast<byte>(c.value));
    floydDitherize1(&im.xim, px.data(), 1, c.width, 1, nullptr, nullptr, nullptr);
    EXPECT_EQ(hex(im.bytes()), hex(c.want));
  }
  // 128 everywhere: the top-left pixel is white, its right neighbour
  // (128 - 55 = 73) black. 8-bit picture through its map.
  byte rmap[256] = {128}, gmap[256] = {128}, bmap[256] = {128};
  std::vector<byte> grey(8 * 2, 0);
  HandImage im(8, 2, 1, 1, 1, LSBFirst, MSBFirst);
  floydDitherize1(&im.xim, grey.data(), 0, 8, 2, rmap, gmap, bmap);
  // White leaves an error of 128 - 255 = -127, and 7/16 of it is the -55 that the neighbour gets.
  // The mask keeps just these two pixels.
  EXPECT_EQ(im.bytes()[0] & 0xc0, 0x80);
  // White pixel bit 0 set on black means bits come from the pixel values.
  black = 1;
  white = 0;
  HandImage inv(8, 1, 1, 1, 1, LSBFirst, MSBFirst);
  std::vector<byte> w(8 * 3, 255);
  floydDitherize1(&inv.xim, w.data(), 1, 8, 1, nullptr, nullptr, nullptr);
  EXPECT_EQ(inv.bytes()[0], 0x00);
}

TEST_F(BlackAndWhite, FSDitherRunsRightToLeft) {
  std::vector<byte> grey(4 * 3, 128);
  // The last two arguments are the values for black and white. The result has one byte per pixel,
  // so 0x110 and 0x220 come back as their low bytes, 0x10 and 0x20.
  byte *out = FSDither(grey.data(), 1, 4, 1, nullptr, nullptr, nullptr, 0x110, 0x220);
  ASSERT_NE(out, nullptr);
  // The rightmost pixel is decided first.
  EXPECT_EQ(out[3], 0x20);
  EXPECT_EQ(out[2], 0x10);
  // The caller owns the returned buffer and releases it with free.
  free(out);
  std::vector<byte> white(5 * 3 * 3, 255);
  out = FSDither(white.data(), 1, 5, 3, nullptr, nullptr, nullptr, 0, 7);
  ASSERT_NE(out, nullptr);
  // Pure white leaves no error to spread, so no row may bring in a black pixel.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(out[i], 7);
  free(out);
  EXPECT_EQ(FSDither(nullptr, 1, 5, 3, nullptr, nullptr, nullptr, 0, 7), nullptr);
}

// The curve flattens to 0 and 255 at its ends and stays close to the identity only around the
// middle, where 128 gives 127. The points between pin its slope on both sides.
TEST(FSGamma, DitherCurve) {
  GenerateFSGamma();
  for (int i = 0; i <= 20; ++i) EXPECT_EQ(fsgamcr[i], 0) << i;
  for (int i = 240; i <= 255; ++i) EXPECT_EQ(fsgamcr[i], 255) << i;
  struct {
    int in, out;
  } points[] = {{32, 5}, {64, 33}, {128, 127}, {192, 222}, {224, 249}, {239, 254}};
  for (auto p : points) EXPECT_EQ(fsgamcr[p.in], p.out) << p.in;
}

TEST(Builders, DeepPictureOnADisplayWithoutPackingSaysSo) {
  // A 24-bit picture on a 5-bit PseudoColor display has no packing; the load
  // ends without an image, and it says so on status line 0 and standard
  // error instead of failing silently.
  Visual v{};
  // Only the class and the map size are filled in; 32 entries match the 5 bits of depth set below.
  v.c_class = PseudoColor;
  v.map_entries = 32;
  Visual *saved = theVisual;
  const int saved_deep = dispDEEP, saved_ncols = ncols;
  theVisual = &v;
  dispDEEP = 5;
  ncols = 32;
  // The program name that the message on standard error is expected to start with.
  cmd = "Corvane";
  byte px[12] = {};
  // Capture has to start before the call and end before the checks, so that the message can be
  // searched and shown in a failure.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Pic24ToXImage(px, 2, 2), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_STREQ(GetISTR(0), "no code to handle this display type (5 bits deep)");
  EXPECT_NE(err.find("Corvane: no code to handle this display type (5 bits deep)"), std::string::npos) << err;
  // The visual is a local of this test, so the global pointer must not outlive it. The checks
  // above are EXPECTs, which let the test go on to this restore when they fail.
  theVisual = saved;
  dispDEEP = saved_deep;
  ncols = saved_ncols;
}

// A null picture gives a null image from both builders, the same answer as for a display without
// packing, so the result alone does not tell a caller which it was.
TEST(Builders, NoPictureNoImage) {
  EXPECT_EQ(Pic8ToXImage(nullptr, 4, 4, cols, rMap, gMap, bMap), nullptr);
  EXPECT_EQ(Pic24ToXImage(nullptr, 4, 4), nullptr);
}

}  // namespace
