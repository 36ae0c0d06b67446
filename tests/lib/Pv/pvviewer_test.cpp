// The viewer's parts that need no display: the "Set Size" text, the default
// picture, bitmap stamping, the one-line text editor, word wrapping and the
// coordinate conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/Pv/viewer/pvviewer.h"

namespace {

TEST(SetSize, TextsOnA400x300Crop) {
  cWIDE = 400;
  cHIGH = 300;
  struct Case {
    const char *text;
    int ok, w, h;
  } cases[] = {
      {"75%", 1, 300, 225},
      {"200% x 125%", 1, 800, 375},
      {"640 x 480", 1, 640, 480},
      {"640x480", 1, 640, 480},
      {"100% x 50% x", 1, 400, 150},  // everything after the second '%' is ignored
      {"0 x 300", 1, 0, 300},         // parsed; setSize calls it ludicrous
      {"70000 x 10", 1, 70000, 10},
      {"400", 0, 0, 0},  // a lone number is not a size
      {"x 300", 0, 0, 0},
      {"400 % %", 0, 0, 0},
      {"", 0, 0, 0},
      {"12 x", 0, 0, 0},
  };
  for (const Case &c : cases) {
    int w = -1, h = -1;
    EXPECT_EQ(PVparseSetSize(c.text, &w, &h), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ((std::vector<int>{w, h}), (std::vector<int>{c.w, c.h})) << c.text;
    }
  }
}

// A digit run longer than any int gives a size out of range, never a
// wrapped (possibly plausible) one.
TEST(SetSize, LongDigitRunsStayOutOfRange) {
  cWIDE = 400;
  cHIGH = 300;
  const std::string longnum(60, '9');
  const std::vector<std::string> texts = {longnum + " x 10", "10 x " + longnum, longnum + "%", "4294967696 x 300"};
  for (const std::string &text : texts) {
    int w = 0, h = 0;
    ASSERT_EQ(PVparseSetSize(text.c_str(), &w, &h), 1) << text;
    EXPECT_TRUE(w >= 64001 || h >= 64001) << text << " gave " << w << " x " << h;
  }
}

TEST(DefaultPicture, SizeIndicesAndForcedEntries) {
  ncols = 256;
  PictureInfo pi;
  memset(&pi, 0, sizeof pi);
  for (int i = 250; i <= 252; ++i) pi.red[i] = 7;
  LoadDfltPic(&pi);
  ASSERT_NE(pi.pixels, nullptr);
  EXPECT_EQ(pi.width, 480);
  EXPECT_EQ(pi.height, 270);
  EXPECT_EQ(pi.type, PIC8);
  int maxIndex = 0;
  for (int i = 0; i < 480 * 270; ++i) maxIndex = std::max<int>(maxIndex, pi.pixels[i]);
  EXPECT_LE(maxIndex, 196);
  EXPECT_GT(maxIndex, 100) << "a picture of many colours";
  EXPECT_EQ((std::vector<int>{pi.red[250], pi.green[250], pi.blue[250]}), (std::vector<int>{248, 184, 120}));
  EXPECT_EQ((std::vector<int>{pi.red[251], pi.green[251], pi.blue[251]}), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ((std::vector<int>{pi.red[252], pi.green[252], pi.blue[252]}), (std::vector<int>{0, 0, 0}));
  // Each row is five strings; the last column is the fifth string's 80th
  // pixel, and the first of the second string is column 100.
  for (int y : {0, 135, 269}) {
    const char *fifth = pvdflt_pic[y * 5 + 4];
    ASSERT_EQ(strlen(fifth), 160u);
    EXPECT_EQ(pi.pixels[y * 480 + 479], std::stoi(std::string(fifth + 158, 2), nullptr, 16)) << y;
    EXPECT_EQ(pi.pixels[y * 480 + 100], std::stoi(std::string(pvdflt_pic[y * 5 + 1], 2), nullptr, 16)) << y;
  }
  free(pi.pixels);
}

TEST(Xbm2Pic, CentredClippedAndSpareBitsIgnored) {
  // 16 x 16 all set, centred at (0, 0): only the top-left 8 x 8 is touched.
  std::vector<unsigned char> bits(32, 0xff);
  std::vector<unsigned char> p(20 * 20, 0);
  xbm2pic(bits.data(), 16, 16, p.data(), 20, 20, 0, 0, 5);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(p[y * 20 + x], (x < 8 && y < 8) ? 5 : 0) << x << "," << y;

  // 10 bits wide: 2 bytes a row, least significant bit leftmost, the 6
  // spare bits of each row ignored.
  const unsigned char ten[] = {0x01, 0xfc, 0x00, 0x02};  // row 0: x0 only; row 1: x9 only
  std::vector<unsigned char> q(12 * 4, 0);
  xbm2pic(ten, 10, 2, q.data(), 12, 4, 5, 1, 9);
  std::vector<int> set;
  for (int i = 0; i < 12 * 4; ++i)
    if (q[i]) set.push_back(i);
  EXPECT_EQ(set, (std::vector<int>{0 * 12 + 0, 1 * 12 + 9}));
}

// The entry editor on a caller's buffer (no window: nothing is drawn).
struct Entry {
  char buf[16];
  Entry(const char *text, int size, const char *filter, int allow) {
    snprintf(buf, sizeof buf, "%s", text);
    gsBuf = buf;
    gsBufLen = size;
    gsFilter = filter;
    gsAllow = allow;
    gsCurPos = static_cast<int>(strlen(buf));
    gsStPos = gsEnPos = 0;
    gsw = 200;
  }
};

TEST(EntryKey, FiltersLimitsAndEditing) {
  {
    Entry e("", 16, "0123456789", 1);
    EXPECT_EQ(EntryKey('x'), 1) << "not in the allowed set";
    EXPECT_EQ(EntryKey('7'), 0);
    EXPECT_STREQ(e.buf, "7");
  }
  {
    Entry e("", 16, "/", 0);
    EXPECT_EQ(EntryKey('/'), 1) << "in the refused set";
    EXPECT_EQ(EntryKey('a'), 0);
  }
  {
    Entry e("", 3, "0123456789", 1);  // a 3-byte buffer holds two digits
    EXPECT_EQ(EntryKey('1'), 0);
    EXPECT_EQ(EntryKey('2'), 0);
    EXPECT_EQ(EntryKey('3'), 1);
    EXPECT_STREQ(e.buf, "12");
  }
  {
    Entry e("abc", 16, "", 0);
    gsCurPos = 0;
    EXPECT_EQ(EntryKey('\b'), 1) << "Backspace at the start";
    EXPECT_EQ(EntryKey('\002'), 1) << "Control+B at the start";
    EXPECT_EQ(EntryKey('\013'), 0) << "Control+K at 0 empties the text";
    EXPECT_STREQ(e.buf, "");
  }
  {
    Entry e("abcd", 16, "", 0);
    EXPECT_EQ(EntryKey('\006'), 1) << "Control+F at the end";
    EXPECT_EQ(EntryKey('\001'), 0);
    EXPECT_EQ(gsCurPos, 0);
    EXPECT_EQ(EntryKey('\004'), 0);  // Control+D deletes at the cursor
    EXPECT_STREQ(e.buf, "bcd");
    EXPECT_EQ(EntryKey('\005'), 0);
    EXPECT_EQ(EntryKey('\177'), 0);  // Delete removes the one before
    EXPECT_STREQ(e.buf, "bc");
    EXPECT_EQ(EntryKey('\025'), 0);  // Control+U empties
    EXPECT_STREQ(e.buf, "");
    EXPECT_EQ(EntryKey('\033'), 1) << "other control characters";
    EXPECT_EQ(EntryKey(200), 1) << "bytes above 126";
  }
  gsBuf = nullptr;
}

// Without a font every character is 6 pixels wide.
TEST(TextRect, BreaksAtSpacesSlashesAndNewlines) {
  char lines[10][256];
  int n = PVwrapLines("/usr/local/lib/pictures", 66, lines, 10);  // 11 characters a line
  ASSERT_GE(n, 2);
  EXPECT_STREQ(lines[0], "/usr/local/");
  EXPECT_STREQ(lines[1], "lib/");

  n = PVwrapLines("one two three", 48, lines, 10);  // 8 characters
  ASSERT_EQ(n, 2);
  EXPECT_STREQ(lines[0], "one two");
  EXPECT_STREQ(lines[1], "three");

  n = PVwrapLines("a\n\nb\n\n", 600, lines, 10);
  ASSERT_EQ(n, 3) << "trailing newlines are not drawn";
  EXPECT_STREQ(lines[0], "a");
  EXPECT_STREQ(lines[1], "") << "an empty line keeps its place";
  EXPECT_STREQ(lines[2], "b");

  n = PVwrapLines("abcdefghij", 12, lines, 3);  // at most the lines asked for
  EXPECT_EQ(n, 3);
  EXPECT_STREQ(lines[2], "ef");
}

TEST(Coordinates, CroppedAndDisplayRoundAwayFromZero) {
  cXOFF = cYOFF = 0;
  cWIDE = cHIGH = 100;
  eWIDE = eHIGH = 250;
  int x, y;
  CoordC2E(1, -1, &x, &y);
  EXPECT_EQ((std::vector<int>{x, y}), (std::vector<int>{3, -3}));
  CoordE2C(3, -1, &x, &y);
  EXPECT_EQ((std::vector<int>{x, y}), (std::vector<int>{1, -1}));
  cXOFF = 10;
  cYOFF = 20;
  CoordE2P(3, 0, &x, &y);
  EXPECT_EQ((std::vector<int>{x, y}), (std::vector<int>{11, 20}));
  RoundE2P(4, 0, &x, &y);  // 1.6 rounds to 2
  EXPECT_EQ((std::vector<int>{x, y}), (std::vector<int>{12, 20}));
}

// Picture and display coordinates through a crop at a zoom that is not
// whole: 2.5 across (40 cropped pixels shown 100 wide) and 1.5 down (30
// shown 45 high), the crop at (30, 20) of a 100 x 60 picture. A picture
// point goes to the cropped picture and is rounded away from zero onto the
// display; a display point comes back one less when it is negative. The
// zoom's rectangles are taken through the same conversions.
struct ZoomedCrop {
  ZoomedCrop() {
    pWIDE = 100, pHIGH = 60;
    cXOFF = 30, cYOFF = 20;
    cWIDE = 40, cHIGH = 30;
    eWIDE = 100, eHIGH = 45;
  }
  ~ZoomedCrop() { cXOFF = cYOFF = 0; }
};

TEST(Coordinates, PictureAndDisplayThroughACropAtZoomTwoAndAHalf) {
  ZoomedCrop z;
  struct Case {
    int x, y, wantX, wantY;
  };
  // Picture to display: cropped 1 -> 2.5 -> 3, -1 -> -2.5 -> -3.
  const Case p2e[] = {
      {30, 20, 0, 0},   {31, 21, 3, 2},   {32, 22, 5, 3},    {33, 20, 8, 0},
      {29, 19, -3, -2}, {26, 17, -10, -5}, {23, 20, -18, 0}, {70, 50, 100, 45},
  };
  for (const Case &c : p2e) {
    int x, y;
    CoordP2E(c.x, c.y, &x, &y);
    EXPECT_EQ((std::vector<int>{x, y}), (std::vector<int>{c.wantX, c.wantY})) << "picture " << c.x << "," << c.y;
  }
  // Display to picture: -1 lies in the picture pixel left of the crop.
  const Case e2p[] = {
      {0, 0, 30, 20},   {1, 1, 30, 20},   {2, 2, 30, 21},   {3, 0, 31, 20},   {5, 0, 32, 20},
      {-1, -1, 29, 19}, {-3, -3, 28, 17}, {-5, 0, 27, 20},  {99, 44, 69, 49}, {100, 45, 70, 50},
  };
  for (const Case &c : e2p) {
    int x, y;
    CoordE2P(c.x, c.y, &x, &y);
    EXPECT_EQ((std::vector<int>{x, y}), (std::vector<int>{c.wantX, c.wantY})) << "display " << c.x << "," << c.y;
  }
}

TEST(Zoom, RectanglesThroughACropAtZoomTwoAndAHalf) {
  ZoomedCrop z;
  struct Case {
    int ex, ey;
    std::vector<int> want;  // x, y, w, h
  };
  // Zooming in around a display point: half the crop, centred on the
  // picture pixel the point lies in.
  const Case in[] = {
      {-1, -1, {19, 12, 20, 15}},
      {3, 2, {21, 14, 20, 15}},
      {-400, -400, {0, 0, 20, 15}},
      {400, 400, {80, 45, 20, 15}},
  };
  for (const Case &c : in) {
    std::vector<int> r(4);
    PVzoomInRect(c.ex, c.ey, &r[0], &r[1], &r[2], &r[3]);
    EXPECT_EQ(r, c.want) << "zoom in at " << c.ex << "," << c.ey;
  }
  // Zooming out: display -50, -22 to 150, 67 is picture 9, 5 to 90, 64,
  // moved up into the 60 rows of the picture.
  std::vector<int> out(4);
  PVzoomOutRect(&out[0], &out[1], &out[2], &out[3]);
  EXPECT_EQ(out, (std::vector<int>{9, 1, 81, 59}));
  // Dragging: the crop moves against the pointer by the picture pixels the
  // offset reaches, also by one display pixel up and left.
  const Case drag[] = {
      {-1, -1, {31, 21}},
      {3, 2, {29, 19}},
      {5, -3, {28, 23}},
      {0, 0, {30, 20}},
  };
  for (const Case &c : drag) {
    std::vector<int> r(2);
    PVdragOrigin(c.ex, c.ey, &r[0], &r[1]);
    EXPECT_EQ(r, c.want) << "drag by " << c.ex << "," << c.ey;
  }
}

}  // namespace
