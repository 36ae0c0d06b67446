// Targa reader: netpbm's uncompressed 24-bit files against their source,
// ImageMagick's (top row first without the top-left bit, so shown upside
// down), interleaved row orders and refused headers as tiny fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/Pv/pv.h"
#include "tests/lib/Pv/pvtest.h"
#include "tests/lib/Pv/rastertest.h"

namespace {

using pvtest::Picture;
using pvtest::Record;
using pvtest::Rgb;
using rastertest::bytes;
using rastertest::le16;

class TargaTest : public rastertest::RasterTest {
 protected:
  TargaTest() : RasterTest(LoadTarga) {}
};

// Header of an uncompressed 24-bit file: no ID, no map, type 2.
std::string tgaHeader(int w, int h, int bpp = 24, int desc = 0) {
  return bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}) + le16(w) + le16(h) + bytes({bpp, desc});
}

// File rows of one pixel each, row i holding blue i.
std::string rowsOfOne(int h, int desc) {
  std::string s = tgaHeader(1, h, 24, desc);
  for (int i = 0; i < h; i++) s += bytes({i, 0, 0});
  return s;
}

Picture flipped(const Picture &p) {
  Picture f = p;
  size_t row = static_cast<size_t>(p.w) * 3;
  for (int y = 0; y < p.h; y++) memcpy(&f.rgb[y * row], &p.rgb[(p.h - 1 - y) * row], row);
  return f;
}

TEST_F(TargaTest, ReadsWhatNetpbmAndImageMagickWrite) {
  Picture p = pvtest::colourPicture(45, 31, 256, 8);
  std::string ppm = src(p.ppm(), "p.ppm");
  // pamtotga reads standard input: given a file it writes the name as ID.
  std::string netpbm = rastertest::toolStdin("pamtotga -rgb -norle", ppm);
  Record rec;
  ASSERT_EQ(load(netpbm, rec), 1);
  pvtest::expectSame(rec, p);
  EXPECT_EQ(rec.type, PIC24);
  EXPECT_EQ(rec.colorType, PV_FULLCOLOR);
  EXPECT_EQ(rec.saveFormat, PVS_TARGA);
  EXPECT_EQ(rec.normw, 45);
  EXPECT_EQ(rec.normh, 31);
  EXPECT_STREQ(rec.shortDesc, "45x31 Targa.");
  EXPECT_EQ(std::string(rec.fullDesc), "Targa, uncompressed RGB.  (" + std::to_string(netpbm.size()) + " bytes)");
  EXPECT_EQ(ReadFileType(src(netpbm, "n.tga").c_str()), PVF_TARGA);

  // ImageMagick 6 writes the top row first but leaves bit 0x20 clear: by
  // the format's rule the picture is bottom up, so it shows upside down
  // (as tgatoppm shows it too).
  std::string magick = pvtest::tool({"convert", ppm, "-compress", "None", "tga:-"});
  ASSERT_EQ(magick[17] & 0x20, 0);
  Record m;
  ASSERT_EQ(load(magick, m), 1);
  pvtest::expectSame(m, flipped(p));
}

TEST_F(TargaTest, RowOrdersTable) {
  struct Case {
    const char *name;
    int h, desc;
    std::vector<int> fileRowOfPictureRow;  // top first
  } cases[] = {
      {"bottom up", 4, 0, {3, 2, 1, 0}},
      {"top first", 4, 0x20, {0, 1, 2, 3}},
      // File rows 0 and 1 at picture rows 0 and 4, row 2 at picture row 1
      // (before the flip).
      {"four-way, top first", 8, 0xa0, {0, 2, 4, 6, 1, 3, 5, 7}},
      {"two-way, top first", 6, 0x60, {0, 3, 1, 4, 2, 5}},
      {"two-way, bottom up", 4, 0x40, {3, 1, 2, 0}},
      // Heights the interleave does not divide: rows that would land past
      // the picture (past the buffer) are dropped, the rest stay black.
      {"two-way, odd height", 5, 0x60, {0, 2, 1, 3, -1}},
      {"four-way, height 6", 6, 0xa0, {0, 1, 3, 4, -1, 2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Record rec;
    ASSERT_EQ(load(rowsOfOne(c.h, c.desc), rec), 1);
    for (int y = 0; y < c.h; y++) {
      int want = c.fileRowOfPictureRow[y];
      EXPECT_EQ(rec.at(0, y), (Rgb{0, 0, want < 0 ? 0 : want})) << y;
    }
  }
  // Bytes 10, 20, 30 are blue, green, red.
  Record one;
  ASSERT_EQ(load(tgaHeader(1, 1) + bytes({10, 20, 30}), one), 1);
  EXPECT_EQ(one.at(0, 0), (Rgb{30, 20, 10}));
}

TEST_F(TargaTest, RefusedAndShortFiles) {
  struct Case {
    const char *name;
    std::string file;
    int result;
    const char *note;
  } cases[] = {
      {"17 bytes", tgaHeader(1, 1).substr(0, 17), 0, "t.pic:  file is too short"},
      {"18 bytes: one black pixel, truncated", tgaHeader(1, 1), 1, "t.pic:  File appears to be truncated."},
      {"width 0", tgaHeader(0, 5), 0, "t.pic:  error in Targa header (bad image size)"},
      {"height 0", tgaHeader(5, 0), 0, "t.pic:  error in Targa header (bad image size)"},
      {"16-bit", tgaHeader(2, 2, 16), 0, "t.pic:  unsupported type (not 24-bit)"},
      {"32-bit", tgaHeader(2, 2, 32), 0, "t.pic:  unsupported type (not 24-bit)"},
      {"past the size limit", tgaHeader(65535, 65535), 0, "t.pic:  Picture too large."},
      {"whole", tgaHeader(1, 1) + bytes({1, 2, 3}), 1, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(loadNote(c.file, c.result), c.note);
  }
  Record rec;
  ASSERT_EQ(load(tgaHeader(1, 1), rec), 1);
  EXPECT_EQ(rec.at(0, 0), (Rgb{0, 0, 0}));
  Record none;
  EXPECT_EQ(LoadTarga(dir.file("missing.tga").c_str(), &none), 0);
}

// Only uncompressed 24-bit files without an identification field or a
// colour map are Targa pictures here: what netpbm writes by default (run
// length coded, colour-mapped with few colours, grey for a grey picture,
// with the file's name as identification when it is given one) is not
// taken for a picture of any format.
TEST_F(TargaTest, OtherTargaFilesAreNoPictureFormat) {
  Picture p = pvtest::colourPicture(45, 31, 40, 5);
  const std::string ppm = src(p.ppm(), "p.ppm");
  const std::string pgm = src(pvtest::tool({"ppmtopgm", ppm}), "p.pgm");
  struct Case {
    const char *name;
    std::string file;
    int type;  // the image type byte, as netpbm wrote it
  } cases[] = {
      {"netpbm's default of a named file", pvtest::tool({"ppmtotga", ppm}), 9},
      {"run-length colour-mapped", rastertest::toolStdin("pamtotga", ppm), 9},
      {"run-length RGB", rastertest::toolStdin("pamtotga -rgb", ppm), 10},
      {"run-length grey", rastertest::toolStdin("pamtotga", pgm), 11},
      {"colour-mapped", rastertest::toolStdin("pamtotga -cmap -norle", ppm), 1},
      {"grey", rastertest::toolStdin("pamtotga -norle", pgm), 3},
      {"RGB with the file's name as identification", pvtest::tool({"pamtotga", "-rgb", "-norle", ppm}), 2},
      {"RGB with one byte of identification", bytes({1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}) + le16(1) + le16(1) +
                                                    bytes({24, 0x20, 'x', 10, 20, 30}) + std::string(12, '\0'),
       2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.file.size(), 18u);
    EXPECT_EQ(static_cast<unsigned char>(c.file[2]), c.type);
    EXPECT_EQ(ReadFileType(src(c.file, "t.tga").c_str()), PVF_UNKNOWN);
  }
  // What the same tool writes of the same picture read from its standard
  // input, uncompressed RGB, is read.
  Record rec;
  ASSERT_EQ(load(rastertest::toolStdin("pamtotga -rgb -norle", ppm), rec), 1);
  pvtest::expectSame(rec, p);
}

TEST_F(TargaTest, TruncatedAtEveryOffset) {
  Picture p = pvtest::colourPicture(7, 5, 30, 1);
  std::string ppm = src(p.ppm(), "p.ppm");
  truncatedAtEveryOffset(rastertest::toolStdin("pamtotga -rgb -norle", ppm), 7, 5);
}

}  // namespace
