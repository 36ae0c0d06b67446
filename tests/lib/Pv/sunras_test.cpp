// Sun rasterfile reader: netpbm's and ImageMagick's files against their
// source over depths 1, 8 and 24, plain and byte-encoded; the format's edge
// cases and refused headers as tiny fixtures of the test's own.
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
using rastertest::be32;
using rastertest::bytes;

// Hands LoadSunRas to the shared raster fixture, so load, loadNote and truncatedAtEveryOffset in
// the tests below exercise this reader.
class SunTest : public rastertest::RasterTest {
 protected:
  SunTest() : RasterTest(LoadSunRas) {}
};

// Builds a whole file: eight big-endian 32-bit words, then the map and the data as given. The
// words put depth at byte 12, length at 16, type at 20 and map length at 28, the offsets the tests
// hand to word(). The map length comes from the map itself, so the two cannot disagree; padding or
// encoding the rows is left to the caller.
std::string sun(unsigned long w, unsigned long h, unsigned long depth, unsigned long type, unsigned long maptype,
                const std::string &map, const std::string &data, unsigned long length = 0,
                unsigned long magic = 0x59a66a95) {
  return be32(magic) + be32(w) + be32(h) + be32(depth) + be32(length) + be32(type) + be32(maptype) +
         be32(map.size()) + map + data;
}

// Reads a big-endian 32-bit header word. The cast to unsigned char matters: where char is signed,
// a byte such as 0x95 would otherwise widen to a negative number and set every higher bit. The
// string must hold at least off + 4 bytes, as nothing here checks it.
unsigned long word(const std::string &f, int off) {
  unsigned long v = 0;
  for (int i = 0; i < 4; i++) v = v << 8 | static_cast<unsigned char>(f[off + i]);
  return v;
}

// More colours than a colour map holds.
Picture manyColours(int w, int h) {
  Picture p;
  p.w = w, p.h = h;
  // At 45 by 31 red reaches 44 * 5 = 220 and green 30 * 8 = 240 without wrapping, so each of the
  // 1395 pixels has a colour of its own. The count depends on the size: 7 by 5 gives only 35
  // colours, few enough for a map.
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      p.rgb.insert(p.rgb.end(), {static_cast<unsigned char>(x * 5), static_cast<unsigned char>(y * 8),
                                 static_cast<unsigned char>(x * y)});
  return p;
}

Picture blackWhite(int w, int h) {
  Picture p;
  p.w = w, p.h = h;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // The pattern repeats every 7 columns, out of step with the 8 pixels of a byte, and y * y
      // shifts it between rows. In row 0 columns 0, 3 and 5 are black, then 7, 10 and 12. A
      // swapped bit order or a shifted byte therefore shows up as wrong pixels.
      unsigned char v = (x * 3 + y * y) % 7 < 3 ? 0 : 255;
      p.rgb.insert(p.rgb.end(), {v, v, v});
    }
  return p;
}

std::string pbm(const Picture &p) {
  std::string s = "P1\n" + std::to_string(p.w) + " " + std::to_string(p.h) + "\n";
  // Plain PBM writes 1 for black and 0 for white, hence the inverted choice. Only red is looked
  // at, so the picture must be pure black and white.
  for (size_t i = 0; i < p.rgb.size(); i += 3) s += p.rgb[i] ? "0 " : "1 ";
  return s;
}

TEST_F(SunTest, ReadsWhatNetpbmAndImageMagickWrite) {
  // netpbm 11 drops the last byte of a bitmap row that does not fill it
  // (rasttopnm reads it back white too), so the bitmap is 48 wide.
  Picture mapped = pvtest::colourPicture(45, 31, 256, 6), full = manyColours(45, 31), bw = blackWhite(48, 31);
  std::string pm = src(mapped.ppm(), "m.ppm"), pf = src(full.ppm(), "f.ppm"), pb = src(pbm(bw), "b.pbm");
  struct Case {
    const char *name;
    std::vector<std::string> argv;
    const Picture *source;
    // What the loaded record must report, and the depth the file's header must carry. One-bit
    // files still load as PIC8, one byte a pixel, and differ from the mapped ones by PV_BWDITHER.
    int type, colorType, depth;
  } cases[] = {
      {"netpbm 8-bit rle", {"pnmtorast", pm}, &mapped, PIC8, PV_FULLCOLOR, 8},
      {"netpbm 8-bit standard", {"pnmtorast", "-standard", pm}, &mapped, PIC8, PV_FULLCOLOR, 8},
      {"netpbm 24-bit rle", {"pnmtorast", pf}, &full, PIC24, PV_FULLCOLOR, 24},
      {"netpbm 24-bit standard", {"pnmtorast", "-standard", pf}, &full, PIC24, PV_FULLCOLOR, 24},
      {"netpbm 1-bit rle", {"pnmtorast", pb}, &bw, PIC8, PV_BWDITHER, 1},
      {"netpbm 1-bit standard", {"pnmtorast", "-standard", pb}, &bw, PIC8, PV_BWDITHER, 1},
      {"ImageMagick 24-bit", {"convert", pf, "sun:-"}, &full, PIC24, PV_FULLCOLOR, 24},
      {"ImageMagick 8-bit", {"convert", pm, "-type", "Palette", "sun:-"}, &mapped, PIC8, PV_FULLCOLOR, 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = pvtest::tool(c.argv);
    // Makes sure the tool wrote the depth this case is about. If a writer chose another one, the
    // pixels could still match while a different branch of the reader was being tested.
    ASSERT_EQ(word(file, 12), static_cast<unsigned long>(c.depth));
    Record rec;
    ASSERT_EQ(load(file, rec), 1);
    pvtest::expectSame(rec, *c.source);
    EXPECT_EQ(rec.type, c.type);
    EXPECT_EQ(rec.colorType, c.colorType);
    EXPECT_EQ(rec.saveFormat, PVS_SUNRAS);
    EXPECT_EQ(rec.normw, c.source->w);
    EXPECT_EQ(rec.normh, 31);
    EXPECT_EQ(std::string(rec.shortDesc), std::to_string(c.source->w) + "x31 Sun Rasterfile.");
    // The description counts data bytes from the header's length word or, when that is 0, from the
    // picture size without row padding: 24 * 45 * 31 / 8 = 4185 for the full-colour picture.
    unsigned long length = word(file, 16) ? word(file, 16) : c.depth * c.source->w * 31 / 8;
    std::string kind = word(file, 20) == 2 ? "rle" : "standard";
    // The byte count shown is data plus map plus the 32 bytes of header, and "plane" loses its s
    // at depth 1 only.
    EXPECT_EQ(std::string(rec.fullDesc), "Sun " + kind + " rasterfile.  (" + std::to_string(c.depth) + " plane" +
                                             (c.depth == 1 ? "" : "s") + ")  (" +
                                             std::to_string(length + word(file, 28) + 32) + " bytes)");
  }
}

TEST_F(SunTest, RowLayoutsMapsAndRunsTable) {
  std::string equalMap = bytes({10, 20, 30, 40, 50, 60});  // reds, greens, blues of two entries
  // Rows of plain data are padded to an even number of bytes. In encoded data 0x80 starts a run
  // whose count is one less than its length, so 80 02 07 09 gives three 7s and a 9, filling a 2 by
  // 2 picture across the row end. Encoded data that ends early still loads, with the missing
  // pixels 0, whereas plain rows cut short are refused in DescriptionsAndFailures.
  struct Case {
    const char *name;
    std::string file;
    std::vector<Rgb> shown;  // row by row
  } cases[] = {
      {"1 bit, no map: set is black", sun(3, 1, 1, 1, 0, "", bytes({0xa0, 0})),
       {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}}},
      {"1 bit, equal map: set is entry 0", sun(2, 1, 1, 1, 1, equalMap, bytes({0x80, 0})),
       {{10, 30, 50}, {20, 40, 60}}},
      {"1 bit, 17 wide: 4 bytes a row", sun(17, 2, 1, 1, 0, "", bytes({0, 0, 0, 0, 0x80, 0, 0, 0})),
       [] {
         // 17 bits need 3 bytes, padded to 4, so the 0x80 at byte 4 is the first pixel of the
         // second row, index 17. A reader stepping 3 bytes a row would put the black pixel at
         // index 25.
         std::vector<Rgb> v(34, Rgb{255, 255, 255});
         v[17] = {0, 0, 0};
         return v;
       }()},
      {"8 bits, 3 wide: the fourth byte is ignored", sun(3, 2, 8, 1, 0, "", bytes({1, 2, 3, 99, 4, 5, 6, 99})),
       {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}, {6, 6, 6}}},
      {"8 bits with a raw map: no colours", sun(2, 1, 8, 1, 2, "xyz", bytes({7, 8})), {{0, 0, 0}, {0, 0, 0}}},
      {"24 bits, 1 wide: blue, green, red and a padding byte", sun(1, 2, 24, 1, 0, "", bytes({1, 2, 3, 0, 4, 5, 6, 0})),
       {{3, 2, 1}, {6, 5, 4}}},
      {"24 bits, type 3 keeps the order", sun(1, 1, 24, 3, 0, "", bytes({1, 2, 3, 0})), {{1, 2, 3}}},
      {"32 bits: the first byte ignored", sun(1, 1, 32, 1, 0, "", bytes({9, 1, 2, 3})), {{3, 2, 1}}},
      {"32 bits, type 3", sun(1, 1, 32, 3, 0, "", bytes({9, 1, 2, 3})), {{1, 2, 3}}},
      {"runs: 80 00 is one 80, 80 02 41 three 41", sun(4, 1, 8, 2, 0, "", bytes({0x80, 0, 0x80, 2, 0x41})),
       {{0x80, 0x80, 0x80}, {0x41, 0x41, 0x41}, {0x41, 0x41, 0x41}, {0x41, 0x41, 0x41}}},
      {"a run goes on into the next row", sun(2, 2, 8, 2, 0, "", bytes({0x80, 2, 7, 9})),
       {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}, {9, 9, 9}}},
      {"byte-encoded data cut short: the rest stays 0", sun(2, 3, 8, 2, 0, "", bytes({5, 6, 0x80, 1})),
       {{5, 5, 5}, {6, 6, 6}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Record rec;
    ASSERT_EQ(load(c.file, rec), 1);
    // Has to hold before the loop: it keeps the index within the picture and rules out a width of
    // 0, by which the loop divides. Index 3 of a 2-wide picture is x 1, y 1.
    ASSERT_EQ(static_cast<size_t>(rec.width) * rec.height, c.shown.size());
    for (size_t i = 0; i < c.shown.size(); i++)
      EXPECT_EQ(rec.at(static_cast<int>(i % rec.width), static_cast<int>(i / rec.width)), c.shown[i]) << i;
  }
}

// A map of more than 768 bytes fills the 256 entries of each colour and
// the rest is read past (storing it would write beyond the maps).
TEST_F(SunTest, LongMapStoresNoMoreThan256Entries) {
  // Three parts of 300 bytes make a 900-byte map. Entry i of part p holds (i + 50 p) mod 256, so
  // reds, greens and blues differ for the same index.
  std::string map;
  for (int part = 0; part < 3; part++)
    for (int i = 0; i < 300; i++) map += static_cast<char>((i + part * 50) & 0xff);
  Record rec;
  ASSERT_EQ(load(sun(2, 1, 8, 1, 1, map, bytes({255, 10})), rec), 1);
  // Index 255 is the last entry stored: red 255, green 305 - 256 = 49, blue 355 - 256 = 99.
  EXPECT_EQ(rec.at(0, 0), (Rgb{255, (255 + 50) & 0xff, (255 + 100) & 0xff}));
  // Green 60 shows that the greens start at byte 300 of the map. Had they been taken from byte
  // 256, right after the stored reds, entry 10 would have green 10.
  EXPECT_EQ(rec.at(1, 0), (Rgb{10, 60, 110}));
}

TEST_F(SunTest, DescriptionsAndFailures) {
  Record rec;
  // The length word is 0 here, so the size is worked out: 100 * 10 data bytes + 6 map bytes + 32
  // header bytes = 1038.
  ASSERT_EQ(load(sun(100, 10, 8, 1, 1, std::string(6, '\0'), std::string(1000, '\1')), rec), 1);
  EXPECT_STREQ(rec.fullDesc, "Sun standard rasterfile.  (8 planes)  (1038 bytes)");

  // This magic is the real one with the top bit of its second and fourth bytes cleared (a6 to 26,
  // 95 to 15). File type detection accepts it, while the loader compares the whole word and
  // refuses it in the table below.
  std::string detectedOnly = sun(1, 1, 8, 1, 0, "", bytes({1, 0}), 0, 0x59266a15);
  EXPECT_EQ(ReadFileType(src(detectedOnly + std::string(30, '\0'), "d.ras").c_str()), PVF_SUNRAS);
  // In the last case 20 bytes keep the words from magic to length. The type word is then read as
  // four bytes of 255, which prints as -1.
  struct Case {
    const char *name;
    std::string file;
    int result;
    // The note is always compared; an empty err means that the printed text is not checked.
    const char *note, *err;
  } cases[] = {
      {"magic with the top bits cleared", detectedOnly, 0, "t.pic:  not a Sun rasterfile", ""},
      {"depth 4", sun(1, 1, 4, 1, 0, "", "xx"), 0, "",
       "Sun rasterfile image has depth 4\nDepths supported are 1, 8, 24, and 32\n"},
      {"type 4", sun(1, 1, 8, 4, 0, "", "xx"), 0, "", "Sun rasterfile of unsupported type 4\n"},
      {"map type 3", sun(1, 1, 8, 1, 3, "", "xx"), 0, "", "Sun rasterfile colormap of unsupported type 3\n"},
      {"plain rows cut short", sun(2, 2, 8, 1, 0, "", bytes({1, 2, 3})), 0, "t.pic:  file read error", ""},
      {"past the size limit", sun(70000, 70000, 8, 1, 0, "", ""), 0, "t.pic:  Picture too large.", ""},
      {"width 0", sun(0, 5, 8, 1, 0, "", ""), 0, "t.pic:  bad picture size", ""},
      {"header cut: missing bytes read as 255", sun(1, 1, 8, 1, 0, "", "").substr(0, 20), 0, "",
       "Sun rasterfile of unsupported type -1\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string note = loadNote(c.file, c.result);
    EXPECT_EQ(note, c.note);
    if (*c.err) { EXPECT_EQ(err, c.err); }  // at this debug level the loader also prints its sizes
  }
  Record none;
  EXPECT_EQ(LoadSunRas(dir.file("missing.ras").c_str(), &none), 0);
}

// At debug level 0 the status line stays empty; the depth, type and map
// lines are always printed.
TEST_F(SunTest, AtDebugLevelZeroOnlyTheFixedLinesShow) {
  struct Case {
    std::string file;
    const char *err;
  } cases[] = {
      {sun(1, 1, 4, 1, 0, "", "xx"), "Sun rasterfile image has depth 4\nDepths supported are 1, 8, 24, and 32\n"},
      {sun(1, 1, 8, 1, 0, "", "xx", 0, 0x59266a15), ""},
      {sun(2, 2, 8, 1, 0, "", bytes({1})), ""},
  };
  for (const Case &c : cases) {
    // The status line is shared state that outlives a load, so it is cleared first; otherwise text
    // left by an earlier test would fail the last check.
    SetISTR(1, nullptr);
    Record rec;
    testing::internal::CaptureStderr();
    // EXPECT rather than ASSERT, because returning from the test here would leave the stderr
    // capture open.
    EXPECT_EQ(load(c.file, rec), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_STREQ(GetISTR(1), "");
  }
}

TEST_F(SunTest, TruncatedAtEveryOffset) {
  // An odd width gives padded rows. The 7-wide bitmap does not fill its byte, which is fine here:
  // truncatedAtEveryOffset is given the file and its size, not a source picture to compare with.
  Picture mapped = pvtest::colourPicture(7, 5, 30, 1), full = manyColours(7, 5), bw = blackWhite(7, 5);
  std::string pm = src(mapped.ppm(), "m.ppm"), pf = src(full.ppm(), "f.ppm"), pb = src(pbm(bw), "b.pbm");
  for (const std::vector<std::string> &argv : std::vector<std::vector<std::string>>{
           {"pnmtorast", pm}, {"pnmtorast", "-standard", pf}, {"pnmtorast", pb}, {"pnmtorast", "-standard", pm}})
    truncatedAtEveryOffset(pvtest::tool(argv), 7, 5);
}

}  // namespace
