// The viewer's scrolling list on a display, in-process: keys, presses and
// held-button drags (the drag's pointer scripted through the pointer hook,
// one position and button state a query, as the list asks for it), new
// rows under a selection, and the control window's count of files read
// back from the screen against the text drawn in the same font.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lib/Pv/viewer/pvviewer.h"
#include "lib/display.h"
#include "tests/lib/Pv/pointerscript.h"
#include "tests/lib/Pv/pvtest.h"

namespace {

using pvtest::drag;
using pvtest::scripted;
using pvtest::Step;

constexpr unsigned B1 = Button1Mask;
constexpr int NLINES = 5;

// The list of the case; its scroll bar redraws it.
ViewerList list;
void redrawn(int, ScrollBar *) { LSRedraw(&list, 0); }

// The viewer's state on `d`, drawing in the "fixed" font (the list's rows
// and the control window's texts are measured in it).
void viewerOn(Display *d) {
  PVreset(d, CLIGetNodeInfo(d));
  pvInteractive = 1;
  mfinfo = XLoadQueryFont(d, "fixed");
  ASSERT_NE(mfinfo, nullptr);
  mfont = mfinfo->fid;
  XSetFont(d, theGC, mfont);
  PVmakeStipples();
}

class List : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    ASSERT_NO_FATAL_FAILURE(viewerOn(display));
    parent = XCreateSimpleWindow(display, rootW, 0, 0, 400, 300, 0, black, white);
    XMapWindow(display, parent);
    XSync(display, False);
  }
  void SetUp() override {
    pvPointerHook = scripted;
    drag({});
    // A press long after any before it: no case's last press makes the
    // next case's first a double click.
    clock += 100000;
  }
  void TearDown() override {
    pvPointerHook = nullptr;
    drop();
  }
  // The case's list gone, for the next.
  void drop() {
    if (list.win) XDestroyWindow(display, list.win);
    list = ViewerList{};
    XSync(display, False);
  }

  static int rowHigh() { return mfinfo->ascent + mfinfo->descent + 3; }

  // A list of `n` rows ("row 0", ... or the texts given), `NLINES` shown,
  // scrolled to `top` with `sel` selected, drawn.
  void make(int n, int top, int sel, std::vector<std::string> texts = {}, int filetypes = 0, int dirsonly = 0) {
    rows = texts;
    for (int i = static_cast<int>(rows.size()); i < n; ++i) rows.push_back("row " + std::to_string(i));
    ptrs.clear();
    for (const std::string &r : rows) ptrs.push_back(r.c_str());
    ptrs.push_back(nullptr);
    LSCreate(&list, parent, 10, 10, 200, rowHigh() * NLINES, NLINES, ptrs.data(), n, black, white, white, black,
             redrawn, filetypes, dirsonly);
    XMapWindow(display, list.win);
    SCSetVal(&list.scrl, top);
    list.selected = sel;
    LSRedraw(&list, 0);
    XSync(display, False);
  }

  // A press of button 1 on visible row `i` (its middle), `after` ms after
  // the last one.
  int press(int i, Time after) {
    clock += after;
    XButtonEvent ev{};
    ev.type = ButtonPress;
    ev.display = display;
    ev.window = list.win;
    ev.button = Button1;
    ev.x = 20;
    ev.y = i * rowHigh() + rowHigh() / 2;
    ev.time = clock;
    return LSClick(&list, &ev);
  }

  // Which visible rows show as selected (inverted: the foreground behind
  // the text, which starts further right), top first.
  std::vector<bool> shownSelected() {
    std::vector<bool> out;
    for (int i = 0; i < NLINES; ++i)
      out.push_back(pvtest::shows(display, list.win, 2, i * rowHigh() + rowHigh() / 2, black));
    return out;
  }
  // What they should show for the list's state.
  std::vector<bool> wantSelected() {
    std::vector<bool> out;
    for (int i = 0; i < NLINES; ++i) {
      const int row = list.scrl.val + i;
      out.push_back(row == list.selected && row < list.nstr);
    }
    return out;
  }

  static Display *display;
  static Window parent;
  static Time clock;
  std::vector<std::string> rows;
  std::vector<const char *> ptrs;
};
Display *List::display;
Window List::parent;
Time List::clock = 1000;

TEST_F(List, Keys) {
  enum { PGUP, PGDN, UP, DOWN, HOME, END };
  struct Case {
    const char *name;
    int n, top, sel, key;
    int wantSel, wantTop;
  } cases[] = {
      {"page down", 12, 0, 2, PGDN, 2, 4},
      {"page down near the end", 12, 6, 2, PGDN, 2, 7},
      {"page up", 12, 7, 9, PGUP, 9, 3},
      {"page up near the top", 12, 2, 9, PGUP, 9, 0},
      {"up inside", 12, 3, 5, UP, 4, 3},
      {"up on the top row", 12, 3, 3, UP, 2, 2},
      {"up on row 0", 12, 0, 0, UP, 0, 0},
      {"up, selection out of sight below", 12, 0, 9, UP, 4, 0},
      {"up, selection out of sight above", 12, 5, 1, UP, 9, 5},
      {"up without a selection", 12, 2, -1, UP, 6, 2},
      {"up without a selection, short list", 3, 0, -1, UP, 2, 0},
      {"down inside", 12, 0, 1, DOWN, 2, 0},
      {"down on the bottom row", 12, 0, 4, DOWN, 5, 1},
      {"down on the last row", 12, 7, 11, DOWN, 11, 7},
      {"down on the last row, short list", 3, 0, 2, DOWN, 2, 0},
      {"down, selection out of sight above", 12, 5, 1, DOWN, 5, 5},
      {"down without a selection", 12, 4, -1, DOWN, 4, 4},
      {"home", 12, 5, 6, HOME, 6, 0},
      {"end", 12, 0, 6, END, 6, 7},
      {"up, no rows", 0, 0, -1, UP, -1, 0},
      {"down, no rows", 0, 0, -1, DOWN, -1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    make(c.n, c.top, c.sel);
    LSKey(&list, c.key);
    EXPECT_EQ(list.selected, c.wantSel);
    EXPECT_EQ(list.scrl.val, c.wantTop);
    EXPECT_EQ(shownSelected(), wantSelected());
    drop();
  }
}

TEST_F(List, PressesAndDoubleClicks) {
  struct Press {
    int row;  // visible row
    Time after;
  };
  struct Case {
    const char *name;
    int n, top, sel;
    std::vector<std::string> texts;
    int filetypes, dirsonly;
    std::vector<Press> presses;
    int want, wantSel;  // the last press's result, the selection after
  } cases[] = {
      {"a press selects", 12, 0, -1, {}, 0, 0, {{2, 0}}, -1, 2},
      {"in a scrolled list", 12, 4, -1, {}, 0, 0, {{1, 0}}, -1, 5},
      {"a double click", 12, 0, -1, {}, 0, 0, {{2, 0}, {2, 300}}, 2, 2},
      {"a double click, scrolled", 12, 6, 1, {}, 0, 0, {{4, 0}, {4, 499}}, 10, 10},
      {"too slow for a double click", 12, 0, -1, {}, 0, 0, {{2, 0}, {2, 500}}, -1, 2},
      {"two rows", 12, 0, -1, {}, 0, 0, {{1, 0}, {2, 100}}, -1, 2},
      {"past the last row: the selection", 3, 0, 1, {}, 0, 0, {{4, 0}}, -1, 1},
      {"twice past the last row: the selection's double click", 3, 0, 1, {}, 0, 0, {{4, 0}, {3, 100}}, 1, 1},
      {"past the last row without a selection", 3, 0, -1, {}, 0, 0, {{4, 0}, {4, 100}}, -1, -1},
      {"directories only: a file", 3, 0, -1, {"fone", "dsub", "llink"}, 1, 1, {{0, 0}, {0, 100}}, -1, 0},
      {"directories only: a directory", 3, 0, -1, {"fone", "dsub", "llink"}, 1, 1, {{1, 0}, {1, 100}}, 1, 1},
      {"directories only: a link", 3, 0, -1, {"fone", "dsub", "llink"}, 1, 1, {{2, 0}, {2, 100}}, 2, 2},
      {"typed, every row: a file", 3, 0, -1, {"fone", "dsub", "llink"}, 1, 0, {{0, 0}, {0, 100}}, 0, 0},
      {"untyped, directories only: any row", 3, 0, -1, {"fone", "dsub", "llink"}, 0, 1, {{0, 0}, {0, 100}}, 0, 0},
      // A refused double click counts as a press: a third press soon after
      // is the double click of the second.
      {"directories only: a file thrice", 3, 0, -1, {"fone", "dsub", "llink"}, 1, 1, {{0, 0}, {0, 100}, {0, 100}}, -1,
       0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    make(c.n, c.top, c.sel, c.texts, c.filetypes, c.dirsonly);
    int got = -2;
    for (const Press &p : c.presses) got = press(p.row, p.after);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(list.selected, c.wantSel);
    EXPECT_EQ(shownSelected(), wantSelected());
    drop();
    clock += 100000;
  }
}

// Button 1 held after the press: the list follows the pointer, scrolling a
// row each query above or below it.
TEST_F(List, HeldButtonDrags) {
  const int above = -3, below = rowHigh() * NLINES + 3;
  auto inRow = [](int i) { return i * rowHigh() + 2; };
  struct Case {
    const char *name;
    int n, top, pressRow;
    std::vector<Step> drag;
    int wantSel, wantTop;
  } cases[] = {
      {"above, twice", 12, 3, 1, {{20, above, B1}, {20, above, B1}}, 1, 1},
      {"above at the top", 12, 0, 2, {{20, above, B1}}, 2, 0},
      {"below, twice", 12, 0, 1, {{20, below, B1}, {20, below, B1}}, 6, 2},
      {"below at the end", 12, 7, 1, {{20, below, B1}}, 8, 7},
      {"inside, to another row", 12, 2, 0, {{20, inRow(3), B1}}, 5, 2},
      {"inside, past the last row", 3, 0, 0, {{20, inRow(4), B1}}, 2, 0},
      {"out and back in", 12, 0, 0, {{20, below, B1}, {20, inRow(0), B1}}, 1, 1},
      // Released on the way: the moves after it are not the list's.
      {"released", 12, 0, 0, {{20, inRow(2), B1}, {20, inRow(3), 0}, {20, inRow(4), B1}}, 2, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    make(c.n, c.top, -1);
    drag(c.drag);
    EXPECT_EQ(press(c.pressRow, 0), -1);
    EXPECT_EQ(list.selected, c.wantSel);
    EXPECT_EQ(list.scrl.val, c.wantTop);
    EXPECT_EQ(shownSelected(), wantSelected());
    drop();
    clock += 100000;
  }
}

TEST_F(List, NewRowsUnderASelection) {
  struct Case {
    const char *name;
    bool change;  // LSChangeData, else LSNewData
    int n, top, sel, newN;
    int wantSel, wantTop, wantMax;
  } cases[] = {
      {"fewer rows than the selection", true, 12, 6, 8, 6, -1, 1, 1},
      {"the selection is the new last row", true, 12, 3, 5, 6, 5, 1, 1},
      {"the selection is the new count", true, 12, 3, 6, 6, -1, 1, 1},
      {"more rows", true, 6, 1, 4, 20, 4, 1, 15},
      {"fewer than a screen", true, 12, 4, 2, 3, 2, 0, 0},
      {"none", true, 12, 4, 2, 0, -1, 0, 0},
      {"new data forgets the selection", false, 12, 3, 4, 20, -1, 0, 15},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    make(c.n, c.top, c.sel);
    std::vector<std::string> more;
    for (int i = 0; i < c.newN; ++i) more.push_back("new " + std::to_string(i));
    std::vector<const char *> p;
    for (const std::string &s : more) p.push_back(s.c_str());
    p.push_back(nullptr);
    if (c.change) LSChangeData(&list, p.data(), c.newN);
    else LSNewData(&list, p.data(), c.newN);
    EXPECT_EQ(list.nstr, c.newN);
    EXPECT_EQ(list.selected, c.wantSel);
    EXPECT_EQ(list.scrl.val, c.wantTop);
    EXPECT_EQ((std::vector<int>{list.scrl.min, list.scrl.max}), (std::vector<int>{0, c.wantMax}));
    LSRedraw(&list, 0);
    EXPECT_EQ(shownSelected(), wantSelected());
    // The rows are the caller's: the list keeps the new ones.
    list.str = ptrs.data();
    drop();
  }
}

// The ink of a window's area, as rows of '#' and '.', cut to its bounding
// box: compared across windows, whatever the place of the text.
std::vector<std::string> ink(Display *d, Drawable w, int x, int y, int wide, int high, unsigned long fg) {
  XSync(d, False);
  XImage *im = XGetImage(d, w, x, y, static_cast<unsigned>(wide), static_cast<unsigned>(high), AllPlanes, ZPixmap);
  std::vector<std::string> rows;
  int x0 = wide, x1 = -1, y0 = high, y1 = -1;
  for (int j = 0; j < high; ++j)
    for (int i = 0; i < wide; ++i)
      if (XGetPixel(im, i, j) == fg) x0 = std::min(x0, i), x1 = std::max(x1, i), y0 = std::min(y0, j), y1 = std::max(y1, j);
  for (int j = y0; j <= y1; ++j) {
    std::string r;
    for (int i = x0; i <= x1; ++i) r += XGetPixel(im, i, j) == fg ? '#' : '.';
    rows.push_back(r);
  }
  XDestroyImage(im);
  return rows;
}

// "1 file", "N files": the box under the list, read back inside its
// outline and compared with the text drawn alone in the same font.
TEST(ControlWindow, CountOfFiles) {
  Display *display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  ASSERT_NO_FATAL_FAILURE(viewerOn(display));
  CreateCtrl("+0+0");
  ASSERT_NE(ctrlW, 0u);
  XSelectInput(display, ctrlW, ExposureMask);
  CtrlBox(1);
  XEvent ev;
  XWindowEvent(display, ctrlW, ExposureMask, &ev);
  // A click beside every button is no button's.
  EXPECT_EQ(ClickCtrl(1, 1), -1);

  const int h = mfinfo->ascent + mfinfo->descent + 6;
  const int top = 10 + nList.h + 3;
  const ViewerButton &next = but[BUT_NEXT];
  Pixmap alone = XCreatePixmap(display, ctrlW, 200, 40, static_cast<unsigned>(dispDEEP));
  std::vector<std::string> names;
  std::vector<const char *> ptrs;
  struct Case {
    int n;
    const char *text;
  } cases[] = {{0, "0 files"}, {1, "1 file"}, {2, "2 files"}, {12, "12 files"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    names.clear();
    for (int i = 0; i < c.n; ++i) names.push_back("pic" + std::to_string(i) + ".gif");
    ptrs.clear();
    for (const std::string &s : names) ptrs.push_back(s.c_str());
    ptrs.push_back(nullptr);
    PVsetNameList(ptrs.data(), c.n);
    // Inside the outline (the viewer's plain colours draw no bevel).
    const std::vector<std::string> shown = ink(display, ctrlW, next.x + 1, top + 1, next.w - 1, h - 1, infofg);
    XSetForeground(display, theGC, infobg);
    XFillRectangle(display, alone, theGC, 0, 0, 200, 40);
    XSetForeground(display, theGC, infofg);
    XDrawString(display, alone, theGC, 10, 25, c.text, static_cast<int>(strlen(c.text)));
    const std::vector<std::string> want = ink(display, alone, 0, 0, 200, 40, infofg);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(shown, want);
  }
  PVsetNameList(nullptr, 0);
  XFreePixmap(display, alone);
  XCloseDisplay(display);
}

}  // namespace
