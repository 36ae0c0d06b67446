// The colour editor in the viewer, used with the pointer: each of the six
// hue ranges picked by its radio button loads that range into the From and
// To dials, the four check boxes are drawn and toggle their flags, and map
// entries are grouped with button 3.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "lib/Pv/viewer/pvcedit.h"
#include "lib/Pv/image/pvconv.h"
#include "lib/display.h"
#include "tests/lib/Pv/pointerscript.h"
#include "tests/lib/Pv/pvtest.h"

namespace {

// Button 1 let go where it was pressed.
int releasedHere(Window, int *, int *, unsigned *mask) {
  *mask = 0;
  return 1;
}

// A press of button 1 at (x, y) of a window, as the event loop hands it on.
int press(Display *d, Window w, int x, int y) {
  XEvent ev{};
  ev.xbutton.type = ButtonPress;
  ev.xbutton.display = d;
  ev.xbutton.window = w;
  ev.xbutton.button = Button1;
  ev.xbutton.x = x;
  ev.xbutton.y = y;
  return GamCheckEvent(&ev);
}

bool inked(Display *d, Window w, int x, int y) { return pvtest::shows(d, w, x, y, infofg); }

// The viewer's colour editor over a picture of sixteen colours in a colour
// map. Like the viewer, the process makes the editor once: it is never
// destroyed.
class ColourEditorInTheViewer : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    d = XOpenDisplay(nullptr);
    if (!d) return;
    PVreset(d, CLIGetNodeInfo(d));
    pvInteractive = 1;
    pvKeepPics = 1;
    mfinfo = XLoadQueryFont(d, "fixed");
    mfont = mfinfo ? mfinfo->fid : 0;
    monofinfo = mfinfo;
    monofont = mfont;
    if (mfont) XSetFont(d, theGC, mfont);
    PVmakeStipples();
    testkit::TempDir dir;
    testkit::write_file(dir.file("p.ppm"), pvtest::colourPicture(32, 8, 16, 3).ppm());
    pvtest::tool({"convert", dir.file("p.ppm"), dir.file("p.gif")});
    PictureInfo pi;
    memset(&pi, 0, sizeof pi);
    if (PVreadFile(dir.file("p.gif").c_str(), &pi) != 1) return;
    PVinstallPic(&pi);
    free(pi.pixels);
    CreateGam(nullptr, -1, -1, -1, -1, 0);
    NewCMap();
    GamBox(1);
    XSync(d, False);
  }
  static void TearDownTestSuite() { pvInteractive = 0; }
  void SetUp() override {
    ASSERT_NE(d, nullptr);
    ASSERT_NE(gamW, 0u) << "no colour editor";
  }
  void TearDown() override { pvPointerHook = nullptr; }
  static Display *d;
};
Display *ColourEditorInTheViewer::d = nullptr;

TEST_F(ColourEditorInTheViewer, HueRangesAndCheckBoxesByPointer) {
  pvPointerHook = releasedHere;

  ASSERT_EQ(RBCount(hueRadio), 6);
  ASSERT_EQ(RBWhich(hueRadio), 0);
  // The ranges made different from one another first.
  for (int n = 0; n < 6; ++n) hueRanges[n].src_st = 10 + n * 50, hueRanges[n].src_en = 40 + n * 50;
  load_hue_range();
  for (int n : {3, 1, 5, 0, 4, 2}) {
    RBUTT *rb = hueRadio;
    for (int k = 0; k < n; ++k) rb = rb->next;
    EXPECT_EQ(press(d, rb->win, rb->x + 8, rb->y + 8), 1);
    EXPECT_EQ(RBWhich(hueRadio), n) << "range " << n + 1;
    EXPECT_EQ(srcHD.stval, 10 + n * 50) << "range " << n + 1 << " in the From dial";
    EXPECT_EQ(srcHD.enval, 40 + n * 50);
    EXPECT_TRUE(inked(d, rb->win, rb->x + 7, rb->y + 7)) << "drawn as the chosen one";
  }

  // The four boxes: each drawn with its mark while set, and toggled.
  struct Box {
    CheckBox *cb;
    int *flag;
  } boxes[] = {{&dispModsCB, &displayMods}, {&autoApplyCB, &autoApply}, {&dragApplyCB, &dragApply},
               {&autoResetCB, &autoReset}};
  for (const Box &b : boxes) {
    SCOPED_TRACE(b.cb->str);
    CBRedraw(b.cb);
    if (b.cb->active) {  // an inactive box is greyed over
      EXPECT_EQ(inked(d, b.cb->win, b.cb->x + 7, b.cb->y + 11), b.cb->val != 0) << "the mark";
    }
    const int before = *b.flag;
    EXPECT_EQ(press(d, b.cb->win, b.cb->x + 8, b.cb->y + 8), 1);
    if (b.cb->active) {
      EXPECT_NE(*b.flag, before);
      EXPECT_EQ(b.cb->val, *b.flag);
      EXPECT_EQ(inked(d, b.cb->win, b.cb->x + 7, b.cb->y + 11), b.cb->val != 0);
    } else {
      EXPECT_EQ(*b.flag, before) << "an inactive box stays";
    }
  }
}

// The colour-map panel: the framed child of the editor at (10, 8).
Window colourMapPanel(Display *d) {
  Window root, parent, *kids = nullptr, found = 0;
  unsigned n = 0;
  if (!XQueryTree(d, gamW, &root, &parent, &kids, &n)) return 0;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, kids[i], &a) && a.x == 10 && a.y == 8 && a.width == 212) found = kids[i];
  }
  if (kids) XFree(kids);
  return found;
}

// The middle of map entry i in the grid.
int cellX(int i) { return 11 + 12 * (i % 16) + 5; }
int cellY(int i) { return 18 + 9 * (i / 16) + 4; }

void original(int i, byte *r, byte *g, byte *b) {
  *r = static_cast<byte>(i * 10), *g = 100, *b = static_cast<byte>(200 - i * 5);
}

// Grouping map entries with button 3: a press and the entries the pointer
// then reaches join the edit entry's group, a group reached is merged into
// it, a stroke that starts on a member takes members out, and Shift lets a
// new stroke start. Entries that end outside the group get their colours
// back; the group's members are marked in the grid.
TEST_F(ColourEditorInTheViewer, GroupingWithButtonThree) {
  ASSERT_EQ(picType, PIC8);
  ASSERT_EQ(numcols, 16);
  const Window panel = colourMapPanel(d);
  ASSERT_NE(panel, 0u);
  pvPointerHook = pvtest::scripted;

  constexpr int N = 16;
  struct Case {
    const char *what;
    std::vector<std::vector<int>> groups;   // groups 1, 2, ...: their members share the first one's colour
    int edit;                               // the edit entry
    int press;                              // the entry pressed with button 3
    std::vector<std::vector<int>> strokes;  // entries reached with it down; Shift between strokes
    std::vector<std::vector<int>> after;    // the groups after, by number from 1 (empty: none)
    int curgroup, editAfter;
    std::map<int, int> colourOf;            // entries holding another entry's first colour after
    bool changed;
  } const cases[] = {
      {"a new group", {}, 2, 5, {{6, 7}}, {{2, 5, 6, 7}}, 1, 2, {{5, 2}, {6, 2}, {7, 2}}, true},
      {"another group merged in", {{2, 3}, {9, 10}}, 2, 8, {{9, 10}}, {{2, 3, 8, 9, 10}, {}}, 1, 2,
       {{3, 2}, {8, 2}, {9, 2}, {10, 2}}, true},
      {"a press on another group's member", {{2, 3}, {9, 10}}, 2, 9, {{}}, {{2, 3, 9, 10}, {}}, 1, 2,
       {{3, 2}, {9, 2}, {10, 2}}, true},
      {"a group joined from no group", {{9, 10}}, 2, 9, {{}}, {{2, 9, 10}}, 1, 2, {{9, 2}, {10, 2}}, true},
      // Taken out of the group, they keep the colour they had at the press.
      {"members taken out", {{2, 3, 4}}, 2, 3, {{4, 5}}, {{2}}, 1, 2, {{3, 2}, {4, 2}}, false},
      {"the edit entry taken out", {{2, 3}}, 2, 2, {{}}, {{3}}, 1, 3, {{3, 2}}, false},
      {"the last member taken out", {{2}}, 2, 2, {{}}, {{}}, 0, 2, {}, false},
      // The second stroke starts on a member: it takes it out, and the
      // entry gets back its colour from before the press.
      {"two strokes", {}, 2, 5, {{6}, {5}}, {{2, 6}}, 1, 2, {{6, 2}}, true},
      {"beyond the map's colours", {{2, 3}}, 2, 20, {{4}}, {{2, 3}}, 1, 2, {{3, 2}}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The map, the groups and the edit entry as the case starts.
    memset(cellgroup, 0, sizeof cellgroup);
    for (int i = 0; i < N; ++i) original(i, &rcmap[i], &gcmap[i], &bcmap[i]);
    for (size_t g = 0; g < c.groups.size(); ++g)
      for (int m : c.groups[g]) {
        cellgroup[m] = static_cast<int>(g) + 1;
        original(c.groups[g][0], &rcmap[m], &gcmap[m], &bcmap[m]);
      }
    maxgroup = static_cast<int>(c.groups.size());
    curgroup = 0;
    ChangeEC(c.edit);
    BTSetActive(&gbut[G_BCOLUNDO], 0);
    byte before[3][N];
    memcpy(before[0], rcmap, N), memcpy(before[1], gcmap, N), memcpy(before[2], bcmap, N);
    const std::vector<int> groupsBefore(cellgroup, cellgroup + N);
    // The grid drawn afresh, once the exposures the server sent are taken.
    XSync(d, False);
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      GamCheckEvent(&ev);
    }
    XEvent expose{};
    expose.xexpose.type = Expose;
    expose.xexpose.display = d;
    expose.xexpose.window = panel;
    expose.xexpose.width = 212;
    expose.xexpose.height = 322;
    GamCheckEvent(&expose);

    // Where the pointer goes while button 3 is held.
    std::vector<pvtest::Step> steps;
    for (size_t s = 0; s < c.strokes.size(); ++s) {
      if (s > 0) steps.push_back({cellX(c.press), cellY(c.press), ShiftMask});
      for (int e : c.strokes[s]) steps.push_back({cellX(e), cellY(e), Button3Mask});
    }
    pvtest::drag(steps);
    XEvent press{};
    press.xbutton.type = ButtonPress;
    press.xbutton.display = d;
    press.xbutton.window = panel;
    press.xbutton.button = Button3;
    press.xbutton.x = cellX(c.press);
    press.xbutton.y = cellY(c.press);
    EXPECT_EQ(GamCheckEvent(&press), 1);

    std::vector<int> groups(N, 0);
    for (size_t g = 0; g < c.after.size(); ++g)
      for (int m : c.after[g]) groups[m] = static_cast<int>(g) + 1;
    EXPECT_EQ(std::vector<int>(cellgroup, cellgroup + N), groups);
    EXPECT_EQ(curgroup, c.curgroup);
    EXPECT_EQ(editColor, c.editAfter);
    for (int i = 0; i < N; ++i) {
      const auto from = c.colourOf.find(i);
      byte r, g, b;
      original(from == c.colourOf.end() ? i : from->second, &r, &g, &b);
      EXPECT_EQ((std::vector<int>{rcmap[i], gcmap[i], bcmap[i]}), (std::vector<int>{r, g, b})) << "entry " << i;
    }
    EXPECT_EQ(gbut[G_BCOLUNDO].active, c.changed ? 1 : 0) << "ColUndo";
    // Marked: the edit entry and its group's members, and no other entry.
    for (int i = 0; i < N; ++i) {
      const bool want = i == editColor || (curgroup && cellgroup[i] == curgroup);
      int x = 11 + 12 * (i % 16), y = 18 + 9 * (i / 16);
      const bool marked = pvtest::shows(d, panel, x, y, infobg) && pvtest::shows(d, panel, x + 1, y + 1, infofg);
      EXPECT_EQ(marked, want) << "entry " << i << " marked";
    }
    // ColUndo goes back to the map and the groups before the press.
    if (c.changed) {
      PVgamCommand(G_BCOLUNDO);
      EXPECT_EQ(std::vector<int>(cellgroup, cellgroup + N), groupsBefore) << "after ColUndo";
      EXPECT_EQ(memcmp(rcmap, before[0], N) | memcmp(gcmap, before[1], N) | memcmp(bcmap, before[2], N), 0)
          << "after ColUndo";
    }
  }
}

}  // namespace
