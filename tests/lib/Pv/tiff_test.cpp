// TIFF reader: files written by pamtotiff and ImageMagick (strips, planes,
// tiles, 16 bits, palette, bilevel, orientation) checked pixel by pixel
// against their source; sample ranges, YCbCr and refused layouts written
// here with the TIFF library; truncation at every offset.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <functional>
#include <string>
#include <vector>

#include "lib/Pv/pv.h"
#include "tests/lib/Pv/pvtest.h"

namespace {

using pvtest::Picture;
using pvtest::Record;
using pvtest::Rgb;
using pvtest::tool;
using testkit::TempDir;
using testkit::write_file;

// Takes its picture by value, so the caller's copy stays as it was, and spreads red over green and
// blue.
Picture greyOf(Picture p) {
  for (size_t i = 0; i < p.rgb.size(); i += 3) p.rgb[i + 1] = p.rgb[i + 2] = p.rgb[i];
  return p;
}

// Turns the picture upside down by copying whole rows: of 23 rows, row 0 gets row 22 and row 11
// stays in place. Starting from a copy gives the result its size and buffer before the rows are
// overwritten.
Picture flipped(const Picture &p) {
  Picture f = p;
  size_t row = static_cast<size_t>(p.w) * 3;
  for (int y = 0; y < p.h; y++) memcpy(&f.rgb[y * row], &p.rgb[(p.h - 1 - y) * row], row);
  return f;
}

// A file written with the TIFF library: `setup` sets the tags beyond size,
// samples and bits; `data` is one strip (or the rows of all strips).
std::string writeTiff(const std::string &path, int w, int h, int spp, int bps, int photo,
                      const std::function<void(TIFF *)> &setup, const std::string &data, int rows = 0) {
  TIFF *t = TIFFOpen(path.c_str(), "w");
  EXPECT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bps);
  // A negative value leaves the photometric tag out of the file.
  if (photo >= 0) TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photo);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows ? rows : h);
  // Runs after the basic tags, so it can replace them, and before any strip is written, because
  // the library expects the layout tags to be settled by then.
  if (setup) setup(t);
  // Rounds up so that a short last strip counts: 5 rows at 2 a strip make 3 strips. With rows left
  // at 0 the whole picture is one strip.
  int strips = rows ? (h + rows - 1) / rows : 1;
  // Each strip gets the same number of bytes, so the data must divide evenly; a remainder would
  // not be written.
  size_t per = data.size() / static_cast<size_t>(strips);
  // Raw strips go into the file byte for byte, with no encoding or check against the tags. That
  // lets callers pass YCbCr data units or samples above the declared maximum.
  for (int s = 0; s < strips; s++)
    TIFFWriteRawStrip(t, s, const_cast<char *>(data.data() + s * per), static_cast<tmsize_t>(per));
  TIFFClose(t);
  return path;
}

// googletest builds a new fixture for each test, so every test has its own directory and file
// names need to differ only within one test.
class TiffTest : public ::testing::Test {
 protected:
  // Returns the path, so that a call can stand directly in a tool's argument list.
  std::string save(const std::string &name, const std::string &bytes) {
    std::string path = dir.file(name);
    write_file(path, bytes);
    return path;
  }
  TempDir dir;
};

TEST_F(TiffTest, WritersFilesAgainstTheirSourceTable) {
  Picture many = pvtest::colourPicture(37, 23, 256, 3);
  // More than 256 colours: no writer falls back to a palette.
  for (size_t i = 0; i < many.rgb.size(); i += 3) many.rgb[i] = static_cast<unsigned char>(i / 3 % 251);
  Picture few = pvtest::colourPicture(37, 23, 40, 6);
  Picture grey = greyOf(pvtest::colourPicture(37, 23, 256, 7));
  std::string ppm = save("s.ppm", many.ppm()), fewppm = save("f.ppm", few.ppm());
  // The picture's red, green and blue are already equal, so the conversion to PGM keeps each level
  // and the result can be compared with `grey`.
  std::string pgm = save("g.pgm", tool({"ppmtopgm", save("g0.ppm", grey.ppm())}));
  struct Case {
    const char *name;
    std::vector<std::string> writer;
    // Null marks the 4-bit grey case, whose expected picture is worked out in the loop because its
    // levels are rounded.
    const Picture *want;
    int type;
    bool flip;  // orientation 4: the first stored row ends at the bottom
  } cases[] = {
      {"pamtotiff RGB", {"pamtotiff", ppm}, &many, PIC24, false},
      {"pamtotiff RGB LZW", {"pamtotiff", "-lzw", ppm}, &many, PIC24, false},
      {"pamtotiff RGB packbits, 5 rows a strip", {"pamtotiff", "-packbits", "-rowsperstrip=5", ppm}, &many, PIC24, false},
      {"pamtotiff palette", {"pamtotiff", fewppm}, &few, PIC8, false},
      {"pamtotiff grey", {"pamtotiff", pgm}, &grey, PIC8, false},
      {"ImageMagick planes", {"/usr/bin/convert", ppm, "-interlace", "plane", "tiff:-"}, &many, PIC24, false},
      {"ImageMagick tiles, partial right column",
       {"/usr/bin/convert", ppm, "-define", "tiff:tile-geometry=16x16", "tiff:-"}, &many, PIC24, false},
      {"ImageMagick 16 bits", {"/usr/bin/convert", ppm, "-depth", "16", "tiff:-"}, &many, PIC24, false},
      {"ImageMagick 16 bits in planes",
       {"/usr/bin/convert", ppm, "-depth", "16", "-interlace", "plane", "tiff:-"}, &many, PIC24, false},
      {"ImageMagick palette", {"/usr/bin/convert", fewppm, "-type", "Palette", "tiff:-"}, &few, PIC8, false},
      {"ImageMagick grey, 4 bits",
       {"/usr/bin/convert", save("g4.pgm", tool({"pnmdepth", "15", pgm})), "-depth", "4", "tiff:-"}, nullptr, PIC8,
       false},
      {"ImageMagick orientation bottom-left", {"/usr/bin/convert", ppm, "-orient", "BottomLeft", "tiff:-"}, &many,
       PIC24, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = save("t.tif", tool(c.writer));
    Record rec;
    ASSERT_EQ(LoadTIFF(path.c_str(), &rec), 1);
    EXPECT_EQ(rec.type, c.type);
    EXPECT_EQ(rec.saveFormat, PVS_TIFF);
    EXPECT_EQ(std::string(rec.shortDesc), "37x23 TIFF.");
    if (c.want) {
      // The orientation option changes the tag and not the stored rows, so a reader that obeys the
      // tag shows the source upside down.
      pvtest::expectSame(rec, c.flip ? flipped(*c.want) : *c.want);
    } else {
      // 4-bit grey: levels 0..15 as indices, map entry i is 17 i.
      Picture g4;
      g4.w = grey.w, g4.h = grey.h;
      // Rounds a level to 0..15 and scales it back; the division has to come before the
      // multiplication by 17. Level 100 gives 1627 / 255 = 6, shown as 102; 8 goes to 0, 9 to 17
      // and 255 to 255.
      for (size_t i = 0; i < grey.rgb.size(); i++) g4.rgb.push_back(static_cast<unsigned char>((grey.rgb[i] * 15 + 127) / 255 * 17));
      pvtest::expectSame(rec, g4);
    }
  }
}

TEST_F(TiffTest, BilevelAndDescriptions) {
  Picture src = pvtest::colourPicture(21, 9, 2, 1);
  // Blue decides whether the pixel becomes white or black. Working in place is sound because blue
  // is the last of the three to be overwritten, after red and green have read it.
  for (size_t i = 0; i < src.rgb.size(); i++) src.rgb[i] = src.rgb[i / 3 * 3 + 2] ? 255 : 0;
  std::string pbm = save("b.pbm", tool({"ppmtopgm", save("b.ppm", src.ppm())}));
  pbm = save("b1.pbm", tool({"pgmtopbm", "-threshold", pbm}));
  // Both kinds must show the same picture: the stored bits are inverted between them, and the
  // map's two entries swap to make up for it.
  for (const char *kind : {"-miniswhite", "-minisblack"}) {
    SCOPED_TRACE(kind);
    std::string bytes = tool({"pamtotiff", kind, pbm});
    std::string path = save("b.tif", bytes);
    Record rec;
    ASSERT_EQ(LoadTIFF(path.c_str(), &rec), 1);
    pvtest::expectSame(rec, src);
    EXPECT_EQ(rec.colorType, PV_BWDITHER);
    bool white = std::string(kind) == "-miniswhite";
    // Index 0 is white in a min-is-white file and black in the other, so the map alone carries the
    // difference.
    EXPECT_EQ(rec.red[0], white ? 255 : 0);
    EXPECT_EQ(rec.red[1], white ? 0 : 255);
    EXPECT_EQ(std::string(rec.fullDesc), std::string("TIFF, 1-bit, ") + (white ? "min-is-white" : "min-is-black") +
                                             " format.  (" + std::to_string(bytes.size()) + " bytes)");
  }
  Record rec;
  std::string pal = save("p.tif", tool({"pamtotiff", save("p.ppm", pvtest::colourPicture(5, 4, 3).ppm())}));
  ASSERT_EQ(LoadTIFF(pal.c_str(), &rec), 1);
  EXPECT_EQ(rec.colorType, PV_FULLCOLOR);
  // The search starts at "-bit", so the number of bits the writer picked for the palette is left
  // open.
  EXPECT_NE(std::string(rec.fullDesc).find("-bit, palette format.  ("), std::string::npos) << rec.fullDesc;
}

// Sample ranges from MinSampleValue and MaxSampleValue: the grey maps
// follow them, equal cuts divide by nothing, and RGB samples past the
// largest value take the top of the table.
TEST_F(TiffTest, SampleRangesTable) {
  // A character list keeps the leading 0 byte, which would end a string literal at once. The cast
  // is needed because 200 does not fit a signed char.
  std::string rows = {0, 50, 100, static_cast<char>(200)};
  std::string p = writeTiff(dir.file("m.tif"), 4, 1, 1, 8, PHOTOMETRIC_MINISBLACK,
                            [](TIFF *t) { TIFFSetField(t, TIFFTAG_MAXSAMPLEVALUE, 100); }, rows);
  Record rec;
  ASSERT_EQ(LoadTIFF(p.c_str(), &rec), 1);
  // The range 0..100 is stretched to 0..255 with integer division, so sample 50 maps to 127 and
  // 100 to 255.
  for (int i = 0; i <= 100; i++) ASSERT_EQ(rec.red[i], 255 * i / 100) << i;
  for (int i = 101; i < 256; i++) ASSERT_EQ(rec.red[i], 0) << i;  // entries above stay 0
  // The sample itself is stored unclamped; it points at an entry above the maximum, so it shows
  // black.
  EXPECT_EQ(rec.pixels[3], 200);

  // Minimum and maximum are equal, so the width of the range is 0. Only a successful load is asked
  // for here, not particular map values.
  std::string q = writeTiff(dir.file("e.tif"), 4, 1, 1, 8, PHOTOMETRIC_MINISBLACK, [](TIFF *t) {
    TIFFSetField(t, TIFFTAG_MINSAMPLEVALUE, 7);
    TIFFSetField(t, TIFFTAG_MAXSAMPLEVALUE, 7);
  }, rows);
  Record eq;
  EXPECT_EQ(LoadTIFF(q.c_str(), &eq), 1);

  std::string rgb = {10, 20, 30, static_cast<char>(150), static_cast<char>(250), 100};
  std::string r = writeTiff(dir.file("r.tif"), 2, 1, 3, 8, PHOTOMETRIC_RGB,
                            [](TIFF *t) { TIFFSetField(t, TIFFTAG_MAXSAMPLEVALUE, 100); }, rgb);
  Record over;
  ASSERT_EQ(LoadTIFF(r.c_str(), &over), 1);
  // 255 * v / 100 cuts off the fraction: 10, 20 and 30 give 25, 51 and 76 (from 76.5). In the
  // second pixel 150 and 250 are above the maximum and 100 is equal to it, and all three give 255.
  EXPECT_EQ(over.at(0, 0), (Rgb{25, 51, 76}));
  EXPECT_EQ(over.at(1, 0), (Rgb{255, 255, 255}));
}

// 2 x 2 YCbCr data units (four Y, then Cb, Cr) on an odd width and height:
// the last unit of each row converts one column.
TEST_F(TiffTest, YCbCrOddWidth) {
  // Three columns and three rows need two units across and two down, 4 units of 6 bytes. The right
  // and bottom units reach beyond the picture, and their extra samples must not be shown.
  const int w = 3, h = 3;
  std::string data;
  int ys[4][4];
  for (int u = 0; u < 4; u++) {
    // Keeps each Y value as an int while appending it as a byte, so that the expected colours are
    // computed from the unsigned values. The largest is 40 + 90 + 15 = 145.
    for (int k = 0; k < 4; k++) data += static_cast<char>(ys[u][k] = 40 + u * 30 + k * 5);
    data += static_cast<char>(100 + u * 10);
    data += static_cast<char>(160 - u * 20);
  }
  std::string p = writeTiff(dir.file("y.tif"), w, h, 3, 8, PHOTOMETRIC_YCBCR, [](TIFF *t) {
    TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
  }, data);
  Record rec;
  ASSERT_EQ(LoadTIFF(p.c_str(), &rec), 1);
  EXPECT_EQ(rec.type, PIC24);
  EXPECT_NE(std::string(rec.fullDesc).find("YCbCr"), std::string::npos);
  // Coefficients 0.299, 0.587, 0.114, reference black and white 0..255 and
  // 128 +- 127 by default.
  float lr = 0.299f, lg = 0.587f, lb = 0.114f;
  // The conversion factors follow from the luma coefficients: about 1.402 for Cr in red, 0.714 for
  // Cr in green, 1.772 for Cb in blue and 0.344 for Cb in green.
  float d1 = 2 - 2 * lr, d2 = d1 * lr / lg, d3 = 2 - 2 * lb, d4 = d3 * lb / lg;
  // Adds a half and truncates, which rounds to nearest, and holds the result within 0..255.
  auto clamp = [](float v) { v += 0.5f; return v <= 0 ? 0 : v >= 255 ? 255 : static_cast<int>(v); };
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // Four pixels share a unit and its Cb and Cr. Pixel (2, 1) lies in unit 1 and takes its
      // third Y, 40 + 30 + 10 = 80; with Cb 110 - 128 = -18 and Cr 140 - 128 = 12 the colour is
      // 97, 78, 48.
      int u = (y / 2) * 2 + x / 2;
      float Y = ys[u][(y % 2) * 2 + x % 2] * 255.0f / 255.0f;
      float cb = (100 + u * 10 - 128) * 127.0f / 127.0f, cr = (160 - u * 20 - 128) * 127.0f / 127.0f;
      Rgb want{clamp(Y + cr * d1), clamp(Y - cb * d4 - cr * d2), clamp(Y + cb * d3)};
      EXPECT_EQ(rec.at(x, y), want) << x << "," << y;
    }
}

TEST_F(TiffTest, RefusedLayoutsTable) {
  struct Case {
    const char *name;
    int spp, bps, photo;
    // At least as much as a 2 by 2 picture of that layout needs (two 12-bit samples fill 3 bytes a
    // row), so the refusal comes from the layout and not from missing data.
    size_t bytes;
  } cases[] = {
      {"two samples a pixel", 2, 8, PHOTOMETRIC_MINISBLACK, 8},
      {"4-bit RGB", 3, 4, PHOTOMETRIC_RGB, 8},
      {"16-bit grey", 1, 16, PHOTOMETRIC_MINISBLACK, 8},
      {"12-bit grey", 1, 12, PHOTOMETRIC_MINISBLACK, 8},
      {"RGB with one sample", 1, 8, PHOTOMETRIC_RGB, 4},
      {"unknown interpretation", 1, 8, PHOTOMETRIC_SEPARATED, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string p = writeTiff(dir.file("x.tif"), 2, 2, c.spp, c.bps, c.photo, nullptr, std::string(c.bytes, '\x11'));
    Record rec;
    EXPECT_EQ(LoadTIFF(p.c_str(), &rec), 0);
    // A refused load must leave no buffers in the record, so a caller has nothing to free after a
    // 0.
    EXPECT_EQ(rec.pixels, nullptr);
    EXPECT_EQ(rec.comment, nullptr);
  }
  // The library's message reaches status line 1 at a non-zero debug level.
  std::string p = writeTiff(dir.file("x.tif"), 2, 2, 2, 8, PHOTOMETRIC_MINISBLACK, nullptr, std::string(8, 0));
  // DEBUG is a global that outlives the test, so it is set back to 0 right after the load.
  // Whatever is printed at this level is captured and dropped.
  DEBUG = 1;
  Record rec;
  testing::internal::CaptureStdout();
  LoadTIFF(p.c_str(), &rec);
  testing::internal::GetCapturedStdout();
  DEBUG = 0;
  EXPECT_NE(std::string(GetISTR(1)).find("Sorry, can not handle 2-channel images."), std::string::npos) << GetISTR(1);
}

TEST_F(TiffTest, DescriptionBecomesTheComment) {
  for (const std::string &d : {std::string("a picture of nothing"), std::string("\xF7\xFF\xEB\xF8")}) {
    std::string p = writeTiff(dir.file("c.tif"), 1, 1, 1, 8, PHOTOMETRIC_MINISBLACK,
                              [&](TIFF *t) { TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, d.c_str()); }, "x");
    Record rec;
    ASSERT_EQ(LoadTIFF(p.c_str(), &rec), 1);
    // The length tells the two descriptions apart: the four-byte one must be dropped, leaving no
    // comment, and the sentence must be kept unchanged.
    if (d.size() == 4) {
      EXPECT_EQ(rec.comment, nullptr);
    } else {
      ASSERT_NE(rec.comment, nullptr);
      EXPECT_EQ(std::string(rec.comment), d);
    }
  }
}

// A strip that cannot be read is placed as zeroes, not as the samples of
// the strip before it.
TEST_F(TiffTest, UnreadableStripIsZero) {
  // Little-endian writers for the hand-built file: u16 puts the low byte first and u32 the low
  // half first, so 122 becomes 7a 00 00 00.
  auto u16 = [](int v) { return std::string{static_cast<char>(v & 255), static_cast<char>(v >> 8)}; };
  auto u32 = [&](long v) { return u16(static_cast<int>(v & 0xffff)) + u16(static_cast<int>(v >> 16)); };
  // A directory entry is 12 bytes: tag, field type, count and a 4-byte value field. A single
  // 16-bit value (type 3) sits in the first half of that field, and the rest is filled with
  // zeroes.
  auto shortTag = [&](int tag, int v) { return u16(tag) + u16(3) + u32(1) + u16(v) + u16(0); };
  // Type 4 is a 32-bit value. Two of them do not fit the value field, so v is the file offset of
  // the array instead.
  auto longTag = [&](int tag, long count, long v) { return u16(tag) + u16(4) + u32(count) + u32(v); };
  const int entries = 9;
  // 8 bytes of header, 2 for the entry count, 9 * 12 for the entries and 4 for the next-directory
  // offset make 122. The strip offsets lie there, the byte counts at 130 and the first strip at
  // 138. Adding an entry below means raising `entries`, or all these offsets go wrong.
  const long arrays = 8 + 2 + entries * 12 + 4;  // after the directory
  std::string f = "II" + u16(42) + u32(8);       // little-endian, directory at 8
  f += u16(entries);
  // TIFF requires the entries in ascending order of tag, so a new one has to go in at its place.
  f += shortTag(256, 4);                          // width
  f += shortTag(257, 4);                          // length
  f += shortTag(258, 8);                          // bits per sample
  f += shortTag(259, 1);                          // no compression
  f += shortTag(262, 1);                          // min-is-black
  f += longTag(273, 2, arrays);                   // strip offsets, at `arrays`
  f += shortTag(277, 1);                          // one sample
  f += shortTag(278, 2);                          // two rows a strip
  f += longTag(279, 2, arrays + 8);               // strip byte counts
  f += u32(0);                                    // no next directory
  f += u32(arrays + 16) + u32(100000);            // the second strip lies past the end
  f += u32(8) + u32(8);
  // Two rows of 4 bytes, all non-zero, so that samples left over in the reader's buffer would be
  // noticed in the second strip's rows. The file ends at byte 146, far short of offset 100000.
  f += std::string(8, '\xc8');                    // the first strip
  std::string path = save("s.tif", f);
  Record rec;
  // One unreadable strip does not fail the load; rows 0 and 1 come from the good strip and rows 2
  // and 3 must be 0.
  ASSERT_EQ(LoadTIFF(path.c_str(), &rec), 1);
  for (int x = 0; x < 4; x++) {
    EXPECT_EQ(rec.pixels[x], 0xc8);
    EXPECT_EQ(rec.pixels[4 + x], 0xc8);
    EXPECT_EQ(rec.pixels[2 * 4 + x], 0) << x;
    EXPECT_EQ(rec.pixels[3 * 4 + x], 0) << x;
  }
}

TEST_F(TiffTest, TruncationAtEveryOffset) {
  Picture src = pvtest::colourPicture(9, 7, 200, 2);
  // A 16 by 16 tile is larger than the 9 by 7 picture, so this file holds one partly used LZW
  // tile. The grey file below covers packbits data in strips.
  std::string bytes = tool({"/usr/bin/convert", save("t.ppm", src.ppm()), "-define", "tiff:tile-geometry=16x16",
                            "-compress", "lzw", "tiff:-"});
  std::string grey = tool({"pamtotiff", "-packbits", save("t.pgm", tool({"ppmtopgm", save("t2.ppm", src.ppm())}))});
  for (const std::string *file : {&bytes, &grey})
    for (size_t cut = 0; cut < file->size(); cut++) {
      std::string path = save("cut.tif", file->substr(0, cut));
      // A new record for each cut, so that pixels or a comment from an earlier load cannot be
      // mistaken for this one's.
      Record rec;
      int ok = LoadTIFF(path.c_str(), &rec);
      // Either result is accepted, since a cut may hit the directory or only the pixel data. A
      // failure must leave the record without buffers, and a success must still report the full
      // width.
      if (!ok) {
        EXPECT_EQ(rec.pixels, nullptr) << cut;
        EXPECT_EQ(rec.comment, nullptr) << cut;
      } else {
        EXPECT_EQ(rec.width, 9) << cut;
      }
    }
}

TEST_F(TiffTest, ReadThroughTheRegistry) {
  std::string path = save("r.tif", tool({"pamtotiff", save("r.ppm", pvtest::colourPicture(6, 5, 300).ppm())}));
  Record rec;
  // Goes in through PVreadFile, which is not told the format, so the file has to be recognised
  // before it is read.
  ASSERT_EQ(PVreadFile(path.c_str(), &rec), 1);
  EXPECT_EQ(rec.width, 6);
  Record none;
  EXPECT_EQ(LoadTIFF(dir.file("missing.tif").c_str(), &none), 0);
}

}  // namespace
