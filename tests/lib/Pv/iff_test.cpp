// IFF ILBM reader: netpbm's files (palette, HAM6, HAM8, 24-bit) against
// their sources or netpbm's own reader; EHB, which no Debian tool writes,
// and the edge cases from a small writer of the layout here.
//
// Where this reader differs from netpbm's on purpose: palette, EHB and HAM6
// maps are cut to 4 bits a component (0x7f shows 0x77), and a HAM8 change
// keeps the changed component's two low bits instead of scaling 6 bits.
#include <gtest/gtest.h>

#include <cstdint>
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

void be16(std::string &s, unsigned v) { s += {static_cast<char>(v >> 8), static_cast<char>(v)}; }
void be32(std::string &s, std::uint32_t v) {
  be16(s, v >> 16);
  be16(s, v & 0xffff);
}
std::string chunk(const char *id, const std::string &data, std::uint32_t claimed = 0xffffffff) {
  std::string s = id;
  be32(s, claimed == 0xffffffff ? static_cast<std::uint32_t>(data.size()) : claimed);
  s += data;
  if (data.size() & 1) s += '\0';
  return s;
}

// ByteRun1: runs of three or more as repeats, the rest as literals.
std::string byteRun1(const std::string &in) {
  std::string out;
  size_t i = 0;
  while (i < in.size()) {
    size_t run = 1;
    while (i + run < in.size() && run < 128 && in[i + run] == in[i]) run++;
    if (run >= 3) {
      out += static_cast<char>(257 - run);
      out += in[i];
      i += run;
      continue;
    }
    size_t start = i, n = 0;
    while (i < in.size() && n < 128) {
      if (i + 2 < in.size() && in[i] == in[i + 1] && in[i] == in[i + 2]) break;
      i++, n++;
    }
    out += static_cast<char>(n - 1);
    out += in.substr(start, n);
  }
  return out;
}

// A file from pixel values: BMHD, CMAP, CAMG (when set), BODY; `extra`
// chunks go before the BODY.
struct Ilbm {
  int w = 0, h = 0, planes = 0, compression = 0;
  std::vector<std::uint32_t> values;
  std::vector<Rgb> cmap;
  bool camg = false;
  std::uint32_t camgValue = 0;
  std::string extra;

  std::string planeData() const {
    int rowbytes = (w + 15) / 16 * 2;
    std::string body;
    for (int y = 0; y < h; y++)
      for (int p = 0; p < planes; p++) {
        std::string row(static_cast<size_t>(rowbytes), '\0');
        for (int x = 0; x < w; x++)
          if (values[static_cast<size_t>(y * w + x)] >> p & 1) row[static_cast<size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
        body += row;
      }
    return body;
  }
  std::string bmhd() const {
    std::string b;
    be16(b, static_cast<unsigned>(w)), be16(b, static_cast<unsigned>(h)), be16(b, 0), be16(b, 0);
    b += {static_cast<char>(planes), '\0', static_cast<char>(compression), '\0'};
    be16(b, 0);
    b += {'\x0a', '\x0b'};
    be16(b, static_cast<unsigned>(w)), be16(b, static_cast<unsigned>(h));
    return chunk("BMHD", b);
  }
  std::string cmapChunk() const {
    std::string c;
    for (const Rgb &e : cmap) c += {static_cast<char>(e.r), static_cast<char>(e.g), static_cast<char>(e.b)};
    return chunk("CMAP", c);
  }
  std::string bodyChunk() const {
    std::string d = planeData();
    return chunk("BODY", compression == 1 ? byteRun1(d) : d);
  }
  std::string bytes() const {
    std::string chunks = bmhd() + cmapChunk();
    if (camg) {
      std::string c;
      be32(c, camgValue);
      chunks += chunk("CAMG", c);
    }
    return form(chunks + extra + bodyChunk());
  }
  static std::string form(const std::string &chunks) {
    std::string s = "FORM";
    be32(s, static_cast<std::uint32_t>(chunks.size() + 4));
    return s + "ILBM" + chunks;
  }
};

std::vector<Rgb> palette(int n, int seed) {
  std::vector<Rgb> m;
  for (int i = 0; i < n; i++) m.push_back({(i * 37 + seed) & 255, (i * 91 + 17) & 255, (i * 13 + seed * 5) & 255});
  return m;
}

int cut4(int v) { return v / 16 * 17; }

class IffTest : public ::testing::Test {
 protected:
  void TearDown() override { DEBUG = 0; }
  int load(const std::string &bytes, Record &rec) {
    std::string path = dir.file("t.iff");
    unlink(path.c_str());  // a new file: rewriting one in place waits for the disk
    write_file(path, bytes);
    return LoadIFF(path.c_str(), &rec);
  }
  std::string save(const std::string &name, const std::string &bytes) {
    std::string path = dir.file(name);
    write_file(path, bytes);
    return path;
  }
  // What netpbm's reader makes of a file.
  Picture netpbm(const std::string &file) {
    std::string ppm = pvtest::tool({"ilbmtoppm", save("peer.iff", file)});
    Picture p;
    int maxval = 0, n = 0;
    EXPECT_EQ(sscanf(ppm.c_str(), "P6 %d %d %d%n", &p.w, &p.h, &maxval, &n), 3);
    EXPECT_EQ(maxval, 255);
    p.rgb.assign(ppm.begin() + n + 1, ppm.end());
    return p;
  }
  TempDir dir;
};

// Components that are multiples of 17 survive the 4-bit cut.
Picture seventeens(int w, int h, int ncolors, unsigned seed) {
  Picture p = pvtest::colourPicture(w, h, ncolors, seed);
  for (unsigned char &c : p.rgb) c = static_cast<unsigned char>(cut4(c));
  return p;
}

TEST_F(IffTest, NetpbmPaletteAndTrueColourFilesTable) {
  Picture few = seventeens(37, 13, 30, 2);
  Picture any = pvtest::colourPicture(35, 11, 30, 3);
  Picture anyCut = any;
  for (unsigned char &c : anyCut.rgb) c = static_cast<unsigned char>(cut4(c));
  Picture full = pvtest::colourPicture(33, 9, 256, 4);
  for (size_t i = 0; i < full.rgb.size(); i++) full.rgb[i] = static_cast<unsigned char>(full.rgb[i] ^ (i * 11));
  struct Case {
    const char *name;
    const Picture *src;
    std::vector<std::string> options;
    const Picture *want;
    int type;
    const char *mode;
  } cases[] = {
      {"palette, compressed", &few, {}, &few, PIC8, "IFF ILBM"},
      {"palette, uncompressed", &few, {"-cmethod", "none"}, &few, PIC8, "IFF ILBM"},
      // netpbm keeps 8 bits; this reader cuts to 4.
      {"palette of any colours", &any, {}, &anyCut, PIC8, "IFF ILBM"},
      {"24 planes", &full, {"-24force"}, &full, PIC24, "24BIT ILBM"},
      {"24 planes, uncompressed", &full, {"-24force", "-cmethod", "none"}, &full, PIC24, "24BIT ILBM"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {"ppmtoilbm"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(save("src.ppm", c.src->ppm()));
    std::string file = pvtest::tool(argv);
    Record rec;
    ASSERT_EQ(load(file, rec), 1);
    EXPECT_EQ(rec.type, c.type);
    pvtest::expectSame(rec, *c.want);
    EXPECT_EQ(std::string(rec.fullDesc), std::string(c.mode) + " (" + std::to_string(file.size()) + " bytes)");
    EXPECT_EQ(std::string(rec.shortDesc), std::to_string(c.src->w) + "x" + std::to_string(c.src->h) + " ILBM.");
    EXPECT_EQ(rec.colorType, PV_FULLCOLOR);
    EXPECT_EQ(rec.saveFormat, PVS_NONE);
    EXPECT_EQ(rec.normw, c.src->w);
    EXPECT_EQ(rec.comment, nullptr);
  }
  std::string path = save("f.iff", pvtest::tool({"ppmtoilbm", save("src.ppm", few.ppm())}));
  EXPECT_EQ(ReadFileType(path.c_str()), PVF_IFF);
  Record rec;
  ASSERT_EQ(PVreadFile(path.c_str(), &rec), 1);
  pvtest::expectSame(rec, few);
}

// netpbm's HAM encoder loses colour (it changes one component a pixel), so
// its HAM files are checked against netpbm's reader, with the file's map
// cut to 4 bits first for HAM6 as this reader cuts it (netpbm keeps 8).
// The readers differ in how they widen a changed component: HAM6 shows a
// 4-bit v as v * 17 (netpbm v * 16 and a few); HAM8 keeps the component's
// two low bits (netpbm scales 6 bits). So the components are compared as
// the 4-bit (HAM6) or 6-bit (HAM8) values both readers decoded.
TEST_F(IffTest, NetpbmHamFilesTable) {
  Picture src = pvtest::colourPicture(45, 14, 256, 6);
  for (const char *option : {"-ham6", "-ham8"}) {
    SCOPED_TRACE(option);
    std::string file = pvtest::tool({"ppmtoilbm", option, save("h.ppm", src.ppm())});
    size_t cmap = file.find("CMAP");
    ASSERT_NE(cmap, std::string::npos);
    size_t len = static_cast<unsigned char>(file[cmap + 6]) << 8 | static_cast<unsigned char>(file[cmap + 7]);
    if (std::string(option) == "-ham6") {
      for (size_t i = cmap + 8; i < cmap + 8 + len; i++)
        file[i] = static_cast<char>(cut4(static_cast<unsigned char>(file[i])));
    }
    Record rec;
    ASSERT_EQ(load(file, rec), 1);
    EXPECT_EQ(rec.type, PIC24);
    bool ham8 = std::string(option) == "-ham8";
    EXPECT_EQ(std::string(rec.fullDesc),
              std::string(ham8 ? "HAM8 ILBM" : "HAM ILBM") + " (" + std::to_string(file.size()) + " bytes)");
    Picture peer = netpbm(file);
    ASSERT_EQ(peer.w, rec.width);
    ASSERT_EQ(peer.h, rec.height);
    auto same = [ham8](int ours, int netpbm) { return ham8 ? ours >> 2 == netpbm >> 2 : ours == (netpbm >> 4) * 17; };
    int bad = 0;
    for (int y = 0; y < peer.h; y++)
      for (int x = 0; x < peer.w; x++) {
        Rgb a = rec.at(x, y), b = peer.at(x, y);
        if (!(same(a.r, b.r) && same(a.g, b.g) && same(a.b, b.b)) && bad++ < 5)
          ADD_FAILURE() << x << "," << y << ": " << a << " netpbm " << b;
      }
    EXPECT_EQ(bad, 0);
  }
}

// Extra-Half-Brite: values 32 to 63 show entries 0 to 31 (cut to 4 bits)
// at half brightness; entry 31 of white gives 127, 127, 127.
TEST_F(IffTest, ExtraHalfBrite) {
  Ilbm f;
  f.w = 64, f.h = 3, f.planes = 6, f.compression = 1, f.camg = true, f.camgValue = 0x80;
  f.cmap = palette(32, 7);
  f.cmap[31] = {255, 255, 255};
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 64; x++) f.values.push_back(static_cast<std::uint32_t>((x + y) % 64));
  Record rec;
  ASSERT_EQ(load(f.bytes(), rec), 1);
  EXPECT_EQ(rec.type, PIC8);
  EXPECT_EQ(std::string(rec.fullDesc).rfind("EHB ILBM (", 0), 0u);
  for (int x = 0; x < 64; x++) {
    const Rgb &e = f.cmap[static_cast<size_t>(x % 32)];
    Rgb c{cut4(e.r), cut4(e.g), cut4(e.b)};
    if (x >= 32) c = {c.r >> 1, c.g >> 1, c.b >> 1};
    ASSERT_EQ(rec.at(x, 0), c) << x;
  }
  EXPECT_EQ(rec.at(63, 0), (Rgb{127, 127, 127}));
}

TEST_F(IffTest, ModesAndMapsTable) {
  auto file = [](int planes, bool camg, std::uint32_t mode, std::vector<std::uint32_t> values,
                 std::vector<Rgb> cmap) {
    Ilbm f;
    f.w = static_cast<int>(values.size()), f.h = 1, f.planes = planes, f.camg = camg, f.camgValue = mode;
    f.values = std::move(values);
    f.cmap = std::move(cmap);
    return f.bytes();
  };
  std::vector<Rgb> map = palette(64, 3);
  map[1] = {0x7f, 0x10, 0x20};
  map[5] = {0x11, 0x22, 0x33};
  map[6] = {0x12, 0x23, 0x31};
  struct Case {
    const char *name;
    std::string bytes;
    const char *mode;
    std::vector<Rgb> want;
  } cases[] = {
      {"5 planes with the HAM bit: a palette picture", file(5, true, 0x800, {1, 31}, map), "IFF ILBM",
       {{0x77, 0x11, 0x22}, {cut4(map[31].r), cut4(map[31].g), cut4(map[31].b)}}},
      {"6 planes, EHB and HAM bits: EHB", file(6, true, 0x880, {33}, map), "EHB ILBM", {{0x3b, 0x08, 0x11}}},
      {"6 planes without CAMG: a palette picture", file(6, false, 0, {40}, map), "IFF ILBM",
       {{cut4(map[40].r), cut4(map[40].g), cut4(map[40].b)}}},
      // HAM: 0x2f sets red to 15 * 17 and keeps green and blue from the left.
      {"HAM", file(6, true, 0x800, {5, 0x2f, 0x1a, 0x33, 1}, map), "HAM ILBM",
       {{0x11, 0x22, 0x33}, {255, 0x22, 0x33}, {255, 0x22, 0xaa}, {255, 0x33, 0xaa}, {0x77, 0x11, 0x22}}},
      // HAM8: 0xff sets green to 63 * 4 plus green's low two bits (0x23: 3).
      {"HAM8", file(8, true, 0x800, {6, 0xff, 0x81, 1}, map), "HAM8 ILBM",
       {{0x12, 0x23, 0x31}, {0x12, 255, 0x31}, {0x06, 255, 0x31}, {0x7f, 0x10, 0x20}}},
      {"8 planes without the HAM bit", file(8, true, 0x4, {1}, map), "IFF ILBM", {{0x77, 0x11, 0x22}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Record rec;
    ASSERT_EQ(load(c.bytes, rec), 1);
    EXPECT_EQ(std::string(rec.fullDesc).rfind(std::string(c.mode) + " (", 0), 0u) << rec.fullDesc;
    for (size_t x = 0; x < c.want.size(); x++) EXPECT_EQ(rec.at(static_cast<int>(x), 0), c.want[x]) << x;
  }
}

// Every row of a HAM picture starts from entry 0.
TEST_F(IffTest, HamRowsStartFromEntryZero) {
  Ilbm f;
  f.w = 2, f.h = 2, f.planes = 6, f.camg = true, f.camgValue = 0x800;
  f.cmap = {{0x11, 0x22, 0x33}};
  f.values = {0x2f, 0x20, 0x1f, 0x30};
  Record rec;
  ASSERT_EQ(load(f.bytes(), rec), 1);
  EXPECT_EQ(rec.at(0, 0), (Rgb{255, 0x22, 0x33}));
  EXPECT_EQ(rec.at(1, 0), (Rgb{0, 0x22, 0x33}));
  EXPECT_EQ(rec.at(0, 1), (Rgb{0x11, 0x22, 255}));
  EXPECT_EQ(rec.at(1, 1), (Rgb{0x11, 0, 255}));
}

TEST_F(IffTest, ChunksTable) {
  Ilbm base;
  base.w = 3, base.h = 2, base.planes = 2;
  base.values = {0, 1, 2, 3, 2, 1};
  base.cmap = {{0, 0, 0}, {0x11, 0x22, 0x33}, {0x44, 0x55, 0x66}, {0x77, 0x88, 0x99}};
  auto expectBase = [](const Record &rec) {
    EXPECT_EQ(rec.at(1, 0), (Rgb{0x11, 0x22, 0x33}));
    EXPECT_EQ(rec.at(0, 1), (Rgb{0x77, 0x88, 0x99}));
    EXPECT_EQ(rec.at(1, 1), (Rgb{0x44, 0x55, 0x66}));
    EXPECT_EQ(rec.at(2, 1), (Rgb{0x11, 0x22, 0x33}));
  };
  // An odd-length chunk has its pad byte; the walk stays in step.
  {
    Ilbm f = base;
    f.extra = chunk("ANNO", "odd");
    Record rec;
    ASSERT_EQ(load(f.bytes(), rec), 1);
    expectBase(rec);
  }
  // A CMAP of 7 bytes holds two entries.
  {
    Ilbm f = base;
    f.cmap.clear();
    std::string cm = std::string("\x00\x00\x00\x11\x22\x33\x44", 7);
    std::string s = Ilbm::form(f.bmhd() + chunk("CMAP", cm) + f.bodyChunk());
    Record rec;
    ASSERT_EQ(load(s, rec), 1);
    EXPECT_EQ(rec.at(1, 0), (Rgb{0x11, 0x22, 0x33}));
    EXPECT_EQ(rec.at(0, 1), (Rgb{0, 0, 0}));
  }
  // Compression 2 reads the BODY as it stands.
  {
    Ilbm f = base;
    f.compression = 2;
    Record rec;
    ASSERT_EQ(load(f.bytes(), rec), 1);
    expectBase(rec);
  }
  // A CMAP after the BODY is not read.
  {
    Ilbm f = base;
    std::string s = Ilbm::form(f.bmhd() + f.cmapChunk() + f.bodyChunk() +
                               chunk("CMAP", std::string(12, '\x7f')));
    Record rec;
    ASSERT_EQ(load(s, rec), 1);
    expectBase(rec);
  }
  // A BODY before the BMHD, or no BODY: no picture, no message.
  for (const std::string &s : {Ilbm::form(base.bodyChunk() + base.bmhd() + base.cmapChunk()),
                               Ilbm::form(base.bmhd() + base.cmapChunk())}) {
    DEBUG = 1;
    SetISTR(1, nullptr);
    Record rec;
    EXPECT_EQ(load(s, rec), 0);
    DEBUG = 0;
    EXPECT_EQ(rec.pixels, nullptr);
    EXPECT_STREQ(GetISTR(1), "");
  }
}

// Lengths are held to the file: a BODY that claims more than the file has
// reads its missing rows as 0; a ByteRun1 stream of no-op bytes ends at
// the end of the file; a chunk claiming 4 GB ends the walk.
TEST_F(IffTest, LengthsHeldToTheFile) {
  Ilbm f;
  f.w = 16, f.h = 4, f.planes = 1;
  f.values.assign(64, 1);
  f.cmap = {{0, 0, 0}, {0xff, 0xff, 0xff}};
  std::string whole = f.bmhd() + f.cmapChunk();
  std::string body = f.planeData();
  {
    Record rec;
    ASSERT_EQ(load(Ilbm::form(whole + chunk("BODY", body.substr(0, 4), 8)), rec), 1);
    EXPECT_EQ(rec.at(0, 1), (Rgb{255, 255, 255}));
    EXPECT_EQ(rec.at(0, 2), (Rgb{0, 0, 0}));
  }
  {
    f.compression = 1;
    std::string s = Ilbm::form(f.bmhd() + f.cmapChunk() + chunk("BODY", std::string(64, '\x80'), 1000));
    Record rec;
    ASSERT_EQ(load(s, rec), 1);
    EXPECT_EQ(rec.at(0, 0), (Rgb{0, 0, 0}));
  }
  {
    Record rec;
    EXPECT_EQ(load(Ilbm::form(whole + chunk("ANNO", "x", 0xfffffff0) + chunk("BODY", body)), rec), 0);
  }
  // More planes than a 24-bit picture: refused.
  {
    Ilbm deep;
    deep.w = 2, deep.h = 1, deep.planes = 25;
    deep.values = {0, 1};
    Record rec;
    EXPECT_EQ(load(deep.bytes(), rec), 0);
    EXPECT_EQ(rec.pixels, nullptr);
  }
}

TEST_F(IffTest, TruncatedAtEveryOffset) {
  Picture p = seventeens(11, 6, 12, 8);
  for (const char *option : {"-ham6", "-cmethod"}) {
    std::vector<std::string> argv = {"ppmtoilbm", option};
    if (std::string(option) == "-cmethod") argv.push_back("none");
    argv.push_back(save("t.ppm", p.ppm()));
    std::string full = pvtest::tool(argv);
    size_t body = full.find("BODY");
    ASSERT_NE(body, std::string::npos);
    for (size_t n = 0; n < full.size(); n++) {
      Record rec;
      int r = load(full.substr(0, n), rec);
      EXPECT_EQ(r, n >= body + 8 ? 1 : 0) << n;
      if (!r) {
        EXPECT_EQ(rec.pixels, nullptr);
      }
    }
  }
}

}  // namespace
