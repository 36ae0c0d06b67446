// PBM, PGM and PPM reader: raw and plain files written by netpbm and
// ImageMagick against their source pictures; header and data edge cases as
// tiny fixtures.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/Pv/pv.h"
#include "tests/lib/Pv/pvtest.h"

namespace {

using pvtest::Picture;
using pvtest::Record;
using pvtest::Rgb;
using testkit::TempDir;
using testkit::write_file;

// Writes PBM, PGM and PPM bytes to a temporary file, loads them with LoadPBM and checks the
// pixels, record fields, comments and notices that come back. Larger pictures are generated here,
// passed through netpbm or ImageMagick and compared with their source; edge cases are short
// literal files. Both kinds go through load, and loadNote wraps it for tests that look at the
// status line. The notice depends on the global DEBUG level, which must be raised before the load
// and put back to 0 afterwards.
class PbmTest : public ::testing::Test {
 protected:
  void TearDown() override { DEBUG = 0; }
  // The reader wants a path, so the bytes go to disk first, and each call with the default name
  // overwrites the last file. That name also matters to callers: the expected notices begin with
  // "t.pnm:".
  int load(const std::string &bytes, Record &rec, const char *name = "t.pnm") {
    std::string path = dir.file(name);
    write_file(path, bytes);
    return LoadPBM(path.c_str(), &rec);
  }
  // The reader's notice on status line 1 (shown at a non-zero debug level).
  std::string loadNote(const std::string &bytes, int expect) {
    DEBUG = 1;
    SetISTR(1, nullptr);
    Record rec;
    testing::internal::CaptureStdout();  // the alert hook prints at this level
    EXPECT_EQ(load(bytes, rec), expect);
    // The captured text is dropped, but the capture has to be ended: googletest allows only one
    // stdout capture at a time, and the next call starts another.
    testing::internal::GetCapturedStdout();
    DEBUG = 0;
    // A refused file must leave neither pixels nor a comment behind in the record, whatever point
    // the reader had reached.
    if (!expect) {
      EXPECT_EQ(rec.pixels, nullptr);
      EXPECT_EQ(rec.comment, nullptr);
    }
    return GetISTR(1);
  }
  // Returns the path for use as a tool's argument. Names must differ from load's default t.pnm, or
  // a later load would overwrite the source.
  std::string src(const std::string &bytes, const char *name) {
    std::string path = dir.file(name);
    write_file(path, bytes);
    return path;
  }
  TempDir dir;
};

Picture greyPicture(int w, int h) {
  Picture p = pvtest::colourPicture(w, h, 256, 9);
  // All three samples take the red value, so pgm loses nothing by writing only the first of each
  // triple.
  for (size_t i = 0; i < p.rgb.size(); i += 3) p.rgb[i + 1] = p.rgb[i + 2] = p.rgb[i];
  return p;
}

std::string pgm(const Picture &p) {
  std::string s = "P5\n" + std::to_string(p.w) + " " + std::to_string(p.h) + "\n255\n";
  for (size_t i = 0; i < p.rgb.size(); i += 3) s += static_cast<char>(p.rgb[i]);
  return s;
}

Picture bitPicture(int w, int h) {
  Picture p;
  p.w = w;
  p.h = h;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // In row 0 the remainders for x = 0 to 4 are 0, 1, 4, 4, 1, giving black, black, white,
      // white, black; 3 * y shifts the pattern from row to row.
      unsigned char v = ((x * x + 3 * y) % 5 < 2) ? 0 : 255;  // black or white
      p.rgb.insert(p.rgb.end(), {v, v, v});
    }
  return p;
}

std::string pbmPlain(const Picture &p) {
  std::string s = "P1\n" + std::to_string(p.w) + " " + std::to_string(p.h) + "\n";
  // PBM counts ink: 1 is black and 0 is white, the reverse of the sample values in the picture.
  for (size_t i = 0; i < p.rgb.size(); i += 3) s += p.rgb[i] ? "0 " : "1 ";
  return s;
}

TEST_F(PbmTest, ReadsWhatNetpbmAndImageMagickWrite) {
  Picture colour = pvtest::colourPicture(45, 31, 256, 4);
  Picture grey = greyPicture(37, 29);
  // In raw form 29 pixels take four bytes a row, the last three bits being padding, so a reader
  // that ran rows together would go wrong from row 1 on.
  Picture bits = bitPicture(29, 13);  // not a multiple of 8 wide
  std::string ppm = src(colour.ppm(), "c.ppm"), pgmFile = src(pgm(grey), "g.pgm"),
              pbm = src(pbmPlain(bits), "b.pbm");
  struct Case {
    const char *name;
    std::vector<std::string> argv;
    const Picture *source;
    int type;
    int colorType;
    int saveFormat;
    const char *shortWord;
  } cases[] = {
      {"netpbm P6", {"pamtopnm", ppm}, &colour, PIC24, PV_FULLCOLOR, PVS_PBMRAW, "PPM"},
      {"netpbm P3", {"pnmtoplainpnm", ppm}, &colour, PIC24, PV_FULLCOLOR, PVS_PBMASCII, "PPM"},
      {"netpbm P5", {"pamtopnm", pgmFile}, &grey, PIC8, PV_GREYSCALE, PVS_PBMRAW, "PGM"},
      {"netpbm P2", {"pnmtoplainpnm", pgmFile}, &grey, PIC8, PV_GREYSCALE, PVS_PBMASCII, "PGM"},
      {"netpbm P4", {"pamtopnm", pbm}, &bits, PIC8, PV_BWDITHER, PVS_PBMRAW, "PBM"},
      {"netpbm P1", {"pnmtoplainpnm", pbm}, &bits, PIC8, PV_BWDITHER, PVS_PBMASCII, "PBM"},
      // 65535 = 255 x 257: both bytes of a sample are equal, so the byte
      // order does not show here (see SixteenBitSamplesLowByteFirst).
      {"netpbm P6 16-bit", {"pamdepth", "65535", ppm}, &colour, PIC24, PV_FULLCOLOR, PVS_PBMRAW, "PPM"},
      {"netpbm P5 16-bit", {"pamdepth", "65535", pgmFile}, &grey, PIC8, PV_GREYSCALE, PVS_PBMRAW, "PGM"},
      {"ImageMagick P6", {"convert", ppm, "ppm:-"}, &colour, PIC24, PV_FULLCOLOR, PVS_PBMRAW, "PPM"},
      {"ImageMagick P3", {"convert", ppm, "-compress", "none", "ppm:-"}, &colour, PIC24, PV_FULLCOLOR,
       PVS_PBMASCII, "PPM"},
      {"ImageMagick P5", {"convert", pgmFile, "pgm:-"}, &grey, PIC8, PV_GREYSCALE, PVS_PBMRAW, "PGM"},
      {"ImageMagick P4", {"convert", pbm, "pbm:-"}, &bits, PIC8, PV_BWDITHER, PVS_PBMRAW, "PBM"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = pvtest::tool(c.argv);
    Record rec;
    ASSERT_EQ(load(file, rec), 1);
    pvtest::expectSame(rec, *c.source);
    EXPECT_EQ(rec.type, c.type);
    EXPECT_EQ(rec.colorType, c.colorType);
    EXPECT_EQ(rec.saveFormat, c.saveFormat);
    EXPECT_EQ(rec.normw, c.source->w);
    EXPECT_EQ(std::string(rec.shortDesc),
              std::to_string(c.source->w) + "x" + std::to_string(c.source->h) + " " + c.shortWord + ".");
    // Raw or ascii follows from the expected saveFormat, and the byte count is that of the file
    // the tool produced, not of the source picture.
    EXPECT_EQ(std::string(rec.fullDesc), std::string(c.shortWord) + ", " +
                                             (c.saveFormat == PVS_PBMRAW ? "raw" : "ascii") + " format.  (" +
                                             std::to_string(file.size()) + " bytes)");
  }
}

// Samples of maxval 256 and above are two bytes, most significant first:
// 16-bit files of ImageMagick and netpbm load as netpbm reduces them to 8
// bits (the reader shifts where netpbm rounds: within 1). The source has
// 12-bit samples, so the two bytes of a 16-bit sample differ.
TEST_F(PbmTest, SixteenBitSamplesMostSignificantFirst) {
  const int w = 23, h = 9;
  std::string head12 = std::to_string(w) + " " + std::to_string(h) + "\n4095\n";
  // With maxval 4095 every sample in both files takes two bytes.
  std::string ppm12 = "P6\n" + head12, pgm12 = "P5\n" + head12;
  unsigned s = 7;
  for (int i = 0; i < w * h * 3; i++) {
    // Unsigned arithmetic wraps, so the sequence is the same on every run; the next line takes 12
    // bits from the middle of the state.
    s = s * 1103515245u + 12345u;
    int v = static_cast<int>((s >> 12) % 4096);
    // High byte first, as the format wants: 0x0abc is written as 0a bc.
    std::string two = {static_cast<char>(v >> 8), static_cast<char>(v & 0xff)};
    ppm12 += two;
    // The greymap gets the first sample of each triple, w * h in all, which matches its header.
    if (i % 3 == 0) pgm12 += two;
  }
  for (const std::string &input : {src(ppm12, "c12.ppm"), src(pgm12, "g12.pgm")}) {
    // For the shell command, the word after the script becomes $0 and the path $1; the quotes keep
    // a path with blanks in one piece.
    std::vector<std::string> writers[] = {{"pnmdepth", "65535", input},
                                          {"/bin/sh", "-c", "convert \"$1\" -depth 16 pnm:-", "sh", input}};
    for (const std::vector<std::string> &argv : writers) {
      SCOPED_TRACE(input + " by " + argv[0]);
      std::string file16 = pvtest::tool(argv);
      // Without this a writer that chose a smaller maxval would let the test pass without any
      // two-byte sample being read.
      ASSERT_NE(file16.find("65535"), std::string::npos);
      std::string path16 = src(file16, "16.pnm");
      // The reference is made from the same 16-bit file, so any change the writer made to the
      // samples is on both sides of the comparison.
      std::string file8 = pvtest::tool({"pamdepth", "255", path16});
      Record rec16, rec8;
      ASSERT_EQ(load(file16, rec16), 1);
      ASSERT_EQ(load(file8, rec8), 1);
      ASSERT_EQ(rec16.width, w);
      ASSERT_EQ(rec16.height, h);
      ASSERT_EQ(rec16.type, rec8.type);
      int bad = 0;
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
          Rgb a = rec16.at(x, y), b = rec8.at(x, y);
          // Shifting and rounding may differ by one: 0x12ff shifts to 18, while 4863 / 257 is 18.9
          // and rounds to 19. Every mismatch is counted, but only the first five are printed, as
          // bad++ runs only for pixels that differ.
          if ((std::abs(a.r - b.r) > 1 || std::abs(a.g - b.g) > 1 || std::abs(a.b - b.b) > 1) && bad++ < 5)
            ADD_FAILURE() << x << "," << y << ": " << a << " against " << b;
        }
      EXPECT_EQ(bad, 0);
    }
  }
}

TEST_F(PbmTest, MaxvalScaling) {
  // For maxval 1000, two shifts bring it to 250. Sample 500 becomes 125, and 125 * 255 / 250 gives
  // 127; sample 3 becomes 0. Raw fixtures give their length explicitly because a zero byte in the
  // data would otherwise end the string.
  struct Case {
    const char *name;
    std::string file;
    int pixel;        // PIC8: index; PIC24: first sample
    Rgb shown;
  } cases[] = {
      {"P2 maxval 1000: shift 2, ramp over 0..250", "P2 1 1 1000 1000\n", 250, {255, 255, 255}},
      {"P2 maxval 100, sample 150 is off the ramp", "P2 1 1 100 150\n", 150, {0, 0, 0}},
      {"P6 maxval 15, sample 15", std::string("P6 1 1 15\n\x0f\x0f\x0f", 13), 255, {255, 255, 255}},
      {"P6 maxval 15, sample 200", std::string("P6 1 1 15\n\xc8\x0f\x00", 13), 0, {0, 255, 0}},
      {"P5 maxval 65535 keeps the first byte", std::string("P5 1 1 65535\n\x12\x34", 15), 0x12,
       {0x12, 0x12, 0x12}},
      {"P6 maxval 1000: shift 2", std::string("P6 1 1 1000\n\x03\xe8\x01\xf4\x00\x03", 18), 255, {255, 127, 0}},
      {"P3 maxval 1000", "P3 1 1 1000 1000 500 0\n", 255, {255, 127, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Record rec;
    ASSERT_EQ(load(c.file, rec), 1);
    // An 8-bit picture keeps the sample as its index and leaves the scaling to the colour map,
    // whereas a 24-bit one stores scaled samples. Hence 250 is stored but 255 shown for the
    // greymap of maxval 1000.
    EXPECT_EQ(rec.pixels[0], c.pixel);
    EXPECT_EQ(rec.at(0, 0), c.shown);
  }
}

TEST_F(PbmTest, RawBitmapRowsStartOnByteBoundary) {
  // Width 10: two bytes per row; the six low bits of the second are ignored.
  Record rec;
  ASSERT_EQ(load(std::string("P4\n10 2\n\xff\xff\x80\x7f", 12), rec), 1);
  for (int x = 0; x < 10; x++) EXPECT_EQ(rec.pixels[x], 1) << x;
  // Bytes 80 7f give 1 and seven zeros, then 0 and 1 from the top two bits of the second byte; its
  // six remaining ones must not leak into the row.
  const int row2[10] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  // Pixels are unpacked to one byte each without padding, so the second row starts at index 10.
  for (int x = 0; x < 10; x++) EXPECT_EQ(rec.pixels[10 + x], row2[x]) << x;
  EXPECT_EQ(rec.at(0, 0), (Rgb{0, 0, 0}));      // 1 is black
  EXPECT_EQ(rec.at(1, 1), (Rgb{255, 255, 255}));
}

TEST_F(PbmTest, CommentsInHeaderAndData) {
  Record rec;
  // The second comment line has no blank after its mark, so the blank dropped is the one between a
  // and b. The third stands between two samples, which must still be read as 7 and 9.
  ASSERT_EQ(load("P2\n# made by hand\n#a b c\n2 1\n255\n7 # in data\n9\n", rec), 1);
  // The number reader drops the first blank of each line, wherever it is.
  EXPECT_STREQ(rec.comment, "made by hand\nab c\nin data\n");
  EXPECT_EQ(rec.pixels[0], 7);
  EXPECT_EQ(rec.pixels[1], 9);

  Record bits;
  ASSERT_EQ(load("P1 2 1\n1 # bit reader keeps blanks\n0\n", bits), 1);
  EXPECT_STREQ(bits.comment, " bit reader keeps blanks\n");

  Record longLine;
  // Only 250 characters of the line are kept, but the rest must be skipped too: a leftover z would
  // count as garbage before the sample 5.
  ASSERT_EQ(load("P2 1 1 255\n#" + std::string(400, 'z') + "\n5\n", longLine), 1);
  EXPECT_EQ(std::string(longLine.comment), std::string(250, 'z') + "\n");
}

TEST_F(PbmTest, ShortFilesLoadWithTheRestZero) {
  // Missing data reads as zero, which is white in a bitmap and black elsewhere. The 16-bit case
  // has 7 of 12 bytes, so its fourth sample has only a high byte; that half sample is dropped and
  // the last pixel stays black.
  struct Case {
    const char *name;
    std::string file;
    Rgb last;
  } cases[] = {
      {"raw bitmap: white", std::string("P4\n16 2\n\xff", 9), {255, 255, 255}},
      {"raw bitmap ending after the height", "P4\n8 2", {255, 255, 255}},
      {"raw greymap: black", std::string("P5\n2 2\n255\n\xff", 12), {0, 0, 0}},
      {"raw pixmap: black", std::string("P6\n2 2\n255\n\xff\xff\xff", 14), {0, 0, 0}},
      {"16-bit pixmap", std::string("P6\n2 1\n65535\n\xff\xff\xff\xff\xff\xff\xff", 20), {0, 0, 0}},
      {"ascii greymap", "P2 2 2 255 9 9", {0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Record rec;
    ASSERT_EQ(load(c.file, rec), 1);
    EXPECT_EQ(rec.at(rec.width - 1, rec.height - 1), c.last);
  }
  EXPECT_EQ(loadNote(std::string("P5\n2 2\n255\n\xff", 12), 1), "t.pnm:  File appears to be truncated.");
}

TEST_F(PbmTest, HeaderAndDataErrors) {
  // The limits are tried from both sides: 65535 is the largest maxval accepted. Oversized numbers
  // saturate instead of wrapping, so the twenty-digit width is still reported as too large and
  // cannot turn into a small one.
  struct Case {
    const char *name;
    std::string file;
    int result;
    const char *note;
  } cases[] = {
      {"comma between numbers", "P2 2,1,255 1 2 ", 1, ""},
      {"letter in header", "P2 2 x 1 255 1 2", 0, "t.pnm:  Garbage characters in header."},
      {"maxval 0", "P2 1 1 0 0", 0, "t.pnm:  Garbage characters in header."},
      {"greymap ending before maxval", "P5\n4 4\n", 0, "t.pnm:  Garbage characters in header."},
      {"letter in ascii data", "P1 2 1 1 x 0", 0, "t.pnm:  Garbage characters in image data."},
      {"letter in ascii pixmap", "P3 1 1 255 1 2 q 3", 0, "t.pnm:  Garbage characters in image data."},
      {"P7", "P7 1 1 255 0", 0, "t.pnm:  unknown format"},
      {"P0", "P0 1 1 255 0", 0, "t.pnm:  unknown format"},
      {"larger than the size limit", "P5 100000 100000 255 ", 0, "t.pnm:  Picture too large."},
      {"numbers past any int", "P5 99999999999999999999 2 255 ", 0, "t.pnm:  Picture too large."},
      {"maxval 65536", "P2 1 1 65536 0 ", 0, "t.pnm:  Bad maxval in header."},
      {"maxval 65535", "P2 1 1 65535 0 ", 1, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(loadNote(c.file, c.result), c.note);
  }
  Record rec;
  // Calls the reader directly because load would create the file first.
  EXPECT_EQ(LoadPBM(dir.file("missing.pbm").c_str(), &rec), 0);
}

// A raw bitmap of width 0 and a billion rows has no pixels to read: it
// returns at once rather than walking the rows (found by the fuzzer as a
// slow input).
TEST_F(PbmTest, EmptyPictureOfManyRows) {
  Record rec;
  auto t0 = std::chrono::steady_clock::now();
  // Width 0 makes the pixel count 0, so the size limit does not stop this file, however many rows
  // it claims.
  ASSERT_EQ(load("P4 0 99999999999 ", rec), 1);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(rec.width, 0);
  EXPECT_EQ(rec.height, 1 << 30);  // numbers saturate there
  // The time includes writing the small file; the bound is loose and only has to tell an immediate
  // return from a billion steps.
  EXPECT_LT(took.count(), 1.0);
}

// Every prefix of real files: a clean failure or a whole picture.
TEST_F(PbmTest, TruncatedAtEveryOffset) {
  Picture colour = pvtest::colourPicture(7, 5, 30, 1);
  std::string ppm = src(colour.ppm(), "c.ppm");
  // Covers plain samples, two-byte samples and one-byte samples, so cuts also fall inside a number
  // and between the two bytes of a sample.
  for (const std::vector<std::string> &argv :
       {std::vector<std::string>{"pnmtoplainpnm", ppm}, {"pamdepth", "65535", ppm}, {"pamtopnm", ppm}}) {
    std::string file = pvtest::tool(argv);
    // Runs up to and including the full size, so the uncut file is tried as well.
    for (size_t n = 0; n <= file.size(); n++) {
      Record rec;
      // Either result is accepted at each length; what is checked is that success means the full 7
      // by 5 size and failure leaves no pixels.
      if (load(file.substr(0, n), rec)) {
        ASSERT_NE(rec.pixels, nullptr);
        EXPECT_EQ(rec.width, 7) << n;
        EXPECT_EQ(rec.height, 5) << n;
      } else {
        EXPECT_EQ(rec.pixels, nullptr) << n;
      }
    }
  }
}

}  // namespace
