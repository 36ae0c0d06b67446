// X11 bitmap reader: files written by netpbm and ImageMagick against their
// source bitmaps; header and data edge cases as tiny fixtures.
#include <gtest/gtest.h>

#include <string>

#include "lib/Pv/pv.h"
#include "tests/lib/Pv/pvtest.h"

namespace {

using pvtest::Record;
using pvtest::Rgb;
using testkit::TempDir;
using testkit::write_file;

class XbmTest : public ::testing::Test {
 protected:
  int load(const std::string &text, Record &rec) {
    std::string path = dir.file("t.xbm");
    write_file(path, text);
    return LoadXBM(path.c_str(), &rec);
  }
  std::string loadNote(const std::string &text, int expect) {
    DEBUG = 1;
    SetISTR(1, nullptr);
    Record rec;
    testing::internal::CaptureStdout();
    EXPECT_EQ(load(text, rec), expect);
    testing::internal::GetCapturedStdout();
    DEBUG = 0;
    // Checked only for a refusal: a truncated file can return 1 with a note and keeps its pixels.
    if (!expect) {
      EXPECT_EQ(rec.pixels, nullptr);
    }
    return GetISTR(1);
  }
  TempDir dir;
};

TEST_F(XbmTest, ReadsWhatNetpbmAndImageMagickWrite) {
  // 21 columns take three bytes a row, with three padding bits that must not show up as pixels.
  const int w = 21, h = 9;  // not a multiple of 8
  std::string plain = "P1\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
  auto black = [](int x, int y) { return (x * 7 + y * 3) % 4 == 0 || x == y; };
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) plain += black(x, y) ? "1 " : "0 ";
  std::string pbm = dir.file("src.pbm");
  write_file(pbm, plain);

  for (const std::vector<std::string> &argv :
       {std::vector<std::string>{"pbmtoxbm", pbm}, {"convert", pbm, "xbm:-"}}) {
    SCOPED_TRACE(argv[0]);
    std::string xbm = pvtest::tool(argv);
    Record rec;
    ASSERT_EQ(load(xbm, rec), 1);
    ASSERT_EQ(rec.width, w);
    ASSERT_EQ(rec.height, h);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) ASSERT_EQ(rec.pixels[y * w + x], black(x, y) ? 1 : 0) << x << "," << y;
    EXPECT_EQ(rec.at(0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(rec.type, PIC8);
    EXPECT_EQ(rec.colorType, PV_BWDITHER);
    EXPECT_EQ(rec.saveFormat, PVS_XBM);
    EXPECT_EQ(rec.comment, nullptr);
    EXPECT_EQ(std::string(rec.shortDesc), "21x9 X11 Bitmap.");
    EXPECT_EQ(std::string(rec.fullDesc), "X11 Bitmap  (" + std::to_string(xbm.size()) + " bytes)");
  }
}

TEST_F(XbmTest, BitsAndDigits) {
  // Width 10: two bytes per row; bits 2 to 7 of the second are ignored.
  Record rec;
  // Bit 0 is the leftmost pixel: 0xfd is binary 11111101, so column 8 is 1 and column 9 is 0.
  ASSERT_EQ(load("#define a_width 10\n#define a_height 2\nstatic char a_bits[] = {\n"
                 "0xFF, 0xfd, 0x01, 0xA2};\n",
                 rec),
            1);
  const int expect[20] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 0,   // 0xFF, then 0xfd: bits 0, 1
                          1, 0, 0, 0, 0, 0, 0, 0, 0, 1};  // 0x01, then 0xA2: bits 0, 1
  for (int i = 0; i < 20; i++) EXPECT_EQ(rec.pixels[i], expect[i]) << i;

  // A one-digit item; a first character that is no digit counts 255 (0xF0
  // plus the second digit).
  Record odd;
  // 0x3 sets columns 0 and 1. 0xF1 is binary 11110001, so of the second byte columns 8 and 12 to
  // 15 are set.
  ASSERT_EQ(load("#define b_width 16\n#define b_height 1\n{ 0x3, 0xg1 }", odd), 1);
  EXPECT_EQ(odd.pixels[0], 1);
  EXPECT_EQ(odd.pixels[1], 1);
  EXPECT_EQ(odd.pixels[2], 0);
  for (int i = 0; i < 8; i++) EXPECT_EQ(odd.pixels[8 + i], (0xF1 >> i) & 1) << i;
}

TEST_F(XbmTest, HeaderSearch) {
  // A width line without a number is skipped; other defines are skipped.
  Record rec;
  ASSERT_EQ(load("/* a bitmap */\n#define x_width\n#define x_hot 3\n#define x_width 8\n"
                 "#define y_height 1\nchar x[] = {0x81};\n",
                 rec),
            1);
  EXPECT_EQ(rec.width, 8);
  EXPECT_EQ(rec.pixels[0], 1);
  EXPECT_EQ(rec.pixels[7], 1);
}

TEST_F(XbmTest, Errors) {
  // The height is looked for only after the width, so the reverse order runs to the end of the
  // file. Widths 1 to 10000 pass. At 10000 a row needs 1250 bytes and one is given, yet the result
  // is 1 with a truncation note.
  struct Case {
    const char *name;
    std::string text;
    int result;
    const char *note;
  } cases[] = {
      {"height before width", "#define a_height 2\n#define a_width 8\n{0x00,0x00}", 0,
       "t.xbm:  EOF reached in header info."},
      {"text starting /*", "/* just a C comment, no bitmap at all */\n", 0, "t.xbm:  EOF reached in header info."},
      {"no data", "#define a_width 8\n#define a_height 1\n", 0, "t.xbm:  No bitmap data found"},
      {"width 10001", "#define a_width 10001\n#define a_height 1\n0x00", 0, "t.xbm:  not an XBM file"},
      {"width 0", "#define a_width 0\n#define a_height 1\n0x00", 0, "t.xbm:  not an XBM file"},
      {"width 10000", "#define a_width 10000\n#define a_height 1\n0x00", 1,
       "t.xbm:  The file would appear to be truncated."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(loadNote(c.text, c.result), c.note);
  }
}

TEST_F(XbmTest, CutHalfWayLoadsWithLowerHalfWhite) {
  std::string text = "#define c_width 8\n#define c_height 4\n{0xff, 0xff, 0xff, 0xff}";
  Record rec;
  // The pattern ends in a brace, so it first matches at the second of the four values; adding 4
  // keeps that value whole. At one byte a row, rows 0 and 1 are filled and rows 2 and 3 stay 0.
  ASSERT_EQ(load(text.substr(0, text.find("0xff, 0xff, 0xff}") + 4), rec), 1);  // two bytes
  for (int y = 0; y < 4; y++) EXPECT_EQ(rec.pixels[y * 8], y < 2 ? 1 : 0) << y;

  // Every prefix: a clean failure or a picture.
  for (size_t n = 0; n <= text.size(); n++) {
    Record r;
    // The width has a single digit, so no cut can leave a shorter number: a prefix that loads must
    // report 8.
    if (load(text.substr(0, n), r)) {
      ASSERT_NE(r.pixels, nullptr);
      EXPECT_EQ(r.width, 8);
    } else {
      EXPECT_EQ(r.pixels, nullptr);
    }
  }
}

}  // namespace
