// The pvtool program against the peers that share its file format: netpbm
// for turns, mirrors, cuts and named XPM colours, ImageMagick for padding,
// and the counts of colours the reductions leave; and what it says when it
// refuses.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/lib/Pv/pvtest.h"

namespace {

using pvtest::tool;
using testkit::TempDir;

struct Ppm {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  bool operator==(const Ppm &o) const { return w == o.w && h == o.h && rgb == o.rgb; }
};

// One number of a header after blanks, and the blank that ends it. At most
// 7 digits: a side of ten million pixels is already no picture of these
// tests, and the sizes are multiplied afterwards.
bool headerNumber(const std::string &bytes, size_t &pos, int *v) {
  while (pos < bytes.size() && isspace(static_cast<unsigned char>(bytes[pos]))) ++pos;
  const size_t start = pos;
  int n = 0;
  while (pos < bytes.size() && pos - start < 8 && isdigit(static_cast<unsigned char>(bytes[pos])))
    n = n * 10 + (bytes[pos++] - '0');
  if (pos == start || pos - start > 7 || pos >= bytes.size() || !isspace(static_cast<unsigned char>(bytes[pos])))
    return false;
  *v = n;
  return true;
}

// A raw PBM, PGM (maxval 255) or PPM (maxval 255) as its pixels' colours,
// as netpbm, ImageMagick and pvtool write them: bits 1 black, grey levels
// on all three. With `ppmOnly` only a PPM is taken. Anything else (a peer
// that printed something unexpected) fails the test, saying what it was,
// and gives no picture.
Ppm parsePnm(const std::string &bytes, bool ppmOnly) {
  auto bad = [&](const char *why) {
    std::string head = bytes.substr(0, 40);
    for (char &c : head)
      if (!isprint(static_cast<unsigned char>(c))) c = '.';
    ADD_FAILURE() << "not a raw " << (ppmOnly ? "PPM" : "PBM, PGM or PPM") << ": " << why << " (" << bytes.size()
                  << " bytes: \"" << head << "\")";
    return Ppm{};
  };
  const char kind = bytes.size() >= 2 && bytes[0] == 'P' ? bytes[1] : 0;
  if (kind != '6' && (ppmOnly || (kind != '4' && kind != '5'))) return bad("no magic number");
  size_t pos = 2;
  int w, h, maxval = 1;
  if (!headerNumber(bytes, pos, &w) || !headerNumber(bytes, pos, &h) || w < 1 || h < 1)
    return bad("no size");
  if (kind != '4' && (!headerNumber(bytes, pos, &maxval) || maxval != 255)) return bad("maxval not 255");
  ++pos;  // the one blank after the header
  const size_t row = kind == '4' ? (static_cast<size_t>(w) + 7) / 8 : static_cast<size_t>(w) * (kind == '6' ? 3 : 1);
  if (bytes.size() - pos != row * static_cast<size_t>(h)) return bad("pixel bytes do not match the size");
  Ppm p;
  p.w = w;
  p.h = h;
  if (kind == '6') {
    p.rgb.assign(bytes.begin() + static_cast<long>(pos), bytes.end());
    return p;
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char *r = reinterpret_cast<const unsigned char *>(bytes.data()) + pos + y * row;
      const unsigned char v = kind == '4' ? ((r[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255) : r[x];
      p.rgb.insert(p.rgb.end(), 3, v);
    }
  return p;
}
Ppm parse(const std::string &bytes) { return parsePnm(bytes, true); }
Ppm parseAny(const std::string &bytes) { return parsePnm(bytes, false); }

// What a peer prints is checked before it is believed: anything but a raw
// picture fails the test with a message instead of throwing out of it.
TEST(PeerOutput, MalformedPicturesFailWithAMessage) {
  using namespace std::literals;
  static const struct {
    std::string_view bytes;
    bool any;  // read as PBM, PGM or PPM, else as PPM only
  } cases[] = {
      {""sv, false},
      {"convert: no decode delegate\n"sv, false},
      {"P6\nabc 4\n255\n"sv, false},                   // width not a number
      {"P6\n99999999999 1\n255\n"sv, false},           // width past every int
      {"P6\n2 2\n255\nabc"sv, false},                  // fewer pixel bytes than the size
      {"P6\n1 1\n65535\n\0\0\0\0\0\0"sv, false},        // two-byte samples
      {"P6\n-1 1\n255\n"sv, false},
      {"P5\n1 1\n255\n\0"sv, false},                   // a greymap where a pixmap is wanted
      {"P5\n3 x\n255\n"sv, true},
      {"P5\n99999999 99999999\n255\n"sv, true},        // sizes past the cap
      {"P4\n9"sv, true},                                // no height
      {"P4\n9 1\n\xff"sv, true},                        // a 9-pixel row takes two bytes
  };
  static std::string text;
  static bool any;
  for (const auto &c : cases) {
    text = c.bytes;
    any = c.any;
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ((any ? parseAny(text) : parse(text)).w, 0), "not a raw");
  }
  // Control: what the peers do write is read.
  const Ppm bits = parseAny(std::string("P4\n9 1\n\x80\x80"sv));
  ASSERT_EQ(bits.w, 9);
  EXPECT_EQ(bits.rgb[0], 0);
  EXPECT_EQ(bits.rgb[3], 255);
  EXPECT_EQ(bits.rgb[24], 0);
  EXPECT_EQ(parse(std::string("P6\n1 1\n255\n\1\2\3"sv)).rgb, (std::vector<unsigned char>{1, 2, 3}));
}

// An operation of pvtool (its arguments after IN OUT) and the netpbm
// program and options that must give the same picture (IN last); a
// bordered one is done on the picture with a border of black.
struct CutOp {
  std::vector<std::string> args, peer;
  bool bordered = false;
};

class PvTool : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new TempDir;
    src = dir->file("src.ppm");
    tool({"convert", "-seed", "1", "-size", "61x43", "plasma:fractal", "-depth", "8", src});
    gif = dir->file("src.gif");
    std::string q = tool({"pnmquant", "200", src});
    testkit::write_file(dir->file("q.ppm"), q);
    testkit::write_file(gif, tool({"ppmtogif", dir->file("q.ppm")}));
  }
  static void TearDownTestSuite() { delete dir; }

  testkit::RunResult pvtool(std::vector<std::string> args) {
    args.insert(args.begin(), testkit::env("PVTOOL_BIN"));
    return testkit::run(args, "", {}, 120);
  }
  // Runs pvtool and gives its output picture (the test fails on a failure).
  Ppm out(const std::vector<std::string> &args) {
    std::vector<std::string> a = args;
    a.insert(a.begin() + 1, dir->file("out.ppm"));
    testkit::RunResult r = pvtool(a);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    Ppm p = parse(testkit::read_file(dir->file("out.ppm")));
    EXPECT_GT(p.w, 0) << "no picture written";
    return p;
  }
  static Ppm peer(const std::vector<std::string> &argv) {
    Ppm p = parse(tool(argv));
    EXPECT_GT(p.w, 0) << argv[0] << " gave no picture";
    return p;
  }

  void checkKinds(const std::string &base, const std::string &tag, const std::vector<CutOp> &ops);

  static TempDir *dir;
  static std::string src, gif;
};
TempDir *PvTool::dir;
std::string PvTool::src, PvTool::gif;

TEST_F(PvTool, TurnsAndMirrorsAgreeWithPamflip) {
  struct Case {
    std::vector<std::string> op;
    const char *flag;
  } cases[] = {{{"rotate", "cw"}, "-cw"}, {{"rotate", "ccw"}, "-ccw"}, {{"flip", "lr"}, "-lr"}, {{"flip", "tb"}, "-tb"}};
  for (const std::string &in : {src, gif}) {
    for (const Case &c : cases) {
      std::vector<std::string> a = {in, c.op[0], c.op[1]};
      Ppm got = out(a);
      Ppm want = in == src ? peer({"pamflip", c.flag, src}) : parse(tool({"pamflip", c.flag, dir->file("q.ppm")}));
      EXPECT_TRUE(got == want) << in << " " << c.op[0] << " " << c.op[1];
    }
  }
}

TEST_F(PvTool, CropAndSubAgreeWithPamcut) {
  struct Case {
    int x, y, w, h;
  } cases[] = {{0, 0, 61, 43}, {5, 7, 20, 11}, {60, 42, 1, 1}, {13, 0, 48, 43}};
  for (const Case &c : cases) {
    const std::vector<std::string> rect = {std::to_string(c.x), std::to_string(c.y), std::to_string(c.w),
                                           std::to_string(c.h)};
    const Ppm want = peer({"pamcut", "-left", rect[0], "-top", rect[1], "-width", rect[2], "-height", rect[3], src});
    EXPECT_TRUE(out({src, "crop", rect[0], rect[1], rect[2], rect[3]}) == want) << rect[0] << "," << rect[1];
    EXPECT_TRUE(out({src, "sub", rect[0], rect[1], rect[2], rect[3]}) == want) << rect[0] << "," << rect[1];
  }
  // Crop clamps; the sub-picture refuses.
  const Ppm corner = out({src, "crop", "-3", "-3", "0", "0"});
  EXPECT_TRUE(corner == peer({"pamcut", "-left", "0", "-top", "0", "-width", "1", "-height", "1", src}));
  const Ppm edge = out({src, "crop", "50", "40", "100", "100"});
  EXPECT_EQ(edge.w, 11);
  EXPECT_EQ(edge.h, 3);
  testkit::RunResult r = pvtool({src, dir->file("bad.ppm"), "sub", "50", "40", "100", "100"});
  EXPECT_NE(r.status, 0);
  EXPECT_FALSE(testkit::file_exists(dir->file("bad.ppm")));
}

TEST_F(PvTool, PadAgreesWithComposite) {
  for (const std::string colour : {"255,0,0", "0 0 255", "0x00ff00", "yellow"}) {
    const Ppm got = out({src, "pad", "solid", colour, "101", "73", "100", "0"});
    std::string im = colour == "255,0,0" ? "rgb(255,0,0)" : colour == "0 0 255" ? "rgb(0,0,255)"
                     : colour == "0x00ff00" ? "rgb(0,255,0)" : "yellow";
    const Ppm want = peer({"convert", "-size", "101x73", "xc:" + im, src, "-gravity", "center", "-composite", "-depth",
                           "8", "ppm:-"});
    EXPECT_TRUE(got == want) << colour;
  }
  // A canvas smaller than the picture crops it in the middle.
  const Ppm small = out({src, "pad", "solid", "0,0,0", "21", "13", "100", "0"});
  EXPECT_TRUE(small == peer({"pamcut", "-left", "20", "-top", "15", "-width", "21", "-height", "13", src}));
  // A generated background and a picture file as canvas.
  const Ppm gen = out({src, "pad", "gen", "solid 10,20,30", "81", "63", "100", "0"});
  const Ppm genwant = peer({"convert", "-size", "81x63", "xc:rgb(10,20,30)", src, "-gravity", "center",
                            "-composite", "-depth", "8", "ppm:-"});
  EXPECT_TRUE(gen == genwant);
  testkit::write_file(dir->file("canvas.ppm"), tool({"ppmmake", "rgb:40/50/60", "71", "53"}));
  const Ppm file = out({src, "pad", "file", dir->file("canvas.ppm"), "0", "0", "100", "0"});
  EXPECT_TRUE(file == peer({"convert", dir->file("canvas.ppm"), src, "-gravity", "center", "-composite", "-depth", "8",
                            "ppm:-"}));
  for (const char *bad : {"solid red > x", "-g 3x3"}) {
    testkit::RunResult r = pvtool({src, dir->file("bad.ppm"), "pad", "gen", bad, "80", "60", "100", "0"});
    EXPECT_NE(r.status, 0) << bad;
  }
  EXPECT_NE(pvtool({src, dir->file("bad.ppm"), "pad", "solid", "256,0,0", "80", "60", "100", "0"}).status, 0);
  EXPECT_NE(pvtool({src, dir->file("bad.ppm"), "pad", "solid", "red", "61", "43", "100", "0"}).status, 0);
}

TEST_F(PvTool, AutoCropOfBorderedGif) {
  std::string inner = dir->file("inner.ppm");
  testkit::write_file(inner, tool({"pnmquant", "100", src}));
  std::string bordered = dir->file("bordered.gif");
  tool({"convert", inner, "-bordercolor", "rgb(10,200,30)", "-border", "7x5", bordered});
  EXPECT_TRUE(out({bordered, "autocrop"}) == parse(testkit::read_file(inner)));
}

// Cuts, pads and the auto-crop of every kind of picture made from `base`
// against pamcut, pnmpad and pnmcrop. Raw PBM, PGM and PPM files are read
// in place a block of rows at a time, the others (plain PNM, GIF) loaded
// whole: both must give the same bytes.
void PvTool::checkKinds(const std::string &base, const std::string &tag, const std::vector<CutOp> &ops) {
  auto file = [&](const std::string &name, const std::string &bytes) {
    testkit::write_file(dir->file(tag + name), bytes);
    return dir->file(tag + name);
  };
  auto bordered = [&](const std::string &name, const std::string &in) {
    return file(name, tool({"pnmpad", "-black", "-left=3", "-right=5", "-top=2", "-bottom=4", in}));
  };
  const std::string pgm = file("k.pgm", tool({"ppmtopgm", base}));
  const std::string pbm = file("k.pbm", tool({"pgmtopbm", "-threshold", pgm}));
  const std::string dim = file("k100.ppm", tool({"pamdepth", "100", base}));  // samples scaled when read
  const std::string q = file("q.ppm", tool({"pnmquant", "200", base}));
  struct Kind {
    std::string raw, plain;  // the same picture; plain empty: no second form
    std::string peerIn;      // what netpbm cuts (empty: its output is not compared, only the two forms)
    std::string rawBordered, plainBordered, peerBordered;
  };
  std::vector<Kind> kinds;
  for (const std::string &in : {base, pgm, pbm, dim}) {
    const std::string n = std::to_string(kinds.size());
    Kind k;
    k.raw = in;
    k.plain = file("plain" + n, tool({"pnmtoplainpnm", in}));
    k.peerIn = in == dim ? "" : in;
    k.rawBordered = bordered("b" + n, in);
    k.plainBordered = file("pb" + n, tool({"pnmtoplainpnm", k.rawBordered}));
    k.peerBordered = in == dim ? "" : k.rawBordered;
    kinds.push_back(k);
  }
  kinds.push_back({file("k.gif", tool({"ppmtogif", q})), "", q,
                   file("b.gif", tool({"ppmtogif", bordered("bq.ppm", q)})), "", dir->file(tag + "bq.ppm")});
  for (const Kind &k : kinds) {
    for (const CutOp &op : ops) {
      const std::string in = op.bordered ? k.rawBordered : k.raw;
      SCOPED_TRACE(in + " " + op.args[0] + " " + (op.args.size() > 2 ? op.args[2] + " " + op.args[3] : ""));
      auto args = [&](const std::string &from) {
        std::vector<std::string> a = {from};
        a.insert(a.end(), op.args.begin(), op.args.end());
        return a;
      };
      const Ppm got = out(args(in));
      const std::string plain = op.bordered ? k.plainBordered : k.plain;
      if (!plain.empty()) {
        EXPECT_TRUE(got == out(args(plain))) << "read whole";
      }
      const std::string peerIn = op.bordered ? k.peerBordered : k.peerIn;
      if (peerIn.empty()) continue;
      std::vector<std::string> p = op.peer;
      p.push_back(peerIn);
      const Ppm want = parseAny(tool(p));
      ASSERT_GT(want.w, 0) << p[0];
      EXPECT_TRUE(got == want) << p[0] << " " << got.w << "x" << got.h << " against " << want.w << "x" << want.h;
    }
  }
}

// Odd widths; a raw bitmap row ends inside a byte.
TEST_F(PvTool, CutsPadsAndAutoCropAgreeWithNetpbmOnEveryKind) {
  checkKinds(src, "k", {
      {{"crop", "5", "7", "20", "11"}, {"pamcut", "-left=5", "-top=7", "-width=20", "-height=11"}},
      {{"crop", "-3", "40", "100", "100"}, {"pamcut", "-left=0", "-top=40", "-width=61", "-height=3"}},
      {{"sub", "13", "0", "48", "43"}, {"pamcut", "-left=13", "-top=0", "-width=48", "-height=43"}},
      {{"sub", "60", "42", "1", "1"}, {"pamcut", "-left=60", "-top=42", "-width=1", "-height=1"}},
      // The picture centred, the odd pixel of the margins right and below.
      {{"pad", "solid", "0,0,0", "101", "74", "100", "0"},
       {"pnmpad", "-black", "-left=20", "-right=20", "-top=15", "-bottom=16"}},
      {{"pad", "solid", "white", "66", "50", "100", "0"},
       {"pnmpad", "-white", "-left=2", "-right=3", "-top=3", "-bottom=4"}},
      {{"pad", "solid", "0,0,0", "21", "13", "100", "0"}, {"pamcut", "-left=20", "-top=15", "-width=21", "-height=13"}},
      {{"pad", "solid", "0,0,0", "61", "20", "100", "0"}, {"pamcut", "-left=0", "-top=11", "-width=61", "-height=20"}},
      {{"autocrop"}, {"pnmcrop"}, true},
  });
}

// Pictures of many blocks of rows: the rows are read forwards and, for the
// auto-crop's bottom border, backwards.
TEST_F(PvTool, CutsPadsAndAutoCropOfLargePicturesAgreeWithNetpbm) {
  const std::string large = dir->file("large.ppm");
  testkit::write_file(large, tool({"pnmtile", "1001", "701", src}));
  checkKinds(large, "L", {
      {{"crop", "13", "600", "977", "99"}, {"pamcut", "-left=13", "-top=600", "-width=977", "-height=99"}},
      {{"sub", "0", "5", "1001", "690"}, {"pamcut", "-left=0", "-top=5", "-width=1001", "-height=690"}},
      {{"pad", "solid", "0,0,0", "1010", "705", "100", "0"},
       {"pnmpad", "-black", "-left=4", "-right=5", "-top=2", "-bottom=2"}},
      {{"autocrop"}, {"pnmcrop"}, true},
  });
}

// Blended pads, made a row at a time, against the same pads made on a
// whole canvas (the generator's solid background is pasted on whole). An
// 8-bit picture's pad is reduced to 8 bits, exactly when few colours come
// out (here any mode on a grey picture); with more than 256 the reduction
// takes over.
TEST_F(PvTool, BlendedPadsAgreeWithAWholeCanvas) {
  const std::string pgm = dir->file("blend.pgm"), ramp = dir->file("ramp.pgm");
  testkit::write_file(pgm, tool({"ppmtopgm", src}));
  testkit::write_file(ramp, tool({"pgmramp", "-lr", "256", "9"}));
  struct Case {
    std::string in, colour, opacity, mode;
  } cases[] = {
      {src, "200,40,90", "60", "0"}, {src, "10,200,30", "100", "1"}, {src, "10,200,30", "35", "2"},
      {src, "90,90,200", "70", "3"}, {gif, "200,40,90", "50", "0"},  {gif, "10,200,30", "80", "2"},
      {pgm, "200,40,90", "60", "0"}, {pgm, "90,90,200", "40", "3"},  {ramp, "255,0,0", "100", "0"},
      {ramp, "255,0,0", "50", "0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in + " " + c.colour + " " + c.opacity + " " + c.mode);
    const Ppm rows = out({c.in, "pad", "solid", c.colour, "301", "58", c.opacity, c.mode});
    const Ppm whole = out({c.in, "pad", "gen", "solid " + c.colour, "301", "58", c.opacity, c.mode});
    EXPECT_EQ(rows.w, 301);
    EXPECT_TRUE(rows == whole);
  }
}

TEST_F(PvTool, ReductionsKeepTo256Colours) {
  std::string big = dir->file("big.ppm");
  tool({"convert", "-seed", "2", "-size", "200x150", "plasma:fractal", "-depth", "8", big});
  std::set<int> palette;
  const int levels[8] = {0, 36, 73, 109, 146, 182, 219, 255}, blues[4] = {0, 85, 170, 255};
  for (int i = 0; i < 256; ++i) palette.insert((levels[i >> 5] << 16) | (levels[(i >> 2) & 7] << 8) | blues[i & 3]);
  for (const char *m : {"quick", "best", "slow"}) {
    for (const auto &[n, most] : {std::pair<const char *, size_t>{"256", 256}, {"16", 16}}) {
      const Ppm p = out({big, m, n});
      ASSERT_EQ(p.w, 200) << m;
      std::set<int> colours;
      for (size_t i = 0; i < p.rgb.size(); i += 3) colours.insert((p.rgb[i] << 16) | (p.rgb[i + 1] << 8) | p.rgb[i + 2]);
      if (std::string(m) == "quick") {
        for (int c : colours) ASSERT_TRUE(palette.count(c)) << std::hex << c;
      } else {
        EXPECT_LE(colours.size(), most) << m << " " << n;
      }
      EXPECT_LE(colours.size(), 256u);
      EXPECT_GT(colours.size(), 8u) << m << " " << n;
    }
  }
  // Few colours stay exactly as they are, whatever the method.
  const Ppm few = out({gif, "slow", "256"});
  EXPECT_TRUE(few == parse(testkit::read_file(dir->file("q.ppm"))));
  EXPECT_TRUE(out({gif, "to24"}) == parse(testkit::read_file(dir->file("q.ppm"))));
}

// Widening to 24 bits against each format's own reader, on a picture of
// some 60,000 pixels (an 8-bit picture is widened a block at a time as it
// is written): colour-mapped, grey, bitmap and compress-format files.
TEST_F(PvTool, WideningAgreesWithTheFormatsReaders) {
  const std::string tiled = dir->file("tiled.ppm");
  testkit::write_file(tiled, tool({"pnmtile", "301", "203", dir->file("q.ppm")}));
  auto file = [&](const std::string &name, const std::string &bytes) {
    testkit::write_file(dir->file(name), bytes);
    return dir->file(name);
  };
  const std::string pgm = file("t.pgm", tool({"ppmtopgm", tiled}));
  const std::string pbm = file("t.pbm", tool({"pgmtopbm", "-threshold", pgm}));
  struct Case {
    std::string file;
    std::vector<std::vector<std::string>> reader;  // each step reads the last one's output ("IN")
  } cases[] = {
      {file("t.gif", tool({"ppmtogif", tiled})), {{"giftopnm", "IN"}}},
      {file("t.bmp", tool({"ppmtobmp", "-bpp", "8", tiled})), {{"bmptopnm", "IN"}}},
      {file("t.xwd", tool({"pnmtoxwd", tiled})), {{"xwdtopnm", "IN"}, {"pamdepth", "255", "IN"}}},
      {file("t.ras", tool({"pnmtorast", tiled})), {{"rasttopnm", "IN"}}},
      {pgm, {{"pgmtoppm", "white", "IN"}}},
      {pbm, {{"pamdepth", "255", "IN"}, {"pgmtoppm", "white", "IN"}}},
      {file("t.ppm.Z", tool({"compress", "-c", tiled})), {{"cat", tiled}}},
      // JPEG rows go to the output as they are decoded.
      {file("t.jpg", tool({"cjpeg", tiled})), {{"djpeg", "-pnm", "IN"}}},
      {file("g.jpg", tool({"cjpeg", "-grayscale", tiled})), {{"djpeg", "-rgb", "-pnm", "IN"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    std::string in = c.file;
    for (std::vector<std::string> step : c.reader) {
      for (std::string &a : step)
        if (a == "IN") a = in;
      in = file("step", tool(step));
    }
    EXPECT_TRUE(out({c.file, "to24"}) == parse(testkit::read_file(in)));
  }
  // An 8-bit cut is widened as it is written too.
  EXPECT_TRUE(out({cases[0].file, "crop", "3", "5", "290", "190"}) ==
              peer({"pamcut", "-left", "3", "-top", "5", "-width", "290", "-height", "190", tiled}));
}

TEST_F(PvTool, InvertAndRefusals) {
  // A JPEG whose data end inside its header.
  testkit::write_file(dir->file("bad.jpg"), tool({"cjpeg", src}).substr(0, 40));
  const Ppm inv = out({src, "invert"});
  const Ppm want = peer({"pnminvert", src});
  EXPECT_TRUE(inv == want);
  for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{
           {src, "o.ppm", "rotate", "up"},
           {src, "o.ppm", "crop", "1", "2", "x", "4"},
           {src, "o.ppm", "nosuch"},
           {src, "o.ppm"},
           {dir->file("missing.ppm"), "o.ppm", "invert"},
           {dir->file("bad.jpg"), "o.ppm", "to24"},
       }) {
    bad[1] = dir->file(bad[1]);
    EXPECT_NE(pvtool(bad).status, 0) << bad.back();
    EXPECT_FALSE(testkit::file_exists(dir->file("o.ppm")));
  }
}

// ppmtoxpm names the colours of the X colour database (netpbm told to use
// that one, not its own); pvtool reads them without a display exactly as
// xpmtoppm does.
TEST_F(PvTool, NamedXpmColoursAgreeWithXpmtoppm) {
  const std::string rgbdef = "RGBDEF=/usr/share/X11/rgb.txt";
  if (!testkit::file_exists("/usr/share/X11/rgb.txt")) GTEST_SKIP() << "no X colour database";
  // Named colours (red, navy, white, gold, a grey) and one without a name.
  std::string ppm = "P3\n6 2\n255\n255 0 0  0 0 128  255 255 255  255 215 0  127 127 127  1 2 3\n";
  ppm += "0 0 128  255 0 0  1 2 3  255 215 0  255 255 255  127 127 127\n";
  testkit::write_file(dir->file("named.ppm"), ppm);
  testkit::RunResult x = testkit::run({pvtest::which("ppmtoxpm"), dir->file("named.ppm")}, "", {rgbdef}, 60);
  ASSERT_EQ(x.status, 0) << x.err;
  ASSERT_NE(x.out.find(" c navy"), std::string::npos) << x.out;
  testkit::write_file(dir->file("named.xpm"), x.out);
  testkit::RunResult peerOut = testkit::run({pvtest::which("xpmtoppm"), dir->file("named.xpm")}, "", {rgbdef}, 60);
  ASSERT_EQ(peerOut.status, 0) << peerOut.err;
  const Ppm want = parse(peerOut.out);
  ASSERT_EQ(want.w, 6);
  EXPECT_TRUE(out({dir->file("named.xpm"), "to24"}) == want);
}

TEST_F(PvTool, ItsMessages) {
  testkit::RunResult u = pvtool({});
  EXPECT_EQ(u.status, 2);
  for (const char *said : {"always as a raw PPM", "TEXT is the canvas colour", "OPACITY 0..100", "MODE: 0 RGB",
                           "fixed\n                 256-colour cube", "whatever N"})
    EXPECT_NE(u.err.find(said), std::string::npos) << said << "\n" << u.err;

  testkit::write_file(dir->file("notes.txt"), "not a picture\n");
  testkit::write_file(dir->file("bad.xpm"), "/* XPM */\nstatic char *x[] = {\n\"1 1 0 1\",\n};\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{src, dir->file("o.ppm"), "sub", "50", "40", "100", "100"}, 1,
       "pvtool: sub: the rectangle 50,40 100x100 does not lie inside the 61x43 picture\n"},
      {{dir->file("notes.txt"), dir->file("o.ppm"), "to24"}, 2,
       "pvtool: Couldn't load file 'notes.txt': not a picture format I know.\n"},
      {{dir->file("bad.xpm"), dir->file("o.ppm"), "to24"}, 2,
       "pvtool: Couldn't load file 'bad.xpm': No colours in Xpm?.\n"},  // the reader's own reason
      {{dir->file("missing.ppm"), dir->file("o.ppm"), "to24"}, 2,
       "pvtool: Can't open file '" + dir->file("missing.ppm") + "' No such file or directory.\n"},
      {{src, dir->file("o.ppm"), "pad", "solid", "red", "61", "43", "100", "0"}, 1,
       "pvtool: Padding to same size as pic while fully opaque has no effect.\n"},
  };
  for (const Case &c : cases) {
    testkit::RunResult r = pvtool(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[2];
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "") << "no buttons on standard output";
    EXPECT_FALSE(testkit::file_exists(dir->file("o.ppm")));
  }

  // A command line it cannot take: what was wrong comes first, the usage after.
  const std::string o = dir->file("o.ppm");
  struct Fault {
    std::vector<std::string> args;
    std::string first;
  } faults[] = {
      {{src, o, "nosuch"}, "pvtool: unknown operation 'nosuch'"},
      {{src, o, "rotate", "up"}, "pvtool: rotate takes cw|ccw first, not 'up'"},
      {{src, o, "crop", "1", "2", "x", "4"}, "pvtool: crop: 'x' is not a whole number"},
      {{src, o, "crop", "1"}, "pvtool: crop takes 4 arguments (X Y W H), but 1 was given"},
      {{src, o, "invert", "now"}, "pvtool: invert takes no arguments, but 1 was given"},
      {{src, o, "invert", "now", "then"}, "pvtool: invert takes no arguments, but 2 were given"},
      // Numbers outside what an operation can mean are refused like a wrong word.
      {{src, o, "best", "0"}, "pvtool: best: N is 1..256, not 0"},
      {{src, o, "best", "1000"}, "pvtool: best: N is 1..256, not 1000"},
      {{src, o, "quick", "-3"}, "pvtool: quick: N is 1..256, not -3"},
      {{src, o, "slow", "257"}, "pvtool: slow: N is 1..256, not 257"},
      {{src, o, "pad", "solid", "red", "90", "90", "150", "0"}, "pvtool: pad: OPACITY is 0..100, not 150"},
      {{src, o, "pad", "solid", "red", "90", "90", "-5", "0"}, "pvtool: pad: OPACITY is 0..100, not -5"},
      {{src, o, "pad", "solid", "red", "90", "90", "50", "7"}, "pvtool: pad: MODE is 0..3, not 7"},
      {{src, o, "pad", "solid", "red", "0", "90", "50", "0"}, "pvtool: pad: W is 1..32767, not 0"},
      {{src, o, "pad", "gen", "solid red", "90", "-1", "50", "0"}, "pvtool: pad: H is 1..32767, not -1"},
      {{src, o, "pad", "tiled", "red", "9", "9", "100", "0"},
       "pvtool: pad takes solid|gen|file TEXT W H OPACITY MODE first, not 'tiled'"},
      {{"-v"}, "pvtool: unknown option '-v'"},
      // An option anywhere IN or OUT stands is named, not taken for a file
      // that moves the operation along.
      {{"--frob", "a", "b", "to24"}, "pvtool: unknown option '--frob'"},
      {{"--frob", src, o, "to24"}, "pvtool: unknown option '--frob'"},
      {{src, "-o", o, "to24"}, "pvtool: unknown option '-o'"},
      {{src, o}, "pvtool: no operation given"},
  };
  for (const Fault &f : faults) {
    testkit::RunResult r = pvtool(f.args);
    EXPECT_EQ(r.status, 2) << f.first;
    EXPECT_EQ(r.err.rfind(f.first + "\nusage: pvtool", 0), 0u) << r.err;
    EXPECT_FALSE(testkit::file_exists(o));
  }

  // A background the generator refuses: its own words say why.
  testkit::RunResult gen = pvtool({src, o, "pad", "gen", "solid nosuchcolour", "80", "60", "100", "0"});
  EXPECT_EQ(gen.status, 1);
  EXPECT_NE(gen.err.find("failed, for some reason. The program ended with status 1. It said: pvbg: unknown colour"),
            std::string::npos)
      << gen.err;
  EXPECT_FALSE(testkit::file_exists(o));
}

}  // namespace
