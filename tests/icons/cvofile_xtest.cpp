// Drawn-object files written by the test writer, drawn into a run window
// and compared with the same objects drawn by hand; malformed files are
// refused or drawn as far as they are whole. Runs at depth 24 and depth 8.
#include "tests/icons/drawkit.h"

#include <unistd.h>

#include "icons/cvofile.h"
#include "lib/fonts.h"
#include "lib/pathfile.h"
#include "tests/support/cvowriter.h"

using drawkit::check_picture;
using drawkit::compare;
using drawkit::Expect;
using drawkit::H;
using drawkit::pixels;
using drawkit::reference;
using drawkit::Ref;
using drawkit::W;
using rwh::Flow;
using rwh::run_flow;

namespace {

// In an X font name the field after the pixel size is the point size in tenths, so 180 is 18
// points. It has to stay the same font as "PNT:18" in the text record and
// "Adobe/Courier/Bold/Roman/Normal/18" in the text file test, or the reference pictures differ
// from what is drawn.
const char *COURIER18 = "-Adobe-Courier-Bold-r-Normal--*-180-*-*-*-*-*-*";

// What x2 and y2 mean depends on the type. For type 1 they are a width and a height, for type 4
// the opposite corner, for type 6 a point that gives the two half-axes. The other fields keep the
// defaults of cvow::Object, and tests set them afterwards.
cvow::Object obj(std::int32_t type, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  cvow::Object o;
  o.type = type;
  o.x1 = x1;
  o.y1 = y1;
  o.x2 = x2;
  o.y2 = y2;
  return o;
}
// Values run from 0 to 255 here, so that a record's colour and the "r,g,b" text used in the
// reference pictures name the same colour.
void fill_rgb(cvow::Object &o, std::uint16_t r, std::uint16_t g, std::uint16_t b) {
  o.fill_rgb[0] = r;
  o.fill_rgb[1] = g;
  o.fill_rgb[2] = b;
}
void line_rgb(cvow::Object &o, std::uint16_t r, std::uint16_t g, std::uint16_t b) {
  o.line_rgb[0] = r;
  o.line_rgb[1] = g;
  o.line_rgb[2] = b;
}

// The counter gives each call a path of its own (objects1.cvo, objects2.cvo and so on), so a file
// saved for one case is never overwritten by a later one.
std::string save(const std::string &bytes) {
  static int n = 0;
  std::string path = rwh::tmp().file("objects" + std::to_string(++n) + ".cvo");
  testkit::write_file(path, bytes);
  return path;
}

// A small picture file the picture component reads: a P6 pixmap of one
// colour.
std::string picture(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
  // P6 is the binary form, and the maximum of 255 means one byte for each of the three samples of
  // a pixel. The single newline after 255 ends the header; the pixel bytes must follow it
  // directly.
  std::string bytes = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int i = 0; i < w * h; ++i) bytes += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
  // The name holds the size but not the colour: a second picture of the same size replaces the
  // first. Two colours in one test need two sizes.
  std::string path = rwh::tmp().file("pic" + std::to_string(w) + "x" + std::to_string(h) + ".ppm");
  testkit::write_file(path, bytes);
  return path;
}

// Runs `body` inside a run whose current window is 300 x 200, white.
void in_window(const std::function<void(RunWindow &)> &body) {
  // The body runs from a callback, so a flow that never reached its probe would otherwise pass
  // without having checked anything.
  bool ran = false;
  // The callback refers to locals of this call, so it has to run inside the run_flow below. An
  // ASSERT that fails in `body` leaves that lambda alone; the code after in_window still runs.
  rwh::probe() = [&](const std::string &, IcoPacket *) {
    ran = true;
    body(rwins[CURRENT_WINDOW]);
  };
  run_flow(Flow().create("w", "0,0,300,200").probe("draw"));
  EXPECT_TRUE(ran);
}

// Colours the window and its pixmap alike, because CVOdisplay_object_file is handed both and an
// overlay must start from the same ground in each. The foreground of the window's gc stays changed
// afterwards.
void paint(RunWindow &rw, const char *colour) {
  XSetForeground(rw.display, rw.gc, cv__find_color(rw.display, colour));
  XFillRectangle(rw.display, rw.window, rw.gc, 0, 0, W, H);
  XFillRectangle(rw.display, rw.pixmap, rw.gc, 0, 0, W, H);
}

// One record of each kind goes into a single file, and the reference repeats them by hand in the
// same order, since later objects cover earlier ones. Keep both lists in step when adding a
// record.
TEST(DrawnObjects, EveryRecordTypeDrawsAsStated) {
  cvow::File f;
  f.width = 300;
  f.height = 200;
  cvow::Object bg = obj(1, 0, 0, 300, 200);
  fill_rgb(bg, 255, 255, 0);
  cvow::Object rect = obj(4, 40, 30, 10, 10);   // corners in any order
  rect.fill = rect.outline = 1;
  fill_rgb(rect, 0, 0, 255);
  line_rgb(rect, 255, 0, 0);
  cvow::Object dashed = obj(20, 60, 10, 90, 40);
  dashed.outline = 1;
  dashed.line_width = 2;
  dashed.line_style = 1;
  dashed.join_style = 1;
  line_rgb(dashed, 0, 128, 0);
  cvow::Object ellipse = obj(6, 100, 100, 150, 120);
  ellipse.fill = ellipse.outline = 1;
  fill_rgb(ellipse, 255, 128, 0);
  // The point (60, 80) lies 10 across and 30 down from the centre (50, 50). The expected radius is
  // 30, not the straight distance of about 31.6, so the arc's box below is 20, 20, 60, 60.
  cvow::Object circle = obj(14, 50, 50, 60, 80);
  circle.outline = 1;
  line_rgb(circle, 0, 0, 128);
  cvow::Object tri = obj(10, 200, 20, 0, 0);
  tri.vx2 = 260;
  tri.vy2 = 20;
  tri.vx3 = 230;
  tri.vy3 = 70;
  tri.fill = tri.outline = 1;
  fill_rgb(tri, 0, 255, 0);
  cvow::Object line = obj(12, 150, 150, 290, 190);
  line.line_width = 3;
  line_rgb(line, 128, 0, 128);
  cvow::Object text = obj(30, 10, 180, 0, 0);
  text.text = "Cvo";
  text.font = "FAM:Courier;WGT:Bold;PNT:18";
  line_rgb(text, 255, 0, 0);
  // A picture record without a name. It and the unknown type after it span the whole window and
  // come late in the list, so if either painted anything the comparison would show it. The picture
  // that follows proves that reading goes on past them.
  cvow::Object nameless = obj(18, 0, 0, 300, 200);
  cvow::Object unknown = obj(7, 0, 0, 300, 200);
  unknown.fill = unknown.outline = 1;
  // The box is 4 wide and 100 high, the picture 8 x 6. What must appear is 4 x 6: the width is cut
  // to the box, and the height is neither stretched to 100 nor reduced to 3 in proportion.
  cvow::Object pic = obj(18, 270, 100, 274, 200);   // at most 4 wide
  pic.text = picture(8, 6, 0, 255, 255);
  f.objects = {bg, rect, dashed, ellipse, circle, tri, line, text, nameless, unknown, pic};
  std::string path = save(cvow::write(f));

  in_window([&](RunWindow &rw) {
    ASSERT_EQ(CVOdisplay_object_file(rw.display, rw.window, rw.pixmap, rw.gc, path.c_str(), 1, 0, 0), 1);
    EXPECT_EQ(GPRHEADER.width, 300);
    EXPECT_EQ(GPRHEADER.height, 200);
    // The header's count of records, so the nameless and the unknown object are included although
    // they draw nothing.
    EXPECT_EQ(GPRHEADER.count, 11);
    // A point just inside the picture's 4 x 6 area. The exact colour is checked for TrueColor
    // alone; on other visuals the pixel found here is taken over into the reference, and must
    // merely differ from the yellow ground.
    unsigned long pic_pixel = rwh::pixel_at(rw.display, rw.pixmap, 271, 101);
    EXPECT_NE(pic_pixel, cv__find_color(rw.display, "255,255,0")) << "the picture is missing";
    if (CLIGetNodeInfo(rw.display)->visual.vclass == TrueColor) {
      EXPECT_EQ(pic_pixel, cv__find_color(rw.display, "0,255,255"));
    }
    check_picture("WHITE", [&](const Ref &r) {
      XSetForeground(r.d, r.gc, r.px("255,255,0"));
      XFillRectangle(r.d, r.pm, r.gc, 0, 0, 300, 200);
      XSetForeground(r.d, r.gc, r.px("0,0,255"));
      // Corners (40, 30) and (10, 10) become the upper left corner 10, 10 and the size 40 - 10 =
      // 30 by 30 - 10 = 20.
      XFillRectangle(r.d, r.pm, r.gc, 10, 10, 30, 20);
      XSetForeground(r.d, r.gc, r.px("255,0,0"));
      XSetBackground(r.d, r.gc, r.px("0,0,255"));
      r.line(1);
      XDrawRectangle(r.d, r.pm, r.gc, 10, 10, 30, 20);
      XSetForeground(r.d, r.gc, r.px("0,128,0"));
      XSetBackground(r.d, r.gc, r.px("0,0,0"));
      // line_style 1 and join_style 1 of the record are expected as LineOnOffDash and JoinRound,
      // which have the value 1 in X too.
      XSetLineAttributes(r.d, r.gc, 2, LineOnOffDash, CapButt, JoinRound);
      XDrawRectangle(r.d, r.pm, r.gc, 60, 10, 30, 30);
      XSetForeground(r.d, r.gc, r.px("255,128,0"));
      // X counts angles in 64ths of a degree: 360 * 64 = 23040 is the full turn. The box follows
      // from the centre (100, 100) and the half-axes 150 - 100 = 50 and 120 - 100 = 20, which
      // gives 50, 80, 100, 40.
      XFillArc(r.d, r.pm, r.gc, 50, 80, 100, 40, 0, 23040);
      // The ellipse and the triangle set no line colour, and their outlines are expected in black.
      XSetForeground(r.d, r.gc, r.px("0,0,0"));
      XSetBackground(r.d, r.gc, r.px("255,128,0"));
      r.line(1);
      XDrawArc(r.d, r.pm, r.gc, 50, 80, 100, 40, 0, 23040);
      XSetForeground(r.d, r.gc, r.px("0,0,128"));
      XDrawArc(r.d, r.pm, r.gc, 20, 20, 60, 60, 0, 23040);
      // The first corner is repeated because XDrawLines does not close a figure. XFillPolygon
      // closes it by itself and gets three points.
      XPoint pts[4] = {{200, 20}, {260, 20}, {230, 70}, {200, 20}};
      XSetForeground(r.d, r.gc, r.px("0,255,0"));
      XFillPolygon(r.d, r.pm, r.gc, pts, 3, Convex, CoordModeOrigin);
      XSetForeground(r.d, r.gc, r.px("0,0,0"));
      XDrawLines(r.d, r.pm, r.gc, pts, 4, CoordModeOrigin);
      XSetForeground(r.d, r.gc, r.px("128,0,128"));
      r.line(3);
      XDrawLine(r.d, r.pm, r.gc, 150, 150, 290, 190);
      XFontStruct *fs = r.font(COURIER18);
      ASSERT_NE(fs, nullptr);
      XSetForeground(r.d, r.gc, r.px("255,0,0"));
      XDrawString(r.d, r.pm, r.gc, 10, 180, "Cvo", 3);
      XFreeFont(r.d, fs);
      XSetForeground(r.d, r.gc, pic_pixel);
      XFillRectangle(r.d, r.pm, r.gc, 270, 100, 4, 6);
    });
  });
  // Skipping the nameless picture and the unknown type is silent: neither counts as an error to
  // tell the user.
  EXPECT_EQ(rwh::reports(), std::vector<std::string>{});
}

TEST(DrawnObjects, OverlayAtAnOffsetLeavesTheBackgroundRecordOut) {
  cvow::File f;
  cvow::Object bg = obj(1, 0, 0, 300, 200);
  fill_rgb(bg, 255, 255, 0);
  cvow::Object filled = obj(1, 0, 0, 40, 30);   // width and height, kept at an offset
  fill_rgb(filled, 0, 0, 255);
  cvow::Object rect = obj(4, 0, 40, 20, 50);
  rect.outline = 1;
  line_rgb(rect, 255, 0, 0);
  cvow::Object tri = obj(10, 50, 0, 0, 0);
  tri.vx2 = 80;
  tri.vy2 = 0;
  tri.vx3 = 65;
  tri.vy3 = 20;
  tri.fill = 1;
  fill_rgb(tri, 255, 0, 0);
  f.objects = {bg, filled, rect, tri};
  std::string path = save(cvow::write(f));
  in_window([&](RunWindow &rw) {
    paint(rw, "OLIVE");
    // Background 0 leaves out the first record, the yellow one; 100, 50 is the offset. The second
    // record of type 1 is drawn, so it is the place in the file that decides, not the type.
    ASSERT_EQ(CVOdisplay_object_file(rw.display, rw.window, rw.pixmap, rw.gc, path.c_str(), 0, 100, 50), 1);
    check_picture("OLIVE", [](const Ref &r) {
      XSetForeground(r.d, r.gc, r.px("0,0,255"));
      // The offset moves the position and leaves width and height alone: 0, 0, 40, 30 becomes 100,
      // 50, 40, 30. Records that hold points have each point moved, as the triangle's (65, 20) to
      // (165, 70).
      XFillRectangle(r.d, r.pm, r.gc, 100, 50, 40, 30);
      XSetForeground(r.d, r.gc, r.px("255,0,0"));
      r.line(1);
      XDrawRectangle(r.d, r.pm, r.gc, 100, 90, 20, 10);
      XPoint pts[3] = {{150, 50}, {180, 50}, {165, 70}};
      XFillPolygon(r.d, r.pm, r.gc, pts, 3, Convex, CoordModeOrigin);
    });
  });
}

TEST(DrawnObjects, ToBitmapDrawsTheWholeFileIntoAPixmapOfItsSize) {
  cvow::File f;
  f.width = 300;
  f.height = 200;
  cvow::Object rect = obj(4, 10, 10, 50, 40);
  rect.fill = 1;
  fill_rgb(rect, 0, 0, 255);
  cvow::Object line = obj(12, 0, 100, 299, 100);
  line_rgb(line, 255, 0, 0);
  f.objects = {rect, line};
  std::string path = save(cvow::write(f));
  in_window([&](RunWindow &rw) {
    // With 0 the first record is left out here as well, though it is a plain rectangle of type 4,
    // so the line alone remains.
    for (int background : {1, 0}) {
      SCOPED_TRACE(background);
      PixRec *rec = CVOto_bitmap(rw.display, rw.gc, path.c_str(), background);
      ASSERT_NE(rec, nullptr);
      EXPECT_EQ(rec->width, 300);
      EXPECT_EQ(rec->height, 200);
      std::vector<unsigned long> want = reference(rw.display, rw.window, "WHITE", [&](const Ref &r) {
        if (background) {
          XSetForeground(r.d, r.gc, r.px("0,0,255"));
          XFillRectangle(r.d, r.pm, r.gc, 10, 10, 40, 30);
        }
        XSetForeground(r.d, r.gc, r.px("255,0,0"));
        r.line(1);
        XDrawLine(r.d, r.pm, r.gc, 0, 100, 299, 100);
      });
      EXPECT_EQ(compare(pixels(rw.display, rec->pixmap), want), "");
      XFreePixmap(rw.display, rec->pixmap);
    }
    // A drawing without a size is refused: no pixmap of it can be made.
    for (auto [w, h] : {std::pair{0, 10}, std::pair{10, -5}, std::pair{40000, 10}}) {
      // A copy of the good drawing with nothing but its size changed, so the size must be the
      // reason for the refusal.
      cvow::File bad = f;
      bad.width = w;
      bad.height = h;
      EXPECT_EQ(CVOto_bitmap(rw.display, rw.gc, save(cvow::write(bad)).c_str(), 1), nullptr) << w << "x" << h;
    }
  });
  // One report for each of the three refused sizes; the two good drawings add none.
  EXPECT_EQ(rwh::reports().size(), 3u);
}

TEST(DrawnObjects, MalformedFilesTable) {
  // Record k is a blue square at 20k, 0: what is drawn shows how many
  // records were read.
  auto squares = [](int n) {
    // Records alone, without a header, so that a case can join them to a header whose count
    // disagrees with them, or cut them at any byte.
    std::string out;
    for (int k = 0; k < n; ++k) {
      cvow::Object o = obj(1, 20 * k, 0, 15, 15);
      fill_rgb(o, 0, 0, 255);
      out += cvow::record(o);
    }
    return out;
  };
  // There are no objects in this file, so the result is a header claiming `count` records and the
  // cases append what really follows.
  auto header = [](std::int32_t count) {
    cvow::File f;
    f.width = 300;
    f.height = 200;
    f.count = count;
    return cvow::write(f);
  };
  cvow::Object long_text = obj(30, 5, 100, 0, 0);
  long_text.text = std::string(128, 'A');   // no NUL in the record
  long_text.font = std::string(128, 'F');
  // The sides are far longer than X's 16-bit sizes can express, and the width, line style and join
  // style match nothing X defines. The case asks that the call succeeds without a report, not for
  // a certain picture.
  cvow::Object wild = obj(4, -100000, -100000, 100000, 2000000000);
  wild.outline = 1;
  wild.line_width = -5;
  wild.line_style = 9;
  wild.join_style = -4;
  // `drawn` is the number of squares expected, or -1 where the picture is not compared; `report`
  // is null where nothing may be reported. A record takes 656 bytes, so the first case keeps 2 *
  // 656 + 328 = 1640 bytes, and the half record at the end must not be drawn.
  struct Case {
    const char *name;
    std::string bytes;
    int result;
    int drawn;
    const char *report;
  } cases[] = {
      {"count 3, two and a half records", header(3) + squares(3).substr(0, 2 * 656 + 328), 1, 2, nullptr},
      {"count far beyond the records", header(0x7fffffff) + squares(2), 1, 2, nullptr},
      {"count 0", header(0) + squares(2), 1, 0, nullptr},
      {"count below the records", header(1) + squares(3), 1, 1, nullptr},
      {"negative count", header(-1) + squares(2), 0, 0, "Negative object count"},
      {"header cut short", header(2).substr(0, 10), 0, 0, "too short"},
      {"empty file", "", 0, 0, "too short"},
      {"texts without an end", header(1) + cvow::record(long_text), 1, -1, nullptr},
      {"numbers outside X's ranges", header(1) + cvow::record(wild), 1, -1, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = save(c.bytes);
    in_window([&](RunWindow &rw) {
      EXPECT_EQ(CVOdisplay_object_file(rw.display, rw.window, rw.pixmap, rw.gc, path.c_str(), 1, 0, 0), c.result);
      // Leaves the lambda, not the test: the check of the reports below still runs for this case.
      if (c.drawn < 0) return;
      std::vector<unsigned long> want = reference(rw.display, rw.window, "WHITE", [&](const Ref &r) {
        XSetForeground(r.d, r.gc, r.px("0,0,255"));
        for (int k = 0; k < c.drawn; ++k) XFillRectangle(r.d, r.pm, r.gc, 20 * k, 0, 15, 15);
      });
      EXPECT_EQ(compare(pixels(rw.display, rw.pixmap), want), "");
    });
    if (c.report) {
      // Several refused files follow one another and each expects exactly one report, so the list
      // must start empty with every run.
      ASSERT_EQ(rwh::reports().size(), 1u);
      EXPECT_NE(rwh::reports()[0].find(c.report), std::string::npos) << rwh::reports()[0];
    } else {
      EXPECT_EQ(rwh::reports(), std::vector<std::string>{});
    }
  }
  in_window([](RunWindow &rw) {
    EXPECT_EQ(CVOdisplay_object_file(rw.display, rw.window, rw.pixmap, rw.gc, "/nonexistent/a.cvo", 1, 0, 0), 0);
    EXPECT_EQ(CVOto_bitmap(rw.display, rw.gc, "/nonexistent/a.cvo", 1), nullptr);
  });
  // A file that does not open is told to the user, not only printed.
  EXPECT_EQ(rwh::reports(), std::vector<std::string>(2, "\nFile : /nonexistent/a.cvo"));
}

// Drawing ends at a record of type 0, so the reader reads no further: what
// follows is never drawn, and a picture named there is not loaded (a
// missing one no longer refuses the file). The first record of an overlay
// is left out whatever its type: a type 0 there ends nothing.
TEST(DrawnObjects, RecordOfTypeZeroEndsTheReading) {
  auto square = [](int k) {
    cvow::Object o = obj(1, 20 * k, 0, 15, 15);
    fill_rgb(o, 0, 0, 255);
    return o;
  };
  // No file is ever written at this path. Loading it would make the display call return 0, so a
  // result of 1 shows that reading stopped before this record.
  cvow::Object missing = obj(18, 0, 50, 50, 100);
  missing.text = rwh::tmp().file("never-read.pcx");
  struct Case {
    const char *name;
    std::vector<cvow::Object> objects;
    int background;
    std::vector<int> drawn;   // the squares drawn
    bool zero_tail = false;   // the header counts 2^31 - 1 objects, a 64 GB hole holds them
  } cases[] = {
      {"type 0 after a square", {square(0), obj(0, 0, 0, 0, 0), missing, square(2)}, 1, {0}},
      {"a square, then a tail of zeros", {square(0)}, 1, {0}, true},
      {"overlay: type 0 first is the background", {obj(0, 0, 0, 0, 0), square(1), square(2)}, 0, {1, 2}},
      {"overlay: type 0 second ends it", {square(0), obj(0, 0, 0, 0, 0), missing, square(2)}, 0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    cvow::File f;
    f.width = 300;
    f.height = 200;
    f.objects = c.objects;
    if (c.zero_tail) f.count = 0x7fffffff;
    const std::string path = save(cvow::write(f));
    if (c.zero_tail) {
      // Lengthening a file this way stores no data, and the added bytes read as zeros, so the
      // record after the square has type 0. Trusting the count or the file's length would mean
      // working through 64 GB. The off_t keeps the shift from overflowing an int.
      ASSERT_EQ(truncate(path.c_str(), off_t{64} << 30), 0);
    }
    in_window([&](RunWindow &rw) {
      EXPECT_EQ(CVOdisplay_object_file(rw.display, rw.window, rw.pixmap, rw.gc, path.c_str(), c.background, 0, 0), 1);
      std::vector<unsigned long> want = reference(rw.display, rw.window, "WHITE", [&](const Ref &r) {
        XSetForeground(r.d, r.gc, r.px("0,0,255"));
        for (int k : c.drawn) XFillRectangle(r.d, r.pm, r.gc, 20 * k, 0, 15, 15);
      });
      EXPECT_EQ(compare(pixels(rw.display, rw.pixmap), want), "");
    });
    EXPECT_EQ(rwh::reports(), std::vector<std::string>{});
  }
}

// The picture table holds 50: the rest are reported, not written past it.
TEST(DrawnObjects, PicturesBeyondTheTableAreReported) {
  std::string pic = picture(4, 4, 255, 0, 0);
  cvow::File f;
  for (int k = 0; k < 52; ++k) {
    // A grid of 13 columns, 20 apart, keeps the 52 pictures separate and inside the 300 x 200
    // window. Picture 49 lies at column 10, row 3, which is (200, 60); 50 and 51 follow at (220,
    // 60) and (240, 60).
    cvow::Object o = obj(18, (k % 13) * 20, (k / 13) * 20, (k % 13) * 20 + 10, (k / 13) * 20 + 10);
    o.text = pic;
    f.objects.push_back(o);
  }
  std::string path = save(cvow::write(f));
  in_window([&](RunWindow &rw) {
    // Too many pictures do not refuse the file: the call succeeds and the first 50 are drawn.
    ASSERT_EQ(CVOdisplay_object_file(rw.display, rw.window, rw.pixmap, rw.gc, path.c_str(), 1, 0, 0), 1);
    unsigned long white = cv__find_color(rw.display, "WHITE");
    // The last picture that fits and the first that does not are tested side by side. One pixel
    // inside the corner is within the 4 x 4 picture.
    for (int k : {0, 49}) EXPECT_NE(rwh::pixel_at(rw.display, rw.pixmap, (k % 13) * 20 + 1, (k / 13) * 20 + 1), white) << k;
    for (int k : {50, 51}) EXPECT_EQ(rwh::pixel_at(rw.display, rw.pixmap, (k % 13) * 20 + 1, (k / 13) * 20 + 1), white) << k;
  });
  // One report for each picture left out, 50 and 51.
  ASSERT_EQ(rwh::reports().size(), 2u);
  EXPECT_NE(rwh::reports()[0].find("more than 50 pictures"), std::string::npos) << rwh::reports()[0];
}

TEST(DrawnObjects, UnreadablePictureRefusesTheFile) {
  // A PCX header: the picture component has no reader for it yet.
  std::string pcx(128, '\0');
  pcx[0] = 0x0a;
  pcx[1] = 5;
  pcx[2] = 1;
  pcx[3] = 8;
  std::string pcx_path = rwh::tmp().file("p.pcx");
  testkit::write_file(pcx_path, pcx + std::string(64, '\0'));
  // Two ways to fail, a file that exists but cannot be read as a picture and one that is not
  // there; both must refuse the drawing.
  for (const std::string &name : {pcx_path, rwh::tmp().file("missing.pcx")}) {
    SCOPED_TRACE(name);
    cvow::File f;
    cvow::Object o = obj(18, 0, 0, 50, 50);
    o.text = name;
    // The good rectangle comes first, so the refusal holds even when other records could be drawn.
    f.objects = {obj(4, 0, 0, 10, 10), o};
    std::string path = save(cvow::write(f));
    in_window([&](RunWindow &rw) {
      EXPECT_EQ(CVOdisplay_object_file(rw.display, rw.window, rw.pixmap, rw.gc, path.c_str(), 1, 0, 0), 0);
    });
  }
}

TEST(TextFiles, DrawnWholeWithoutALimit) {
  std::string path = rwh::tmp().file("many.txt");
  std::string text;
  for (int i = 1; i <= 8; ++i) text += "line " + std::to_string(i) + "\n";
  testkit::write_file(path, text);
  in_window([&](RunWindow &rw) {
    Font id = cv__load_font(rw.display, rw.gc, "Adobe/Courier/Bold/Roman/Normal/18", 1);
    XSetForeground(rw.display, rw.gc, cv__find_color(rw.display, "RED"));
    XSetBackground(rw.display, rw.gc, cv__find_color(rw.display, "WHITE"));
    // Both trailing arguments are 0, and all eight lines are expected to appear.
    EXPECT_EQ(draw_text_file(rw.display, rw.pixmap, rw.gc, id, path.c_str(), 10, 5, 0, 0), 1);
    std::vector<unsigned long> want = reference(rw.display, rw.window, "WHITE", [&](const Ref &r) {
      XFontStruct *fs = r.font(COURIER18);
      ASSERT_NE(fs, nullptr);
      r.fg("RED");
      XSetBackground(r.d, r.gc, r.px("WHITE"));
      int lh = fs->ascent + fs->descent;
      for (int i = 1; i <= 8; ++i) {
        // The blank at the end stands for the line's newline, which DTFsplit_lines turns into a
        // space.
        std::string l = "line " + std::to_string(i) + " ";
        // XDrawImageString takes the baseline. The first one lies a whole line height below y = 5,
        // not just the ascent: with a line height of 20 the baselines would be 25, 45 and so on to
        // 165.
        XDrawImageString(r.d, r.pm, r.gc, 10, 5 + i * lh, l.c_str(), static_cast<int>(l.size()));
      }
      XFreeFont(r.d, fs);
    });
    EXPECT_EQ(compare(pixels(rw.display, rw.pixmap), want), "");
    EXPECT_EQ(draw_text_file(rw.display, rw.pixmap, rw.gc, id, "/nonexistent/t.txt", 0, 0, 0, 0), 0);
  });
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
