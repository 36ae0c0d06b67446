// Stored pictures of graphic objects without an X server: blocks in both
// byte orders and both forms read back to the same picture, older blocks,
// depth conversion, round trips, and blocks whose fields do not fit.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/display.h"
#include "smo/imgblock.h"
#include "smo/sgi.h"
#include "tests/smo/smokit.h"
#include "tests/support/pagewriter.h"

namespace {

using pagewriter::ImageBlock;
using pagewriter::ImageColour;

// A display record of the test's own: TrueColor 24 (or an 8-bit screen),
// no connection.
CliNodeInfo node(int depth) {
  // Starts zeroed. An 8-bit screen keeps its masks at 0, since its pixels are palette positions
  // and not packed colours.
  CliNodeInfo info{};
  info.visual.depth = depth;
  if (depth > 8) {
    info.visual.info.red_mask = 0xff0000;
    info.visual.info.green_mask = 0xff00;
    info.visual.info.blue_mask = 0xff;
  }
  return info;
}

// Shifts the value itself, so the bytes come out alike on hosts of either order: 0x102030 gives 30
// 20 10 00.
void le32(std::string &s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}
// The same value comes out as 00 10 20 30.
void be32(std::string &s, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}

// 3 x 2 pixels of 0x00RRGGBB, rows of 32-bit pixels, least significant byte first.
const std::uint32_t kPixels[6] = {0x102030, 0x405060, 0x708090, 0xa0b0c0, 0xd0e0f0, 0x010203};
// The valid block the other tests start from. Three pixels of four bytes make rows of 12 bytes
// without padding, 24 bytes in all.
ImageBlock true_colour() {
  ImageBlock b;
  b.width = 3;
  b.height = 2;
  b.bytes_per_line = 12;
  for (std::uint32_t p : kPixels) le32(b.rows, p);
  return b;
}

// A value holding a copy of the bytes.
struct Value {
  // Starts as a stored block on the heap, as the converters expect it; the size tells the
  // destructor what it has become.
  SmoPropValue v{};
  explicit Value(const std::string &bytes) {
    v.size = static_cast<std::uint32_t>(bytes.size());
    v.data = std::malloc(bytes.size());
    std::memcpy(v.data, bytes.data(), bytes.size());
  }
  ~Value() {
    // A size other than 0 means plain bytes, freed directly. Size 0 means a live image, which has
    // parts of its own and goes through SMOimageRelease.
    if (v.size) std::free(v.data);
    else SMOimageRelease(&v, kind);
  }
  // Must name the form the data was converted with, or the destructor releases the wrong kind of
  // image; the image-service test sets it.
  int kind = SMO_KIND_XIMAGE;
  // Valid only while the value is stored. The two accessors below need a converted Ximage value
  // instead.
  std::string bytes() const { return std::string(static_cast<const char *>(v.data), v.size); }
  XImage *image() const { return static_cast<SmoImageRec *>(v.data)->image; }
  // XGetPixel follows the image's own byte order, so the list can be compared whatever the layout
  // in memory.
  std::vector<unsigned long> pixels() const {
    std::vector<unsigned long> out;
    for (int y = 0; y < image()->height; ++y)
      for (int x = 0; x < image()->width; ++x) out.push_back(XGetPixel(image(), x, y));
    return out;
  }
};

const std::vector<unsigned long> kWant(kPixels, kPixels + 6);

class ImageBlocks : public ::testing::Test {
 protected:
  void SetUp() override { smokit::start_recording(); }
  void TearDown() override { SMOsetMessageRecorder(nullptr); }
  CliNodeInfo deep = node(24), shallow = node(8);
};

TEST_F(ImageBlocks, BothByteOrdersReadBackToTheSamePicture) {
  for (bool big : {false, true}) {
    Value v(pagewriter::image_block(true_colour(), big));
    ASSERT_EQ(SMOimageFromBlock(&v.v, SMO_KIND_XIMAGE, &deep), 1) << big;
    EXPECT_EQ(v.v.size, 0u);
    EXPECT_EQ(v.pixels(), kWant) << big;
    // A picture with colour masks needs no palette.
    EXPECT_EQ(static_cast<SmoImageRec *>(v.v.data)->palette, nullptr);
  }
}

TEST_F(ImageBlocks, RowsAreReadInTheBlocksOwnByteOrderAndMasks) {
  // The same colours from a server that stores pixels most significant
  // byte first and blue in the high bits.
  ImageBlock b = true_colour();
  b.rows.clear();
  b.byte_order = 1;
  b.red_mask = 0xff;
  b.blue_mask = 0xff0000;
  // Swaps red and blue to fit the masks: 0x102030 becomes 0x302010, stored as 00 30 20 10.
  for (std::uint32_t p : kPixels) be32(b.rows, ((p & 0xff) << 16) | (p & 0xff00) | ((p >> 16) & 0xff));
  // This is the order of the block's own fields; it is independent of the order of the pixel
  // bytes, which stays the same in both rounds.
  for (bool big : {false, true}) {
    Value v(pagewriter::image_block(b, big));
    ASSERT_EQ(SMOimageFromBlock(&v.v, SMO_KIND_XIMAGE, &deep), 1);
    EXPECT_EQ(v.pixels(), kWant) << big;
  }
}

TEST_F(ImageBlocks, EightBitBlocksOnADeepDisplayBecomeTrueColour) {
  // A captured palette (12-byte records, 256 of them) and an older 14-word
  // block with three 6-byte entries: both give 0x00RRGGBB from the high bytes.
  ImageBlock x;
  x.width = 3;
  x.height = 1;
  x.depth = 8;
  x.bits_per_pixel = 8;
  x.bytes_per_line = 4;
  x.red_mask = x.green_mask = x.blue_mask = 0;
  x.palette.resize(256, ImageColour{256, 0, 0, 0, 0});
  x.palette[0] = {0, 0xffff, 0, 0, 7};
  x.palette[1] = {1, 0x1234, 0x5678, 0x9abc, 7};
  x.palette[2] = {2, 0, 0, 0x80ff, 7};
  // Three pixels and one byte that pads the row to four.
  x.rows = std::string("\x00\x01\x02\x00", 4);
  ImageBlock old = x;
  old.marked = false;
  old.x_records = false;
  old.palette.resize(3);
  // The high byte of each 16-bit part is kept: 0x1234, 0x5678, 0x9abc give 0x12569a, and a blue of
  // 0x80ff gives 0x80.
  const std::vector<unsigned long> want{0xff0000, 0x12569a, 0x000080};
  for (const ImageBlock *b : {&x, &old})
    for (bool big : {false, true}) {
      Value v(pagewriter::image_block(*b, big));
      ASSERT_EQ(SMOimageFromBlock(&v.v, SMO_KIND_XIMAGE, &deep), 1);
      EXPECT_EQ(v.pixels(), want);
      EXPECT_EQ(v.image()->depth, 24);
    }
  // On an 8-bit display the pixels stay palette positions, and the older
  // entries are taken as valid red, green and blue with pixel 0.
  Value v(pagewriter::image_block(old, true));
  ASSERT_EQ(SMOimageFromBlock(&v.v, SMO_KIND_XIMAGE, &shallow), 1);
  EXPECT_EQ(v.pixels(), (std::vector<unsigned long>{0, 1, 2}));
  const XColor *pal = static_cast<SmoImageRec *>(v.v.data)->palette;
  ASSERT_NE(pal, nullptr);
  EXPECT_EQ(pal[1].pixel, 0u);
  EXPECT_EQ(pal[1].red, 0x1234);
  EXPECT_EQ(pal[1].flags, DoRed | DoGreen | DoBlue);
  // The older block has three entries; the positions after them are filled as unused, with pixel
  // 256.
  EXPECT_EQ(pal[3].pixel, 256u);
}

TEST_F(ImageBlocks, StoringAfterReadingGivesTheBlockByteForByte) {
  ImageBlock eight;
  eight.width = 5;
  eight.height = 2;
  eight.depth = eight.bits_per_pixel = 8;
  eight.bytes_per_line = 8;
  eight.red_mask = eight.green_mask = eight.blue_mask = 0;
  for (int i = 0; i < 256; ++i)
    eight.palette.push_back(i < 4 ? ImageColour{static_cast<std::uint32_t>(i), static_cast<std::uint16_t>(i * 1000), 2, 3, 7}
                                  : ImageColour{256, 0, 0, 0, 0});
  // Five pixels and three bytes of padding in each row. The padding has to survive as well, since
  // the whole block is compared.
  eight.rows = std::string("\x00\x01\x02\x03\x00\x00\x00\x00\x03\x02\x01\x00\x01\x00\x00\x00", 16);
  // Captured from a pixmap: no masks; the display's apply.
  ImageBlock unmasked = true_colour();
  // The display's masks serve for reading only: the block stored again must have its zeros back.
  unmasked.red_mask = unmasked.green_mask = unmasked.blue_mask = 0;
  const struct {
    ImageBlock block;
    CliNodeInfo *info;
  } cases[] = {{true_colour(), &deep}, {eight, &shallow}, {unmasked, &deep}};
  for (const auto &c : cases) {
    const std::string stored = pagewriter::image_block(c.block, false);
    Value v(stored);
    ASSERT_EQ(SMOimageFromBlock(&v.v, SMO_KIND_XIMAGE, c.info), 1);
    // Twice in either direction changes nothing the second time.
    EXPECT_EQ(SMOimageFromBlock(&v.v, SMO_KIND_XIMAGE, c.info), 0);
    ASSERT_EQ(SMOimageToBlock(&v.v, SMO_KIND_XIMAGE), 1);
    EXPECT_EQ(SMOimageToBlock(&v.v, SMO_KIND_XIMAGE), 0);
    EXPECT_EQ(v.bytes(), stored);
  }
}

// With a kind that is not a picture form, neither converting nor releasing may touch the value. It
// stays a stored block, so the destructor frees its bytes.
TEST_F(ImageBlocks, OtherPictureKindsDoNothing) {
  const std::string stored = pagewriter::image_block(true_colour(), true);
  for (int kind : {0, 6006, 6012, -99}) {
    Value v(stored);
    EXPECT_EQ(SMOimageFromBlock(&v.v, kind, &deep), 0);
    EXPECT_EQ(v.bytes(), stored);
    SMOimageRelease(&v.v, kind);
    EXPECT_EQ(v.bytes(), stored);
  }
}

// A block that fails a check must give 0, leave its bytes unchanged and report one message.
TEST_F(ImageBlocks, FieldsThatDoNotFitTheBlockAreRefused) {
  struct Case {
    const char *what;
    void (*spoil)(ImageBlock &);
  };
  // Each entry spoils the valid block in one respect. That block needs 12 bytes a row and 24 in
  // all, so 8 bytes per line or 20 bytes of rows are too few.
  const Case cases[] = {
      {"no width", [](ImageBlock &b) { b.width = 0; }},
      {"huge height", [](ImageBlock &b) { b.height = 0x40000000; }},
      {"rows shorter than the width", [](ImageBlock &b) { b.bytes_per_line = 8; }},
      {"rows beyond the block", [](ImageBlock &b) { b.rows.resize(20); }},
      {"bytes per line overflowing", [](ImageBlock &b) { b.bytes_per_line = 0xfffffffc; }},
      {"more than 256 colours", [](ImageBlock &b) { b.palette.resize(300); }},
      {"bits per pixel below the depth", [](ImageBlock &b) { b.bits_per_pixel = 16; }},
      {"odd bits per pixel", [](ImageBlock &b) { b.bits_per_pixel = 7; }},
      {"no red mask", [](ImageBlock &b) { b.red_mask = 0; }},
      {"a byte order of 2", [](ImageBlock &b) { b.byte_order = 2; }},
      {"a pad of 3", [](ImageBlock &b) { b.pad = 3; }},
      {"one-bit rows shorter than a bitmap unit",
       [](ImageBlock &b) {
         // Three one-bit pixels fit in one byte, but a row has to hold at least one whole bitmap
         // unit.
         b.width = 3;
         b.height = 1;
         b.depth = b.bits_per_pixel = 1;
         b.bytes_per_line = 1;
         b.rows = '\xff';
       }},
      {"palette index past the count",
       [](ImageBlock &b) {
         b.depth = b.bits_per_pixel = 8;
         b.bytes_per_line = 4;
         // Two colours allow the positions 0 and 1; the third pixel is 2.
         b.palette.resize(2);
         b.rows = std::string("\x00\x01\x02\x00\x00\x00\x00\x00", 8);
       }},
  };
  for (const Case &c : cases)
    for (bool big : {false, true}) {
      SCOPED_TRACE(c.what);
      // A fresh copy each time, so that one case's damage does not reach the next.
      ImageBlock b = true_colour();
      c.spoil(b);
      const std::string stored = pagewriter::image_block(b, big);
      Value v(stored);
      // Messages of earlier cases would upset the count below.
      smokit::messages().clear();
      EXPECT_EQ(SMOimageFromBlock(&v.v, SMO_KIND_XIMAGE, &deep), 0);
      EXPECT_EQ(v.bytes(), stored);
      ASSERT_EQ(smokit::messages().size(), 1u);
      EXPECT_EQ(smokit::messages()[0].id, 16);
    }
  // Too short for a header, or a magic in neither order: left as it is.
  for (std::string stored : {std::string("\xff\x00\x00\x01\xfe\xed", 6), std::string(60, '\x11')}) {
    Value v(stored);
    EXPECT_EQ(SMOimageFromBlock(&v.v, SMO_KIND_XIMAGE, &deep), 0);
    EXPECT_EQ(v.bytes(), stored);
  }
  // An older block that fails keeps its size: no marker slot is left behind.
  ImageBlock old = true_colour();
  old.marked = false;
  old.width = 0;
  const std::string stored = pagewriter::image_block(old, false);
  Value v(stored);
  // Tried twice, since a first failure that changed the value would make the second attempt read
  // something else.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(SMOimageFromBlock(&v.v, SMO_KIND_XIMAGE, &deep), 0);
  EXPECT_EQ(v.bytes(), stored);
}

// ---- Image-service form ----------------------------------------------------

SgiImage *colours(int n) {
  // One row of n pixels that all differ: red takes the low byte of the number and green the rest,
  // so number 256 is (0, 1, 7) and not (0, 0, 7) again.
  SgiImage *img = SGIimageCreate(n, 1);
  for (int i = 0; i < n; ++i) {
    img->rgb[3 * static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i & 0xff);
    img->rgb[3 * static_cast<std::size_t>(i) + 1] = static_cast<std::uint8_t>(i >> 8);
    img->rgb[3 * static_cast<std::size_t>(i) + 2] = 7;
  }
  return img;
}

// Reads header word i in the host's byte order; copying the bytes avoids an unaligned access.
std::uint32_t word_at(const SmoPropValue &v, int i) {
  std::uint32_t w;
  std::memcpy(&w, static_cast<const char *>(v.data) + 4 * i, 4);
  return w;
}

TEST_F(ImageBlocks, ImageServicePicturesOf256ColoursAreStoredAtDepth8) {
  // Sixty bytes of header, six for each palette entry, then the pixels: 256 colours take 60 + 1536
  // + 256 = 1852 bytes. With 257 there is no palette, and three bytes a pixel give 60 + 771 = 831.
  const struct {
    int n;
    std::uint32_t depth, count, size;
  } cases[] = {{256, 8, 256, 60 + 6 * 256 + 256}, {257, 24, 0, 60 + 3 * 257}, {1, 8, 1, 60 + 6 + 1}};
  for (const auto &c : cases) {
    SgiImage *img = colours(c.n);
    // Copied now, as the conversion replaces the image held by the value.
    const std::vector<std::uint8_t> rgb = img->rgb;
    SmoPropValue v{};
    v.data = img;
    ASSERT_EQ(SGIconvIdataToFileFormat(&v), 1);
    EXPECT_EQ(v.size, c.size);
    EXPECT_EQ(word_at(v, IMG_DEPTH), c.depth);
    EXPECT_EQ(word_at(v, IMG_COUNT), c.count);
    EXPECT_EQ(word_at(v, IMG_BPL), c.n * c.depth / 8);
    EXPECT_EQ(word_at(v, IMG_RED), 0xff000000u);
    // A value already in the wanted form gives 0 and is left alone; the same holds for the way
    // back.
    EXPECT_EQ(SGIconvIdataToFileFormat(&v), 0);
    ASSERT_EQ(SGIconvIdataFromFileFormat(&v), 1);
    EXPECT_EQ(SGIconvIdataFromFileFormat(&v), 0);
    EXPECT_EQ(static_cast<SgiImage *>(v.data)->rgb, rgb);
    SMOimageRelease(&v, SMO_KIND_SGI);
    EXPECT_EQ(v.data, nullptr);
  }
}

TEST_F(ImageBlocks, ImageServiceBlocksFromTheOtherByteOrder) {
  ImageBlock b;
  b.x_records = false;
  b.width = 2;
  b.height = 2;
  b.byte_order = 1;
  // Rows are not padded here: two pixels take two bytes.
  b.unit = b.pad = 1;
  b.depth = b.bits_per_pixel = 8;
  b.bytes_per_line = 2;
  b.red_mask = 0xff000000;
  b.green_mask = 0xff0000;
  b.blue_mask = 0xff00;
  b.palette = {{0, 10, 20, 30, 0}, {0, 200, 100, 50, 0}};
  b.rows = std::string("\x01\x00\x00\x01", 4);
  // The positions 1, 0 and 0, 1 looked up in the palette, three bytes a pixel.
  const std::vector<std::uint8_t> want{200, 100, 50, 10, 20, 30, 10, 20, 30, 200, 100, 50};
  for (bool big : {false, true}) {
    Value v(pagewriter::image_block(b, big));
    // Set before the conversion so that the destructor releases an image-service picture and not
    // an X image.
    v.kind = SMO_KIND_SGI;
    ASSERT_EQ(SMOimageFromBlock(&v.v, SMO_KIND_SGI, &deep), 1);
    EXPECT_EQ(static_cast<SgiImage *>(v.v.data)->rgb, want) << big;
  }
  // An index past the count is refused.
  b.rows[3] = '\x02';
  Value bad(pagewriter::image_block(b, true));
  const std::string stored = bad.bytes();
  EXPECT_EQ(SMOimageFromBlock(&bad.v, SMO_KIND_SGI, &deep), 0);
  EXPECT_EQ(bad.bytes(), stored);
}

TEST(ImageService, PalettizeStopsAtThe257thColour) {
  // The first and third pixels are alike, so there are two colours, numbered in the order they are
  // met: 0, 1, 0.
  std::vector<std::uint8_t> rgb{1, 2, 3, 4, 5, 6, 1, 2, 3};
  std::uint32_t pal[256];
  std::uint8_t idx[3];
  ASSERT_EQ(SGIpalettize(rgb.data(), 3, pal, idx), 2);
  // Red is in the highest byte and the lowest stays 0, which fits the masks of the stored form.
  EXPECT_EQ(pal[0], 0x01020300u);
  EXPECT_EQ(pal[1], 0x04050600u);
  EXPECT_EQ(std::vector<int>(idx, idx + 3), (std::vector<int>{0, 1, 0}));
  SgiImage *img = colours(257);
  std::vector<std::uint8_t> many(257);
  // A position is one byte, so a 257th colour has no number and the result is 0.
  EXPECT_EQ(SGIpalettize(img->rgb.data(), 257, pal, many.data()), 0);
  // No value took this image over, so the test deletes it.
  SGIimageDelete(img);
}

}  // namespace
