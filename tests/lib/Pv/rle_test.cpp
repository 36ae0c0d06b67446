// Utah RLE reader: netpbm's files against their source pictures; colour
// maps, backgrounds, opcodes and header checks as tiny files written here.
#include <gtest/gtest.h>

#include <cstdint>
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

void le16(std::string &s, unsigned v) { s += {static_cast<char>(v), static_cast<char>(v >> 8)}; }

// A file: header fields, background, map and comment as the layout puts
// them, then the opcodes as given.
struct Rle {
  int w = 0, h = 0, flags = 0, ncolors = 3, pixelbits = 8, ncmap = 0, cmaplen = 0;
  std::vector<int> bg;
  std::vector<unsigned> map;  // ncmap * 2^cmaplen entries, channel after channel
  std::string comment;
  std::string ops;

  std::string bytes() const {
    std::string s = "\x52\xcc";
    le16(s, 0), le16(s, 0), le16(s, static_cast<unsigned>(w)), le16(s, static_cast<unsigned>(h));
    for (int v : {flags, ncolors, pixelbits, ncmap, cmaplen}) s += static_cast<char>(v);
    if (flags & 2) {
      s += '\0';
    } else {
      for (int i = 0; i < ncolors; i++) s += static_cast<char>(i < static_cast<int>(bg.size()) ? bg[i] : 0);
    }
    if (ncolors % 2 == 0) s += '\0';
    for (unsigned v : map) le16(s, v);
    if (flags & 8) {
      le16(s, static_cast<unsigned>(comment.size()));
      s += comment;
      if (comment.size() & 1) s += '\0';
    }
    return s + ops;
  }
};

// Opcodes; long forms when the operand needs them.
std::string skipLines(int n) {
  std::string s;
  if (n < 256) return s + "\x01" + static_cast<char>(n);
  s = "\x41";
  s += '\0';
  le16(s, static_cast<unsigned>(n));
  return s;
}
std::string setColor(int c) { return std::string("\x02") + static_cast<char>(c); }
std::string skipPixels(int n) { return std::string("\x03") + static_cast<char>(n); }
std::string byteData(const std::string &data, bool longForm = false) {
  std::string s;
  int n = static_cast<int>(data.size()) - 1;
  if (longForm || n > 255) {
    s = "\x45";
    s += '\0';
    le16(s, static_cast<unsigned>(n));
  } else {
    s = "\x05";
    s += static_cast<char>(n);
  }
  s += data;
  if (data.size() & 1) s += '\x99';  // padding
  return s;
}
std::string runData(int n, int v) {
  return std::string("\x06") + static_cast<char>(n - 1) + static_cast<char>(v) + '\0';
}
const std::string END = "\x07";

class RleTest : public ::testing::Test {
 protected:
  void TearDown() override { DEBUG = 0; }
  int load(const std::string &bytes, Record &rec) {
    std::string path = dir.file("t.rle");
    unlink(path.c_str());  // a new file: rewriting one in place waits for the disk
    write_file(path, bytes);
    return LoadRLE(path.c_str(), &rec);
  }
  std::string save(const std::string &name, const std::string &bytes) {
    std::string path = dir.file(name);
    write_file(path, bytes);
    return path;
  }
  std::string failure(const std::string &bytes) {
    DEBUG = 1;
    SetISTR(1, nullptr);
    Record rec;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(load(bytes, rec), 0);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    DEBUG = 0;
    EXPECT_EQ(rec.pixels, nullptr);
    EXPECT_EQ(rec.comment, nullptr);
    return GetISTR(1);
  }
  TempDir dir;
};

TEST_F(RleTest, NetpbmFilesMatchTheirSourcesTable) {
  Picture colour = pvtest::colourPicture(41, 19, 256, 4);
  for (size_t i = 0; i < colour.rgb.size(); i++) colour.rgb[i] = static_cast<unsigned char>(colour.rgb[i] ^ (i * 3));
  Picture grey = colour;
  for (size_t i = 0; i < grey.rgb.size(); i += 3) grey.rgb[i + 1] = grey.rgb[i + 2] = grey.rgb[i];
  std::string pgm = "P5\n41 19\n255\n";
  for (size_t i = 0; i < grey.rgb.size(); i += 3) pgm += static_cast<char>(grey.rgb[i]);
  struct Case {
    const char *name;
    std::vector<std::string> argv;
    const Picture *src;
    int type, colorType;
    const char *desc;
  } cases[] = {
      {"three channels", {"pnmtorle", save("c.ppm", colour.ppm())}, &colour, PIC24, PV_FULLCOLOR, "TrueColor"},
      {"with alpha", {"pnmtorle", "-alpha", save("c.ppm", colour.ppm())}, &colour, PIC24, PV_FULLCOLOR, "TrueColor"},
      {"one channel", {"pnmtorle", save("g.pgm", pgm)}, &grey, PIC8, PV_GREYSCALE, "Greyscale"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = pvtest::tool(c.argv);
    Record rec;
    ASSERT_EQ(load(file, rec), 1);
    EXPECT_EQ(rec.type, c.type);
    pvtest::expectSame(rec, *c.src);
    EXPECT_EQ(rec.colorType, c.colorType);
    EXPECT_EQ(rec.saveFormat, PVS_NONE);
    EXPECT_EQ(std::string(rec.fullDesc), std::string(c.desc) + " RLE.  (" + std::to_string(file.size()) + " bytes)");
    EXPECT_STREQ(rec.shortDesc, "41x19 RLE.");
    ASSERT_NE(rec.comment, nullptr);
    // "HISTORY=<command line> on <date>\n\t" and its NUL, which reads as a line feed.
    std::string comment = rec.comment;
    EXPECT_EQ(comment.rfind("HISTORY=", 0), 0u) << comment;
    EXPECT_NE(comment.find("pnmtorle"), std::string::npos) << comment;
    EXPECT_EQ(comment.substr(comment.size() - 3), "\n\t\n");
  }
  std::string path = save("c.rle", pvtest::tool({"pnmtorle", save("c.ppm", colour.ppm())}));
  EXPECT_EQ(ReadFileType(path.c_str()), PVF_UTAHRLE);
  Record rec;
  ASSERT_EQ(PVreadFile(path.c_str(), &rec), 1);
  pvtest::expectSame(rec, colour);
}

// One channel: with no map a grey ramp and the values as stored; with one
// map channel grey, the values through the map; with three a pseudo-colour
// picture whose maps are the file's. Three channels with a 1-entry map all
// become entry 0; a 512-entry map keeps its first 256.
TEST_F(RleTest, ColourMapsTable) {
  auto ramp = [](int channels, int len, int base) {
    std::vector<unsigned> m;
    for (int c = 0; c < channels; c++)
      for (int i = 0; i < len; i++) m.push_back(static_cast<unsigned>(((base + c * 40 + i * 3) & 255) << 8 | 0x5a));
    return m;
  };
  struct Case {
    const char *name;
    int ncolors, ncmap, cmaplen;
    int type, colorType;
    Rgb want;  // the pixel holding 10, 20, 30 (one channel: 10)
    const char *desc;
  } cases[] = {
      {"no map", 1, 0, 8, PIC8, PV_GREYSCALE, {10, 10, 10}, "Greyscale"},
      {"one map channel", 1, 1, 8, PIC8, PV_GREYSCALE, {100 + 30, 100 + 30, 100 + 30}, "Greyscale"},
      {"three map channels", 1, 3, 8, PIC8, PV_FULLCOLOR, {130, 170, 210}, "PseudoColor"},
      {"1-entry map", 3, 3, 0, PIC24, PV_FULLCOLOR, {100, 140, 180}, "TrueColor"},
      {"512-entry map", 3, 3, 9, PIC24, PV_FULLCOLOR, {130, (100 + 40 + 60) & 255, (100 + 80 + 90) & 255}, "TrueColor"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Rle f;
    f.w = 2, f.h = 1, f.ncolors = c.ncolors, f.ncmap = c.ncmap, f.cmaplen = c.cmaplen, f.flags = 2;
    f.map = ramp(c.ncmap, 1 << c.cmaplen, 100);
    for (int ch = 0; ch < c.ncolors; ch++) f.ops += setColor(ch) + byteData({static_cast<char>(10 * (ch + 1))});
    f.ops += END;
    Record rec;
    ASSERT_EQ(load(f.bytes(), rec), 1);
    EXPECT_EQ(rec.type, c.type);
    EXPECT_EQ(rec.colorType, c.colorType);
    EXPECT_EQ(rec.at(0, 0), c.want);
    EXPECT_EQ(std::string(rec.fullDesc).rfind(std::string(c.desc) + " RLE.", 0), 0u) << rec.fullDesc;
    if (c.type == PIC8 && c.ncmap != 3) {
      for (int i = 0; i < 256; i++) ASSERT_EQ((Rgb{rec.red[i], rec.green[i], rec.blue[i]}), (Rgb{i, i, i}));
    }
  }
}

// Rows count from the bottom; byte data of odd length has a padding byte;
// long operands; data beyond the width, above the height and in channel 3
// and up is dropped; the clear-first background fills what no data writes.
TEST_F(RleTest, OpcodesAndBackground) {
  Rle f;
  f.w = 4, f.h = 3, f.ncolors = 3, f.flags = 1, f.bg = {10, 20, 30};
  f.ops = setColor(0) + byteData("\x50\x51\x52") +           // bottom row, 3 bytes and a pad
          setColor(1) + skipPixels(1) + byteData("\x60\x61\x62\x63\x64") +  // the fourth and fifth fall off
          setColor(3) + byteData("\x01\x02") +               // not shown
          skipLines(1) + setColor(2) + runData(6, 0x70) +    // middle row, blue, past the width
          skipLines(1) + setColor(0) + byteData("\x80\x81", true) +  // top row, long form
          skipLines(300) + setColor(0) + byteData("\x90\x91") + END;  // above the picture
  Record rec;
  ASSERT_EQ(load(f.bytes(), rec), 1);
  EXPECT_EQ(rec.at(0, 2), (Rgb{0x50, 20, 30}));
  EXPECT_EQ(rec.at(1, 2), (Rgb{0x51, 0x60, 30}));
  EXPECT_EQ(rec.at(3, 2), (Rgb{10, 0x62, 30}));
  EXPECT_EQ(rec.at(0, 1), (Rgb{10, 20, 0x70}));
  EXPECT_EQ(rec.at(3, 1), (Rgb{10, 20, 0x70}));
  EXPECT_EQ(rec.at(0, 0), (Rgb{0x80, 20, 30}));
  EXPECT_EQ(rec.at(3, 0), (Rgb{10, 20, 30}));
  // Without clear-first what no data writes is black.
  f.flags = 0;
  Record plain;
  ASSERT_EQ(load(f.bytes(), plain), 1);
  EXPECT_EQ(plain.at(3, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(plain.at(0, 1), (Rgb{0, 0, 0x70}));
}

// With no background a filler byte; an even channel count adds one more
// byte in any case. Four channels: filler and pad, then the comment.
TEST_F(RleTest, FillerAndPaddingBytes) {
  for (int channels : {1, 3, 4}) {
    SCOPED_TRACE(channels);
    for (int flags : {2 | 8, 8}) {
      Rle f;
      f.w = 1, f.h = 1, f.ncolors = channels, f.flags = flags, f.bg = {1, 2, 3, 4};
      f.comment = std::string("odd\0x", 5);
      f.ops = setColor(0) + byteData("\x42") + END;
      Record rec;
      ASSERT_EQ(load(f.bytes(), rec), 1) << flags;
      EXPECT_EQ(rec.at(0, 0).r, 0x42);
      ASSERT_NE(rec.comment, nullptr);
      EXPECT_STREQ(rec.comment, "odd\nx");
    }
  }
}

TEST_F(RleTest, RefusedHeadersTable) {
  auto with = [](auto change) {
    Rle f;
    f.w = 2, f.h = 2, f.flags = 2;
    f.ops = END;
    change(f);
    return f.bytes();
  };
  struct Case {
    const char *name;
    std::string bytes;
    const char *text;
  } cases[] = {
      {"0 channels", with([](Rle &f) { f.ncolors = 0; }), "Unsupt. # of channels in RLE file.\n"},
      {"2 channels", with([](Rle &f) { f.ncolors = 2; }), "Unsupt. # of channels in RLE file.\n"},
      // Only the last failing test is reported.
      {"2 channels, 16 bits", with([](Rle &f) { f.ncolors = 2, f.pixelbits = 16; }),
       "Only 8-bit pixels supported in RLE files.\n"},
      {"2 map channels", with([](Rle &f) { f.ncmap = 2, f.map.assign(2, 0); }),
       "Invalid # of colormap channels in RLE file.\n"},
      {"width 0", with([](Rle &f) { f.w = 0; }), "Bogus size in RLE header.\n"},
      {"height 0, 16 bits", with([](Rle &f) { f.h = 0, f.pixelbits = 16; }), "Bogus size in RLE header.\n"},
      {"map cut short", with([](Rle &f) { f.ncmap = 3, f.cmaplen = 2, f.ops.clear(); }), "EOF reached in RLE header.\n"},
      // 2^40 entries: no file holds them; nothing is stored beyond 256.
      {"map length exponent 40", with([](Rle &f) { f.ncmap = 1, f.cmaplen = 40; }), "EOF reached in RLE header.\n"},
      {"header only", with([](Rle &) {}).substr(0, 12), "EOF reached in RLE header.\n"},
      {"magic", "\x52\xcd" + with([](Rle &) {}).substr(2), "unrecognized magic number"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure(c.bytes), std::string("t.rle:  ") + c.text);
  }
}

// The file's header told at a non-zero debug level.
TEST_F(RleTest, DebugLinesNameTheFlags) {
  Rle f;
  f.w = 3, f.h = 2, f.ncolors = 1, f.flags = 5, f.bg = {9};
  f.ops = END;
  DEBUG = 1;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Record rec;
  EXPECT_EQ(load(f.bytes(), rec), 1);
  std::string err = testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  DEBUG = 0;
  EXPECT_NE(err.find("RLE: 3x2 image at 0,0\n"), std::string::npos) << err;
  EXPECT_NE(err.find("flags: 0x05  (CLEARFIRST ALPHA )\n"), std::string::npos) << err;
  EXPECT_NE(err.find("background value: 0x09 \n"), std::string::npos) << err;
  EXPECT_NE(err.find("No colormap\n"), std::string::npos) << err;
  EXPECT_EQ(rec.at(2, 1), (Rgb{9, 9, 9}));
}

// Cut in the header: refused; cut in the scan lines: what was decoded.
TEST_F(RleTest, TruncatedAtEveryOffset) {
  Picture p = pvtest::colourPicture(7, 5, 40, 12);
  std::string full = pvtest::tool({"pnmtorle", save("t.ppm", p.ppm())});
  size_t commentLen = static_cast<unsigned char>(full[16]) | static_cast<unsigned char>(full[17]) << 8;
  size_t headerEnd = 18 + commentLen + (commentLen & 1);
  for (size_t n = 0; n < full.size(); n++) {
    Record rec;
    int r = load(full.substr(0, n), rec);
    EXPECT_EQ(r, n >= headerEnd ? 1 : 0) << n;
    if (!r) {
      EXPECT_EQ(rec.pixels, nullptr);
      EXPECT_EQ(rec.comment, nullptr);
    }
  }
  // Cut in the last row (the top one): the rows below are whole.
  Record rec;
  ASSERT_EQ(load(full.substr(0, full.size() - 4), rec), 1);
  for (int y = 1; y < 5; y++)
    for (int x = 0; x < 7; x++) ASSERT_EQ(rec.at(x, y), p.at(x, y)) << x << "," << y;
}

}  // namespace
