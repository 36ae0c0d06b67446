// IRIS RGB reader: netpbm's run-length and verbatim files of one and three
// channels against their source; channel counts, reading orders, encoded
// rows that overrun and refused headers as fixtures of the test's own.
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
using rastertest::be16;
using rastertest::be32;
using rastertest::bytes;

// Builds IRIS RGB files and compares what LoadIRIS makes of them with known pictures, record
// fields and notices. The files come from pnmtosgi and convert, or are put together byte by byte
// by verbatim and rle, which both rest on the same header builder. The fixture hands LoadIRIS to
// RasterTest, whose load and loadNote are then given each file's bytes. Fixture data is written
// bottom row first while expected pixels are listed top row first, so the two read in opposite row
// order.
class IrisTest : public rastertest::RasterTest {
 protected:
  IrisTest() : RasterTest(LoadIRIS) {}
};

// Twelve bytes of fields, then zeros up to the fixed 512, where the data or the tables begin. The
// default magic 474 is 0x01da, so passing 0xda01 gives the same two bytes swapped. Values go in
// unchecked, which lets the refusal cases ask for headers without rows or channels.
std::string header(int storage, int bpc, int w, int h, int z, int magic = 474) {
  std::string s = be16(magic) + bytes({storage, bpc}) + be16(3) + be16(w) + be16(h) + be16(z);
  return s + std::string(512 - s.size(), '\0');
}

// A verbatim file: channel by channel, rows bottom up.
std::string verbatim(int w, int h, int z, const std::string &data) { return header(0, 1, w, h, z) + data; }

// A run-length file from encoded rows rows[c][r]; channel-major puts the
// rows of channel 1 before those of channel 0.
std::string rle(int w, int h, const std::vector<std::vector<std::string>> &rows, bool channelMajorReversed = false) {
  int z = static_cast<int>(rows.size());
  // Each row of each channel has its own table entry, hence h times z of them.
  size_t n = static_cast<size_t>(h) * z;
  std::vector<unsigned long> start(n), len(n);
  std::string body;
  // Encoded rows follow the header and two tables of n four-byte entries: with 2 rows and 3
  // channels n is 6, and the first encoded row starts at 512 + 48 = 560.
  unsigned long pos = 512 + 8 * n;
  auto place = [&](int r, int c) {
    // The slot depends on row and channel alone, while pos and body follow the order of the calls.
    // Both layouts therefore describe the same picture: with h = 2, row 1 of channel 2 has slot 5
    // either way.
    start[r + c * h] = pos;
    len[r + c * h] = rows[c][r].size();
    body += rows[c][r];
    pos += rows[c][r].size();
  };
  if (channelMajorReversed) {
    for (int c = z - 1; c >= 0; c--)
      for (int r = 0; r < h; r++) place(r, c);
  } else {
    for (int r = 0; r < h; r++)
      for (int c = 0; c < z; c++) place(r, c);
  }
  std::string tables;
  // The whole table of starts precedes the whole table of lengths; the two are not interleaved.
  for (unsigned long v : start) tables += be32(v);
  for (unsigned long v : len) tables += be32(v);
  return header(1, 1, w, h, z) + tables + body;
}

// The high bit marks a literal and the low seven bits hold its count, so values must stay within
// 127 bytes. Three values give 0x83, the three bytes and the closing 0.
std::string literal(const std::string &values) { return std::string(1, static_cast<char>(0x80 | values.size())) + values + '\0'; }

Picture greyPicture(int w, int h) {
  Picture p = pvtest::colourPicture(w, h, 256, 4);
  // Red is copied over green and blue, which lets pgm take the first byte of each triple as the
  // grey value.
  for (size_t i = 0; i < p.rgb.size(); i += 3) p.rgb[i + 1] = p.rgb[i + 2] = p.rgb[i];
  return p;
}

std::string pgm(const Picture &p) {
  std::string s = "P5\n" + std::to_string(p.w) + " " + std::to_string(p.h) + "\n255\n";
  for (size_t i = 0; i < p.rgb.size(); i += 3) s += static_cast<char>(p.rgb[i]);
  return s;
}

TEST_F(IrisTest, ReadsWhatNetpbmWrites) {
  Picture colour = pvtest::colourPicture(45, 31, 256, 2), grey = greyPicture(37, 29);
  std::string ppm = src(colour.ppm(), "c.ppm"), pgmFile = src(pgm(grey), "g.pgm");
  struct Case {
    const char *name;
    std::vector<std::string> argv;
    const Picture *source;
    const char *desc;
  } cases[] = {
      {"RGB, run-length", {"pnmtosgi", ppm}, &colour, "IRIS RGB format, RLE compressed."},
      {"RGB, verbatim", {"pnmtosgi", "-verbatim", ppm}, &colour, "IRIS RGB format."},
      {"greyscale, run-length", {"pnmtosgi", pgmFile}, &grey, "IRIS Greyscale format, RLE compressed."},
      {"greyscale, verbatim", {"pnmtosgi", "-verbatim", pgmFile}, &grey, "IRIS Greyscale format."},
      {"ImageMagick RGB", {"convert", ppm, "sgi:-"}, &colour, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = pvtest::tool(c.argv);
    Record rec;
    ASSERT_EQ(load(file, rec), 1);
    pvtest::expectSame(rec, *c.source);
    // Compares addresses, not pictures, so a new case must point at one of the two locals above.
    bool rgb = c.source == &colour;
    EXPECT_EQ(rec.type, rgb ? PIC24 : PIC8);
    EXPECT_EQ(rec.colorType, rgb ? PV_FULLCOLOR : PV_GREYSCALE);
    EXPECT_EQ(rec.saveFormat, PVS_IRIS);
    EXPECT_EQ(rec.normw, c.source->w);
    EXPECT_EQ(rec.normh, c.source->h);
    EXPECT_EQ(std::string(rec.shortDesc), std::to_string(c.source->w) + "x" + std::to_string(c.source->h) +
                                              (rgb ? " IRIS RGB." : " IRIS Greyscale."));
    // The convert case leaves desc null because its compression is not fixed here; byte 2 of the
    // file, the storage field, tells which text to expect.
    std::string desc = c.desc ? c.desc : file[2] == 1 ? "IRIS RGB format, RLE compressed." : "IRIS RGB format.";
    EXPECT_EQ(std::string(rec.fullDesc), desc + "  (" + std::to_string(file.size()) + " bytes)");
  }
}

TEST_F(IrisTest, ChannelsOrdersAndRowsTable) {
  // In the row-major case, channel 0 holds 1 2 3 below 4 5 6, channel 1 the reverse, and channel 2
  // holds 7 8 9 below 10 11 12. The top left pixel is thus 4, 1, 10.
  std::string l123 = literal("\x01\x02\x03"), l456 = literal("\x04\x05\x06");
  std::string l789 = literal("\x07\x08\x09"), labc = literal("\x0a\x0b\x0c");
  struct Case {
    const char *name;
    std::string file;
    std::vector<Rgb> shown;  // top row first
  } cases[] = {
      {"one channel, verbatim: rows reversed", verbatim(3, 2, 1, bytes({1, 2, 3, 4, 5, 6})),
       {{4, 4, 4}, {5, 5, 5}, {6, 6, 6}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}},
      {"two channels: greys from the first", verbatim(2, 1, 2, bytes({7, 8, 90, 91})), {{7, 7, 7}, {8, 8, 8}}},
      {"four channels: RGB, the fourth not shown", verbatim(1, 1, 4, bytes({1, 2, 3, 4})), {{1, 2, 3}}},
      {"storage 2 is verbatim", header(2, 1, 1, 1, 1) + bytes({9}), {{9, 9, 9}}},
      {"encoded row: literal, run, end", rle(5, 1, {{bytes({0x83, 1, 2, 3, 0x02, 9, 0})}}),
       {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {9, 9, 9}, {9, 9, 9}}},
      {"row-major run-length", rle(3, 2, {{l123, l456}, {l456, l123}, {l789, labc}}),
       {{4, 1, 10}, {5, 2, 11}, {6, 3, 12}, {1, 4, 7}, {2, 5, 8}, {3, 6, 9}}},
      {"channel 1 stored first: read channel by channel", rle(3, 2, {{l123, l456}, {l456, l123}, {l789, labc}}, true),
       {{4, 1, 10}, {5, 2, 11}, {6, 3, 12}, {1, 4, 7}, {2, 5, 8}, {3, 6, 9}}},
      // Rows that overrun: nothing outside the row is stored, nothing past
      // the row's bytes read (the file's counts are not to be trusted).
      {"a run longer than the row", rle(2, 2, {{bytes({0x7f, 5, 0}), bytes({0x01, 6, 0})}}),
       {{6, 6, 6}, {0, 0, 0}, {5, 5, 5}, {5, 5, 5}}},
      {"a literal longer than the row", rle(2, 1, {{bytes({0x85, 1, 2, 3, 4, 5, 0})}}), {{1, 1, 1}, {2, 2, 2}}},
      {"no closing 0, literal past the row's bytes", rle(3, 2, {{bytes({0x81, 1, 0x85, 2}), bytes({0x03, 7})}}),
       {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Record rec;
    ASSERT_EQ(load(c.file, rec), 1);
    // Must hold before the loop, which takes its coordinates from rec.width and the length of the
    // expected list.
    ASSERT_EQ(static_cast<size_t>(rec.width) * rec.height, c.shown.size());
    for (size_t i = 0; i < c.shown.size(); i++)
      EXPECT_EQ(rec.at(static_cast<int>(i % rec.width), static_cast<int>(i / rec.width)), c.shown[i]) << i;
  }
}

TEST_F(IrisTest, RefusedAndShortFiles) {
  // Two three-byte rows after two tables of 8 bytes: 534 bytes in all. Cutting at 520 leaves the
  // starts but no lengths; dropping the last byte only costs the top row its closing 0, and that
  // file still loads with a notice.
  std::string twoRows = rle(2, 2, {{bytes({0x02, 1, 0}), bytes({0x02, 2, 0})}});
  // The table gives this row 21 bytes for a width of 2, and all of them are present, so the
  // refusal is about the length and not about truncation.
  std::string longRow = rle(2, 1, {{std::string(1, '\x81') + std::string(20, '\x01')}});
  // Header only, yet 65535 rows by 65535 channels call for 4294836225 entries in each table, a
  // count beyond a signed 32-bit int.
  std::string manyRows = header(1, 1, 1, 65535, 65535);
  struct Case {
    const char *name;
    std::string file;
    int result;
    const char *note;
  } cases[] = {
      {"header cut", header(0, 1, 1, 1, 1).substr(0, 11), 0, "t.pic: error in header info"},
      {"magic in the other byte order", header(0, 1, 1, 1, 1, 0xda01) + "x", 0, "t.pic: bad magic number"},
      {"two bytes a value", header(0, 2, 1, 1, 1) + "xx", 0, "t.pic: image must have 1 byte per pix chan"},
      {"no channels", header(0, 1, 1, 1, 0) + "x", 0, "t.pic: image has no channels"},
      {"no rows", header(0, 1, 1, 0, 1) + "x", 0, "t.pic: bad picture size"},
      {"tables cut", twoRows.substr(0, 520), 0, "t.pic: error reading scanline tables"},
      {"tables larger than the file", manyRows, 0, "t.pic: error reading scanline tables"},
      {"an encoded row too long", longRow, 0, "t.pic: rlebuf too small (corrupt image file?)"},
      {"verbatim data cut", verbatim(2, 2, 1, bytes({1, 2, 3})), 1, "t.pic: File appears to be truncated."},
      {"run-length data cut", twoRows.substr(0, twoRows.size() - 1), 1, "t.pic: File appears to be truncated."},
      {"whole", twoRows, 1, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(loadNote(c.file, c.result), c.note);
  }
  Record rec;
  // Called directly, since loadNote starts from a file's contents and here there is to be no file.
  EXPECT_EQ(LoadIRIS(dir.file("missing.rgb").c_str(), &rec), 0);
  // Detection takes both byte orders; the reader only the first.
  EXPECT_EQ(ReadFileType(src(header(0, 1, 1, 1, 1, 0xda01), "swapped.rgb").c_str()), PVF_IRIS);
}

TEST_F(IrisTest, TruncatedAtEveryOffset) {
  Picture colour = pvtest::colourPicture(7, 5, 30, 1);
  std::string ppm = src(colour.ppm(), "c.ppm"), pgmFile = src(pgm(greyPicture(7, 5)), "g.pgm");
  // Every source is 7 by 5, so one expected size serves all three. The verbatim colour file takes
  // 512 + 105 = 617 bytes, which bounds the number of prefixes to load.
  for (const std::vector<std::string> &argv : std::vector<std::vector<std::string>>{
           {"pnmtosgi", ppm}, {"pnmtosgi", "-verbatim", ppm}, {"pnmtosgi", pgmFile}})
    truncatedAtEveryOffset(pvtest::tool(argv), 7, 5);
}

}  // namespace
