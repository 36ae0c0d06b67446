// Pixmap scaling on client-side images: the step tables of the worked
// examples, the pixels each table keeps or repeats, and the bytes per line.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <vector>

#include "smo/pixscale.h"
#include "smo/smocore.h"

namespace {

// A 32-bit Z image without a display; pixels start at 0.
struct Image {
  // img.data points into data, so an Image has to be used where it was built: a copy would still
  // point at the first one's buffer.
  XImage img{};
  std::vector<char> data;
  Image(int w, int h) {
    img.width = w;
    img.height = h;
    img.format = ZPixmap;
    img.byte_order = LSBFirst;
    img.bitmap_unit = 32;
    img.bitmap_bit_order = LSBFirst;
    img.bitmap_pad = 32;
    img.depth = 24;
    img.bits_per_pixel = 32;
    img.bytes_per_line = 4 * w;
    img.red_mask = 0xff0000;
    img.green_mask = 0xff00;
    img.blue_mask = 0xff;
    data.assign(static_cast<std::size_t>(4 * w * h), 0x55);   // not 0: the scaler must clear
    img.data = data.data();
    // XInitImage fills in the functions that XGetPixel and XPutPixel call through, working from
    // the format fields, so it comes after they are set.
    EXPECT_TRUE(XInitImage(&img));
  }
  unsigned long at(int x, int y) { return XGetPixel(&img, x, y); }
};

// The output row of scaling one row of s pixels (valued column + 1) to d.
std::vector<unsigned long> scale_row(int s, int d) {
  Image src(s, 1), dst(d, 1);
  // Values start at 1 so that a 0 in the output can only mean a pixel the scaler cleared and did
  // not fill.
  for (int x = 0; x < s; ++x) XPutPixel(&src.img, x, 0, static_cast<unsigned long>(x + 1));
  SMOscaleImage(&src.img, &dst.img, SMOscaleSteps(s, d), SMOscaleSteps(1, 1));
  std::vector<unsigned long> row;
  for (int x = 0; x < d; ++x) row.push_back(dst.at(x, 0));
  return row;
}

// One scaling with its expected table. repeat is how often each source column is written, and a
// column that is a multiple of a step is written once more for that step. With shrink set, repeat
// is 0 and only the multiples remain.
struct Case {
  int s, d;
  int repeat, shrink;
  std::vector<int> steps;
  int filled;                          // pixels the tables produce (the rest stays 0)
  std::vector<unsigned long> prefix;   // the row starts with these source columns (+1)
};

TEST(PixScale, WorkedExamplesGiveTheirTablesAndRows) {
  // 64 to 100 writes each column once (64), the multiples of 2 again (32) and the multiples of 16
  // again (4), together 100. Column 0 is a multiple of both steps, hence the leading 1, 1, 1. 3 to
  // 8 gives 6 + 1 = 7 pixels, so the eighth stays 0.
  const Case cases[] = {
      {100, 250, 2, 0, {2}, 250, {1, 1, 1, 2, 2, 3, 3, 3, 4, 4}},
      {64, 100, 1, 0, {2, 16}, 100, {1, 1, 1, 2, 3, 3, 4, 5, 5}},
      {3, 8, 2, 0, {3}, 7, {1, 1, 1, 2, 2, 3, 3, 0}},
      {100, 30, 0, 1, {4, 20}, 30, {1, 1, 5, 9, 13, 17, 21, 21, 25}},
      {100, 40, 0, 1, {3, 14}, 40, {1, 1, 4, 7, 10, 13, 15, 16}},
      {100, 50, 0, 1, {2}, 50, {1, 3, 5, 7, 9}},
      {50, 100, 2, 0, {}, 100, {1, 1, 2, 2, 3, 3}},
      {7, 7, 1, 0, {}, 7, {1, 2, 3, 4, 5, 6, 7}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.s) + " to " + std::to_string(c.d));
    const SmoScaleAxis a = SMOscaleSteps(c.s, c.d);
    EXPECT_EQ(a.repeat, c.repeat);
    EXPECT_EQ(a.shrink, c.shrink);
    // Only the first count entries of steps belong to the table.
    EXPECT_EQ(std::vector<int>(a.steps, a.steps + a.count), c.steps);
    const auto row = scale_row(c.s, c.d);
    int filled = 0;
    for (unsigned long p : row) filled += p != 0;
    EXPECT_EQ(filled, c.filled);
    EXPECT_EQ(std::vector<unsigned long>(row.begin(), row.begin() + static_cast<long>(c.prefix.size())), c.prefix);
  }
}

TEST(PixScale, FirstFortyOfFortyTwoCandidatesAreKept) {
  // 100 to 40: 34 columns of step 3 and 8 of step 14, in column order; the
  // last two candidates (98 and 99) are dropped.
  const auto row = scale_row(100, 40);
  // The expected row is rebuilt by a plain walk over the columns. Columns 0, 42 and 84 divide by
  // both 3 and 14 and go in twice.
  std::vector<unsigned long> want;
  for (int j = 0; j < 100 && want.size() < 40; ++j) {
    if (j % 3 == 0 && want.size() < 40) want.push_back(static_cast<unsigned long>(j + 1));
    // The size is tested again because the push just above may have filled the fortieth place.
    if (j % 14 == 0 && want.size() < 40) want.push_back(static_cast<unsigned long>(j + 1));
  }
  EXPECT_EQ(row, want);
  // Up to column 96 there are 33 multiples of 3 and 7 of 14, which makes 40, so the last pixel is
  // column 96 with value 97.
  EXPECT_EQ(row.back(), 97u);
}

TEST(PixScale, HalvingKeepsEvenColumnsAndOddRows) {
  Image src(100, 100), dst(50, 50);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) XPutPixel(&src.img, x, y, static_cast<unsigned long>(y * 1000 + x + 1));
  // Each pair of columns keeps its first and each pair of rows its second: output (3, 2) comes
  // from source (6, 5), value 5007.
  SMOscaleImage(&src.img, &dst.img, SMOscaleSteps(100, 50), SMOscaleSteps(100, 50));
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x)
      ASSERT_EQ(dst.at(x, y), static_cast<unsigned long>((2 * y + 1) * 1000 + 2 * x + 1)) << x << "," << y;
}

TEST(PixScale, DoublingAndOneAxisOnly) {
  Image src(4, 3), twice(8, 6), taller(4, 9);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) XPutPixel(&src.img, x, y, static_cast<unsigned long>(y * 10 + x + 1));
  // The values y * 10 + x + 1 differ for every source pixel, so a swapped row or column shows:
  // output (5, 3) must be source (2, 1), value 13.
  SMOscaleImage(&src.img, &twice.img, SMOscaleSteps(4, 8), SMOscaleSteps(3, 6));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(twice.at(x, y), src.at(x / 2, y / 2)) << x << "," << y;
  // Only the height changes: every column stays where it was.
  SMOscaleImage(&src.img, &taller.img, SMOscaleSteps(4, 4), SMOscaleSteps(3, 9));
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(taller.at(x, y), src.at(x, y / 3)) << x << "," << y;
}

TEST(PixScale, WideRowsAreNotCutAt1280) {
  const auto row = scale_row(1280, 2560);
  ASSERT_EQ(row.size(), 2560u);
  EXPECT_EQ(row[2558], 1280u);
  EXPECT_EQ(row[2559], 1280u);
  // Halving keeps the even columns, so output 1499 is column 2998, which holds 2999.
  const auto wide = scale_row(3000, 1500);
  EXPECT_EQ(wide[1499], 2999u);
}

TEST(PixScale, NothingToDoLeavesThePixmap) {
  Pixmap p = 1234;
  // Equal sizes, or a zero in one of the four, must return the same pixmap. The display passed is
  // null, so these cases have to be settled before any X request.
  for (auto s : {std::vector<int>{10, 10, 10, 10}, {0, 10, 5, 5}, {10, 0, 5, 5}, {10, 10, 0, 5}, {10, 10, 5, 0}}) {
    EXPECT_EQ(SMOscalePixmap(nullptr, nullptr, &p, s[0], s[1], s[2], s[3]), 1234u);
    EXPECT_EQ(p, 1234u);
  }
}

TEST(PixScale, BytesPerLineByDepth) {
  // Rows are padded to 4 bytes: 33 pixels of 1 bit need 8 bytes, and 9 of 4 bits (36 bits) also 8.
  // Depth 16 counts 4 bytes a pixel like 24 and 32, so 3 pixels give 12.
  const struct {
    int depth, width, bpl;
  } cases[] = {{1, 1, 4}, {1, 33, 8}, {4, 9, 8}, {8, 5, 8}, {8, 8, 8}, {16, 3, 12}, {24, 7, 28}, {32, 1, 4}};
  // SMObpl takes the depth from this global, so the old value is kept and put back for the tests
  // that follow.
  const int saved = SMOmach[4];
  for (const auto &c : cases) {
    SMOmach[4] = c.depth;
    EXPECT_EQ(SMObpl(c.width), c.bpl) << c.depth << " " << c.width;
  }
  SMOmach[4] = saved;
}

}  // namespace
