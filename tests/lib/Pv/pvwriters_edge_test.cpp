// The writers' edge cases: GIF code sizes, tables and sub-blocks; XPM names
// and code widths; FITS padding and row order; TIFF tags as tiffdump shows
// them; the JPEG comment; PostScript lines, runs, pages and previews.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/Pv/formats/pvsave.h"
#include "tests/lib/Pv/pvsavetest.h"
#include "tests/lib/Pv/pvtest.h"

namespace {

using pvtest::Record;
using savetest::SavePic;
using testkit::TempDir;

// Runs a writer against an in-memory stream and returns what it wrote. The buffer and its length
// are final only after fclose, so the string is built after it; it is built with the length
// because image data holds zero bytes. open_memstream allocates the buffer, so the free here is
// needed.
std::string writeMem(const std::function<int(FILE *)> &fn, int *result = nullptr) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *fp = open_memstream(&buf, &len);
  int r = fn(fp);
  fclose(fp);
  if (result) *result = r;
  std::string s(buf, len);
  free(buf);
  return s;
}

std::string gif(SavePic &p, const char *comment = nullptr, int colors = F_FULLCOLOR) {
  return writeMem([&](FILE *fp) {
    return WriteGIF(fp, p.pix.data(), p.type, p.w, p.h, p.r, p.g, p.b, p.nc, colors, comment);
  });
}

// ---- GIF

TEST(WriteGIF, TableBitsAndInitialCodeSize) {
  // The table must be sized by the distinct colours, not by the entries in the map. `bits` is the
  // smallest power of two that holds them: 5 colours in 16 entries need 3 bits, a table of 8. The
  // LZW code size equals `bits` but is never below 2, so two colours give bits 1 and codeSize 2.
  struct Row {
    int distinct, entries;  // distinct colours in the map of `entries`
    int bits, codeSize;
  } rows[] = {{2, 2, 1, 2}, {3, 256, 2, 2}, {4, 4, 2, 2}, {5, 16, 3, 3}, {17, 17, 5, 5}, {256, 256, 8, 8}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.distinct);
    SavePic p = savetest::pic8(16, 8, r.entries);
    // The map repeats after `distinct` greys, so a map of 256 entries with distinct 3 runs 0, 1,
    // 2, 0, 1, 2 and the writer has to merge the equal entries.
    for (int i = 0; i < r.entries; i++) p.r[i] = p.g[i] = p.b[i] = static_cast<byte>(i % r.distinct);
    std::string s = gif(p);
    ASSERT_GT(s.size(), 13u);
    EXPECT_EQ(s.substr(0, 6), "GIF87a");
    // The packed byte of the screen descriptor: the top bit says a global table follows, the next
    // three are the colour resolution, and the low three hold the table bits minus one. For 17
    // colours that is 0xf4.
    EXPECT_EQ(static_cast<byte>(s[10]), 0xf0 | (r.bits - 1));
    // The table starts after 6 bytes of signature and 7 of screen descriptor. With 2 bits it takes
    // 12 bytes, which puts the image descriptor at 25; that is 10 bytes long and the code size
    // follows it.
    const size_t desc = 13 + 3 * (1u << r.bits);
    ASSERT_EQ(static_cast<byte>(s[desc]), 0x2c) << "no extension without comments";
    EXPECT_EQ(static_cast<byte>(s[desc + 10]), r.codeSize);
    TempDir dir;
    testkit::write_file(dir.file("t.gif"), s);
    Record rec;
    ASSERT_EQ(PVreadFile(dir.file("t.gif").c_str(), &rec), 1);
    // Colours are compared, not indices, since merging equal entries may renumber the pixels.
    for (int y = 0; y < p.h; y++)
      for (int x = 0; x < p.w; x++) ASSERT_EQ(rec.at(x, y), p.at(x, y));
  }
}

TEST(WriteGIF, CommentMakesGIF89aWithOneExtension) {
  SavePic p = savetest::pic8(10, 10, 4);
  std::string text(600, 'c');  // three sub-blocks: 255, 255, 90
  std::string s = gif(p, text.c_str());
  EXPECT_EQ(s.substr(0, 6), "GIF89a");
  // Four colours make a table of 12 bytes, so the extension starts at 25. Each length byte shifts
  // what follows by one: the lengths are at ext + 2, ext + 258 and ext + 514, the zero that ends
  // the extension at ext + 605, and the image descriptor right after it.
  const size_t ext = 13 + 3 * 4;
  ASSERT_EQ(static_cast<byte>(s[ext]), 0x21);
  EXPECT_EQ(static_cast<byte>(s[ext + 1]), 0xfe);
  EXPECT_EQ(static_cast<byte>(s[ext + 2]), 255);
  EXPECT_EQ(static_cast<byte>(s[ext + 3 + 255]), 255);
  EXPECT_EQ(static_cast<byte>(s[ext + 4 + 510]), 90);
  EXPECT_EQ(static_cast<byte>(s[ext + 5 + 600]), 0);
  EXPECT_EQ(static_cast<byte>(s[ext + 6 + 600]), 0x2c);
  EXPECT_EQ(s.substr(0, 6), "GIF89a");
  EXPECT_EQ(gif(p, "").substr(0, 6), "GIF87a") << "an empty comment is no comment";
}

// Noise of 256 colours fills the string table many times over: the data
// stays readable (clear codes at the full table) and comes in 254-byte
// sub-blocks but the last.
TEST(WriteGIF, FullTablesAndSubBlocks) {
  SavePic p = savetest::pic8(300, 200, 256);
  unsigned s = 99;
  // A fixed seed gives the same noise on each run. The value is taken from bit 16 upward because
  // the low bits of such a generator repeat after short periods and would compress too well.
  for (byte &v : p.pix) v = static_cast<byte>((s = s * 1103515245u + 12345u) >> 16);
  std::string g = gif(p);
  // Skips the header, the full table of 256 colours and the image descriptor. After the code size
  // is read, `at` stands on the first sub-block length, and the loop hops from length to length
  // until the zero that ends the data.
  size_t at = 13 + 768 + 10;
  ASSERT_EQ(static_cast<byte>(g[at++]), 8);
  std::vector<int> lengths;
  while (at < g.size() && g[at] != 0) {
    lengths.push_back(static_cast<byte>(g[at]));
    at += 1 + static_cast<byte>(g[at]);
  }
  ASSERT_GT(lengths.size(), 100u);
  for (size_t i = 0; i + 1 < lengths.size(); i++) ASSERT_EQ(lengths[i], 254) << i;
  EXPECT_LE(lengths.back(), 254);
  // The rest must be just the zero block and the trailer. The length is given because the literal
  // starts with a zero byte and would otherwise make an empty string.
  EXPECT_EQ(g.substr(at), std::string("\0;", 2));

  TempDir dir;
  testkit::write_file(dir.file("n.gif"), g);
  // A second decoder reads the same file, so a mistake shared by this library's writer and reader
  // can't pass unnoticed.
  savetest::Pnm peer = savetest::parsePnm(pvtest::tool({"giftopnm", dir.file("n.gif")}));
  ASSERT_TRUE(peer.ok);
  Record rec;
  ASSERT_EQ(PVreadFile(dir.file("n.gif").c_str(), &rec), 1);
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++) {
      ASSERT_EQ(rec.at(x, y), p.at(x, y));
      ASSERT_EQ(peer.px[static_cast<size_t>(y) * p.w + x], p.at(x, y));
    }
}

TEST(WriteGIF, GreyscaleTableAndNoStream) {
  SavePic p = savetest::pic8(4, 4, 2);
  p.r[0] = 200, p.g[0] = 100, p.b[0] = 50;
  std::string s = gif(p, nullptr, F_GREYSCALE);
  // The weights add up to 32, hence the shift by 5: 2200 + 1600 + 250 is 4050, which gives 126.
  // All three bytes of the first table entry must hold it.
  const int grey = (200 * 11 + 100 * 16 + 50 * 5) >> 5;
  EXPECT_EQ(static_cast<byte>(s[13]), grey);
  EXPECT_EQ(static_cast<byte>(s[14]), grey);
  EXPECT_EQ(static_cast<byte>(s[15]), grey);
  EXPECT_EQ(WriteGIF(nullptr, p.pix.data(), PIC8, 4, 4, p.r, p.g, p.b, 2, 0, nullptr), 1);
}

// Leaves a pattern in the stack memory the next call's frame takes.
__attribute__((noinline)) void dirtyStack() {
  // volatile keeps the stores from being dropped as dead, and noinline on the function gives the
  // array a frame of its own, which is released before the writer is called.
  volatile byte junk[32768];
  for (size_t i = 0; i < sizeof junk; i++) junk[i] = static_cast<byte>(0x5a + i * 7);
}

TEST(WriteGIF, TwentyFourBitsOfFewColoursGetTheirColoursAndBlack) {
  // Red and green only: the reduction fills two map entries, and the others
  // are black, not what was in memory (the table would grow, and the file
  // would carry stray bytes and differ from one save to the next).
  SavePic p = savetest::pic24(6, 3);
  for (size_t i = 0; i < p.pix.size(); i += 3) {
    const bool red = (i / 3) % 4 < 2;
    p.pix[i] = red ? 255 : 0;
    p.pix[i + 1] = red ? 0 : 255;
    p.pix[i + 2] = 0;
  }
  std::string first;
  for (int run = 0; run < 2; run++) {
    dirtyStack();
    const std::string s = gif(p);
    ASSERT_GT(s.size(), 25u);
    EXPECT_EQ(static_cast<byte>(s[10]), 0xf1) << "a table of four entries";
    std::vector<std::string> table;
    for (int i = 0; i < 4; i++) table.push_back(s.substr(13 + 3 * i, 3));
    // The order in which the reduction fills the map is not part of the test. Strings compare as
    // unsigned bytes, so sorting puts the two blacks first, then green, then red.
    std::sort(table.begin(), table.end());
    EXPECT_EQ(table, (std::vector<std::string>{std::string(3, '\0'), std::string(3, '\0'), std::string("\0\xff\0", 3),
                                               std::string("\xff\0\0", 3)}));
    if (run == 0) first = s;
    else EXPECT_EQ(s, first);
  }
}

// ---- XPM

std::string xpm(SavePic &p, const char *name, int colors = F_FULLCOLOR) {
  return writeMem([&](FILE *fp) {
    return WriteXPM(fp, p.pix.data(), p.type, p.w, p.h, p.r, p.g, p.b, p.nc, colors, name);
  });
}

TEST(WriteXPM, NameAndCharactersPerPixel) {
  SavePic p64 = savetest::pic8(20, 5, 64), p65 = savetest::pic8(20, 5, 65);
  // The array is named after the last path component up to its first dot, so "sun.set.xpm" gives
  // "sun".
  std::string a = xpm(p64, "/tmp/sun.set.xpm");
  EXPECT_NE(a.find("static char *sun[] = {\n"), std::string::npos);
  EXPECT_NE(a.find("\"    20     5       64            1\",\n"), std::string::npos);
  EXPECT_NE(a.find("\"9 c #"), std::string::npos) << "the 64th code";
  std::string b = xpm(p65, "x.xpm");
  EXPECT_NE(b.find("\"    20     5       65            2\",\n"), std::string::npos);
  // Steps over the 13 characters of the marker line. Two-character codes are numbers in base 64
  // with the high digit first, where '.' is 0, '#' is 1 and 'a' is 2: colour 1 is ".#" and colour
  // 64 is "#.".
  const size_t colors = b.find("/* colors */\n") + 13;
  EXPECT_EQ(b.substr(colors, 4), "\"..\x20");
  EXPECT_NE(b.find("\".# c #"), std::string::npos);
  EXPECT_NE(b.find("\".a c #"), std::string::npos);
  EXPECT_NE(b.find("\"#. c #"), std::string::npos) << "colour 64";
  EXPECT_EQ(b.substr(b.size() - 5), "\"\n};\n");
}

TEST(WriteXPM, ReducedPictureWritesTheColoursItUses) {
  SavePic p = savetest::pic24(12, 10);
  // Ten different colours repeat along the pixels; neighbours differ by 1 in blue and 20 in red.
  // The header must count these ten, not the size of the map the reduction works with.
  for (size_t i = 0; i < p.pix.size() / 3; i++) {
    const int c = static_cast<int>(i % 10);
    p.pix[i * 3] = static_cast<byte>(c * 20);
    p.pix[i * 3 + 1] = 7;
    p.pix[i * 3 + 2] = static_cast<byte>(255 - c);
  }
  std::string s = xpm(p, "ten.xpm");
  EXPECT_NE(s.find("\"    12    10       10            1\",\n"), std::string::npos);
  SavePic bw = savetest::picBW(9, 3);
  std::string t = xpm(bw, "bw.xpm", F_BWDITHER);
  EXPECT_NE(t.find("\". c #000000\",\n\"# c #ffffff\",\n"), std::string::npos);
}

// ---- FITS

TEST(WriteFITS, PaddingAndRowOrder) {
  // The header fills one block of 2880 bytes and the data is padded with zeros to a multiple of
  // that. 100 by 100 is 10000 bytes, 1360 past three blocks, so 1520 are added; data that ends on
  // a block boundary gets no padding.
  struct Row {
    int w, h;
    size_t pad;
  } rows[] = {{100, 100, 1520}, {2880, 1, 0}, {48, 60, 0}, {1, 1, 2879}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.w);
    SavePic p = savetest::pic8(r.w, r.h, 50);
    std::string s = writeMem([&](FILE *fp) {
      return WriteFITS(fp, p.pix.data(), PIC8, p.w, p.h, p.r, p.g, p.b, p.nc, nullptr);
    });
    const size_t data = static_cast<size_t>(r.w) * r.h;
    ASSERT_EQ(s.size(), 2880 + data + r.pad);
    EXPECT_EQ(s.substr(2880 + data), std::string(r.pad, '\0'));
    // FITS rows run from the bottom up, so the first data byte belongs to the last row of the
    // picture.
    const savetest::Rgb bl = p.at(0, r.h - 1);
    EXPECT_EQ(static_cast<byte>(s[2880]), PVgrey(bl.r, bl.g, bl.b)) << "first data byte: bottom left";
  }
  SavePic bw = savetest::picBW(8, 1);
  std::string s = writeMem([&](FILE *fp) {
    return WriteFITS(fp, bw.pix.data(), PIC8, 8, 1, bw.r, bw.g, bw.b, 2, nullptr);
  });
  for (int x = 0; x < 8; x++) EXPECT_EQ(static_cast<byte>(s[2880 + x]), bw.pix[x] ? 255 : 0);
}

// ---- TIFF

std::string tiffdump(SavePic &p, int colors, int row, const char *comment) {
  TempDir dir;
  const std::string path = dir.file("t.tif");
  // EXPECT, not ASSERT, because a fatal assertion can only be used in a function returning void.
  // The directory must live until tiffdump has read the file.
  EXPECT_EQ(savetest::writeFile(path, [&](FILE *fp) {
              return WriteTIFF(fp, p.pix.data(), p.type, p.w, p.h, p.r, p.g, p.b, p.nc, colors, path.c_str(),
                               TIFFCompressionCode(row), comment);
            }),
            0);
  return pvtest::tool({"tiffdump", path});
}

TEST(WriteTIFF, TagsAsTiffdumpShowsThem) {
  // `row` is an index that TIFFCompressionCode turns into the TIFF tag value. Photometric 3 is a
  // palette, 2 is RGB, and 1 is grey or bitmap data in which 0 is black.
  struct Row {
    int src;  // 0 8-bit of 16 colours, 1 24-bit, 2 black and white
    int colors, row;
    const char *compression, *photometric;
  } rows[] = {
      {0, F_FULLCOLOR, TIFF_NONE_ROW, "Compression (259) SHORT (3) 1<1>", "Photometric (262) SHORT (3) 1<3>"},
      {0, F_GREYSCALE, TIFF_LZW_ROW, "Compression (259) SHORT (3) 1<5>", "Photometric (262) SHORT (3) 1<1>"},
      {1, F_FULLCOLOR, TIFF_PACKBITS_ROW, "Compression (259) SHORT (3) 1<32773>", "Photometric (262) SHORT (3) 1<2>"},
      {2, F_BWDITHER, TIFF_G3_ROW, "Compression (259) SHORT (3) 1<3>", "Photometric (262) SHORT (3) 1<1>"},
      {2, F_BWDITHER, TIFF_G4_ROW, "Compression (259) SHORT (3) 1<4>", "Photometric (262) SHORT (3) 1<1>"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.compression);
    SavePic p = r.src == 0 ? savetest::pic8(30, 20, 16) : r.src == 1 ? savetest::pic24(30, 20) : savetest::picBW(30, 20);
    std::string d = tiffdump(p, r.colors, r.row, nullptr);
    EXPECT_NE(d.find(r.compression), std::string::npos) << d;
    EXPECT_NE(d.find(r.photometric), std::string::npos) << d;
    EXPECT_NE(d.find("XResolution (282) RATIONAL (5) 1<1200>"), std::string::npos) << d;
    EXPECT_NE(d.find("ResolutionUnit (296) SHORT (3) 1<2>"), std::string::npos) << d;
    const size_t rps = d.find("RowsPerStrip (278) ");
    ASSERT_NE(rps, std::string::npos) << d;
    // Only the line of this tag is searched, and only for its value, so the integer type in which
    // it is stored doesn't matter. All 20 rows of the picture must be in one strip.
    EXPECT_NE(d.substr(rps, d.find('\n', rps) - rps).find(" 1<20>"), std::string::npos) << "one strip";
    EXPECT_EQ(d.find("ImageDescription"), std::string::npos) << "no comment, no description";
    EXPECT_EQ(d.find("Group3Options") != std::string::npos, r.row == TIFF_G3_ROW) << d;
    if (r.src == 0 && r.colors == F_FULLCOLOR) {
      EXPECT_NE(d.find("Colormap (320) SHORT (3) 768<"), std::string::npos) << "a 256-entry map for 16 colours";
    }
  }
  SavePic p = savetest::pic8(5, 5, 3);
  std::string d = tiffdump(p, F_FULLCOLOR, TIFF_NONE_ROW, "about this");
  // The count is 11 because a TIFF ASCII value includes its closing zero: ten characters and one
  // more.
  EXPECT_NE(d.find("ImageDescription (270) ASCII (2) 11<about this\\0>"), std::string::npos) << d;
}

// White as entry 0: the bits are inverted so that black pixels are 0 bits.
TEST(WriteTIFF, WhiteFirstBitmapIsInverted) {
  SavePic p = savetest::picBW(16, 2, true);
  TempDir dir;
  const std::string path = dir.file("bw.tif");
  ASSERT_EQ(savetest::writeFile(path, [&](FILE *fp) {
              return WriteTIFF(fp, p.pix.data(), PIC8, 16, 2, p.r, p.g, p.b, 2, F_BWDITHER, path.c_str(), 1, nullptr);
            }),
            0);
  std::string s = testkit::read_file(path);
  // Uncompressed strip at offset 8: row 0 as written.
  int v = 0;
  // Packs eight pixels with the leftmost in the top bit. Index 0 is white here and must come out
  // as a 1 bit.
  for (int x = 0; x < 8; x++) v = (v << 1) | (p.pix[x] ? 0 : 1);
  EXPECT_EQ(static_cast<byte>(s[8]), v);
  Record rec;
  ASSERT_EQ(PVreadFile(path.c_str(), &rec), 1);
  for (int x = 0; x < 16; x++) EXPECT_EQ(rec.at(x, 0), p.at(x, 0));
}

// ---- JPEG

TEST(WriteJFIF, CommentKeepsOneCreatorLine) {
  // Old creator lines are dropped, so saving again doesn't pile them up, and the remaining text is
  // brought to end in two newlines. "x\n\n" already does and gets no more; a null comment leaves
  // the creator line alone, while an empty one still gets the two newlines.
  struct Row {
    const char *comments, *before;  // the text before the creator line
  } rows[] = {
      {nullptr, ""},
      {"", "\n\n"},
      {"hello", "hello\n\n"},
      {"a\nCREATOR: PV 0.9  Quality = 50, Smoothing = 0\nb\n", "a\nb\n\n"},
      {"CREATOR: other\nx\n\n", "x\n\n"},
  };
  SavePic p = savetest::pic24(16, 16);
  for (const Row &r : rows) {
    SCOPED_TRACE(r.before);
    TempDir dir;
    testkit::write_file(dir.file("c.jpg"), writeMem([&](FILE *fp) {
                          return writeJFIF(fp, p.pix.data(), 16, 16, F_FULLCOLOR, 60, 10, r.comments);
                        }));
    Record rec;
    ASSERT_EQ(PVreadFile(dir.file("c.jpg").c_str(), &rec), 1);
    ASSERT_NE(rec.comment, nullptr);
    EXPECT_EQ(std::string(rec.comment), std::string(r.before) + "CREATOR: PV 1.0  Quality = 60, Smoothing = 10\n");
  }
}

// ---- PostScript

std::string ps(SavePic &p, int colors, const PSLayout &lay) {
  return writeMem([&](FILE *fp) {
    return WritePS(fp, p.pix.data(), p.type, p.w, p.h, p.r, p.g, p.b, colors, "t.ps", lay);
  });
}

TEST(WritePS, HexLinesOf72Digits) {
  SavePic p = savetest::pic24(30, 4);
  PSLayout lay = PSCenteredLayout(0, 0, 30, 4, 100);
  std::string s = ps(p, F_FULLCOLOR, lay);
  // The data starts after the 19 characters of this operator line. A row of 180 digits breaks into
  // 72, 72 and 36, and the next row starts on a new line instead of filling up the short one.
  const size_t at = s.find("false 3 colorimage\n") + 19;
  // 30 pixels of 6 digits: lines of 72, 72, 36 per row.
  size_t pos = at;
  for (int row = 0; row < 4; row++)
    for (size_t want : {72u, 72u, 36u}) {
      const size_t nl = s.find('\n', pos);
      ASSERT_EQ(nl - pos, want);
      pos = nl + 1;
    }
}

TEST(WritePS, OneColourRowsBecomeRunsOf128) {
  SavePic p = savetest::pic8(300, 2, 1);
  std::fill(p.pix.begin(), p.pix.end(), 0);
  PSLayout lay = PSCenteredLayout(0, 0, 300, 2, 100);
  lay.compress = 1;
  std::string s = ps(p, F_FULLCOLOR, lay);
  // The search starts past a procedure definition, so that it finds the call which the data
  // follows.
  const size_t at = s.find("rlecmapimage\n", s.find("} bind def")) + 13;
  // A count byte n below 128 means n + 1 copies: 7f, 7f and 2b give 128 + 128 + 44 = 300 pixels of
  // index 0. Runs stop at the row's end, so the second row starts afresh.
  EXPECT_EQ(s.substr(at, 21), "7f007f002b00\n7f007f00");
  EXPECT_NE(s.find("/cmap 3 string def"), std::string::npos);
  // Two rows of 6 bytes are 12, measured against 300 * 2 pixels at 3 bytes each, or 1800: 0.67%.
  EXPECT_NE(s.find("% Compression made this file 0.67% of the uncompressed size."), std::string::npos);
}

TEST(WritePS, LandscapeFilmRecorderAndPreview) {
  SavePic p = savetest::pic8(288, 5, 8);
  PSLayout a4 = PSCenteredLayout(1, 1, 288, 5, 100);
  std::string s = ps(p, F_FULLCOLOR, a4);
  EXPECT_NE(s.find("90 rotate 0 -595 translate\n"), std::string::npos);
  EXPECT_EQ(s.find("setgray"), std::string::npos);
  PSLayout film = PSCenteredLayout(6, 0, 288, 5, 10);
  film.preview = 1;
  std::string f = ps(p, F_FULLCOLOR, film);
  EXPECT_NE(f.find("newpath\n  0 0 moveto\n  0 351 rlineto\n  279 0 rlineto\n  0 -351 rlineto\n"), std::string::npos);
  // The preview has one bit a pixel: 288 pixels are 36 bytes, or 72 hex digits, just one full
  // line. At 289 the 37th byte spills onto a second line, so five rows take ten lines. The "% " in
  // front is not counted in the 72.
  EXPECT_NE(f.find("%%BeginPreview: 288 5 1 5\n"), std::string::npos) << "one line a row at 288 pixels";
  SavePic q = savetest::pic8(289, 5, 8);
  film.preview = 1;
  std::string g = ps(q, F_FULLCOLOR, film);
  EXPECT_NE(g.find("%%BeginPreview: 289 5 1 10\n"), std::string::npos);
  const size_t at = g.find("%%BeginPreview") ;
  const size_t line = g.find('\n', at) + 1;
  EXPECT_EQ(g.substr(line, 2), "% ");
  EXPECT_EQ(g.find('\n', line) - line, 2u + 72u);
}

TEST(EncodeRLELine, BlocksDecodeToTheRow) {
  const std::vector<std::vector<int>> rows = {
      {5}, {1, 2}, {1, 1}, {1, 2, 2, 2, 3}, {7, 7, 7, 1, 2, 3, 3}, std::vector<int>(300, 9), {},
  };
  // A first byte below 128 repeats the next value that many times plus one; from 128 up, it
  // announces c - 127 literal values. In {1, 2, 2, 2, 3} the literal block takes the first 2 as
  // well, leaving a run of two, and the lone 3 at the end is a run of one.
  const std::vector<std::vector<int>> coded = {
      {0, 5}, {0x81, 1, 2}, {1, 1}, {0x81, 1, 2, 1, 2, 0, 3}, {2, 7, 0x82, 1, 2, 3, 0, 3}, {127, 9, 127, 9, 43, 9}, {},
  };
  for (size_t k = 0; k < rows.size(); k++) {
    // Two bytes a pixel is the worst case, as for {5}; the extra 2 keep the output buffer from
    // being empty for the empty row.
    std::vector<byte> in(rows[k].begin(), rows[k].end()), out(in.size() * 2 + 2);
    const int n = EncodeRLELine(in.data(), out.data(), static_cast<int>(in.size()));
    EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + n), coded[k]) << k;
  }
  // Random rows decode back.
  unsigned s = 5;
  for (int t = 0; t < 50; t++) {
    std::vector<byte> in(1 + t * 13);
    // Only three values, so that short runs and literals mix often; the rows are 1 to 638 pixels
    // long.
    for (byte &v : in) v = static_cast<byte>(((s = s * 1103515245u + 12345u) >> 16) % 3);
    std::vector<byte> out(in.size() * 2), back;
    const int n = EncodeRLELine(in.data(), out.data(), static_cast<int>(in.size()));
    ASSERT_LE(n, static_cast<int>(out.size()));
    for (int i = 0; i < n;) {
      const int c = out[i++];
      if (c >= 128)
        for (int j = 0; j < c - 127; j++) back.push_back(out[i++]);
      else
        back.insert(back.end(), c + 1, out[i++]);
    }
    ASSERT_EQ(back, in);
  }
}

}  // namespace
