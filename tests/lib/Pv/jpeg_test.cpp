// JPEG reader: files written by cjpeg and pnmtojpeg, checked pixel by pixel
// against djpeg's decode of the same file (the library's default settings,
// and its reduced-size fast settings for quick loads); comment markers;
// truncation at every offset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/Pv/pv.h"
#include "lib/Pv/image/pvconv.h"
#include "tests/lib/Pv/pvtest.h"

namespace {

using pvtest::Picture;
using pvtest::Record;
using pvtest::tool;
using testkit::TempDir;
using testkit::write_file;

// A netpbm file (P5 or P6) as a picture.
Picture fromPnm(const std::string &pnm) {
  Picture p;
  int maxval = 0, n = 0;
  char magic[3] = {};
  EXPECT_EQ(sscanf(pnm.c_str(), "%2s %d %d %d%n", magic, &p.w, &p.h, &maxval, &n), 4);
  std::string data = pnm.substr(static_cast<size_t>(n) + 1);
  bool grey = std::string(magic) == "P5";
  for (size_t i = 0; i < static_cast<size_t>(p.w) * p.h; i++)
    for (int c = 0; c < 3; c++) p.rgb.push_back(static_cast<unsigned char>(data[grey ? i : i * 3 + c]));
  return p;
}

class JpegTest : public ::testing::Test {
 protected:
  std::string save(const std::string &name, const std::string &bytes) {
    std::string path = dir.file(name);
    write_file(path, bytes);
    return path;
  }
  TempDir dir;
};

TEST_F(JpegTest, WritersFilesEqualDjpegsDecode) {
  Picture src = pvtest::colourPicture(61, 37, 200, 4);
  std::string ppm = save("src.ppm", src.ppm());
  std::string pgm = save("src.pgm", tool({"ppmtopgm", ppm}));
  struct Case {
    const char *name;
    std::vector<std::string> writer;
    bool grey;
  } cases[] = {
      {"cjpeg colour", {"cjpeg", "-quality", "90", ppm}, false},
      {"cjpeg progressive", {"cjpeg", "-progressive", ppm}, false},
      {"cjpeg greyscale", {"cjpeg", "-grayscale", ppm}, true},
      {"pnmtojpeg colour", {"pnmtojpeg", "-quality=75", ppm}, false},
      {"pnmtojpeg grey", {"pnmtojpeg", pgm}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = tool(c.writer);
    std::string path = save("t.jpg", bytes);
    Picture want = fromPnm(tool({"djpeg", "-pnm", path}));
    Record rec;
    ASSERT_EQ(LoadJFIF(path.c_str(), &rec, 0), 1);
    pvtest::expectSame(rec, want);
    EXPECT_EQ(rec.normw, 61);
    EXPECT_EQ(rec.normh, 37);
    EXPECT_EQ(rec.saveFormat, PVS_JPEG);
    EXPECT_EQ(rec.comment, nullptr);
    std::string size = std::to_string(bytes.size());
    if (c.grey) {
      EXPECT_EQ(rec.type, PIC8);
      EXPECT_EQ(rec.colorType, PV_GREYSCALE);
      for (int i = 0; i < 256; i++) ASSERT_TRUE(rec.red[i] == i && rec.green[i] == i && rec.blue[i] == i) << i;
      EXPECT_EQ(std::string(rec.fullDesc), "Greyscale JPEG. (" + size + " bytes)");
      EXPECT_EQ(std::string(rec.shortDesc), "61x37 Greyscale  JPEG. ");
    } else {
      EXPECT_EQ(rec.type, PIC24);
      EXPECT_EQ(rec.colorType, PV_FULLCOLOR);
      EXPECT_EQ(std::string(rec.fullDesc), "Color JPEG. (" + size + " bytes)");
      EXPECT_EQ(std::string(rec.shortDesc), "61x37 Color  JPEG. ");
    }
  }
}

// Quick loads decode at 1/2, 1/4 or 1/8 with the fast DCT and no fancy
// upsampling: djpeg's -scale, -dct fast and -nosmooth.
TEST_F(JpegTest, QuickLoadsDecodeReducedTable) {
  struct Case {
    int w, h, denom;
  } cases[] = {{1600, 1200, 8}, {640, 480, 2}, {320, 240, 1}, {800, 2000, 4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Picture src = pvtest::colourPicture(c.w, c.h, 50, 2);
    std::string path = save("q.jpg", tool({"cjpeg", save("q.ppm", src.ppm())}));
    Picture want = fromPnm(tool({"djpeg", "-pnm", "-scale", "1/" + std::to_string(c.denom), "-dct", "fast",
                                 "-nosmooth", path}));
    Record rec;
    ASSERT_EQ(LoadJFIF(path.c_str(), &rec, 1), 1);
    EXPECT_EQ(rec.width, (c.w + c.denom - 1) / c.denom);
    pvtest::expectSame(rec, want);
    EXPECT_EQ(rec.normw, c.w);
    EXPECT_EQ(rec.normh, c.h);
  }
}

// A COM marker after SOI: FF FE, the big-endian length (counting itself),
// the data.
std::string withComments(std::string jpeg, const std::vector<std::string> &texts) {
  std::string markers;
  for (const std::string &t : texts) {
    size_t len = t.size() + 2;
    markers += std::string("\xff\xfe", 2) + static_cast<char>(len >> 8) + static_cast<char>(len & 255) + t;
  }
  return jpeg.insert(2, markers);
}

TEST_F(JpegTest, CommentMarkersTable) {
  Picture src = pvtest::colourPicture(16, 8, 5, 1);
  std::string jpeg = tool({"cjpeg", save("c.ppm", src.ppm())});
  struct Case {
    const char *name;
    std::vector<std::string> texts;
    const char *comment;  // null: none
  } cases[] = {
      {"two markers are joined", {"A", "B"}, "AB"},
      {"a zero byte drops that marker's data", {"first ", std::string("x\0y", 3), "last"}, "first last"},
      {"an empty marker adds nothing", {"", "only"}, "only"},
      {"a lone marker with a zero byte", {std::string("\0", 1)}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = save("c.jpg", withComments(jpeg, c.texts));
    Record rec;
    ASSERT_EQ(LoadJFIF(path.c_str(), &rec, 0), 1);
    ASSERT_NE(rec.comment, nullptr);
    EXPECT_EQ(std::string(rec.comment), c.comment);
  }
  // wrjpgcom's markers too.
  std::string once = save("w1.jpg", tool({"wrjpgcom", "-comment", "made here", save("w0.jpg", jpeg)}));
  std::string twice = save("w2.jpg", tool({"wrjpgcom", "-comment", " and there", once}));
  Record rec;
  ASSERT_EQ(LoadJFIF(twice.c_str(), &rec, 0), 1);
  ASSERT_NE(rec.comment, nullptr);
  EXPECT_EQ(std::string(rec.comment), "made here and there");
  // A marker after the picture's data, read as the file is finished, joins
  // the comment as well (the comment was once handed over before it, and
  // the marker moved it away: found by the fuzzer).
  std::string after = withComments(jpeg, {"A"});
  std::string more(200, 'B');  // long enough to move the comment when it grows
  after.insert(after.size() - 2, std::string("\xff\xfe\x00\xca", 4) + more);
  Record late;
  ASSERT_EQ(LoadJFIF(save("late.jpg", after).c_str(), &late, 0), 1);
  ASSERT_NE(late.comment, nullptr);
  EXPECT_EQ(std::string(late.comment), "A" + more);
}

// A length field below 2 would leave a negative data count: the file is
// refused as corrupt.
TEST_F(JpegTest, CommentLengthBelowTwoIsRefused) {
  Picture src = pvtest::colourPicture(16, 8, 5, 1);
  std::string jpeg = tool({"cjpeg", save("c.ppm", src.ppm())});
  for (int len : {0, 1}) {
    std::string bad = jpeg;
    bad.insert(2, std::string("\xff\xfe\x00", 3) + static_cast<char>(len) + "abc");
    std::string path = save("bad.jpg", bad);
    Record rec;
    EXPECT_EQ(LoadJFIF(path.c_str(), &rec, 0), 0) << len;
    EXPECT_EQ(rec.pixels, nullptr);
    EXPECT_EQ(rec.comment, nullptr);
  }
}

// Cut inside the header: the library's error ends the load with nothing
// left. Cut inside the scan data: only warnings, the load succeeds.
TEST_F(JpegTest, TruncationAtEveryOffset) {
  Picture src = pvtest::colourPicture(24, 16, 30, 3);
  std::string jpeg = withComments(tool({"cjpeg", save("t.ppm", src.ppm())}), {"note"});
  size_t sos = jpeg.find("\xff\xda");
  ASSERT_NE(sos, std::string::npos);
  size_t scan = sos + 2 + ((static_cast<unsigned char>(jpeg[sos + 2]) << 8) | static_cast<unsigned char>(jpeg[sos + 3]));
  for (size_t cut = 0; cut < jpeg.size(); cut++) {
    std::string path = save("cut.jpg", jpeg.substr(0, cut));
    Record rec;
    int ok = LoadJFIF(path.c_str(), &rec, 0);
    if (cut < sos) {
      EXPECT_EQ(ok, 0) << cut;
    } else if (cut > scan) {
      EXPECT_EQ(ok, 1) << cut;
    }
    if (ok) {
      EXPECT_EQ(rec.width, 24);
      EXPECT_NE(rec.pixels, nullptr);
    } else {
      EXPECT_EQ(rec.pixels, nullptr) << cut;
      EXPECT_EQ(rec.comment, nullptr) << cut;
    }
  }
}

// Collects the rows a JPEG hands over; refuses the block that would start
// at row `refuseAt`.
struct Rows final : PvRowSink {
  bool begin(int w, int h) override {
    width = w, height = h;
    return refuseAt != 0;
  }
  bool rows(const byte *rgb, int n) override {
    const int at = static_cast<int>(got / 3 / static_cast<size_t>(width));
    if (at <= refuseAt && refuseAt < at + n) return false;
    bytes.append(reinterpret_cast<const char *>(rgb), 3 * static_cast<size_t>(width) * n);
    got += 3 * static_cast<size_t>(width) * n;
    return true;
  }
  int width = 0, height = 0, refuseAt = -1;
  size_t got = 0;
  std::string bytes;
};

// The picture as 24-bit bytes, an 8-bit one through its colour map.
std::string asRgb(const Record &rec) {
  std::string s;
  for (size_t i = 0; i < static_cast<size_t>(rec.width) * rec.height; i++) {
    if (rec.type == PIC24) {
      s.append(reinterpret_cast<const char *>(rec.pixels) + 3 * i, 3);
    } else {
      const unsigned char v = rec.pixels[i];
      s += {static_cast<char>(rec.red[v]), static_cast<char>(rec.green[v]), static_cast<char>(rec.blue[v])};
    }
  }
  return s;
}

// Rows handed over as they are decoded (what pvtool's to24 writes) equal the
// loaded picture, for every kind of file and every cut of one; a sink that
// refuses ends the read as a failure.
TEST_F(JpegTest, RowsHandedOverEqualTheLoadedPicture) {
  Picture src = pvtest::colourPicture(45, 70, 60, 6);
  std::string ppm = save("src.ppm", src.ppm());
  std::vector<std::string> files = {
      tool({"cjpeg", ppm}),
      tool({"cjpeg", "-progressive", ppm}),
      tool({"cjpeg", "-grayscale", ppm}),
      withComments(tool({"cjpeg", "-sample", "2x2", ppm}), {"note"}),
  };
  const std::string whole = files[0];
  for (size_t cut = 0; cut < whole.size(); cut += 97) files.push_back(whole.substr(0, cut));
  for (size_t i = 0; i < files.size(); i++) {
    SCOPED_TRACE(i);
    std::string path = save("r.jpg", files[i]);
    Record rec;
    const int loaded = LoadJFIF(path.c_str(), &rec, 0);
    Rows rows;
    ASSERT_EQ(PVjpegRows24(path.c_str(), rows), loaded);
    if (!loaded) continue;
    EXPECT_EQ(rows.width, rec.width);
    EXPECT_EQ(rows.height, rec.height);
    EXPECT_TRUE(rows.bytes == asRgb(rec));
  }
  std::string path = save("r.jpg", whole);
  for (int at : {0, 1, 40, 69}) {
    Rows refusing;
    refusing.refuseAt = at;
    EXPECT_EQ(PVjpegRows24(path.c_str(), refusing), 0) << at;
  }
}

TEST_F(JpegTest, NotAJpegAndMissingFile) {
  Record rec;
  std::string path = save("x.jpg", "\xff\xd8\xff this is no JPEG at all, only text");
  EXPECT_EQ(LoadJFIF(path.c_str(), &rec, 0), 0);
  EXPECT_EQ(rec.pixels, nullptr);
  EXPECT_EQ(LoadJFIF(dir.file("none.jpg").c_str(), &rec, 0), 0);
}

// Through detection and the pipeline's reader table.
TEST_F(JpegTest, ReadThroughTheRegistry) {
  Picture src = pvtest::colourPicture(20, 10, 10, 5);
  std::string path = save("r.jpg", tool({"cjpeg", save("r.ppm", src.ppm())}));
  Record rec;
  ASSERT_EQ(PVreadFile(path.c_str(), &rec), 1);
  EXPECT_EQ(rec.type, PIC24);
  EXPECT_EQ(rec.width, 20);
}

}  // namespace
