// The viewer's own controls on a display: push buttons, radio groups, check
// boxes, menu buttons, the dial and the scroll bar, in the presentation
// program's reduced forms and in the viewer's working ones. Pointer drags
// are scripted through the pointer hook, one position and button state a
// query.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>
#include <string>
#include <vector>

#include "lib/Pv/viewer/pvviewer.h"
#include "lib/display.h"
#include "tests/lib/Pv/pointerscript.h"
#include "tests/lib/Pv/pvtest.h"

namespace {

using pvtest::atStep;
using pvtest::drag;
using pvtest::scripted;
using pvtest::Step;

// A scripted step with this mask means button 1 is held at that position.
constexpr unsigned B1 = Button1Mask;

// The connection, the root information and the window are opened once and shared by the whole
// suite, so ink drawn by one test is still there in the next unless clear() runs. The hook and
// pvInteractive are restored around each test, which keeps a test that calls viewer() from turning
// the next one interactive.
class Controls : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    display = XOpenDisplay(nullptr);
    // A fatal assertion returns from this function at once, so none of the setup below runs on a
    // null display.
    ASSERT_NE(display, nullptr);
    info = CLIGetNodeInfo(display);
    PVreset(display, info);
    win = XCreateSimpleWindow(display, rootW, 0, 0, 300, 200, 0, black, white);
    XMapWindow(display, win);
    // Requests are buffered on the client; this waits until the server has created and mapped the
    // window before a test draws in it or reads its pixels.
    XSync(display, False);
  }
  void SetUp() override { pvPointerHook = scripted; }
  void TearDown() override {
    pvPointerHook = nullptr;
    // A test may leave a lambda here that refers to its own locals, as the pop-up test does.
    // Dropping it keeps a later drag from calling into a finished test.
    atStep = nullptr;
    pvInteractive = 0;
  }
  // The viewer's look: its controls drawn, with a font.
  static void viewer() {
    pvInteractive = 1;
    // The font is loaded once and kept for later tests. If the server lacks it, mfont becomes 0
    // and the graphics context keeps the font it had.
    if (!mfinfo) mfinfo = XLoadQueryFont(display, "fixed");
    mfont = mfinfo ? mfinfo->fid : 0;
    if (mfont) XSetFont(display, theGC, mfont);
    PVmakeStipples();
  }
  // Pixel (x, y) of a window is the foreground (black).
  static bool inked(Window w, int x, int y) { return pvtest::shows(display, w, x, y, black); }
  static void clear() {
    XClearWindow(display, win);
    XSync(display, False);
  }
  static Display *display;
  static CliNodeInfo *info;
  static Window win;
};
Display *Controls::display;
CliNodeInfo *Controls::info;
Window Controls::win;

TEST_F(Controls, ButtonTrackInsideOutsideAndToggle) {
  ViewerButton b;
  BTCreate(&b, win, 10, 10, 60, 20, "Ok", black, white, white, black);
  // A new button is unlit, active, not a toggle, and has a bevel of 3.
  EXPECT_EQ((std::vector<int>{b.lit, b.active, b.toggle, b.bevel}), (std::vector<int>{0, 1, 0, 3}));

  drag({{20, 15, B1}, {100, 100, B1}});  // released outside
  // The button covers x 10 to 69 and y 10 to 29, so (20, 15) is inside and (100, 100) outside.
  // Only the place of the release decides the result, not the path taken to it.
  EXPECT_EQ(BTTrack(&b), 0);
  EXPECT_EQ(b.lit, 0);
  drag({{100, 100, B1}, {20, 15, B1}});  // out and back in before the release
  EXPECT_EQ(BTTrack(&b), 1);
  EXPECT_EQ(b.lit, 0) << "a plain button ends unlit";

  b.toggle = 1;
  // An empty script is a press released at once. It serves both calls below: each returns 1, and
  // lit goes from 0 to 1 and back to 0.
  drag({});
  EXPECT_EQ(BTTrack(&b), 1);
  EXPECT_EQ(b.lit, 1);
  EXPECT_EQ(BTTrack(&b), 1);
  EXPECT_EQ(b.lit, 0);

  b.lit = 1;
  BTSetActive(&b, 0);
  EXPECT_EQ(b.lit, 0) << "an inactive button is drawn unlit";
  // The button is still a toggle, so a click that got through would return 1; an inactive button
  // refuses it.
  EXPECT_EQ(BTTrack(&b), 0);
  ASSERT_NE(dimStip, 0u) << "the dim stipple exists before anything is drawn through it";
}

TEST_F(Controls, RadioGroupsAndCheckBoxes) {
  EXPECT_EQ(RBWhich(nullptr), -1);
  EXPECT_EQ(RBCount(nullptr), 0);
  // A null first argument starts a group and returns its head; the later calls append to it.
  // Indices follow the order of creation from 0, and the first button starts selected.
  RBUTT *g = RBCreate(nullptr, win, 0, 0, "a", black, white, white, black);
  RBCreate(g, win, 0, 20, "b", black, white, white, black);
  RBCreate(g, win, 0, 40, "c", black, white, white, black);
  EXPECT_EQ(RBCount(g), 3);
  EXPECT_EQ(RBWhich(g), 0);
  RBSelect(g, 2);
  EXPECT_EQ(RBWhich(g), 2);
  RBSelect(g, 7);
  EXPECT_EQ(RBWhich(g), 2) << "an index past the end changes nothing";
  // This is button 2, the selected one, cleared behind the group's back. RBSelect then finds no
  // selection to move, and button 1 stays unselected.
  g->next->next->selected = 0;
  RBSelect(g, 1);
  EXPECT_EQ(RBWhich(g), -1) << "a group without a selection stays without";
  while (g) {  // the viewer keeps its groups for its life; the test gives them back
    // The link must be read before the node that holds it is freed.
    RBUTT *next = g->next;
    free(g);
    g = next;
  }

  CheckBox cb;
  CBCreate(&cb, win, 50, 50, "Hide", black, white, white, black);
  // The clickable square is 16 pixels wide: from 50 the last column inside is 65, and 66 is
  // already out.
  EXPECT_EQ(CBClick(&cb, 65, 65), 1);
  EXPECT_EQ(CBClick(&cb, 66, 50), 0);
  drag({{55, 55, B1}});
  EXPECT_EQ(CBTrack(&cb), 1);
  EXPECT_EQ(cb.val, 1);
  drag({{55, 55, B1}, {90, 90, B1}});
  EXPECT_EQ(CBTrack(&cb), 0) << "released outside";
  EXPECT_EQ(cb.val, 1);
}

TEST_F(Controls, MenuButtons) {
  static const char *rows[] = {"Raw\tr", "Dithered\td", "Smooth\ts"};
  MenuButton mb;
  MBCreate(&mb, win, 10, 100, 80, 20, nullptr, rows, 3, black, white, white, black);
  EXPECT_NE(mb.mwin, 0u);
  mb.lit[1] = 1;
  // The lit flags count as a selection only while hascheck is set, so the same lit[1] answers -1
  // here and 1 two lines on.
  EXPECT_EQ(MBWhich(&mb), -1) << "without the check-mark flag";
  mb.hascheck = 1;
  EXPECT_EQ(MBWhich(&mb), 1);
  MBSelect(&mb, 3);
  EXPECT_EQ(MBWhich(&mb), 1) << "n equal to the row count changes nothing";
  MBSelect(&mb, 2);
  EXPECT_EQ(MBWhich(&mb), 2);
  // The far edges are exclusive: 10 + 80 = 90 and 100 + 20 = 120, so (89, 119) is the last pixel
  // inside.
  EXPECT_EQ(MBClick(&mb, 89, 119), 1);
  EXPECT_EQ(MBClick(&mb, 90, 100), 0);
  // In the reduced form an active menu answers 0 without popping up, while an inactive one answers
  // -1.
  EXPECT_EQ(MBTrack(&mb), 0);
  XWindowAttributes xwa;
  XGetWindowAttributes(display, mb.mwin, &xwa);
  EXPECT_EQ(xwa.map_state, IsUnmapped) << "the presentation program never shows a pop-up";
  MBSetActive(&mb, 0);
  EXPECT_EQ(MBTrack(&mb), -1);
}

TEST_F(Controls, DialGeometryRangeAndReadout) {
  Dial d;
  DCreate(&d, win, 0, 0, 80, 100, 1, 100, 50, 10, black, white, white, black, "Q", "%");
  EXPECT_EQ((std::vector<int>{d.rad, d.cx, d.cy}), (std::vector<int>{26, 40, 46}));
  EXPECT_EQ((std::vector<int>{d.bx[0], d.by[0], d.bx[1], d.by[1], d.bx[2], d.by[2], d.bx[3], d.by[3]}),
            (std::vector<int>{62, 76, 4, 76, 62, 86, 4, 86}));
  DSetVal(&d, 150);
  EXPECT_EQ(d.val, 100);
  d.val = 75;
  char buf[32];
  // The number is padded to a fixed width: three columns for 1 to 100, and four with an explicit
  // sign once the range is -100 to 100.
  DReadout(&d, buf, sizeof buf);
  EXPECT_STREQ(buf, " 75%");
  // So near the centre the pointer gives no useful angle, so the current value, 75, comes back
  // instead.
  EXPECT_EQ(DPointToValue(&d, d.cx + 1, d.cy - 2), 75) << "within 2 pixels of the centre";
  DSetVal(&d, DPointToValue(&d, d.cx, d.cy + 10));
  EXPECT_EQ(d.val, 100) << "straight below the centre";

  DSetRange(&d, -100, 100, 0, 10);
  DReadout(&d, buf, sizeof buf);
  EXPECT_STREQ(buf, "  +0%");

  // Arrows step by one and by the page, stop at the ends, and call back
  // after every attempt.
  static int calls;
  // Being static, the counter can be reached from the lambda without a capture; it also outlives
  // the test body, hence the reset.
  calls = 0;
  d.drawobj = [] { ++calls; };
  DSetRange(&d, 0, 12, 11, 5);
  drag({});
  // Arrow 0 adds one: 11 becomes 12, and the second press is held at the maximum. Arrow 3 takes
  // off the page of 5, giving 7. The blocked press still calls back, so three calls are counted.
  DTrack(&d, d.bx[0] + 1, d.by[0] + 1);
  DTrack(&d, d.bx[0] + 1, d.by[0] + 1);
  EXPECT_EQ(d.val, 12);
  DTrack(&d, d.bx[3] + 1, d.by[3] + 1);
  EXPECT_EQ(d.val, 7);
  EXPECT_EQ(calls, 3);
}

// A maximum below the minimum makes an empty range: the dial is inactive
// and drawing its pointer divides by nothing.
TEST_F(Controls, EmptyDialRange) {
  Dial d;
  DCreate(&d, win, 0, 0, 80, 100, 1, 100, 50, 10, black, white, white, black, "Q", nullptr);
  // The maximum of 10 is raised to the minimum of 40, and the value of 30 is bounded to the same
  // 40.
  DSetRange(&d, 40, 10, 30, 1);
  EXPECT_EQ((std::vector<int>{d.min, d.max, d.val, d.active}), (std::vector<int>{40, 40, 40, 0}));
  DRedraw(&d);
  DSetActive(&d, 1);  // even when made active by hand
  DRedraw(&d);
  EXPECT_EQ(DPointToValue(&d, 5, 5), 40);
  // Waiting for the server here makes an X error from the redraws show up in this test and not in
  // a later one.
  XSync(display, False);
}

TEST_F(Controls, ScrollBarThumbAndPaging) {
  static std::vector<int> deltas;
  deltas.clear();
  ScrollBar sb;
  SCCreate(&sb, win, 200, 0, 1, 100, 0, 10, 0, 3, black, white, white, black,
           [](int d, ScrollBar *) { deltas.push_back(d); });
  EXPECT_EQ((std::vector<int>{sb.tmin, sb.tmax}), (std::vector<int>{20, 61}));
  EXPECT_EQ(deltas, (std::vector<int>{0})) << "setting the range reports a change of 0";
  // Setting the value it already has returns 0 and makes no callback, so deltas keeps its single
  // entry.
  EXPECT_EQ(SCSetVal(&sb, 0), 0);
  EXPECT_EQ(deltas.size(), 1u);

  // Page forward once, however long the button is held.
  drag({{5, 80, B1}, {5, 80, B1}, {5, 80, B1}});
  // Pointer positions are relative to the bar, not to the window: x is 5 although the bar stands
  // at 200. The press lies beyond the thumb, and three held queries still move by one page of 3,
  // not by 9.
  SCTrack(&sb, 5, 80);
  EXPECT_EQ(sb.val, 3);

  // The thumb dragged to its last position gives the maximum, to its first
  // the minimum.
  const int grab = sb.tpos + 5;
  drag({{5, 200, B1}});
  // The press lands 5 pixels into the thumb, which makes it a drag and not a page step. A y of 200
  // lies past the bar, so the thumb stops at tmax, 61, which stands for 10.
  SCTrack(&sb, 5, grab);
  EXPECT_EQ(sb.val, 10);
  drag({{5, -50, B1}});
  // The thumb has moved, so its position is read again to take hold of it.
  SCTrack(&sb, 5, sb.tpos + 5);
  EXPECT_EQ(sb.val, 0);
}

// A bar too short for its thumb to travel: the thumb stays put and a drag
// derives no value from it.
TEST_F(Controls, ShortScrollBarDrag) {
  ScrollBar sb;
  SCCreate(&sb, win, 250, 0, 1, 50, 0, 10, 4, 3, black, white, white, black, nullptr);
  // With tmax not above tmin there is no travel to divide by when a thumb position is turned into
  // a value, so the 4 must survive the drag.
  EXPECT_LE(sb.tmax, sb.tmin);
  EXPECT_EQ(sb.tpos, sb.tmin);
  drag({{5, 45, B1}, {5, 0, B1}});
  SCTrack(&sb, 5, sb.tpos + 2);
  EXPECT_EQ(sb.val, 4);
  XSync(display, False);
}

// ---- the viewer's working forms

TEST_F(Controls, MenuPopsUpItsRowsInTheViewer) {
  viewer();
  static const char *rows[PV_MENU_ROWS];
  static std::vector<std::string> texts;
  texts.clear();
  for (int i = 0; i < PV_MENU_ROWS; ++i) texts.push_back("Row " + std::to_string(i) + "\t^" + char('a' + i % 26));
  // The pointers are taken only after texts is complete, because a growing vector may move its
  // strings and leave earlier c_str() pointers dangling.
  for (int i = 0; i < PV_MENU_ROWS; ++i) rows[i] = texts[i].c_str();
  // A row whose text is this single character is a separator and cannot be chosen.
  rows[2] = "\001";
  MenuButton mb;
  MBCreate(&mb, win, 10, 100, 80, 20, nullptr, rows, PV_MENU_ROWS, black, white, white, black);
  mb.hascheck = 1;
  mb.lit[1] = 1;
  mb.dim[3] = 1;
  Window root, parent, *kids = nullptr;
  unsigned nk = 0;
  ASSERT_TRUE(XQueryTree(display, mb.mwin, &root, &parent, &kids, &nk));
  if (kids) XFree(kids);
  EXPECT_EQ(parent, rootW) << "the pop-up lies over every window";
  XWindowAttributes xwa;
  XGetWindowAttributes(display, mb.mwin, &xwa);
  // Override-redirect keeps a window manager from placing or decorating the pop-up.
  EXPECT_TRUE(xwa.override_redirect);

  // Row i covers y from i * rh up to (i + 1) * rh - 1. With an ascent of 11 and a descent of 2, rh
  // is 19, and 4 * 19 + 3 = 79 falls in row 4, which spans 76 to 94.
  const int rh = mfinfo->ascent + mfinfo->descent + 6;
  struct Case {
    const char *what;
    int x, y, want;
  } cases[] = {
      {"a row", 30, 4 * rh + 3, 4},         {"the checked row", 30, rh + 3, 1},
      {"a separator", 30, 2 * rh + 3, -1},  {"a dimmed row", 30, 3 * rh + 3, -1},
      {"the 32nd row", 30, 31 * rh + 3, 31}, {"left of the rows", -4, 4 * rh, -1},
      {"below the rows", 30, 32 * rh + 4, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    XWindowAttributes shown{};
    bool lit = false, other = true;
    drag({{c.x, c.y, B1}, {c.x, c.y, B1}});
    // MBTrack returns only after the release, when the pop-up is unmapped again, so its size and
    // highlight can be examined only from this callback inside the tracking loop.
    atStep = [&](size_t k) {
      if (k != 1) return;
      XGetWindowAttributes(display, mb.mwin, &shown);
      if (c.want >= 0) {  // the row under the pointer is lit, the next one not
        lit = inked(mb.mwin, 2, c.want * rh + 2);
        // The modulo takes the row after the last one back to row 0.
        other = inked(mb.mwin, 2, ((c.want + 1) % PV_MENU_ROWS) * rh + 2);
      }
    };
    EXPECT_EQ(MBTrack(&mb), c.want);
    // The lambda refers to locals of this pass of the loop, so it must go before they do.
    atStep = nullptr;
    EXPECT_EQ(shown.map_state, IsViewable);
    EXPECT_EQ(shown.height, PV_MENU_ROWS * rh);
    EXPECT_GE(shown.width, mb.w);
    if (c.want >= 0) {
      EXPECT_TRUE(lit);
      EXPECT_FALSE(other);
    }
    XGetWindowAttributes(display, mb.mwin, &xwa);
    EXPECT_EQ(xwa.map_state, IsUnmapped) << "gone after the release";
  }
  // Under the button.
  int bx, by;
  Window child;
  // The expected corner is the button's left edge, 10, and 3 pixels below its bottom, 100 + 20,
  // converted to root coordinates because the pop-up is a child of the root.
  XTranslateCoordinates(display, win, rootW, 10, 120 + 3, &bx, &by, &child);
  drag({});
  atStep = [&](size_t) {
    int rx, ry;
    XTranslateCoordinates(display, mb.mwin, rootW, 0, 0, &rx, &ry, &child);
    EXPECT_EQ(rx, bx + 1) << "inside its one-pixel border";
    EXPECT_EQ(ry, by + 1);
  };
  EXPECT_EQ(MBTrack(&mb), -1) << "a click without a drag chooses nothing";
  MBSetActive(&mb, 0);
  EXPECT_EQ(MBTrack(&mb), -1);
}

TEST_F(Controls, RadioButtonsDrawnAndTracked) {
  viewer();
  clear();
  RBUTT *g = RBCreate(nullptr, win, 20, 20, "a", black, white, white, black);
  RBCreate(g, win, 20, 40, "b", black, white, white, black);
  RBCreate(g, win, 20, 60, "c", black, white, white, black);
  RBRedraw(g, -1);
  EXPECT_TRUE(inked(win, 27, 27)) << "the selected one is marked";
  EXPECT_FALSE(inked(win, 27, 47));
  EXPECT_TRUE(inked(win, 20, 47)) << "the diamond's left corner";

  // Each button answers for 16 by 16 pixels from its corner: 35 is the last column of the first
  // and 36 misses; 60 + 15 = 75 is the last line of the third.
  struct Hit {
    int x, y, want;
  } hits[] = {{20, 20, 0}, {35, 35, 0}, {36, 28, -1}, {27, 47, 1}, {27, 75, 2}, {0, 0, -1}};
  for (const Hit &h : hits) EXPECT_EQ(RBClick(g, h.x, h.y), h.want) << h.x << "," << h.y;

  drag({{27, 47, B1}});
  EXPECT_EQ(RBTrack(g, 1), 1);
  EXPECT_EQ(RBWhich(g), 1);
  EXPECT_TRUE(inked(win, 27, 47));
  EXPECT_FALSE(inked(win, 27, 27)) << "the old one is cleared";
  drag({{27, 67, B1}, {90, 90, B1}});
  EXPECT_EQ(RBTrack(g, 2), 0) << "released outside";
  EXPECT_EQ(RBWhich(g), 1);
  drag({});
  // RBTrack returns 1 only when the selection moves, so a proper click on the selected button
  // still answers 0.
  EXPECT_EQ(RBTrack(g, 1), 0) << "already the selected one";
  RBSetActive(g, 2, 0);
  EXPECT_EQ(RBTrack(g, 2), 0) << "inactive";
  EXPECT_EQ(RBWhich(g), 1);

  // Without the viewer nothing is drawn and every click answers 0.
  pvInteractive = 0;
  clear();
  RBRedraw(g, -1);
  EXPECT_FALSE(inked(win, 27, 47));
  // The same point answered -1 in the viewer, so a 0 from the reduced form does not mean that
  // button 0 was hit.
  EXPECT_EQ(RBClick(g, 0, 0), 0);
  EXPECT_EQ(RBTrack(g, 0), 0);
  while (g) {
    RBUTT *next = g->next;
    free(g);
    g = next;
  }
}

TEST_F(Controls, CheckBoxesDrawnWithTheirMark) {
  viewer();
  clear();
  CheckBox cb;
  CBCreate(&cb, win, 100, 100, "Hide", black, white, white, black);
  CBRedraw(&cb);
  EXPECT_TRUE(inked(win, 100, 100)) << "the box";
  EXPECT_FALSE(inked(win, 107, 111)) << "no mark";
  // Glyph shapes depend on the font, so one black pixel anywhere in the area right of the box is
  // enough.
  bool label = false;
  for (int x = 121; x < 150 && !label; ++x)
    for (int y = 100; y < 116 && !label; ++y) label = inked(win, x, y);
  EXPECT_TRUE(label) << "the label to its right";
  drag({{105, 105, B1}});
  EXPECT_EQ(CBTrack(&cb), 1);
  EXPECT_TRUE(inked(win, 107, 111)) << "the mark of a checked box";

  pvInteractive = 0;
  clear();
  // The box is checked by now, yet neither it nor its mark is drawn; the cleared window stays
  // blank.
  CBRedraw(&cb);
  EXPECT_FALSE(inked(win, 100, 100)) << "nothing drawn without the viewer";
}

}  // namespace
