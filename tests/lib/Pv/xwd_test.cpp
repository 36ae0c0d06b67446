// X window dump reader: netpbm's dumps of every visual it writes against
// their source pictures; header fields, colour maps, pixel packing and
// truncation as tiny dumps written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "lib/Pv/pv.h"
#include "tests/lib/Pv/pvtest.h"

namespace {

using pvtest::Picture;
using pvtest::Record;
using pvtest::Rgb;
using testkit::TempDir;
using testkit::write_file;

// A dump as the header describes it; bytes() lays it out.
struct Xwd {
  std::uint32_t h[25] = {};
  std::string name = "dump";
  std::vector<std::array<std::uint16_t, 3>> map;
  std::string pixels;
  bool littleEndian = false;  // header and map written least significant byte first
  bool longEntries = false;   // 4 more bytes before every map entry

  Xwd(int w, int ht, int bpp, int vclass) {
    h[1] = 7;
    h[2] = 2;                                   // ZPixmap
    h[3] = static_cast<std::uint32_t>(bpp > 24 ? 24 : bpp);
    h[4] = static_cast<std::uint32_t>(w);
    h[5] = static_cast<std::uint32_t>(ht);
    h[7] = 1;                                   // units most significant byte first
    h[8] = bpp >= 8 ? static_cast<std::uint32_t>(bpp > 16 ? 32 : bpp) : 8;
    h[9] = 1;                                   // first pixel in the high bits
    h[10] = 8;
    h[11] = static_cast<std::uint32_t>(bpp);
    h[12] = static_cast<std::uint32_t>((w * bpp + 7) / 8);
    h[13] = static_cast<std::uint32_t>(vclass);
    h[17] = 8;
  }
  std::string bytes() {
    h[0] = static_cast<std::uint32_t>(100 + name.size() + 1);
    h[19] = static_cast<std::uint32_t>(map.size());
    auto put = [&](std::string &s, std::uint32_t v, int n) {
      for (int i = 0; i < n; i++) {
        int sh = littleEndian ? 8 * i : 8 * (n - 1 - i);
        s += static_cast<char>(v >> sh);
      }
    };
    std::string s;
    for (std::uint32_t w : h) put(s, w, 4);
    s += name + '\0';
    for (std::size_t i = 0; i < map.size(); i++) {
      if (longEntries) put(s, 0, 4);
      put(s, static_cast<std::uint32_t>(i), 4);
      for (std::uint16_t c : map[i]) put(s, c, 2);
      s += "\x07";
      s += '\0';
    }
    return s + pixels;
  }
};

class XwdTest : public ::testing::Test {
 protected:
  void TearDown() override { DEBUG = 0; }
  int load(const std::string &bytes, Record &rec) {
    std::string path = dir.file("t.xwd");
    unlink(path.c_str());  // a new file: rewriting one in place waits for the disk
    write_file(path, bytes);
    return LoadXWD(path.c_str(), &rec);
  }
  std::string save(const std::string &name, const std::string &bytes) {
    std::string path = dir.file(name);
    write_file(path, bytes);
    return path;
  }
  // The reader's failure text (status line 1 at a non-zero debug level).
  std::string failure(const std::string &bytes) {
    DEBUG = 1;
    SetISTR(1, nullptr);
    Record rec;
    testing::internal::CaptureStdout();
    EXPECT_EQ(load(bytes, rec), 0);
    testing::internal::GetCapturedStdout();
    DEBUG = 0;
    EXPECT_EQ(rec.pixels, nullptr);
    return GetISTR(1);
  }
  TempDir dir;
};

Picture greyOf(Picture p) {
  for (size_t i = 0; i < p.rgb.size(); i += 3) p.rgb[i + 1] = p.rgb[i + 2] = p.rgb[i];
  return p;
}

// netpbm writes PseudoColor at 1 to 8 bits, StaticGray for grey maps and
// bitmaps, and DirectColor with 32-bit pixels (red mask 0xff0000).
TEST_F(XwdTest, NetpbmDumpsMatchTheirSourcesTable) {
  Picture colours = pvtest::colourPicture(37, 23, 200, 3);
  Picture two = pvtest::colourPicture(19, 5, 2, 5);
  Picture grey = greyOf(pvtest::colourPicture(21, 13, 256, 6));
  Picture bits = two;
  for (size_t i = 0; i < bits.rgb.size(); i++) bits.rgb[i] = (bits.rgb[i - i % 3 + 2] & 1) ? 255 : 0;
  Picture full = pvtest::colourPicture(31, 17, 256, 7);
  for (size_t i = 0; i < full.rgb.size(); i++) full.rgb[i] = static_cast<unsigned char>(full.rgb[i] ^ (i * 7));

  struct Case {
    const char *name;
    const Picture *src;
    std::vector<std::string> args;
    int type;
    const char *desc;
  } cases[] = {
      {"PseudoColor 8", &colours, {}, PIC8, "XWD, 8-bit PseudoColor.  (%d bytes)"},
      {"StaticGray 8", &grey, {}, PIC8, "XWD, 8-bit StaticGray.  (%d bytes)"},
      {"StaticGray 1", &bits, {}, PIC8, "XWD, 1-bit StaticGray.  (%d bytes)"},
      {"DirectColor 32", &full, {"-directcolor"}, PIC24, "XWD, 32-bit DirectColor.  (%d bytes)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string src = c.src == &grey ? "P5" : "P6";
    std::string in;
    if (c.src == &grey) {
      in = "P5\n" + std::to_string(grey.w) + " " + std::to_string(grey.h) + "\n255\n";
      for (size_t i = 0; i < grey.rgb.size(); i += 3) in += static_cast<char>(grey.rgb[i]);
    } else if (c.src == &bits) {
      in = "P1\n" + std::to_string(bits.w) + " " + std::to_string(bits.h) + "\n";
      for (size_t i = 0; i < bits.rgb.size(); i += 3) in += bits.rgb[i] ? "0 " : "1 ";
    } else {
      in = c.src->ppm();
    }
    std::vector<std::string> argv = {"pnmtoxwd"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back(save("src.pnm", in));
    std::string dump = pvtest::tool(argv);
    Record rec;
    ASSERT_EQ(load(dump, rec), 1);
    EXPECT_EQ(rec.type, c.type);
    pvtest::expectSame(rec, *c.src);
    char desc[128];
    snprintf(desc, sizeof desc, c.desc, static_cast<int>(dump.size()));
    EXPECT_STREQ(rec.fullDesc, desc);
    EXPECT_EQ(std::string(rec.shortDesc), std::to_string(c.src->w) + "x" + std::to_string(c.src->h) + " XWD.");
    EXPECT_EQ(rec.colorType, (c.src == &grey || c.src == &bits) ? PV_GREYSCALE : PV_FULLCOLOR);
    EXPECT_EQ(rec.normw, c.src->w);
    EXPECT_EQ(rec.comment, nullptr);
  }
}

// The PPM netpbm's reader makes of a dump, at maxval 255.
Picture netpbmReading(const std::string &dumpPath, const std::string &ppmPath) {
  testkit::write_file(ppmPath, pvtest::tool({"xwdtopnm", dumpPath}));
  std::string ppm = pvtest::tool({"pamdepth", "255", ppmPath});
  Picture p;
  int maxval = 0, n = 0;
  EXPECT_EQ(sscanf(ppm.c_str(), "P6 %d %d %d%n", &p.w, &p.h, &maxval, &n), 3);
  p.rgb.assign(ppm.begin() + n + 1, ppm.end());
  EXPECT_EQ(p.rgb.size(), static_cast<size_t>(p.w) * p.h * 3);
  return p;
}

// Below 8 bits netpbm declares the depth as bits per pixel yet stores a
// byte a pixel; the reader takes the header at its word (two pixels a byte
// at 4 bits), as netpbm's own reader does: both give the same picture.
TEST_F(XwdTest, NetpbmShallowDumpsReadAsNetpbmReadsThem) {
  for (int depth : {1, 2, 4}) {
    SCOPED_TRACE(depth);
    Picture p = pvtest::colourPicture(33, 9, 1 << depth, static_cast<unsigned>(depth));
    std::string dump = save("shallow.xwd", pvtest::tool({"pnmtoxwd", "-pseudodepth", std::to_string(depth),
                                                          save("shallow.ppm", p.ppm())}));
    Record rec;
    ASSERT_EQ(LoadXWD(dump.c_str(), &rec), 1);
    pvtest::expectSame(rec, netpbmReading(dump, dir.file("peer.ppm")));
  }
}

// Through the registry: detection hands big-endian dumps to the reader.
TEST_F(XwdTest, ReadThroughTheFormatTable) {
  Picture p = pvtest::colourPicture(12, 7, 40, 8);
  std::string path = save("d.xwd", pvtest::tool({"pnmtoxwd", save("d.ppm", p.ppm())}));
  EXPECT_EQ(ReadFileType(path.c_str()), PVF_XWD);
  Record rec;
  ASSERT_EQ(PVreadFile(path.c_str(), &rec), 1);
  pvtest::expectSame(rec, p);
}

// One 2 x 1 TrueColor dump, 32-bit pixels, with the given masks.
std::string trueColour32(std::uint32_t rm, std::uint32_t gm, std::uint32_t bm, std::uint32_t pixel) {
  Xwd d(2, 1, 32, TrueColor);
  d.h[14] = rm, d.h[15] = gm, d.h[16] = bm;
  for (int i = 0; i < 2; i++)
    for (int k = 3; k >= 0; k--) d.pixels += static_cast<char>(pixel >> (8 * k));
  return d.bytes();
}

TEST_F(XwdTest, TrueColourThroughTheMasksTable) {
  struct Case {
    const char *name;
    std::string dump;
    Rgb want;
  } cases[] = {
      // What the X server's dumps and netpbm's say: red in the high byte.
      {"masks ff0000 ff00 ff", trueColour32(0xff0000, 0xff00, 0xff, 0x00112233), {0x11, 0x22, 0x33}},
      // Dumps with red in the low byte read as they always did.
      {"masks ff ff00 ff0000", trueColour32(0xff, 0xff00, 0xff0000, 0x00332211), {0x11, 0x22, 0x33}},
      // Without masks the fixed positions: red bits 0-7, green 8-15, blue 16-23.
      {"no masks", trueColour32(0, 0, 0, 0x00332211), {0x11, 0x22, 0x33}},
      {"5-bit channels in 32 bits", trueColour32(0x7c00, 0x3e0, 0x1f, 0x7c1f), {255, 0, 255}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Record rec;
    ASSERT_EQ(load(c.dump, rec), 1);
    EXPECT_EQ(rec.type, PIC24);
    EXPECT_EQ(rec.at(0, 0), c.want);
    EXPECT_EQ(rec.at(1, 0), c.want);
  }
}

// 16-bit pixel 0x7fff with masks 0x1f, 0x3e0, 0x7c00: every channel is at
// its largest, so it shows white. (Masking alone, as the dump's old reading
// did, gives 31, 31, 31: nearly black.) Channels in between scale as the X
// server shows them: a 5-bit 16 is 16 * 65535 / 31, top byte 132.
TEST_F(XwdTest, SixteenBitChannelsScaleToEightBits) {
  Xwd d(3, 1, 16, TrueColor);
  d.h[14] = 0x1f, d.h[15] = 0x3e0, d.h[16] = 0x7c00;
  for (std::uint16_t v : {std::uint16_t{0x7fff}, std::uint16_t{0x0010}, std::uint16_t{0x4000}})
    d.pixels += {static_cast<char>(v >> 8), static_cast<char>(v)};
  Record rec;
  ASSERT_EQ(load(d.bytes(), rec), 1);
  EXPECT_EQ(rec.at(0, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(rec.at(1, 0), (Rgb{132, 0, 0}));
  EXPECT_EQ(rec.at(2, 0), (Rgb{0, 0, 132}));
  EXPECT_STREQ(rec.fullDesc, ("XWD, 16-bit TrueColor.  (" + std::to_string(d.bytes().size()) + " bytes)").c_str());
}

// Little-endian header (detection refuses it; the reader swaps it) and
// entries of 16 bytes read the same as the plain dump.
TEST_F(XwdTest, SwappedHeaderAndLongMapEntries) {
  auto make = [](bool le, bool longEntries) {
    Xwd d(4, 2, 8, PseudoColor);
    d.littleEndian = le;
    d.longEntries = longEntries;
    d.map = {{0xffff, 0, 0}, {0, 0x8080, 0}, {0, 0, 0x4040}};
    d.pixels = std::string("\0\1\2\1\2\1\0\0", 8);
    return d.bytes();
  };
  std::string plain = make(false, false);
  for (auto [le, lg] : {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
    SCOPED_TRACE(std::to_string(le) + std::to_string(lg));
    std::string other = make(le, lg);
    if (le) {
      EXPECT_EQ(ReadFileType(save("le.xwd", other + std::string(30, '\0')).c_str()), PVF_UNKNOWN);
    }
    Record a, b;
    ASSERT_EQ(load(plain, a), 1);
    ASSERT_EQ(load(other, b), 1);
    for (int y = 0; y < 2; y++)
      for (int x = 0; x < 4; x++) EXPECT_EQ(a.at(x, y), b.at(x, y));
    EXPECT_EQ(b.at(0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(b.at(1, 0), (Rgb{0, 128, 0}));
    EXPECT_EQ(b.at(2, 0), (Rgb{0, 0, 64}));
  }
}

TEST_F(XwdTest, HeaderSizeNameAndMapsTable) {
  // Window name of 12 bytes skipped; name of none (header size 100).
  for (const char *name : {"twelve bytes", ""}) {
    Xwd d(2, 1, 8, StaticGray);
    d.name = name;
    d.map = {{0, 0, 0}, {0x8080, 0x8080, 0x8080}};
    d.pixels = std::string("\1\0", 2);
    std::string b = d.bytes();
    if (!*name) b.erase(100, 1);  // header size 101 with its NUL: make it exactly 100
    if (!*name) b[3] = 100;
    Record rec;
    ASSERT_EQ(load(b, rec), 1) << name;
    EXPECT_EQ(rec.at(0, 0), (Rgb{128, 128, 128}));
    EXPECT_EQ(rec.at(1, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(rec.colorType, PV_GREYSCALE);
  }
  // A header size below 100 skips nothing (it cannot be negative).
  {
    Xwd d(2, 1, 8, PseudoColor);
    d.name = "";
    d.map = {{0, 0, 0}, {0xffff, 0xffff, 0}};
    std::string b = d.bytes();
    b.erase(100, 1);
    b[0] = b[1] = b[2] = 0, b[3] = 20;
    b += std::string("\1\0", 2);
    Record rec;
    ASSERT_EQ(load(b, rec), 1);
    EXPECT_EQ(rec.at(0, 0), (Rgb{255, 255, 0}));
  }
  // 1-bit StaticGray: 1 is black, whatever the map says.
  {
    Xwd d(8, 1, 1, StaticGray);
    d.map = {{0, 0, 0}, {0xffff, 0xffff, 0xffff}};
    d.pixels = "\x40";
    Record rec;
    ASSERT_EQ(load(d.bytes(), rec), 1);
    EXPECT_EQ(rec.at(0, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(rec.at(1, 0), (Rgb{0, 0, 0}));
  }
  // A grey PseudoColor map stays grey; map entry i whatever its pixel field.
  {
    Xwd d(2, 1, 8, PseudoColor);
    d.map = {{0x1010, 0x1010, 0x1010}, {0xf0f0, 0xf0f0, 0xf0f0}};
    d.pixels = std::string("\1\0", 2);
    Record rec;
    ASSERT_EQ(load(d.bytes(), rec), 1);
    EXPECT_EQ(rec.at(0, 0), (Rgb{240, 240, 240}));
    EXPECT_EQ(rec.at(1, 0), (Rgb{16, 16, 16}));
    EXPECT_EQ(rec.colorType, PV_FULLCOLOR);
  }
}

// 4-bit pixels: bit order 1 takes the high nibble first, 0 the low one;
// 16-bit units follow the byte order; pad pixels at line ends are dropped.
TEST_F(XwdTest, PixelPackingTable) {
  struct Case {
    const char *name;
    int unit, byteOrder, bitOrder;
    std::string line;  // one line of 6 pixels and their pad
    int want[6];
  } cases[] = {
      {"8-bit units, high nibble first", 8, 1, 1, std::string("\x12\x34\x56\x00", 4), {1, 2, 3, 4, 5, 6}},
      {"8-bit units, low nibble first", 8, 1, 0, std::string("\x12\x34\x56\x00", 4), {2, 1, 4, 3, 6, 5}},
      {"16-bit units, MSB first", 16, 1, 1, std::string("\x12\x34\x56\x00", 4), {1, 2, 3, 4, 5, 6}},
      {"16-bit units, LSB first", 16, 0, 1, std::string("\x12\x34\x56\x00", 4), {3, 4, 1, 2, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Xwd d(6, 2, 4, PseudoColor);
    d.h[8] = static_cast<std::uint32_t>(c.unit);
    d.h[7] = static_cast<std::uint32_t>(c.byteOrder);
    d.h[9] = static_cast<std::uint32_t>(c.bitOrder);
    d.h[12] = 4;
    for (int i = 0; i < 16; i++) {
      auto v = static_cast<std::uint16_t>(i * 0x1111);
      d.map.push_back({v, v, v});
    }
    d.pixels = c.line + c.line;
    Record rec;
    ASSERT_EQ(load(d.bytes(), rec), 1);
    for (int y = 0; y < 2; y++)
      for (int x = 0; x < 6; x++) EXPECT_EQ(rec.at(x, y).r, c.want[x] * 17) << x << "," << y;
  }
}

// Eight-bit pixels in every unit layout that keeps them in file order are
// copied a line at a time; a layout that reverses them within a unit, or
// lines that do not start on a unit, go pixel by pixel. All read the same
// picture, whole and cut at every byte (missing bytes read as all ones).
TEST_F(XwdTest, EightBitLayoutsAgree) {
  const int w = 6, h = 3;
  struct Case {
    const char *name;
    int unit, byteOrder, bitOrder, bpl;
    bool reversedUnits;  // the bytes of each 4-byte unit stored in reverse
  } cases[] = {
      {"8-bit units", 8, 1, 1, 8, false},
      {"8-bit units, odd line", 8, 0, 0, 7, false},
      {"16-bit units, MSB first", 16, 1, 1, 8, false},
      {"32-bit units, LSB first, low bits first", 32, 0, 0, 8, false},
      {"32-bit units, lines off the units", 32, 1, 1, 6, false},
      {"32-bit units, LSB first, high bits first", 32, 0, 1, 8, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string data;
    for (int i = 0; i < c.bpl * h; i++) data += static_cast<char>(7 * i + 3);
    Xwd d(w, h, 8, PseudoColor);
    d.h[7] = static_cast<std::uint32_t>(c.byteOrder);
    d.h[8] = static_cast<std::uint32_t>(c.unit);
    d.h[9] = static_cast<std::uint32_t>(c.bitOrder);
    d.h[12] = static_cast<std::uint32_t>(c.bpl);
    for (int i = 0; i < 256; i++) {
      auto v = static_cast<std::uint16_t>(i * 257);
      d.map.push_back({v, v, v});
    }
    auto stored = [&](std::string bytes) {
      if (c.reversedUnits)
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) std::reverse(bytes.begin() + i, bytes.begin() + i + 4);
      return bytes;
    };
    for (size_t n = 0; n <= data.size(); n++) {
      if (c.reversedUnits && n % 4) continue;  // a part unit is not in file order
      d.pixels = stored(data).substr(0, n);
      Record rec;
      ASSERT_EQ(load(d.bytes(), rec), 1) << n;
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
          const size_t at = static_cast<size_t>(y * c.bpl + x);
          const int want = at < n ? static_cast<unsigned char>(data[at]) : 255;
          ASSERT_EQ(rec.at(x, y).r, want) << "cut " << n << " at " << x << "," << y;
        }
    }
  }
}

TEST_F(XwdTest, RefusedHeadersTable) {
  // A 2 x 2 dump with one header word changed after it is laid out.
  auto with = [](int word, std::uint32_t v) {
    Xwd d(2, 2, 8, PseudoColor);
    d.pixels = "abcd";
    std::string b = d.bytes();
    for (int i = 0; i < 4; i++) b[static_cast<size_t>(4 * word + i)] = static_cast<char>(v >> (24 - 8 * i));
    return b;
  };
  struct Case {
    std::string dump;
    const char *text;
  } cases[] = {
      {with(3, 25), "can't handle X11 pixmap_depth > 24"},
      {with(17, 25), "can't handle X11 bits_per_rgb > 24"},
      {with(2, 1), "can't handle X11 pixmap_format 1 with depth != 1"},
      {with(8, 64), "X11 bitmap_unit (64) is non-standard - can't handle"},
      {with(13, 6), "unknown visual class"},
      {with(11, 0), "bits per pixel do not fit the bitmap unit"},
      {with(12, 1), "bytes per line too few for the width"},
      {with(19, 0x10000000), "couldn't read X11 XWD colormap"},
      {with(0, 0x7fffffff), "couldn't read rest of X11 XWD file header"},
      {std::string(60, '\0'), "couldn't read X11 XWD file header"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(failure(c.dump), std::string("t.xwd:  ") + c.text);
  }
  // Only 16, 24 and 32 bits for TrueColor.
  Xwd d(2, 1, 8, TrueColor);
  d.pixels = "ab";
  EXPECT_EQ(failure(d.bytes()), "t.xwd:  True/Direct only supports 16, 24, and 32 bits");
}

// Cut anywhere: a clear refusal in the header and map, the picture read
// with all-ones pixels past the end in the data; never more.
TEST_F(XwdTest, TruncatedAtEveryOffset) {
  Picture p = pvtest::colourPicture(9, 5, 30, 11);
  std::string full = pvtest::tool({"pnmtoxwd", save("t.ppm", p.ppm())});
  std::string direct = pvtest::tool({"pnmtoxwd", "-directcolor", save("t.ppm", p.ppm())});
  for (const std::string *f : {&full, &direct}) {
    std::uint32_t headerSize = static_cast<std::uint8_t>((*f)[3]);
    std::uint32_t ncolors = static_cast<std::uint8_t>((*f)[78]) << 8 | static_cast<std::uint8_t>((*f)[79]);
    size_t dataStart = headerSize + ncolors * 12;
    for (size_t n = 0; n < f->size(); n++) {
      Record rec;
      int r = load(f->substr(0, n), rec);
      if (n < dataStart) {
        EXPECT_EQ(r, 0) << n;
        EXPECT_EQ(rec.pixels, nullptr);
      } else {
        ASSERT_EQ(r, 1) << n;
        EXPECT_EQ(rec.width, 9);
        if (n + 4 > f->size()) continue;  // the last unit holds bytes of the file
        // The last pixel lies past the cut: all ones.
        Rgb last = rec.at(8, 4);
        Rgb allOnes = f == &direct ? Rgb{255, 255, 255} : Rgb{rec.red[255], rec.green[255], rec.blue[255]};
        EXPECT_EQ(last, allOnes) << n;
      }
    }
  }
}


// The pixels of `codes` (three channel codes a pixel, each within its
// mask) laid out as X lays out whole-byte pixels: `bytes` a pixel in the
// given byte order, lines of `bpl` bytes padded with zeros.
std::string wholeBytePixels(const std::vector<std::array<std::uint32_t, 3>> &codes, int w, int bytes, bool msb,
                            const std::uint32_t masks[3], int bpl) {
  std::string out;
  for (size_t i = 0; i < codes.size(); i++) {
    std::uint32_t v = 0;
    for (int k = 0; k < 3; k++) {
      int shift = 0;
      while (!((masks[k] >> shift) & 1)) shift++;
      v |= codes[i][k] << shift;
    }
    for (int b = 0; b < bytes; b++) out += static_cast<char>(v >> (8 * (msb ? bytes - 1 - b : b)));
    if (static_cast<int>(i % w) == w - 1) out.append(static_cast<size_t>(bpl - w * bytes), '\0');
  }
  return out;
}

// A channel code as the reader shows it: widened to 16 bits, its top byte.
int shown(std::uint32_t code, std::uint32_t mask) {
  while (!(mask & 1)) mask >>= 1;
  return static_cast<int>((static_cast<std::uint64_t>(code) * 65535 / mask) >> 8);
}

// Every layout of 16, 24 and 32 bits a pixel that X and the dump writers
// use: pixels of whole bytes in the header's byte order, lines at their
// bytes-per-line offsets, whatever the unit and bit order say. Each reads
// back as the picture it was written from.
TEST_F(XwdTest, WholeBytePixelLayoutsTable) {
  // ImageMagick's two layouts, an odd width so that its lines are padded.
  Picture full = pvtest::colourPicture(37, 11, 256, 12);
  for (size_t i = 0; i < full.rgb.size(); i++) full.rgb[i] = static_cast<unsigned char>(full.rgb[i] ^ (i * 5));
  Picture few = pvtest::colourPicture(37, 11, 200, 13);
  const std::string fullPpm = save("full.ppm", full.ppm()), fewPpm = save("few.ppm", few.ppm());
  for (auto [name, src, type] : {std::tuple{"ImageMagick 24-bit DirectColor", &full, "TrueColor"},
                                 std::tuple{"ImageMagick 8-bit PseudoColor", &few, "Palette"}}) {
    SCOPED_TRACE(name);
    std::string dump = pvtest::tool({"/usr/bin/convert", src == &full ? fullPpm : fewPpm, "-type", type, "xwd:-"});
    Record rec;
    ASSERT_EQ(load(dump, rec), 1);
    pvtest::expectSame(rec, *src);
  }

  const int w = 7, h = 3;
  struct Case {
    const char *name;
    int bpp, unit, byteOrder, bitOrder, bpl;
    std::uint32_t masks[3];
  } cases[] = {
      {"24 bits, MSB first, 32-bit units (ImageMagick)", 24, 32, 1, 1, 24, {0xff0000, 0xff00, 0xff}},
      {"24 bits, LSB first, 8-bit units", 24, 8, 0, 0, 21, {0xff0000, 0xff00, 0xff}},
      {"24 bits, MSB first, bit order LSB", 24, 32, 1, 0, 24, {0xff0000, 0xff00, 0xff}},
      {"24 bits, blue in the high byte, long lines", 24, 32, 0, 0, 30, {0xff, 0xff00, 0xff0000}},
      {"32 bits, LSB first (the X server's)", 32, 32, 0, 0, 28, {0xff0000, 0xff00, 0xff}},
      {"32 bits, MSB first, channels in the top bytes", 32, 32, 1, 1, 28, {0xff000000, 0xff0000, 0xff00}},
      {"32 bits, LSB first, bit order MSB", 32, 32, 0, 1, 28, {0xff0000, 0xff00, 0xff}},
      {"16 bits 5-6-5, LSB first, 32-bit units, padded", 16, 32, 0, 0, 16, {0xf800, 0x7e0, 0x1f}},
      {"16 bits 5-5-5, MSB first, bit order LSB", 16, 32, 1, 0, 16, {0x7c00, 0x3e0, 0x1f}},
      {"16 bits 5-5-5, LSB first, bit order MSB", 16, 32, 0, 1, 14, {0x7c00, 0x3e0, 0x1f}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::array<std::uint32_t, 3>> codes;
    unsigned s = 99;
    for (int i = 0; i < w * h; i++) {
      std::array<std::uint32_t, 3> px{};
      for (int k = 0; k < 3; k++) {
        s = s * 1103515245u + 12345u;
        std::uint32_t max = c.masks[k];
        while (!(max & 1)) max >>= 1;
        px[k] = (s >> 8) % (max + 1);
      }
      codes.push_back(px);
    }
    Xwd d(w, h, c.bpp, TrueColor);
    d.h[7] = static_cast<std::uint32_t>(c.byteOrder);
    d.h[8] = static_cast<std::uint32_t>(c.unit);
    d.h[9] = static_cast<std::uint32_t>(c.bitOrder);
    d.h[12] = static_cast<std::uint32_t>(c.bpl);
    for (int k = 0; k < 3; k++) d.h[14 + k] = c.masks[k];
    d.pixels = wholeBytePixels(codes, w, c.bpp / 8, c.byteOrder == 1, c.masks, c.bpl);
    Record rec;
    ASSERT_EQ(load(d.bytes(), rec), 1);
    ASSERT_EQ(rec.type, PIC24);
    for (int i = 0; i < w * h; i++) {
      Rgb want{shown(codes[i][0], c.masks[0]), shown(codes[i][1], c.masks[1]), shown(codes[i][2], c.masks[2])};
      ASSERT_EQ(rec.at(i % w, i / w), want) << "pixel " << i % w << "," << i / w;
    }
  }
}

// Colour-mapped pixels of 16 and 32 bits (a depth of at most 8) index the
// map as 8-bit ones do; a DirectColor dump that carries a map shows each
// channel through it.
TEST_F(XwdTest, WholeBytePixelsThroughTheMap) {
  for (int bpp : {16, 32}) {
    SCOPED_TRACE(bpp);
    Xwd d(3, 2, bpp, PseudoColor);
    d.h[3] = 8;
    d.h[7] = 0;  // LSB first, as the X server writes
    d.map = {{0xffff, 0, 0}, {0, 0xffff, 0}, {0, 0, 0xffff}};
    for (int v : {2, 1, 0, 0, 1, 2})
      for (int b = 0; b < bpp / 8; b++) d.pixels += static_cast<char>(b == 0 ? v : 0);
    Record rec;
    ASSERT_EQ(load(d.bytes(), rec), 1);
    EXPECT_EQ(rec.type, PIC8);
    EXPECT_EQ(rec.at(0, 0), (Rgb{0, 0, 255}));
    EXPECT_EQ(rec.at(1, 0), (Rgb{0, 255, 0}));
    EXPECT_EQ(rec.at(2, 1), (Rgb{0, 0, 255}));
  }
  // A 2-2-2 DirectColor dump whose map reverses each channel, and a
  // TrueColor twin whose map is ignored.
  for (int vclass : {DirectColor, TrueColor}) {
    SCOPED_TRACE(vclass);
    Xwd d(2, 1, 16, vclass);
    d.h[14] = 0x30, d.h[15] = 0x0c, d.h[16] = 0x03;
    for (int i = 0; i < 4; i++) {
      auto v = static_cast<std::uint16_t>((3 - i) * 0x5555);
      d.map.push_back({v, v, v});
    }
    d.pixels = std::string("\x00\x39\x00\x00", 4);  // (3, 2, 1) then (0, 0, 0)
    Record rec;
    ASSERT_EQ(load(d.bytes(), rec), 1);
    if (vclass == DirectColor) {
      EXPECT_EQ(rec.at(0, 0), (Rgb{0, 85, 170}));
      EXPECT_EQ(rec.at(1, 0), (Rgb{255, 255, 255}));
    } else {
      EXPECT_EQ(rec.at(0, 0), (Rgb{255, 170, 85}));
      EXPECT_EQ(rec.at(1, 0), (Rgb{0, 0, 0}));
    }
  }
}

// Headers whose pixels cannot be read as they describe them are refused
// with a reason, never shown as a wrong picture.
TEST_F(XwdTest, LayoutsThatCannotBeReadAreRefusedTable) {
  auto dump = [](int bpp, int vclass, int depth, std::uint32_t rm, std::uint32_t gm, std::uint32_t bm) {
    Xwd d(2, 2, bpp, vclass);
    d.h[3] = static_cast<std::uint32_t>(depth);
    d.h[8] = 32;
    d.h[14] = rm, d.h[15] = gm, d.h[16] = bm;
    d.pixels = std::string(static_cast<size_t>(d.h[12]) * 2, '\x5a');
    return d.bytes();
  };
  struct Case {
    std::string dump;
    const char *text;
  } cases[] = {
      {dump(24, TrueColor, 24, 0xff0000, 0xff00, 0xff00ff), "colour masks do not describe the pixels"},
      {dump(24, TrueColor, 24, 0xff0000, 0xf0f0, 0xff), "colour masks do not describe the pixels"},
      {dump(24, TrueColor, 24, 0xff000000, 0xff00, 0xff), "colour masks do not describe the pixels"},
      {dump(32, DirectColor, 24, 0xff0000, 0, 0xff), "colour masks do not describe the pixels"},
      {dump(16, TrueColor, 16, 0, 0, 0), "colour masks do not describe the pixels"},
      {dump(12, PseudoColor, 12, 0, 0, 0), "X11 bits_per_pixel (12) is non-standard - can't handle"},
      {dump(16, PseudoColor, 16, 0, 0, 0), "can't handle X11 colour-mapped pixmap_depth 16 > 8"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(failure(c.dump), std::string("t.xwd:  ") + c.text);
  }
}

}  // namespace
