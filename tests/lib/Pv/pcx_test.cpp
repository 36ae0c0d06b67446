// PCX reader: netpbm's and ImageMagick's files against their source over
// the plane and bit variants; where the reader differs from the peer on
// purpose (three-plane order and fixed table, the 24-bit stretch) the test
// follows the reader and says so. Version-2 files, palettes and the
// decoder's edges come from a small writer of the test's own; failures are
// reported through message 60063.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/Pv/formats/pcxlib.h"
#include "lib/Pv/pv.h"
#include "lib/msgfile.h"
#include "tests/lib/Pv/pvtest.h"
#include "tests/lib/Pv/rastertest.h"

namespace {

using pvtest::Picture;
using pvtest::Record;
using pvtest::Rgb;
using rastertest::bytes;
using rastertest::le16;

class PcxTest : public rastertest::RasterTest {
 protected:
  PcxTest() : RasterTest(LoadPCX) {}
  void SetUp() override {
    load_msg_file((testkit::env("RUNSHOW_RUNTIME_DIR") + "/system/cv_strings.slb").c_str());
  }
  void TearDown() override {
    load_msg_file(nullptr);
    RasterTest::TearDown();
  }
  // What a load printed through message 60063 (before the run time's
  // dialog exists, reports go to standard output).
  std::string reported(const std::string &b, int expect) {
    Record rec;
    testing::internal::CaptureStdout();
    EXPECT_EQ(load(b, rec), expect);
    std::string out = testing::internal::GetCapturedStdout();
    if (!expect) { EXPECT_EQ(rec.pixels, nullptr); }
    return out;
  }
};

// The test's own PCX writer: header fields, then each line's planes run-
// length encoded one plane line at a time (or as given), then optionally
// the marker 12 and a 256-colour palette.
struct Pcx {
  int version = 5, encoding = 1, bits = 1, planes = 1;
  int xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  int bpl = 0;  // bytes per plane line
  std::string map16 = std::string(48, '\0');
  std::string data;     // encoded
  std::string palette;  // 768 bytes, or empty for none
  std::string bytes() const {
    std::string h = rastertest::bytes({10, version, encoding, bits}) + le16(xmin) + le16(ymin) + le16(xmax) +
                    le16(ymax) + le16(72) + le16(72) + map16 + std::string(1, '\0') +
                    std::string(1, static_cast<char>(planes)) + le16(bpl) + le16(1);
    h += std::string(128 - h.size(), '\0');
    return h + data + (palette.empty() ? "" : "\x0c" + palette);
  }
};

// Run-length encodes bytes: runs of equal bytes and bytes of 192 and above
// as count bytes, the rest as they are.
std::string encode(const std::string &raw) {
  std::string s;
  for (size_t i = 0; i < raw.size();) {
    size_t n = 1;
    while (i + n < raw.size() && raw[i + n] == raw[i] && n < 63) n++;
    unsigned char v = static_cast<unsigned char>(raw[i]);
    if (n > 1 || v >= 0xc0) s += static_cast<char>(0xc0 | n);
    s += static_cast<char>(v);
    i += n;
  }
  return s;
}

const Rgb DEFAULT_TABLE[16] = {{0, 0, 0},       {0, 0, 255},   {0, 255, 0},   {255, 255, 0},
                               {255, 0, 0},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
                               {0, 0, 0},       {255, 0, 0},   {0, 255, 0},   {0, 255, 255},
                               {255, 0, 0},     {255, 0, 255}, {255, 255, 0}, {255, 255, 255}};

Picture withMax255(Picture p) {
  p.rgb[0] = 255;
  return p;
}

Picture blackWhite(int w, int h) {
  Picture p;
  p.w = w, p.h = h;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      unsigned char v = (x + y * 2) % 5 < 2 ? 0 : 255;
      p.rgb.insert(p.rgb.end(), {v, v, v});
    }
  return p;
}

TEST_F(PcxTest, ReadsWhatNetpbmAndImageMagickWrite) {
  Picture c16 = pvtest::colourPicture(45, 31, 16, 3), c256 = pvtest::colourPicture(45, 31, 256, 4);
  Picture full = withMax255(pvtest::colourPicture(45, 31, 256, 5)), bw = blackWhite(45, 31);
  std::string p16 = src(c16.ppm(), "c16.ppm"), p256 = src(c256.ppm(), "c256.ppm"), pf = src(full.ppm(), "f.ppm"),
              pbw = src(bw.ppm(), "bw.ppm");
  struct Case {
    const char *name;
    std::vector<std::string> argv;
    const Picture *source;
    int type, colorType;
    const char *desc;
  } cases[] = {
      {"netpbm 16 colours: 4 planes", {"ppmtopcx", p16}, &c16, PIC8, PV_FULLCOLOR, "Color PCX, 4 planes, 1 bit per pixel."},
      {"netpbm 8-bit", {"ppmtopcx", "-8bit", p256}, &c256, PIC8, PV_FULLCOLOR, "Color PCX, 1 plane, 8 bits per pixel."},
      {"netpbm 24-bit", {"ppmtopcx", "-24bit", pf}, &full, PIC24, PV_FULLCOLOR, "Color PCX, 3 planes, 8 bits per pixel."},
      {"netpbm black and white", {"ppmtopcx", pbw}, &bw, PIC8, PV_BWDITHER, "B&W PCX."},
      {"ImageMagick 24-bit", {"convert", pf, "-type", "TrueColor", "pcx:-"}, &full, PIC24, PV_FULLCOLOR,
       "Color PCX, 3 planes, 8 bits per pixel."},
      {"ImageMagick palette", {"convert", p256, "-type", "Palette", "pcx:-"}, &c256, PIC8, PV_FULLCOLOR,
       "Color PCX, 1 plane, 8 bits per pixel."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = pvtest::tool(c.argv);
    Record rec;
    ASSERT_EQ(load(file, rec), 1);
    pvtest::expectSame(rec, *c.source);
    EXPECT_EQ(rec.type, c.type);
    EXPECT_EQ(rec.colorType, c.colorType);
    EXPECT_EQ(rec.saveFormat, PVS_NONE);
    EXPECT_EQ(rec.normw, 0);  // the PCX reader leaves the normal size
    EXPECT_EQ(rec.comment, nullptr);
    EXPECT_STREQ(rec.shortDesc, "45x31 PCX.");
    EXPECT_EQ(std::string(rec.fullDesc), std::string(c.desc) + "  (" + std::to_string(file.size()) + " bytes)");
  }
}

// Three planes of one bit: the reader takes plane 0 as the high bit and
// shows the fixed 8-colour table, where netpbm takes plane 0 as the low bit
// and the file's header map. Expected colours follow the reader: each
// source colour's index in the file's map, its bits reversed, looked up in
// the fixed table.
// A palette picture wider than any screen keeps its whole width and reads
// as netpbm reads it (it was once cut to 1,279 pixels).
TEST_F(PcxTest, WidePalettePictureKeepsItsWidth) {
  Picture c256 = pvtest::colourPicture(4000, 3000, 256, 6);
  std::string pcx = src(pvtest::tool({"ppmtopcx", "-8bit", src(c256.ppm(), "wide.ppm")}), "wide.pcx");
  std::string ppm = pvtest::tool({"pcxtoppm", pcx});
  Record peer;
  ASSERT_EQ(LoadPBM(src(ppm, "peer.ppm").c_str(), &peer), 1);
  Record rec;
  ASSERT_EQ(LoadPCX(pcx.c_str(), &rec), 1);
  ASSERT_EQ(rec.width, 4000);
  ASSERT_EQ(rec.height, 3000);
  ASSERT_EQ(rec.type, PIC8);
  int bad = 0;
  for (int y = 0; y < 3000; y++)
    for (int x = 0; x < 4000; x++)
      if (!(rec.at(x, y) == peer.at(x, y)) && bad++ < 5)
        ADD_FAILURE() << x << "," << y << ": " << rec.at(x, y) << " against " << peer.at(x, y);
  EXPECT_EQ(bad, 0);
}

TEST_F(PcxTest, ThreePlanesFollowTheFixedTable) {
  Picture p = pvtest::colourPicture(45, 31, 8, 6);
  std::string file = pvtest::tool({"ppmtopcx", "-planes", "3", src(p.ppm(), "p.ppm")});
  ASSERT_EQ(file[65], 3);
  Record rec;
  ASSERT_EQ(load(file, rec), 1);
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++) {
      Rgb want = p.at(x, y);
      int idx = -1;
      for (int i = 0; i < 8 && idx < 0; i++)
        if (Rgb{static_cast<unsigned char>(file[16 + 3 * i]), static_cast<unsigned char>(file[17 + 3 * i]),
                static_cast<unsigned char>(file[18 + 3 * i])} == want)
          idx = i;
      ASSERT_GE(idx, 0);
      int reversed = (idx & 1) << 2 | (idx & 2) | (idx & 4) >> 2;
      ASSERT_EQ(rec.at(x, y), DEFAULT_TABLE[reversed]) << x << "," << y;
    }

  // A pixel with only the first plane set has index 4 (red), only the last
  // plane index 1 (blue).
  Pcx t;
  t.planes = 3, t.xmax = 1, t.bpl = 1;
  t.data = encode(bytes({0x80, 0x00, 0x40}));
  Record tiny;
  ASSERT_EQ(load(t.bytes(), tiny), 1);
  EXPECT_EQ(tiny.pixels[0], 4);
  EXPECT_EQ(tiny.at(0, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(tiny.pixels[1], 1);
  EXPECT_EQ(tiny.at(1, 0), (Rgb{0, 0, 255}));
}

TEST_F(PcxTest, PalettesAndVersions) {
  std::string map16;
  for (int i = 0; i < 16; i++) map16 += bytes({i * 10, i * 10 + 1, i * 10 + 2});
  Pcx four;
  four.planes = 4, four.xmax = 1, four.bpl = 1, four.map16 = map16;
  four.data = encode(bytes({0x80, 0xc0, 0x00, 0x40}));  // pixel 0: planes 0, 1 -> 3; pixel 1: planes 1, 3 -> 10
  // Version 2 keeps the fixed table even with a map in the header.
  four.version = 2;
  Record v2;
  ASSERT_EQ(load(four.bytes(), v2), 1);
  EXPECT_EQ(v2.at(0, 0), DEFAULT_TABLE[3]);
  EXPECT_EQ(v2.at(1, 0), DEFAULT_TABLE[10]);
  four.version = 5;
  Record v5;
  ASSERT_EQ(load(four.bytes(), v5), 1);
  EXPECT_EQ(v5.at(0, 0), (Rgb{30, 31, 32}));
  EXPECT_EQ(v5.at(1, 0), (Rgb{100, 101, 102}));

  std::string pal;
  for (int i = 0; i < 256; i++) pal += bytes({255 - i, i, 7});
  Pcx eight;
  eight.bits = 8, eight.xmax = 2, eight.bpl = 3, eight.data = encode(bytes({0, 200, 255})), eight.palette = pal;
  Record withPal;
  ASSERT_EQ(load(eight.bytes(), withPal), 1);
  EXPECT_EQ(withPal.at(1, 0), (Rgb{55, 200, 7}));
  EXPECT_EQ(std::string(withPal.fullDesc).substr(0, 38), "Color PCX, 1 plane, 8 bits per pixel. ");

  // Without its palette (version 2; or the marker not 769 bytes from the
  // end) an 8-bit file shows greys, not whatever palette an earlier file
  // left.
  Pcx noMarker = eight;
  noMarker.palette.clear();
  noMarker.data += std::string(1, '\x0c') + pal + "xy";
  Pcx older = eight;
  older.version = 2;
  for (const Pcx &f : {older, noMarker}) {
    Record rec;
    ASSERT_EQ(load(f.bytes(), rec), 1);
    EXPECT_EQ(rec.at(1, 0), (Rgb{200, 200, 200}));
    EXPECT_EQ(rec.colorType, PV_GREYSCALE);
    EXPECT_EQ(std::string(rec.fullDesc).substr(0, 42), "Greyscale PCX, 1 plane, 8 bits per pixel. ");
  }

  // A grey 16-colour map: greyscale, four planes named in the plural.
  std::string greyMap;
  for (int i = 0; i < 16; i++) greyMap += bytes({i * 16, i * 16, i * 16});
  four.map16 = greyMap;
  Record grey;
  ASSERT_EQ(load(four.bytes(), grey), 1);
  EXPECT_EQ(grey.colorType, PV_GREYSCALE);
  EXPECT_EQ(std::string(grey.fullDesc),
            "Greyscale PCX, 4 planes, 1 bit per pixel.  (" + std::to_string(four.bytes().size()) + " bytes)");

  // One plane of one bit: black and white whatever the header holds.
  Pcx one;
  one.xmax = 7, one.bpl = 1, one.map16 = map16, one.data = encode(bytes({0x0f}));
  Record bw;
  ASSERT_EQ(load(one.bytes(), bw), 1);
  EXPECT_EQ(bw.at(0, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(bw.at(7, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(bw.colorType, PV_BWDITHER);
  EXPECT_EQ(std::string(bw.fullDesc), "B&W PCX.  (" + std::to_string(one.bytes().size()) + " bytes)");
}

TEST_F(PcxTest, DecodingEdges) {
  // A run reaching past a plane line goes on in the next one; an odd
  // bytes-per-line decodes exactly that many bytes.
  Pcx odd;
  odd.bits = 8, odd.xmax = 2, odd.ymax = 1, odd.bpl = 3;
  odd.data = bytes({0xc5, 9, 4});
  Record r1;
  ASSERT_EQ(load(odd.bytes(), r1), 1);
  const int want1[6] = {9, 9, 9, 9, 9, 4};
  for (int i = 0; i < 6; i++) EXPECT_EQ(r1.pixels[i], want1[i]) << i;

  // Palette pictures and 24-bit ones keep their whole width.
  Pcx wide;
  wide.bits = 8, wide.xmax = 1499, wide.bpl = 1500;
  wide.data = encode(std::string(1400, '\x05') + std::string(100, '\x07'));
  Record r2;
  ASSERT_EQ(load(wide.bytes(), r2), 1);
  EXPECT_EQ(r2.width, 1500);
  EXPECT_EQ(r2.pixels[1278], 5);
  EXPECT_EQ(r2.pixels[1499], 7);
  Pcx wide24 = wide;
  wide24.planes = 3;
  wide24.data = encode(std::string(1500, '\xff') + std::string(1500, '\x00') + std::string(1500, '\x80'));
  Record r3;
  ASSERT_EQ(load(wide24.bytes(), r3), 1);
  EXPECT_EQ(r3.width, 1500);
  EXPECT_EQ(r3.at(1499, 0), (Rgb{255, 0, 128}));

  // 24 bits: the brightest sample becomes 255 when it is 1 to 254 (netpbm
  // shows the samples as they are); all zero stays black, 255 unchanged.
  struct Case {
    std::string red, green, blue;
    Rgb first;
  } cases[] = {
      {bytes({127, 0}), bytes({64, 0}), bytes({1, 0}), {255, 128, 2}},
      {bytes({0, 0}), bytes({0, 0}), bytes({0, 0}), {0, 0, 0}},
      {bytes({127, 0}), bytes({64, 0}), bytes({255, 0}), {127, 64, 255}},
  };
  for (const Case &c : cases) {
    Pcx f;
    f.bits = 8, f.planes = 3, f.xmax = 1, f.bpl = 2, f.data = encode(c.red + c.green + c.blue);
    Record rec;
    ASSERT_EQ(load(f.bytes(), rec), 1);
    EXPECT_EQ(rec.at(0, 0), c.first);
  }

  // A window wider than the decoded line is cut to it (else it would read
  // past the line).
  Pcx narrow;
  narrow.xmax = 99, narrow.bpl = 2, narrow.data = encode(bytes({0xff, 0x00}));
  Record r4;
  ASSERT_EQ(load(narrow.bytes(), r4), 1);
  EXPECT_EQ(r4.width, 16);

  // Data that end early leave the rest 0; the height stays.
  Pcx cut;
  cut.bits = 8, cut.xmax = 1, cut.ymax = 2, cut.bpl = 2, cut.data = bytes({7, 8, 9});
  Record r5;
  ASSERT_EQ(load(cut.bytes(), r5), 1);
  EXPECT_EQ(r5.height, 3);
  const int want5[6] = {7, 8, 9, 0, 0, 0};
  for (int i = 0; i < 6; i++) EXPECT_EQ(r5.pixels[i], want5[i]) << i;
}

TEST_F(PcxTest, FailuresAreReportedAsMessage60063) {
  auto mk = [](int bits, int planes, int xmax, int ymax, int bpl, std::string data = std::string(8, '\x01')) {
    Pcx f;
    f.bits = bits, f.planes = planes, f.xmax = xmax, f.ymax = ymax, f.bpl = bpl, f.data = std::move(data);
    return f.bytes();
  };
  std::string ok = mk(8, 1, 1, 0, 2);
  std::string badMaker = ok, badEncoding = ok;
  badMaker[0] = 11;
  badEncoding[2] = 0;
  struct Case {
    const char *name;
    std::string file;
    std::string text;
  } cases[] = {
      {"short header", ok.substr(0, 127),
       "Could not read in PCX header info from file ...\nMost likely this file does not conform to ZSOFT PCX format."},
      {"manufacturer 11", badMaker, "\nBad PCX Header Information !\n"},
      {"encoding 0", badEncoding, "\nBad PCX Header Information !\n"},
      // Combinations the line combination cannot show, and windows of no
      // pixels: refused rather than shown as nothing usable.
      {"one plane of 4 bits", mk(4, 1, 1, 0, 1), "\nUnsupported PCX format (1 planes, 4 bits per pixel) !\n"},
      {"two planes", mk(1, 2, 1, 0, 1), "\nUnsupported PCX format (2 planes, 1 bits per pixel) !\n"},
      {"four planes of 8 bits", mk(8, 4, 1, 0, 2), "\nUnsupported PCX format (4 planes, 8 bits per pixel) !\n"},
      {"maximum below minimum", mk(8, 1, 0, 0, 2).replace(8, 2, le16(0)).replace(4, 2, le16(5)),
       "\nBad PCX picture size !\n"},
      {"no bytes per line", mk(8, 1, 1, 0, 0), "\nBad PCX picture size !\n"},
      {"24 bits and no data", mk(8, 3, 1, 0, 2, ""), "\nPCX load failed !!!\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = reported(c.file, 0);
    EXPECT_NE(out.find(c.text), std::string::npos) << out;
    EXPECT_NE(out.find("PCXERR"), std::string::npos) << out;
  }
  Record rec;
  testing::internal::CaptureStdout();
  EXPECT_EQ(LoadPCX(dir.file("missing.pcx").c_str(), &rec), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" PCX : Bad File Open ...\n File : " + dir.file("missing.pcx")), std::string::npos) << out;
}

// A program without the message file (the viewer without a path file)
// still learns why: the reader's text is the load's reason, and no
// "Message #60063 Not Found" stands in for it.
TEST_F(PcxTest, TheReasonReachesTheCallerWithoutTheMessageFile) {
  load_msg_file(nullptr);
  Pcx f;
  f.bits = 8, f.planes = 1, f.xmax = 1, f.bpl = 2, f.data = std::string(8, '\x01');
  std::string bad = f.bytes();
  bad[2] = 0;  // encoding 0
  const std::string out = reported(bad, 0);
  EXPECT_EQ(out.find("Not Found"), std::string::npos) << out;
  const char *why = nullptr;
  PVloadFailure(&why);
  EXPECT_STREQ(why, "Bad PCX Header Information !");
  // With the messages loaded the reason is the same.
  load_msg_file((testkit::env("RUNSHOW_RUNTIME_DIR") + "/system/cv_strings.slb").c_str());
  EXPECT_NE(reported(bad, 0).find("Bad PCX Header Information"), std::string::npos);
  PVloadFailure(&why);
  EXPECT_STREQ(why, "Bad PCX Header Information !");
}

TEST_F(PcxTest, LibraryHelpers) {
  PcxHeader h{};
  h.bitsPerPixel = 1, h.planes = 4;
  EXPECT_EQ(LIB_PCXNumColors(&h), 16);
  EXPECT_EQ(LIB_PCXSetSystemPalette(&h), 0);
  h.paletteFlag = PCX_PAL_TRAILING;
  EXPECT_EQ(LIB_PCXSetSystemPalette(&h), 1);
  EXPECT_EQ(LIB_ColorUpdateNeeded(), 0);
  // Planes 0 and 2 change places: colours 1 and 4 swap; mode 16 also sets
  // the fourth plane of every pixel that is not 0.
  unsigned char planes[4] = {0x80, 0x00, 0x40, 0x00};
  LIB_ColorUpdate(16, planes, 1);
  EXPECT_EQ(planes[0], 0x40);
  EXPECT_EQ(planes[2], 0x80);
  EXPECT_EQ(planes[3], 0xc0);
  void *block = malloc(4);
  LIB_ReleaseMemory(&block);
  EXPECT_EQ(block, nullptr);
  LIB_ReleaseMemory(&block);

  Pcx eight;
  eight.bits = 8, eight.xmax = 0, eight.bpl = 1, eight.data = "\x01", eight.palette = std::string(768, '\x02');
  std::string path = src(eight.bytes(), "p.pcx");
  EXPECT_EQ(LIB_PCXFileHasPalette(path.c_str()), PCX_PAL_TRAILING);
  PcxHeader fh{};
  ASSERT_EQ(LIB_PCXFileLoadHeader(&fh, path.c_str()), 1);
  EXPECT_EQ(fh.version, 5);
  EXPECT_EQ(fh.bitsPerPixel, 8);
  EXPECT_EQ(LIB_PCXFormatOK(&fh), 1);
}

TEST_F(PcxTest, TruncatedAtEveryOffset) {
  Picture c8 = pvtest::colourPicture(7, 5, 8, 3), c16 = pvtest::colourPicture(7, 5, 16, 1),
          c256 = pvtest::colourPicture(7, 5, 60, 2);
  std::string p8 = src(c8.ppm(), "c.ppm"), p16 = src(c16.ppm(), "a.ppm"), p256 = src(c256.ppm(), "b.ppm");
  for (const std::vector<std::string> &argv : std::vector<std::vector<std::string>>{
           {"ppmtopcx", p16}, {"ppmtopcx", "-8bit", p256}, {"ppmtopcx", "-24bit", p256}, {"ppmtopcx", "-planes", "3", p8}})
    truncatedAtEveryOffset(pvtest::tool(argv), 7, 5);
}

}  // namespace
