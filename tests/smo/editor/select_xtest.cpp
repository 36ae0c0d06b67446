// Selecting, moving, resizing, drawing and arranging objects in the page
// editor's page area with a person's pointer and keys (xdotool), and the
// handles, rubber band and object manager behind them.
#include "tests/smo/editor/editkit.h"

#include <algorithm>

#include "smo/smotrans.h"

using namespace editkit;

namespace {

class Select : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { start(); }
  void SetUp() override { smokit::start_recording(); }
  void TearDown() override { SMOsetMessageRecorder(nullptr); }
};

// Children of the object's window that are handle windows, by position.
std::vector<Geom> handle_windows(SmoObject *o) {
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  std::vector<Geom> out;
  if (!XQueryTree(SMOdisplay, o->window, &root, &parent, &children, &n)) return out;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes wa;
    XGetWindowAttributes(SMOdisplay, children[i], &wa);
    if (wa.width == 10 && wa.height == 10 && wa.border_width == 2 && wa.map_state == IsViewable)
      out.push_back({wa.x, wa.y, wa.width, wa.height});
  }
  if (children) XFree(children);
  std::sort(out.begin(), out.end(), [](const Geom &a, const Geom &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  return out;
}

// An event for the modal wait to return on.
void wake() {
  XClearArea(SMOdisplay, XtWindow(area), 0, 0, 1, 1, True);
  XFlush(SMOdisplay);
}

unsigned long pixel(int x, int y) {
  XImage *img = XGetImage(SMOdisplay, XtWindow(area), x, y, 1, 1, AllPlanes, ZPixmap);
  const unsigned long p = img ? XGetPixel(img, 0, 0) : 0;
  if (img) XDestroyImage(img);
  return p;
}

TEST_F(Select, AClickSelectsWithEightHandlesAtTheirPlaces) {
  page({{100, 100, 121, 41}});
  click(150, 120);
  ASSERT_EQ(SMOselect, 1);
  SmoObject *o = obj(1);
  // Halves truncated: 121 / 2 - 7 = 53, 41 / 2 - 7 = 13.
  const std::vector<Geom> want = {{0, 0, 10, 10},   {53, 0, 10, 10},  {107, 0, 10, 10}, {0, 13, 10, 10},
                                  {107, 13, 10, 10}, {0, 27, 10, 10}, {53, 27, 10, 10}, {107, 27, 10, 10}};
  const std::vector<Geom> got = handle_windows(o);
  ASSERT_EQ(got.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(got[i].x, want[i].x) << i;
    EXPECT_EQ(got[i].y, want[i].y) << i;
  }
  // The push button was selected, not pressed: its object raised no event.
  EXPECT_EQ(CV_QueueLength(), 0);
  // A click on empty space unselects: the handles go.
  click(600, 600);
  EXPECT_EQ(SMOselect, 0);
  EXPECT_TRUE(handle_windows(o).empty());
  EXPECT_EQ(o->handles[0], 0u);
}

TEST_F(Select, FourPixelsMoveNothingAndFiveMove) {
  page({{100, 100, 120, 40}});
  drag(150, 120, 154, 124);
  EXPECT_EQ(obj(1)->x, 100);
  EXPECT_EQ(obj(1)->y, 100);
  EXPECT_EQ(SMOmodified, 0);
  drag(150, 120, 155, 120);
  EXPECT_EQ(obj(1)->x, 105);
  EXPECT_EQ(obj(1)->y, 100);
  EXPECT_EQ(window_geom(obj(1)).x, 105);
  EXPECT_EQ(SMOmodified, 1);
}

TEST_F(Select, MovesSnapToTheGrid) {
  page({{100, 100, 120, 40}});
  SMOsnap_to_grid = 1;
  SMOgrid_widthI = SMOgrid_heightI = 8;
  drag(150, 120, 163, 127);   // by 13, 7: 113 -> 112, 107 -> 104
  SMOsnap_to_grid = 0;
  EXPECT_EQ(obj(1)->x, 112);
  EXPECT_EQ(obj(1)->y, 104);
  EXPECT_EQ(obj(1)->x % 8, 0);
}

TEST_F(Select, ShiftRightMovesTheSelectionByTen) {
  page({{100, 100, 120, 40}});
  xdo({move(150, 120), down(), {"key", "shift+Right"}, {"sleep", "0.2"}, up()});
  EXPECT_EQ(obj(1)->x, 110);
  EXPECT_EQ(obj(1)->y, 100);
}

TEST_F(Select, AMoveAgainstTheRightEdgeStopsOnePixelInside) {
  page({{1100, 100, 120, 40}});
  const int page_w = SMOmach[2];
  drag(1150, 120, page_w - 1, 120, 6);
  EXPECT_EQ(obj(1)->x + obj(1)->width, page_w - 1);
}

TEST_F(Select, HandleFourResizes) {
  page({{100, 100, 120, 40}});
  click(150, 120);
  ASSERT_EQ(SMOselect, 1);
  // Handle 4 covers 206 .. 220, 126 .. 140 of the page, edges included.
  drag(220, 140, 260, 170);
  EXPECT_EQ(obj(1)->x, 100);
  EXPECT_EQ(obj(1)->y, 100);
  EXPECT_EQ(obj(1)->width, 160);
  EXPECT_EQ(obj(1)->height, 70);
  EXPECT_EQ(window_geom(obj(1)).w, 160);
  // The handles moved with the new size.
  const std::vector<Geom> h = handle_windows(obj(1));
  ASSERT_EQ(h.size(), 8u);
  EXPECT_EQ(h.back().x, 160 - 14);
  EXPECT_EQ(h.back().y, 70 - 14);
}

TEST_F(Select, ABoxOverEmptySpaceSelectsSeveralThatAlignLeft) {
  page({{100, 300, 100, 60}, {140, 380, 110, 60}, {700, 700, 50, 30}});
  drag(80, 280, 300, 460);
  ASSERT_EQ(SMOMultiselected(), 2);
  EXPECT_TRUE(SMOMultiSelChild(1));
  EXPECT_TRUE(SMOMultiSelChild(2));
  EXPECT_FALSE(SMOMultiSelChild(3));
  EXPECT_FALSE(handle_windows(obj(1)).empty());
  EXPECT_FALSE(handle_windows(obj(2)).empty());
  SMOalignObj(46);
  pump();
  EXPECT_EQ(obj(1)->x, 100);
  EXPECT_EQ(obj(2)->x, 100);
  EXPECT_EQ(obj(2)->y, 380);
  EXPECT_EQ(window_geom(obj(2)).x, 100);
  // A drag on one of them (away from its handles) moves both.
  drag(150, 330, 170, 330);
  EXPECT_EQ(obj(1)->x, 120);
  EXPECT_EQ(obj(2)->x, 120);
}

TEST_F(Select, AlignCodesLineUpEdgesAndCentres) {
  struct Case {
    int code;
    struct At {
      int x, y;
    } want[3];   // x, y of the three objects
  } cases[] = {
      // Right edges 300, 330, 330: the first of the two largest is the
      // reference. Centres 200, 240, 225 have the mean 221; 125, 220, 330
      // the mean 225.
      {46, {{100, 100}, {100, 200}, {100, 300}}}, {47, {{130, 100}, {150, 200}, {120, 300}}},
      {48, {{100, 100}, {150, 100}, {120, 100}}}, {49, {{100, 310}, {150, 320}, {120, 300}}},
      {50, {{121, 100}, {131, 200}, {116, 300}}}, {51, {{100, 200}, {150, 205}, {120, 195}}},
  };
  for (const Case &c : cases) {
    page({{100, 100, 200, 50}, {150, 200, 180, 40}, {120, 300, 210, 60}});
    int box[4] = {50, 50, 400, 400};
    SMOdoMultiSelect(box);
    ASSERT_EQ(SMOMultiselected(), 3);
    SMOalignObj(c.code);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(obj(i + 1)->x, c.want[i].x) << c.code << " object " << i;
      EXPECT_EQ(obj(i + 1)->y, c.want[i].y) << c.code << " object " << i;
    }
  }
}

TEST_F(Select, MoreObjectsThanAFixedListHeldAreAllSelected) {
  std::vector<Geom> many;
  for (int i = 0; i < 320; ++i) many.push_back({10 + (i % 40) * 25, 10 + (i / 40) * 25, 20, 20});
  page(many);
  int box[4] = {0, 0, 1100, 400};
  SMOdoMultiSelect(box);
  EXPECT_EQ(SMOMultiselected(), 320);
  EXPECT_TRUE(SMOMultiSelChild(320));
  int n = 0;
  int *list = SMOgetMultiSelList(&n);
  ASSERT_EQ(n, 320);
  EXPECT_EQ(list[319], 320);
  SMOUnselectAll();
  EXPECT_EQ(SMOMultiselected(), 0);
}

TEST_F(Select, AToolAndADragMakeAnObjectWhileATallThinBoxSelects) {
  page({{600, 100, 100, 100}});
  SMOdrawMode = 1;
  drag(400, 400, 480, 460);
  ASSERT_EQ(built().size(), 1u);
  EXPECT_EQ(built()[0]->x, 400);
  EXPECT_EQ(built()[0]->y, 400);
  EXPECT_EQ(built()[0]->width, 80);
  EXPECT_EQ(built()[0]->height, 60);
  // A box of 10 x 50 is no object's box: the object under it is selected.
  drag(650, 120, 660, 170);
  EXPECT_EQ(built().size(), 1u);
  EXPECT_EQ(SMOselect, 1);
  SMOdrawMode = 0;
}

TEST_F(Select, TheReleaseThatEndsAGrabBelongsToThePageArea) {
  page({{100, 100, 120, 40}});
  SMOLastButtonReleaseWindow = 0;
  drag(150, 120, 170, 120);
  EXPECT_EQ(SMOLastButtonReleaseWindow, XtWindow(area));
  EXPECT_NE(SMOLastButtonReleaseWindow, obj(1)->window);
  EXPECT_NE(SMOLastButtonReleaseTime, 0u);
  EXPECT_EQ(SMOdragState().moving, 0);
}

TEST_F(Select, ButtonTwoEndsAMoveWhereItIs) {
  page({{100, 100, 120, 40}});
  xdo({move(150, 120), down(), move(160, 120), move(170, 120), {"mousedown", "2"}, {"mouseup", "2"}, up()});
  EXPECT_EQ(obj(1)->x, 120);
  EXPECT_EQ(SMOdragState().moving, 0);
}

TEST_F(Select, CutThenPastePutsTheCopyAtTheTopLeftCorner) {
  page({{100, 100, 120, 40}});
  click(150, 120);
  ASSERT_EQ(SMOselect, 1);
  SMOremove_obj(SMOselect);
  pump();
  // Cutting the last object leaves only the page background.
  ASSERT_EQ(SMOtotalObjs, 1);
  EXPECT_EQ(obj(0)->cls->id, SMO_CLASS_SELECT);
  SMOpaste();
  pump();
  ASSERT_EQ(SMOtotalObjs, 2);
  EXPECT_EQ(obj(1)->x, 0);
  EXPECT_EQ(obj(1)->y, 0);
  EXPECT_EQ(obj(1)->width, 120);
  EXPECT_EQ(window_geom(obj(1)).x, 0);
  EXPECT_EQ(SMOselect, 1);
  // Copy and paste again: a second object, the first stays.
  SMOcopy(1);
  SMOpaste();
  pump();
  EXPECT_EQ(SMOtotalObjs, 3);
  EXPECT_EQ(SMOselect, 2);
}

TEST_F(Select, ClearWithConfirmationAnsweredNoChangesNothing) {
  page({{100, 100, 120, 40}, {300, 100, 120, 40}});
  click(150, 120);
  ASSERT_EQ(SMOselect, 1);
  SMOconfirm_clear = 1;
  SMOmodified = 0;
  // The person answers No when the box comes up.
  XtAppAddTimeOut(AppContext, 300, [](XtPointer, XtIntervalId *) {
    if (Widget box = SMOquestionBox()) XtCallCallbacks(box, XmNcancelCallback, nullptr);
    wake();
  }, nullptr);
  SMOclear_selected();
  EXPECT_EQ(SMOtotalObjs, 3);
  EXPECT_EQ(SMOmodified, 0);
  // Yes clears it.
  XtAppAddTimeOut(AppContext, 300, [](XtPointer, XtIntervalId *) {
    if (Widget box = SMOquestionBox()) XtCallCallbacks(box, XmNokCallback, nullptr);
    wake();
  }, nullptr);
  SMOselect = 1;
  SMOclear_selected();
  EXPECT_EQ(SMOtotalObjs, 2);
  EXPECT_EQ(obj(1)->x, 300);
  EXPECT_EQ(SMOselect, 0);
  SMOconfirm_clear = 0;
}

TEST_F(Select, SnappingRules) {
  struct Case {
    int x, y, cell, wx, wy;
  } cases[] = {
      {3, 3, 8, 0, 0},        // less than half: down
      {4, 12, 8, 8, 16},      // half or more: up
      {-3, -9, 8, 0, 0},      // negative: up, then clamped
      {7, 8, 5, 5, 10},       // 7 -> 5 (2 of 5 is less than half), 8 -> 10
      {3, 3, 1, 3, 3},        // a cell below 2 leaves the point alone
  };
  for (const Case &c : cases) {
    int x = c.x, y = c.y;
    get_closest_grid_coords(&x, &y, c.cell, c.cell);
    EXPECT_EQ(x, c.wx) << c.x << " cell " << c.cell;
    EXPECT_EQ(y, c.wy) << c.y << " cell " << c.cell;
  }
  // At the display's edge there is no next line: the point stays, within
  // the last pixel.
  const int w = SMOmach[2], h = SMOmach[3];
  int x = w - 1, y = h + 40;
  get_closest_grid_coords(&x, &y, 7 + (w % 7 == 0), 8);
  EXPECT_LE(x, w - 1);
  EXPECT_EQ(y, h - 1);
}

TEST_F(Select, BadBoxesAreTenPixelsOrLess) {
  struct Case {
    int box[4];
    int bad;
  } cases[] = {{{0, 0, 10, 50}, 1}, {{0, 0, 50, 10}, 1}, {{0, 0, 11, 11}, 0}, {{50, 50, 39, 39}, 0},
               {{50, 50, 40, 0}, 1}};
  for (const Case &c : cases) EXPECT_EQ(SMObadBox(c.box), c.bad) << c.box[2] << "," << c.box[3];
}

TEST_F(Select, TheRubberBandDrawsOnlyBoxesOfElevenPixelsOnItsFirstDraw) {
  page({});
  pump();
  const unsigned long before = pixel(200, 230);
  int box[4] = {200, 200, 200, 200};
  SMOfirst_draw = 1;
  SMOrubber_box(box, 205, 260, 1);   // 5 wide: not drawn
  XSync(SMOdisplay, False);
  EXPECT_EQ(SMOfirst_draw, 1);
  EXPECT_EQ(pixel(200, 230), before);
  geoms().clear();
  SMOrubber_box(box, 260, 260, 1);
  XSync(SMOdisplay, False);
  EXPECT_EQ(SMOfirst_draw, 0);
  EXPECT_NE(pixel(200, 230), before);   // the XOR line
  ASSERT_FALSE(geoms().empty());
  EXPECT_EQ(geoms().back().w, 60);
  EXPECT_EQ(geoms().back().h, 60);
  SMOrubber_box(box, 260, 260, 0);   // finished: erased
  XSync(SMOdisplay, False);
  EXPECT_EQ(pixel(200, 230), before);
  EXPECT_EQ(box[2], 260);
}

// Around a refresh of what lies under it, an object is taken out of the
// selection and put back: the single selection is unselected and selected
// again, a member of several has its handles hidden and shown; at run time
// nothing is ever selected and nothing happens.
TEST_F(Select, TransparentRefreshTakesSelectionsAwayAndBack) {
  page({{100, 100, 120, 40}, {300, 100, 120, 40}, {500, 100, 120, 40}});
  click(150, 120);
  ASSERT_EQ(SMOselect, 1);
  SmoObject *single = obj(1);
  ASSERT_EQ(handle_windows(single).size(), 8u);
  EXPECT_EQ(TRNunselectObj(single), 1);
  EXPECT_EQ(single->handles[0], 0u);
  EXPECT_TRUE(handle_windows(single).empty());
  EXPECT_EQ(SMOselect, 1);   // still the selected object, without handles
  EXPECT_EQ(TRNselectObj(single), 1);
  EXPECT_EQ(handle_windows(single).size(), 8u);

  int box[4] = {280, 80, 640, 160};
  SMOdoMultiSelect(box);
  ASSERT_EQ(SMOMultiselected(), 2);
  SmoObject *member = obj(2);
  const Window first_handle = member->handles[0];
  ASSERT_NE(first_handle, 0u);
  EXPECT_EQ(TRNunselectObj(member), 1);
  EXPECT_TRUE(handle_windows(member).empty());
  EXPECT_EQ(member->handles[0], first_handle);   // hidden, not destroyed
  EXPECT_EQ(TRNselectObj(member), 1);
  EXPECT_EQ(handle_windows(member).size(), 8u);

  SMO_RUNTIME = 1;
  EXPECT_EQ(TRNunselectObj(member), 0);
  SMO_RUNTIME = 0;
  EXPECT_EQ(handle_windows(member).size(), 8u);
  SMOUnselectAll();
}

TEST_F(Select, SelectionCallsDoNothingAtRunTime) {
  page({{100, 100, 120, 40}});
  SMO_RUNTIME = 1;
  int none = 0;
  SMOselectObj(&none, 1);
  SMOunselectObj(&none, 1);
  SMO_RUNTIME = 0;
  EXPECT_EQ(obj(1)->handles[0], 0u);
}

}  // namespace
