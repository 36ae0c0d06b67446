// The screen grab's conversion of a read image: channel shifts, and the
// values a damaged or unusual image may hold.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

#include "lib/Pv/viewer/pvgrab.h"

namespace {

// Shift brings the channel's lowest bit down to bit 0; shift8 then fits the value to eight bits, a
// negative one meaning to the right. 0x7c00 holds five bits from bit 10, hence 10 and 3;
// 0x3ff00000 holds ten from bit 20, hence 20 and -2.
TEST(Grab, ChannelShifts) {
  struct Case {
    unsigned long mask;
    int ok, shift, shift8;
  } cases[] = {
      {0xff0000, 1, 16, 0}, {0xff00, 1, 8, 0}, {0xff, 1, 0, 0},
      {0x7c00, 1, 10, 3},   {0x3e0, 1, 5, 3},  {0x1f, 1, 0, 3},
      {0x3ff00000, 1, 20, -2},
      {0, 0, 0, 0},  // no bits: no endless shifting
  };
  for (const Case &c : cases) {
    // Start values that no case expects, so the zero mask also proves both outputs are written
    // when the call returns 0.
    int s = -9, s8 = -9;
    EXPECT_EQ(PVchannelShifts(c.mask, &s, &s8), c.ok) << std::hex << c.mask;
    EXPECT_EQ((std::vector<int>{s, s8}), (std::vector<int>{c.shift, c.shift8})) << std::hex << c.mask;
  }
}

// The image borrows the vector's buffer, so `data` must outlive it and keep its size. Rows are
// unpadded: w * bpp has to make whole bytes.
XImage image(int depth, int bpp, std::vector<char> &data, int w, int h, unsigned long r, unsigned long g,
             unsigned long b) {
  XImage im{};
  im.width = w;
  im.height = h;
  im.format = ZPixmap;
  im.data = data.data();
  im.byte_order = LSBFirst;
  im.bitmap_unit = bpp < 8 ? 8 : bpp;
  im.bitmap_bit_order = MSBFirst;
  im.bitmap_pad = 8;
  im.depth = depth;
  im.bits_per_pixel = bpp;
  im.bytes_per_line = w * bpp / 8;
  im.red_mask = r;
  im.green_mask = g;
  im.blue_mask = b;
  return im;
}

TEST(Grab, TrueColorWithAMissingChannel) {
  // Low byte first, the first pixel reads 0x00563412: red 0x56, green 0x34. The 0x12 lies under no
  // mask, so blue comes out as 0.
  std::vector<char> data = {'\x12', '\x34', '\x56', '\x00', '\x9a', '\xbc', '\xde', '\x00'};
  XImage im = image(24, 32, data, 2, 1, 0xff0000, 0xff00, 0);
  Visual v{};
  v.c_class = TrueColor;
  ASSERT_EQ(PVconvertImage(&im, &v, nullptr, 0), 1);
  PictureInfo pi{};
  ASSERT_EQ(LoadGrab(&pi), 1);
  ASSERT_EQ(pi.type, PIC24);
  const std::vector<int> got(pi.pixels, pi.pixels + 6);
  EXPECT_EQ(got, (std::vector<int>{0x56, 0x34, 0, 0xde, 0xbc, 0}));
  free(pi.pixels);
  EXPECT_EQ(LoadGrab(&pi), 0) << "taken once";
}

TEST(Grab, PseudoColorPixelsBeyondTheColours) {
  std::vector<char> data = {0, 1, 2, '\xff'};
  XImage im = image(8, 8, data, 4, 1, 0, 0, 0);
  Visual v{};
  v.c_class = PseudoColor;
  XColor colors[3] = {};
  for (int i = 0; i < 3; ++i) colors[i].red = colors[i].green = colors[i].blue = static_cast<unsigned short>((i + 1) * 0x3000);
  ASSERT_EQ(PVconvertImage(&im, &v, colors, 3), 1);
  PictureInfo pi{};
  ASSERT_EQ(LoadGrab(&pi), 1);
  ASSERT_EQ(pi.type, PIC8);
  EXPECT_EQ((std::vector<int>(pi.pixels, pi.pixels + 4)), (std::vector<int>{0, 1, 2, 0})) << "no colour: entry 0";
  // Of each 16-bit X channel the high byte is kept: 0x3000 gives 0x30.
  EXPECT_EQ((std::vector<int>{pi.red[0], pi.red[2]}), (std::vector<int>{0x30, 0x90}));
  free(pi.pixels);

  // More than 256 colours make a 24-bit grab, read through the colours.
  std::vector<XColor> many(300);
  // Pixel 0xff now has an entry of its own, with red 255 << 8.
  for (int i = 0; i < 300; ++i) many[i].red = static_cast<unsigned short>(i << 8);
  ASSERT_EQ(PVconvertImage(&im, &v, many.data(), 300), 1);
  ASSERT_EQ(LoadGrab(&pi), 1);
  EXPECT_EQ(pi.type, PIC24);
  EXPECT_EQ(pi.pixels[3 * 3], 255);
  free(pi.pixels);
}

}  // namespace
