// BMP reader: files of netpbm and ImageMagick against their source pictures
// over bit counts, header forms and RLE8; RLE4 from a small encoder of the
// test's own (no Debian tool writes it); tiny fixtures for the edge cases,
// for run-length data reaching past the picture and for refused headers.
#include <gtest/gtest.h>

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
using rastertest::le32;

class BmpTest : public rastertest::RasterTest {
 protected:
  BmpTest() : RasterTest(LoadBMP) {}
};

// A BMP file: header size 12 is the OS/2 form, any other the Windows
// layout padded with zeros to that size. `gap` bytes lie between the table
// and the pixels (the pixel offset says so).
struct Bmp {
  int hsize = 40, w = 1, h = 1, bits = 8, comp = 0;
  long clrUsed = 0;
  std::vector<Rgb> table;
  std::string data;
  int gap = 0;
  std::string bytes() const {
    std::string info;
    if (hsize == 12) {
      info = le16(w) + le16(h) + le16(1) + le16(bits);
    } else {
      info = le32(w) + le32(h) + le16(1) + le16(bits) + le32(comp) + le32(static_cast<long>(data.size())) + le32(2835) +
             le32(2835) + le32(clrUsed) + le32(0);
      info += std::string(static_cast<size_t>(hsize) - 40, '\0');
    }
    std::string tab;
    for (const Rgb &c : table) {
      tab += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r)};
      if (hsize != 12) tab += '\0';
    }
    long off = 14 + hsize + static_cast<long>(tab.size()) + gap;
    std::string body = le32(hsize) + info + tab + std::string(static_cast<size_t>(gap), '\x55') + data;
    return "BM" + le32(14 + static_cast<long>(body.size())) + le16(0) + le16(0) + le32(off) + body;
  }
};

std::vector<Rgb> ramp(int n) {
  std::vector<Rgb> t;
  for (int i = 0; i < n; i++) t.push_back({i * 16 % 256, 255 - i, i * 7 % 256});
  return t;
}

Picture onlyColours(int w, int h, int n, unsigned seed) { return pvtest::colourPicture(w, h, n, seed); }

// RLE4 encoder: runs of three or more equal pixels as encoded runs, other
// pixels as absolute runs (eight at most) or short encoded pairs, leading
// zero pixels of a row as a move; every row ends with end of line, the
// picture with end of bitmap.
std::string rle4(const std::vector<int> &idx, int w, int h) {
  std::string s;
  for (int y = h - 1; y >= 0; y--) {
    const int *row = &idx[static_cast<size_t>(y) * w];
    int x = 0;
    int zeros = 0;
    while (zeros < w && row[zeros] == 0) zeros++;
    if (zeros >= 4 && zeros < w) {
      s += bytes({0, 2, zeros, 0});
      x = zeros;
    }
    while (x < w) {
      int run = 1;
      while (x + run < w && row[x + run] == row[x] && run < 255) run++;
      if (run >= 3) {
        s += bytes({run, row[x] << 4 | row[x]});
        x += run;
        continue;
      }
      int n = std::min(8, w - x);
      if (n >= 3) {
        s += bytes({0, n});
        std::string data;
        for (int i = 0; i < n; i += 2) data += static_cast<char>(row[x + i] << 4 | (i + 1 < n ? row[x + i + 1] : 0));
        if (data.size() & 1) data += '\0';
        s += data;
        x += n;
      } else {
        s += bytes({n, row[x] << 4 | (n > 1 ? row[x + 1] : 0)});
        x += n;
      }
    }
    s += bytes({0, 0});
  }
  return s + bytes({0, 1});
}

TEST_F(BmpTest, ReadsWhatNetpbmAndImageMagickWrite) {
  Picture full = pvtest::colourPicture(45, 31, 256, 3);
  Picture c16 = onlyColours(45, 31, 16, 5);
  Picture c2 = onlyColours(45, 31, 2, 7);
  std::string p256 = src(full.ppm(), "f.ppm"), p16 = src(c16.ppm(), "c16.ppm"), p2 = src(c2.ppm(), "c2.ppm");
  struct Case {
    const char *name;
    std::vector<std::string> argv;
    const Picture *source;
    int type;
    const char *desc;  // the full description before the byte count
  } cases[] = {
      {"netpbm 24-bit", {"ppmtobmp", "-bpp", "24", p256}, &full, PIC24, "Windows BMP, 24 bits per pixel."},
      {"netpbm 8-bit", {"ppmtobmp", "-bpp", "8", p256}, &full, PIC8, "Windows BMP, 8 bits per pixel."},
      {"netpbm 4-bit", {"ppmtobmp", "-bpp", "4", p16}, &c16, PIC8, "Windows BMP, 4 bits per pixel."},
      {"netpbm 1-bit", {"ppmtobmp", "-bpp", "1", p2}, &c2, PIC8, "Windows BMP, 1 bit per pixel."},
      {"netpbm OS/2 24-bit", {"ppmtobmp", "-os2", "-bpp", "24", p256}, &full, PIC24, "Old OS/2 BMP, 24 bits per pixel."},
      {"netpbm OS/2 8-bit", {"ppmtobmp", "-os2", "-bpp", "8", p256}, &full, PIC8, "Old OS/2 BMP, 8 bits per pixel."},
      {"netpbm OS/2 4-bit", {"ppmtobmp", "-os2", "-bpp", "4", p16}, &c16, PIC8, "Old OS/2 BMP, 4 bits per pixel."},
      // ImageMagick's default form has a 124-byte header.
      {"ImageMagick BMP:", {"convert", p256, "-type", "TrueColor", "BMP:-"}, &full, PIC24, "BMP, 24 bits per pixel."},
      {"ImageMagick BMP: palette", {"convert", p256, "-type", "Palette", "BMP:-"}, &full, PIC8,
       "BMP, 8 bits per pixel, RLE8 compressed."},
      {"ImageMagick BMP3:", {"convert", p256, "-type", "TrueColor", "BMP3:-"}, &full, PIC24,
       "Windows BMP, 24 bits per pixel."},
      {"ImageMagick BMP3: RLE8", {"convert", p256, "-type", "Palette", "-compress", "RLE", "BMP3:-"}, &full, PIC8,
       "Windows BMP, 8 bits per pixel, RLE8 compressed."},
      {"ImageMagick BMP2:", {"convert", p256, "-type", "TrueColor", "BMP2:-"}, &full, PIC24,
       "Old OS/2 BMP, 24 bits per pixel."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = pvtest::tool(c.argv);
    Record rec;
    ASSERT_EQ(load(file, rec), 1);
    pvtest::expectSame(rec, *c.source);
    EXPECT_EQ(rec.type, c.type);
    EXPECT_EQ(rec.colorType, PV_FULLCOLOR);
    EXPECT_EQ(rec.saveFormat, PVS_BMP);
    EXPECT_EQ(rec.normw, 45);
    EXPECT_EQ(rec.normh, 31);
    EXPECT_EQ(rec.comment, nullptr);
    EXPECT_STREQ(rec.shortDesc, "45x31 BMP.");
    EXPECT_EQ(std::string(rec.fullDesc), std::string(c.desc) + "  (" + std::to_string(file.size()) + " bytes)");
  }
}

TEST_F(BmpTest, Rle4FromTheTestsEncoder) {
  Picture p = onlyColours(37, 23, 16, 11);
  // Index pictures with runs, mixed stretches and zero-led rows.
  std::vector<Rgb> table = ramp(16);
  std::vector<int> idx(37 * 23);
  for (int y = 0; y < 23; y++)
    for (int x = 0; x < 37; x++) idx[y * 37 + x] = (y % 5 == 0 && x < 9) ? 0 : (x / 4 + y + (x % 3 == 0 ? x : 0)) % 16;
  Bmp b;
  b.w = 37;
  b.h = 23;
  b.bits = 4;
  b.comp = 2;
  b.table = table;
  b.data = rle4(idx, 37, 23);
  Record rec;
  ASSERT_EQ(load(b.bytes(), rec), 1);
  for (int y = 0; y < 23; y++)
    for (int x = 0; x < 37; x++) ASSERT_EQ(rec.pixels[y * 37 + x], idx[y * 37 + x]) << x << "," << y;
  EXPECT_EQ(rec.at(3, 0), table[idx[3]]);
  EXPECT_EQ(std::string(rec.fullDesc),
            "Windows BMP, 4 bits per pixel, RLE4 compressed.  (" + std::to_string(b.bytes().size()) + " bytes)");
}

// Row layouts and runs of the format, as index values from the bottom-up
// file.
TEST_F(BmpTest, RowLayoutsAndRunsTable) {
  std::vector<Rgb> t2 = {{0, 0, 0}, {255, 255, 255}};
  struct Case {
    const char *name;
    Bmp bmp;
    std::vector<int> pixels;  // top row first; for 24 bits, bytes
  };
  auto mk = [](int w, int h, int bits, int comp, std::vector<Rgb> t, std::string data) {
    Bmp b;
    b.w = w, b.h = h, b.bits = bits, b.comp = comp, b.table = std::move(t), b.data = std::move(data);
    return b;
  };
  std::vector<Case> cases = {
      // 33 pixels of 1 bit: 8 bytes a row; the second row (the top one)
      // starts with a set bit.
      {"1 bit, 33 wide",
       mk(33, 2, 1, 0, t2, bytes({0, 0, 0, 0, 0x80, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0})),
       [] {
         std::vector<int> v(66, 0);
         v[0] = 1;     // top row, from the second row of the file
         v[33 + 32] = 1;  // bottom row's last pixel
         return v;
       }()},
      {"24 bits, 1 wide: 3 bytes and 1 padding", mk(1, 2, 24, 0, {}, bytes({1, 2, 3, 9, 4, 5, 6, 9})), {6, 5, 4, 3, 2, 1}},
      {"24 bits, 4 wide: no padding", mk(4, 1, 24, 0, {}, bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})),
       {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}},
      {"4 bits, high nibble first", mk(3, 1, 4, 0, ramp(16), bytes({0x12, 0x30, 0, 0})), {1, 2, 3}},
      {"8 bits, 3 wide: one padding byte", mk(3, 2, 8, 0, ramp(256), bytes({1, 2, 3, 0, 4, 5, 6, 0})), {4, 5, 6, 1, 2, 3}},
      {"RLE8: run, end of line, run, end of bitmap",
       mk(4, 2, 8, 1, ramp(256), bytes({3, 7, 0, 0, 2, 9, 0, 1})),
       {9, 9, 0, 0, 7, 7, 7, 0}},
      {"RLE4: a run alternates nibbles", mk(5, 1, 4, 2, ramp(16), bytes({5, 0x12, 0, 1})), {1, 2, 1, 2, 1}},
      {"RLE8: absolute run of 3 and its padding byte",
       mk(4, 1, 8, 1, ramp(256), bytes({0, 3, 5, 6, 7, 0xee, 1, 8, 0, 1})),
       {5, 6, 7, 8}},
      {"RLE8: absolute run of 4, no padding", mk(5, 1, 8, 1, ramp(256), bytes({0, 4, 5, 6, 7, 8, 1, 9, 0, 1})),
       {5, 6, 7, 8, 9}},
      {"RLE4: absolute run of 5 takes 3 bytes and pads",
       mk(6, 1, 4, 2, ramp(16), bytes({0, 5, 0x12, 0x34, 0x50, 0xee, 1, 0x66, 0, 1})),
       {1, 2, 3, 4, 5, 6}},
      {"RLE8: a move leaves pixels 0", mk(4, 2, 8, 1, ramp(256), bytes({1, 3, 0, 2, 2, 1, 1, 4, 0, 1})),
       {0, 0, 0, 4, 3, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Record rec;
    ASSERT_EQ(load(c.bmp.bytes(), rec), 1);
    size_t n = static_cast<size_t>(rec.width) * rec.height * (rec.type == PIC24 ? 3 : 1);
    ASSERT_EQ(n, c.pixels.size());
    for (size_t i = 0; i < n; i++) EXPECT_EQ(rec.pixels[i], c.pixels[i]) << i;
  }
}

TEST_F(BmpTest, TablesOffsetsAndHeaderForms) {
  // Colours used 5: five entries; the rest of the map stays black.
  Bmp b;
  b.w = 2, b.bits = 4, b.clrUsed = 5, b.table = ramp(5), b.data = bytes({0x47, 0, 0, 0});
  Record rec;
  ASSERT_EQ(load(b.bytes(), rec), 1);
  EXPECT_EQ(rec.at(0, 0), ramp(5)[4]);
  EXPECT_EQ(rec.at(1, 0), (Rgb{0, 0, 0}));

  // OS/2: three-byte entries, pixels right after the table whatever the
  // pixel offset says.
  Bmp os2;
  os2.hsize = 12, os2.w = 2, os2.bits = 1, os2.table = {{10, 20, 30}, {40, 50, 60}};
  os2.data = bytes({0x40, 0, 0, 0});
  std::string f = os2.bytes();
  f.replace(10, 4, le32(999));
  Record r2;
  ASSERT_EQ(load(f, r2), 1);
  EXPECT_EQ(r2.at(0, 0), (Rgb{10, 20, 30}));
  EXPECT_EQ(r2.at(1, 0), (Rgb{40, 50, 60}));
  EXPECT_EQ(std::string(r2.fullDesc), "Old OS/2 BMP, 1 bit per pixel.  (" + std::to_string(f.size()) + " bytes)");

  // Windows, the pixel offset past the table: the gap is skipped; and the
  // longer header forms read their first 40 bytes.
  for (int hsize : {40, 64, 108, 124}) {
    SCOPED_TRACE(hsize);
    Bmp g;
    g.hsize = hsize, g.w = 2, g.bits = 8, g.clrUsed = 3, g.table = ramp(3), g.gap = 6, g.data = bytes({2, 1, 0, 0});
    Record r;
    ASSERT_EQ(load(g.bytes(), r), 1);
    EXPECT_EQ(r.at(0, 0), ramp(3)[2]);
    EXPECT_EQ(r.at(1, 0), ramp(3)[1]);
    std::string prefix = hsize == 40 ? "Windows " : "";
    EXPECT_EQ(std::string(r.fullDesc),
              prefix + "BMP, 8 bits per pixel.  (" + std::to_string(g.bytes().size()) + " bytes)");
  }
}

// Run-length data that reaches past the picture: only pixels inside it are
// stored (nothing in the stream itself is checked against the picture).
TEST_F(BmpTest, RunsPastThePictureStoreNothingOutside) {
  struct Case {
    const char *name;
    int bits, comp;
    std::string data;
    std::vector<int> pixels;  // 4 x 2, top row first
  } cases[] = {
      {"RLE8 run of 255 on a row of 4", 8, 1, bytes({255, 5, 0, 0, 1, 6, 0, 1}), {6, 0, 0, 0, 5, 5, 5, 5}},
      {"RLE8 absolute run of 9", 8, 1, bytes({0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 1}), {0, 0, 0, 0, 1, 2, 3, 4}},
      {"RLE8 move past the right edge, then a run", 8, 1, bytes({0, 2, 200, 0, 3, 7, 0, 0, 1, 1, 0, 1}),
       {1, 0, 0, 0, 0, 0, 0, 0}},
      {"RLE8 move past the top", 8, 1, bytes({0, 2, 0, 250, 3, 7, 0, 1}), {0, 0, 0, 0, 0, 0, 0, 0}},
      {"RLE8 rows past the top", 8, 1, bytes({1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1, 4}), {2, 0, 0, 0, 1, 0, 0, 0}},
      {"RLE4 run of 200", 4, 2, bytes({200, 0x12, 0, 1}), {0, 0, 0, 0, 1, 2, 1, 2}},
      {"RLE4 absolute run of 11", 4, 2, bytes({0, 11, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xb0, 0, 1}),
       {0, 0, 0, 0, 1, 2, 3, 4}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bmp b;
    b.w = 4, b.h = 2, b.bits = c.bits, b.comp = c.comp, b.table = ramp(1 << c.bits), b.data = c.data;
    Record rec;
    ASSERT_EQ(load(b.bytes(), rec), 1);
    for (int i = 0; i < 8; i++) EXPECT_EQ(rec.pixels[i], c.pixels[i]) << i;
  }
}

TEST_F(BmpTest, RefusedAndTruncatedFiles) {
  auto mk = [](int bits, int comp, long w, long h, long clrUsed = 0) {
    Bmp b;
    b.w = static_cast<int>(w), b.h = static_cast<int>(h), b.bits = bits, b.comp = comp, b.clrUsed = clrUsed;
    if (bits <= 8) b.table = ramp(1 << bits);
    b.data = std::string(64, '\0');
    return b.bytes();
  };
  struct Case {
    const char *name;
    std::string file;
    int result;
    const char *note;
  } cases[] = {
      {"no BM", "BX" + std::string(60, '\0'), 0, "t.pic:  file type != 'BM'"},
      {"header cut", "BM" + std::string(20, '\0'), 0, "t.pic:  EOF reached in file header"},
      {"16 bits", mk(16, 0, 2, 2), 0, "t.pic:  Bogus BMP File!  (bitCount=16, Planes=1, Compression=0)"},
      {"compression 3", mk(24, 3, 2, 2), 0, "t.pic:  Bogus BMP File!  (bitCount=24, Planes=1, Compression=3)"},
      {"4 bits with RLE8", mk(4, 1, 2, 2), 0, "t.pic:  Bogus BMP File!  (bitCount=4, Compression=1)"},
      {"8 bits with RLE4", mk(8, 2, 2, 2), 0, "t.pic:  Bogus BMP File!  (bitCount=8, Compression=2)"},
      {"1 bit with RLE8", mk(1, 1, 2, 2), 0, "t.pic:  Bogus BMP File!  (bitCount=1, Compression=1)"},
      // Refused before anything is allocated.
      {"negative height", mk(24, 0, 2, -2), 0, "t.pic:  Bogus BMP File!  (Width=2, Height=-2)"},
      {"height 0", mk(24, 0, 2, 0), 0, "t.pic:  Bogus BMP File!  (Width=2, Height=0)"},
      {"colours used 257", mk(8, 0, 2, 2, 257), 0, "t.pic:  Bogus BMP File!  (ClrUsed=257)"},
      {"colours used -1", mk(8, 0, 2, 2, -1), 0, "t.pic:  Bogus BMP File!  (ClrUsed=-1)"},
      {"past the size limit", mk(24, 0, 100000, 100000), 0, "t.pic:  Picture too large."},
      {"table cut", mk(8, 0, 2, 2).substr(0, 54 + 100), 0, "t.pic:  EOF reached in BMP colormap"},
      {"rows cut", mk(24, 0, 2, 2).substr(0, 54 + 3), 1, "t.pic:  File appears truncated.  Winging it.\n"},
      {"RLE without its end", mk(8, 1, 2, 2).substr(0, 54 + 1024 + 2), 1,
       "t.pic:  File appears truncated.  Winging it.\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(loadNote(c.file, c.result), c.note);
  }
  Record rec;
  EXPECT_EQ(LoadBMP(dir.file("missing.bmp").c_str(), &rec), 0);

  // Rows that end early: the upper rows stay colour 0.
  Bmp b;
  b.w = 4, b.h = 3, b.bits = 8, b.table = ramp(256), b.data = bytes({5, 5, 5, 5, 6, 6});
  Record cut;
  ASSERT_EQ(load(b.bytes(), cut), 1);
  const int want[12] = {0, 0, 0, 0, 6, 6, 0, 0, 5, 5, 5, 5};
  for (int i = 0; i < 12; i++) EXPECT_EQ(cut.pixels[i], want[i]) << i;
}

TEST_F(BmpTest, TruncatedAtEveryOffset) {
  Picture p = pvtest::colourPicture(7, 5, 200, 2);
  Picture p16 = onlyColours(7, 5, 16, 2);
  std::string ppm = src(p.ppm(), "p.ppm"), ppm16 = src(p16.ppm(), "p16.ppm");
  std::vector<std::string> files = {
      pvtest::tool({"ppmtobmp", "-bpp", "8", ppm}),
      pvtest::tool({"ppmtobmp", "-bpp", "24", ppm}),
      pvtest::tool({"ppmtobmp", "-os2", "-bpp", "4", ppm16}),
      pvtest::tool({"convert", ppm, "-type", "Palette", "-compress", "RLE", "BMP3:-"}),
      pvtest::tool({"convert", ppm, "-type", "TrueColor", "BMP:-"}),
  };
  std::vector<int> idx(35);
  for (int i = 0; i < 35; i++) idx[i] = (i * 7 / 3) % 16;
  Bmp b;
  b.w = 7, b.h = 5, b.bits = 4, b.comp = 2, b.table = ramp(16), b.data = rle4(idx, 7, 5);
  files.push_back(b.bytes());
  for (const std::string &f : files) truncatedAtEveryOffset(f, 7, 5);
}

}  // namespace
