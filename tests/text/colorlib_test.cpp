// The smart-text colour library against a stand-in display: set-up and
// brightness sort, names by value and by name, the text palette block
// (short, missing, out of range), freeing a palette's cells, and the binary
// palette file's round trip.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/smtwriter.h"
#include "tests/support/testkit.h"
#include "tests/text/smtkit.h"
#include "text/colorlib.h"

namespace {

XColor rgb(int r, int g, int b, unsigned long pixel = 0) {
  XColor c{};
  c.red = static_cast<unsigned short>(r);
  c.green = static_cast<unsigned short>(g);
  c.blue = static_cast<unsigned short>(b);
  c.pixel = pixel;
  return c;
}

// The stand-in display: cell 47 white, cell 0 black; standard colour i a
// grey of level 1000 + i (pixel 100 + i), custom colour i a grey of level
// 500 + i (pixel 200 + i); palette colours get new cells 1000, 1001, ...
// except pure black, which is an existing cell 0.
int depth = 24;
unsigned long next_pixel = 1000;
std::vector<unsigned long> freed;

void fake_colors(Display *, XColor *c47, XColor *c0, XColor *standard, XColor *custom, int *d) {
  *c47 = rgb(65535, 65535, 65535, 47);
  *c0 = rgb(0, 0, 0, 0);
  for (int i = 0; i < 48; ++i) standard[i] = rgb(1000 + i, 1000 + i, 1000 + i, 100 + static_cast<unsigned long>(i));
  for (int i = 0; i < 16; ++i) custom[i] = rgb(500 + i, 500 + i, 500 + i, 200 + static_cast<unsigned long>(i));
  *d = depth;
}
int fake_cell(Display *, XColor *c, CliPixelList *list) {
  if (c->red == 0 && c->green == 0 && c->blue == 0) {
    c->pixel = 0;
    return 3;
  }
  c->pixel = next_pixel++;
  list->pixels.resize(static_cast<std::size_t>(list->count));
  list->pixels.push_back(c->pixel);
  ++list->count;
  return 2;
}
void fake_free(Display *, CliPixelList *list) {
  for (int i = 0; i < list->count; ++i) freed.push_back(list->pixels[static_cast<std::size_t>(i)]);
  list->count = 0;
}
const ColorLibOps fake_ops = {fake_colors, fake_cell, fake_free};

class ColorLib : public ::testing::Test {
 protected:
  void SetUp() override {
    depth = 24;
    next_pixel = 1000;
    freed.clear();
    colorlib_ops = &fake_ops;
    ColorLibReset();
    ColorLibSetup(nullptr);
  }
  void TearDown() override {
    ColorLibReset();
    colorlib_ops = &colorlib_x_ops;
  }
  int read_palette(const std::string &bytes, std::string *rest = nullptr) {
    std::FILE *f = smtkit::open_bytes(bytes);
    int r = ReadAsciiPaletteFile(nullptr, 0, f);
    if (rest) {
      char buf[256] = "";
      if (!std::fgets(buf, sizeof buf, f)) buf[0] = '\0';
      *rest = buf;
    }
    std::fclose(f);
    return r;
  }
  static std::vector<smtw::Rgb> distinct(int n) {
    std::vector<smtw::Rgb> v;
    for (int i = 0; i < n; ++i) v.push_back({100 * i + 1, 2, 3});
    return v;
  }
};

TEST_F(ColorLib, SetupSortsByBrightnessWithNamesTravelling) {
  ASSERT_NE(ColorTable, nullptr);
  EXPECT_EQ(ColorTable->size, COLORLIB_ROWS);
  // Row "BLACK" took cell 47 (white here) and is the brightest.
  EXPECT_STREQ(ColorTable->rows[0].name, "BLACK");
  EXPECT_EQ(ColorTable->rows[0].cur.red, 65535);
  // The standard greys follow, brightest first.
  EXPECT_STREQ(ColorTable->rows[1].name, "BLUEVIOLET");   // standard colour 47
  // Row 64 took row 65's colour (depth above 4), so the two are equal and
  // keep their order behind the standard colours.
  EXPECT_STREQ(ColorTable->rows[49].name, "WHEAT");
  EXPECT_STREQ(ColorTable->rows[50].name, "YELLOW");
  EXPECT_EQ(ColorTable->rows[49].cur.red, 515);
  EXPECT_EQ(ColorTable->rows[50].cur.red, 515);
  // "WHITE" took cell 0 (black) and sorts among the darkest, last.
  EXPECT_STREQ(ColorTable->rows[65].name, "WHITE");
  EXPECT_EQ(ColorLibGetNameIndex("white"), 65);
  EXPECT_EQ(ColorLibGetNameIndex("BLACK"), 0);
  EXPECT_EQ(ColorLibGetNameIndex("nosuch"), -2);
  EXPECT_EQ(ColorLibGetNameIndex(nullptr), -2);
}

TEST_F(ColorLib, NamesByValueAndByName) {
  // "WHITE" goes by value: the first pure-white row is the one named BLACK.
  EXPECT_EQ(ColorLibGetNameValue("WHITE"), 47);
  EXPECT_EQ(ColorLibGetNameValue("BLACK"), 0);
  // Any other spelling goes by name.
  EXPECT_EQ(ColorLibGetNameValue("white"), 0);
  EXPECT_EQ(ColorLibGetNameValue("black"), 47);
  EXPECT_EQ(ColorLibGetNameValue("yellow"), 215);   // custom colour 15
  EXPECT_EQ(ColorLibGetNameValue("nosuch"), -1);
  EXPECT_EQ(ColorLibGetNameValue(nullptr), -1);
  for (int index : {-1, 66, -5}) EXPECT_EQ(ColorLibIndexToColor(index), 47u) << index;
  EXPECT_EQ(ColorLibIndexToColor(1), 147u);   // standard colour 47
}

TEST_F(ColorLib, NoPureWhiteGivesMinusOne) {
  read_palette(smtw::palette(distinct(66)));
  EXPECT_EQ(ColorLibGetNameValue("WHITE"), -1);
  EXPECT_EQ(ColorLibIndexToColor(-1), static_cast<unsigned long>(-1L));
}

TEST_F(ColorLib, PaletteLoadsRowsInTableOrderAndFreesItsCells) {
  auto colors = distinct(66);
  colors[5] = {0, 0, 0};       // an existing cell: not the palette's to free
  colors[6] = {70000, 2, 3};   // taken modulo 65536
  EXPECT_EQ(read_palette(smtw::palette(colors)), 0);
  EXPECT_EQ(ColorTable->rows[0].cur.red, 1);
  EXPECT_EQ(ColorTable->rows[0].flags, COLORLIB_NEW_CELL);   // lost its fixed mark
  EXPECT_EQ(ColorTable->rows[5].flags, 0);
  EXPECT_EQ(ColorTable->rows[6].cur.red, 70000 - 65536);
  EXPECT_EQ(ColorTable->palette_pixels.count, 65);
  ColorLibFreeCustomColors(nullptr, 0);
  EXPECT_EQ(freed.size(), 65u);
  EXPECT_EQ(std::set<unsigned long>(freed.begin(), freed.end()).count(0), 0u);
  // The rows keep their colours and pixels.
  EXPECT_EQ(ColorTable->rows[0].cur.red, 1);
  // A second palette frees the first one's cells before it loads.
  freed.clear();
  read_palette(smtw::palette(distinct(66)));
  read_palette(smtw::palette(distinct(66)));
  EXPECT_EQ(freed.size(), 66u);
}

TEST_F(ColorLib, ShortPaletteLeavesTheRestAtTheirDefaults) {
  // Third line with 17 numbers: rows 0 to 11 loaded, 12 on default.
  std::string p = smtw::palette(distinct(66));
  std::size_t l3 = 0;
  for (int i = 0; i < 3; ++i) l3 = p.find('\n', l3) + 1;
  std::size_t end = p.find('\n', l3);
  std::string line = p.substr(l3, end - l3);
  line = line.substr(0, line.rfind(' '));
  p = p.substr(0, l3) + line + p.substr(end);
  std::string rest;
  EXPECT_EQ(read_palette(p + "*PageStart[x]\n", &rest), -3);
  EXPECT_EQ(ColorTable->rows[11].cur.red, 1101);
  EXPECT_EQ(ColorTable->rows[12].cur.red, ColorTable->rows[12].def.red);
  EXPECT_EQ(ColorTable->rows[12].flags & COLORLIB_NEW_CELL, 0);
  // Four good lines: the reading stops at the fifth line, and the page
  // search goes on from there.
  std::string four = smtw::palette(distinct(66), 4);
  EXPECT_EQ(read_palette(four + "*PageStart[x]\n", &rest), -3);
  EXPECT_EQ(rest, "*PageStart[x]\n");
}

TEST_F(ColorLib, NoPaletteBlockChangesNothingAndReadsToTheEnd) {
  std::string rest = "unread";
  EXPECT_EQ(read_palette("*PageStart[x]\nline\n", &rest), 0);
  EXPECT_EQ(rest, "");
  EXPECT_EQ(ColorTable->rows[0].cur.red, 65535);
}

TEST_F(ColorLib, OneBitDisplayFixesEveryRowToCellZero) {
  ColorLibReset();
  depth = 1;
  ColorLibSetup(nullptr);
  for (int i = 0; i < COLORLIB_ROWS; ++i) EXPECT_TRUE(ColorTable->rows[i].flags & COLORLIB_FIXED) << i;
  EXPECT_STREQ(ColorTable->rows[0].name, "BLACK");
  EXPECT_EQ(ColorTable->rows[65].cur.red, 0);
}

TEST_F(ColorLib, TablesArePerDisplay) {
  auto *a = reinterpret_cast<Display *>(0x10), *b = reinterpret_cast<Display *>(0x20);
  ColorLibSetup(a);
  ColorLibTable *ta = ColorTable;
  ColorLibSetup(b);
  EXPECT_NE(ColorTable, ta);
  ColorLibSetup(a);
  EXPECT_EQ(ColorTable, ta);
}

TEST_F(ColorLib, TextBlockWriterAndBinaryPaletteRoundTrip) {
  read_palette(smtw::palette(distinct(66)));
  std::FILE *f = std::tmpfile();
  WriteColorTableToFile(f);
  std::rewind(f);
  char line[256];
  ASSERT_TRUE(std::fgets(line, sizeof line, f));
  EXPECT_STREQ(line, "*ColorTableStart\n");
  ASSERT_TRUE(std::fgets(line, sizeof line, f));
  EXPECT_EQ(std::string(line).substr(0, 18), "     1     2     3");
  std::fclose(f);

  testkit::TempDir dir;
  std::string path = dir.file("pal.bin");
  EXPECT_EQ(WritePaletteFile((path + ";ignored").c_str(), 77), 0);
  EXPECT_EQ(WritePaletteFile("", 0), -4);
  // Written again, the file keeps the mode it was given.
  chmod(path.c_str(), 0604);
  EXPECT_EQ(WritePaletteFile(path.c_str(), 77), 0);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
  std::string bytes = testkit::read_file(path);
  // Header of three pairs, then 66 records of 12 bytes.
  ASSERT_EQ(bytes.size(), 4u + 3 * 8 + 66 * 12);
  std::FILE *in = std::fopen(path.c_str(), "rb");
  BRVXPalPair *pairs = BRVXPalHeader_Read(in);
  ASSERT_NE(pairs, nullptr);
  EXPECT_EQ(GetBRVXPalValue(pairs, 2), 66);
  EXPECT_EQ(GetBRVXPalValue(pairs, 3), 77);
  EXPECT_EQ(GetBRVXPalValue(pairs, 9), 0);
  std::free(pairs);
  std::rewind(in);
  ColorLibFreeCustomColors(nullptr, 0);
  ColorTable->rows[2].cur.red = 9;
  ColorTable->rows[2].flags = 0;
  EXPECT_EQ(ReadPaletteFile(nullptr, 0, in), 0);
  EXPECT_EQ(ColorTable->rows[2].cur.red, 201);
  std::fclose(in);
  // A cut file: the rows from the failing record on return to default.
  testkit::write_file(path, bytes.substr(0, 4 + 24 + 10 * 12 + 5));
  in = std::fopen(path.c_str(), "rb");
  EXPECT_EQ(ReadPaletteFile(nullptr, 0, in), -3);
  EXPECT_EQ(ColorTable->rows[10].cur.red, ColorTable->rows[10].def.red);
  std::fclose(in);
}

}  // namespace
