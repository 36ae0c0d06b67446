// GIF reader: files written by netpbm and ImageMagick, pixel by pixel against
// the writer's source picture; small fixtures written byte by byte for the
// edge cases; malformed files at every length.
#include <gtest/gtest.h>

#include <cstring>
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

// ---- a tiny GIF writer for fixtures

void le16(std::string &s, int v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}

// LZW data that a decoder reads as plain literals: a clear code first and
// again before the code width would grow.
std::string literalLzw(const std::vector<int> &indices, int minCodeSize) {
  const int clear = 1 << minCodeSize, end = clear + 1;
  const int width = minCodeSize + 1;
  std::string out;
  unsigned long acc = 0;
  int bits = 0;
  auto put = [&](int code) {
    acc |= static_cast<unsigned long>(code) << bits;
    bits += width;
    while (bits >= 8) {
      out += static_cast<char>(acc & 0xff);
      acc >>= 8;
      bits -= 8;
    }
  };
  // After a clear the decoder adds a table entry for every code but the
  // first; the width grows when the next free code reaches 2^width.
  const int room = (1 << width) - (clear + 2);
  int sinceClear = 0;
  put(clear);
  for (int idx : indices) {
    if (sinceClear == room) {
      put(clear);
      sinceClear = 0;
    }
    put(idx);
    sinceClear++;
  }
  put(end);
  if (bits > 0) out += static_cast<char>(acc & 0xff);
  return out;
}

// Data cut into sub-blocks of at most 255 bytes, ended by a zero-size block.
std::string subBlocks(const std::string &data) {
  std::string s;
  for (size_t i = 0; i < data.size(); i += 255) {
    size_t n = std::min<size_t>(255, data.size() - i);
    s += static_cast<char>(n);
    s += data.substr(i, n);
  }
  s += '\0';
  return s;
}

struct GifSpec {
  const char *version = "GIF89a";
  int aspect = 0;
  int bits = 2;                   // bits per pixel of the colour table
  bool global = true;
  std::string beforeImage;        // extensions
  int w = 4, h = 2;
  bool interlace = false;
  std::vector<int> indices;       // w*h unless cut on purpose
  int minCodeSize = 2;
  std::string afterImage;
  bool trailer = true;
};

std::string colourTable(int bits) {
  std::string t;
  for (int i = 0; i < (1 << bits); i++) {
    t += static_cast<char>(i * 10);       // red
    t += static_cast<char>(i * 10 + 1);   // green
    t += static_cast<char>(i * 10 + 2);   // blue
  }
  return t;
}

std::string imageBlock(const GifSpec &s) {
  std::string b;
  b += '\x2c';                             // image separator
  le16(b, 0);                              // left
  le16(b, 0);                              // top
  le16(b, s.w);                            // width
  le16(b, s.h);                            // height
  b += static_cast<char>(s.interlace ? 0x40 : 0);  // flags: no local table
  b += static_cast<char>(s.minCodeSize);   // LZW minimum code size
  b += subBlocks(literalLzw(s.indices, s.minCodeSize));
  return b;
}

std::string gifBytes(const GifSpec &s) {
  std::string b = s.version;               // signature and version
  le16(b, s.w);                            // logical screen width
  le16(b, s.h);                            // logical screen height
  b += static_cast<char>((s.global ? 0x80 : 0) | (s.bits - 1));  // flags
  b += '\0';                               // background index
  b += static_cast<char>(s.aspect);        // aspect byte
  if (s.global) b += colourTable(s.bits);
  b += s.beforeImage;
  b += imageBlock(s);
  b += s.afterImage;
  if (s.trailer) b += '\x3b';
  return b;
}

std::string comment(const std::string &text) { return std::string("\x21\xfe", 2) + subBlocks(text); }

std::vector<int> ramp(int n, int mod) {
  std::vector<int> v(n);
  for (int i = 0; i < n; i++) v[i] = i % mod;
  return v;
}

class GifTest : public ::testing::Test {
 protected:
  void SetUp() override { normaspect = 1.0f; }
  int load(const std::string &bytes, Record &rec) {
    std::string path = dir.file("t.gif");
    write_file(path, bytes);
    return LoadGIF(path.c_str(), &rec);
  }
  TempDir dir;
};

// ---- real writers

struct WriterCase {
  const char *name;
  std::vector<std::string> argv;  // the source PPM's path is appended
  int w, h, ncolors;
  bool interlaced;
  const char *version;
  const char *comment;            // expected comment, or null
};

TEST_F(GifTest, ReadsWhatNetpbmAndImageMagickWrite) {
  const WriterCase cases[] = {
      {"netpbm 87a", {"ppmtogif"}, 61, 37, 200, false, "87", nullptr},
      {"netpbm 87a interlaced", {"ppmtogif", "-interlace"}, 61, 37, 200, true, "87", nullptr},
      {"netpbm interlaced 1 row", {"ppmtogif", "-interlace"}, 9, 1, 5, true, "87", nullptr},
      {"netpbm interlaced 3 rows", {"ppmtogif", "-interlace"}, 9, 3, 5, true, "87", nullptr},
      {"netpbm interlaced 5 rows", {"ppmtogif", "-interlace"}, 9, 5, 5, true, "87", nullptr},
      {"netpbm 2 colours", {"ppmtogif"}, 33, 20, 2, false, "87", nullptr},
      {"netpbm 89a comment", {"pamtogif", "-comment", "made by netpbm"}, 40, 30, 16, false, "89",
       "made by netpbm"},
      {"netpbm full table, table resets", {"ppmtogif"}, 300, 211, 256, false, "87", nullptr},
      {"ImageMagick 89a", {"convert", "-comment", "from convert"}, 50, 41, 100, false, "89", "from convert"},
      {"ImageMagick interlaced", {"convert", "-interlace", "GIF"}, 77, 66, 256, true, "89", nullptr},
  };
  for (const WriterCase &c : cases) {
    SCOPED_TRACE(c.name);
    Picture src = pvtest::colourPicture(c.w, c.h, c.ncolors, c.w * 7 + c.h);
    std::string ppm = dir.file("src.ppm");
    write_file(ppm, src.ppm());
    std::vector<std::string> argv = c.argv;
    if (argv[0] == "convert") {
      argv.push_back(ppm);
      argv.push_back("gif:-");
    } else {
      argv.push_back(ppm);
    }
    std::string gif = pvtest::tool(argv);
    Record rec;
    ASSERT_EQ(load(gif, rec), 1);
    pvtest::expectSame(rec, src);
    EXPECT_EQ(rec.type, PIC8);
    EXPECT_EQ(rec.saveFormat, PVS_GIF);
    EXPECT_EQ(rec.normw, c.w);
    EXPECT_EQ(rec.normh, c.h);
    EXPECT_EQ(std::string(rec.shortDesc), std::to_string(c.w) + "x" + std::to_string(c.h) + " GIF" + c.version + ".");
    EXPECT_NE(std::string(rec.fullDesc).find(c.interlaced ? ", interlaced." : "non-interlaced."), std::string::npos)
        << rec.fullDesc;
    EXPECT_NE(std::string(rec.fullDesc).find("(" + std::to_string(gif.size()) + " bytes)"), std::string::npos);
    if (c.comment)
      EXPECT_STREQ(rec.comment, c.comment);
    else
      EXPECT_EQ(rec.comment, nullptr);
  }
}

// The global table moved into the image as a local one.
std::string globalToLocal(const std::string &gif) {
  int flags = static_cast<unsigned char>(gif[10]);
  size_t tableLen = 3u << ((flags & 7) + 1);
  std::string table = gif.substr(13, tableLen);
  std::string out = gif.substr(0, 13) + gif.substr(13 + tableLen);
  out[10] = static_cast<char>(flags & 0x7f);
  size_t img = out.find('\x2c', 13);  // netpbm writes no extension before it
  out[img + 9] = static_cast<char>(0x80 | (flags & 7) | (out[img + 9] & 0x40));
  out.insert(img + 10, table);
  return out;
}

TEST_F(GifTest, LocalColourTableWithoutGlobalOne) {
  Picture src = pvtest::colourPicture(25, 19, 60, 3);
  std::string ppm = dir.file("src.ppm");
  write_file(ppm, src.ppm());
  for (bool interlace : {false, true}) {
    std::vector<std::string> argv = {"ppmtogif"};
    if (interlace) argv.push_back("-interlace");
    argv.push_back(ppm);
    Record rec;
    ASSERT_EQ(load(globalToLocal(pvtest::tool(argv)), rec), 1);
    pvtest::expectSame(rec, src);
  }
}

// ---- fixtures

TEST_F(GifTest, NoColourTableUsesEgaColours) {
  GifSpec s;
  s.global = false;
  s.bits = 4;
  s.minCodeSize = 4;
  s.w = 16;
  s.h = 1;
  s.indices = ramp(16, 16);
  Record rec;
  ASSERT_EQ(load(gifBytes(s), rec), 1);
  EXPECT_EQ(rec.at(7, 0), (Rgb{200, 200, 200}));
  EXPECT_EQ(rec.at(9, 0), (Rgb{100, 100, 255}));
  EXPECT_EQ(rec.red[7 + 16], 200);  // every entry takes row i & 15
  EXPECT_EQ(rec.blue[255], 255);
  EXPECT_NE(std::string(rec.fullDesc).find("4 bits per pixel"), std::string::npos);
}

TEST_F(GifTest, DescriptionSaysBitForOneBitPicture) {
  GifSpec s;
  s.bits = 1;
  s.indices = {0, 1, 1, 0, 1, 0, 0, 1};
  Record rec;
  ASSERT_EQ(load(gifBytes(s), rec), 1);
  EXPECT_NE(std::string(rec.fullDesc).find("GIF89, 1 bit per pixel, non-interlaced."), std::string::npos)
      << rec.fullDesc;
}

TEST_F(GifTest, AspectFromScreenDescriptorAndExtension) {
  struct Case {
    const char *version;
    int aspectByte;
    std::string ext;
    int result;
    float aspect;
  } cases[] = {
      {"GIF89a", 49, "", 1, 1.0f},                                    // (49 + 15) / 64
      {"GIF89a", 113, "", 1, 2.0f},                                   // (113 + 15) / 64
      {"GIF89a", 0, "", 1, 1.0f},                                     // left as it was
      {"GIF87a", 49, "", 0, 1.0f},                                    // corrupt screen descriptor
      {"GIF87a", 0, std::string("\x21\x52\x02\x02\x01\x00", 6), 1, 2.0f},  // numerator 2, denominator 1
      {"GIF87a", 0, std::string("\x21\x52\x02\x02\x00\x00", 6), 1, 1.0f},  // zero denominator
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.version) + " aspect " + std::to_string(c.aspectByte));
    normaspect = 1.0f;
    GifSpec s;
    s.version = c.version;
    s.aspect = c.aspectByte;
    s.beforeImage = c.ext;
    s.indices = ramp(8, 4);
    Record rec;
    EXPECT_EQ(load(gifBytes(s), rec), c.result);
    EXPECT_FLOAT_EQ(normaspect, c.aspect);
    if (!c.result) {
      EXPECT_EQ(rec.pixels, nullptr);
    }
  }
}

TEST_F(GifTest, CommentsAreJoinedAndOtherExtensionsSkipped) {
  GifSpec s;
  s.beforeImage = comment("first") +
                  std::string("\x21\xf9\x04\x00\x00\x00\x00\x00", 8) +           // graphic control
                  std::string("\x21\xff\x0b", 3) + "NETSCAPE2.0" + std::string("\x03\x01\x00\x00\x00", 5) +
                  std::string("\x21\x01\x0c", 3) + std::string(12, '\0') + subBlocks("text") +  // plain text
                  std::string("\x21\x99", 2) + subBlocks("unknown") +
                  comment(std::string(300, 'x'));                                 // two sub-blocks
  s.indices = ramp(8, 4);
  Record rec;
  ASSERT_EQ(load(gifBytes(s), rec), 1);
  EXPECT_EQ(std::string(rec.comment), "first\n" + std::string(300, 'x'));
  EXPECT_EQ(rec.at(3, 1), (Rgb{30, 31, 32}));
}

TEST_F(GifTest, FirstImageOfSeveralAndEndsWithoutTrailer) {
  GifSpec second;
  second.w = 3;
  second.h = 3;
  second.indices = ramp(9, 4);
  GifSpec s;
  s.indices = ramp(8, 3);
  s.afterImage = imageBlock(second);
  s.trailer = false;
  Record rec;
  ASSERT_EQ(load(gifBytes(s), rec), 1);
  EXPECT_EQ(rec.width, 4);
  EXPECT_EQ(rec.height, 2);
  for (int i = 0; i < 8; i++) EXPECT_EQ(rec.pixels[i], i % 3);
}

TEST_F(GifTest, UnknownBlockFailsBeforeImageOnly) {
  GifSpec s;
  s.indices = ramp(8, 4);
  s.beforeImage = "\x07";
  Record before;
  EXPECT_EQ(load(gifBytes(s), before), 0);
  EXPECT_EQ(before.pixels, nullptr);

  s.beforeImage = "";
  s.afterImage = "\x07";
  Record after;
  EXPECT_EQ(load(gifBytes(s), after), 1);
}

TEST_F(GifTest, InterlacedRowsOfSmallPictures) {
  // Rows in the file come in the order of the passes: 0, 8.. then 4.., 2.., 1..
  struct Case {
    int h;
    std::vector<int> fileOrder;
  } cases[] = {{1, {0}}, {2, {0, 1}}, {3, {0, 2, 1}}, {5, {0, 4, 2, 1, 3}}, {9, {0, 8, 4, 2, 6, 1, 3, 5, 7}}};
  for (const Case &c : cases) {
    SCOPED_TRACE("rows " + std::to_string(c.h));
    GifSpec s;
    s.bits = 4;
    s.minCodeSize = 4;
    s.w = 2;
    s.h = c.h;
    s.interlace = true;
    for (int row : c.fileOrder) s.indices.insert(s.indices.end(), {row, row});
    Record rec;
    ASSERT_EQ(load(gifBytes(s), rec), 1);
    for (int y = 0; y < c.h; y++) EXPECT_EQ(rec.pixels[y * 2], y) << "row " << y;
  }
}

// Data stopping half-way: the top is decoded, the rest is colour 0; in an
// interlaced file the rows the data never reach are cleared too.
TEST_F(GifTest, TruncatedDataLeavesColourZero) {
  for (bool interlace : {false, true}) {
    SCOPED_TRACE(interlace ? "interlaced" : "plain");
    GifSpec s;
    s.bits = 4;
    s.minCodeSize = 4;
    s.w = 4;
    s.h = 16;
    s.interlace = interlace;
    s.indices.assign(4 * 2, 9);  // two rows only (rows 0 and 8 when interlaced)
    Record rec;
    ASSERT_EQ(load(gifBytes(s), rec), 1);
    for (int y = 0; y < 16; y++) {
      bool given = interlace ? (y == 0 || y == 8) : y < 2;
      for (int x = 0; x < 4; x++) EXPECT_EQ(rec.pixels[y * 4 + x], given ? 9 : 0) << x << "," << y;
    }
  }
}

// A tiny file declaring a large picture is refused before anything is
// allocated for it; one holding a fair part of its codes decodes them and
// stops, the rest colour 0.
TEST_F(GifTest, SmallFileDeclaringLargePicture) {
  GifSpec s;
  s.w = 4000;
  s.h = 3000;
  s.indices = {1, 2, 3};
  Record tiny;
  EXPECT_EQ(load(gifBytes(s), tiny), 0);
  EXPECT_EQ(tiny.pixels, nullptr);
  for (int i = 0; i < 400; i++) s.indices.push_back((i * 7 + i / 5) % 4);
  Record rec;
  ASSERT_EQ(load(gifBytes(s), rec), 1);
  EXPECT_EQ(rec.pixels[0], 1);
  EXPECT_EQ(rec.pixels[2], 3);
  EXPECT_EQ(rec.pixels[3], 0);
  EXPECT_EQ(rec.pixels[4000L * 3000 - 1], 0);
}

TEST_F(GifTest, PictureOverTheSizeLimitIsRefused) {
  PvLimits old = pvLimits;
  pvLimits.maxPixels = 1000;
  GifSpec s;
  s.w = 100;
  s.h = 11;
  s.indices = {1};
  Record rec;
  EXPECT_EQ(load(gifBytes(s), rec), 0);
  EXPECT_EQ(rec.pixels, nullptr);
  pvLimits = old;
}

TEST_F(GifTest, MinimumCodeSizeAboveElevenIsRefused) {
  GifSpec s;
  s.indices = ramp(8, 4);
  std::string bytes = gifBytes(s);
  size_t at = bytes.find('\x2c') + 10;  // the code-size byte after the descriptor
  ASSERT_EQ(bytes[at], 2);
  for (int c : {12, 13, 255}) {
    bytes[at] = static_cast<char>(c);
    Record rec;
    EXPECT_EQ(load(bytes, rec), 0) << c;
    EXPECT_EQ(rec.pixels, nullptr);
  }
  bytes[at] = 11;  // the largest allowed: reads, whatever the data make of it
  Record rec;
  EXPECT_EQ(load(bytes, rec), 1);
}

TEST_F(GifTest, NotGifAndNoImage) {
  Record a, b, c;
  EXPECT_EQ(load("GIF88a" + std::string(30, '\0'), a), 0);
  GifSpec s;
  s.indices = ramp(8, 4);
  std::string noImage = gifBytes(s);
  noImage = noImage.substr(0, noImage.find('\x2c')) + "\x3b";
  EXPECT_EQ(load(noImage, b), 0);
  EXPECT_EQ(b.pixels, nullptr);
  EXPECT_EQ(LoadGIF(dir.file("missing.gif").c_str(), &c), 0);
}

// Every prefix of real files: either a clean failure or a picture of the
// declared size; never a read outside the data (the sanitizer build checks).
TEST_F(GifTest, TruncatedAtEveryOffset) {
  Picture src = pvtest::colourPicture(23, 17, 40, 5);
  std::string ppm = dir.file("src.ppm");
  write_file(ppm, src.ppm());
  for (bool interlace : {false, true}) {
    std::vector<std::string> argv = {"ppmtogif", "-comment", "cut"};
    if (interlace) argv.push_back("-interlace");
    argv.push_back(ppm);
    std::string gif = pvtest::tool(argv);
    for (size_t n = 0; n <= gif.size(); n++) {
      Record rec;
      int r = load(gif.substr(0, n), rec);
      if (r) {
        // Cut inside the image descriptor, the missing size bytes read 0;
        // the pipeline refuses such a picture.
        ASSERT_NE(rec.pixels, nullptr) << n;
        EXPECT_TRUE(rec.width == 23 || rec.width == 0) << n;
        EXPECT_TRUE(rec.height == 17 || rec.height == 0) << n;
      } else {
        EXPECT_EQ(rec.pixels, nullptr) << n;
        EXPECT_EQ(rec.comment, nullptr) << n;
      }
    }
  }
}

}  // namespace
