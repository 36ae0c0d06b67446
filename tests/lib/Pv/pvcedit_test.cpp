// The colour editor's parts without a display: hue dial geometry, steps and
// drags (the pointer scripted through the hook), the undo ring, presets and
// their resource texts, smearing and the curve commands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "lib/Pv/viewer/pvcedit.h"
#include "tests/lib/Pv/pointerscript.h"

namespace {

using pvtest::drag;
using pvtest::scripted;

// Where hue h lies at radius r on a dial centred at (cx, cy).
void at(int cx, int cy, int hue, double r, int *x, int *y) {
  // Hue 0 lies straight below the centre and hues grow clockwise, so hue 90 is at the left. Adding
  // 360 keeps the remainder from going negative: hue 350 gives -80, then 280. The factor is
  // 3.14159 / 180, the same short pi that the 44 in PointToHue comes from.
  const double a = ((270 - hue) % 360 + 360) % 360 * 0.017453277777777776;
  *x = cx + static_cast<int>(cos(a) * r);
  *y = cy - static_cast<int>(sin(a) * r);
}

HueDial rangeDial(int st, int en, int ccw) {
  HueDial hd;
  hue_dial_init(&hd, 0, 100, 100, 1, st, en, ccw, "From", 0, 1);
  return hd;
}

TEST(HueDial, PointToHue) {
  HueDial hd = rangeDial(0, 0, 0);
  // Close to the centre there is no direction to read: (102, 98), about 2.8 pixels away, still
  // gives -1, while (103, 100), 3 pixels away, gives a hue.
  struct Case {
    int x, y, hue;
  } cases[] = {{100, 100, -1}, {102, 98, -1}, {98, 102, -1}, {100, 140, 0},  {60, 100, 90},
               {100, 60, 180}, {140, 100, 270}, {103, 100, 270},
               {60, 140, 44}};  // 44.99999: degrees with pi as 3.14159, truncated
  for (const Case &c : cases) EXPECT_EQ(point_to_hue(&hd, c.x, c.y), c.hue) << c.x << "," << c.y;
}

TEST(HueDial, StepsWidenNarrowAndTurn) {
  // Step 0 turns both ends down by one degree and 1 turns them up; 2 widens the arc and 3 narrows
  // it, one end at a time, with the parity of the two ends choosing which. Hues wrap, so one below
  // 0 is 359.
  HueDial hd = rangeDial(0, 358, 0);
  EXPECT_EQ(PVhueDialStep(&hd, 2), 1);  // both ends even: the start moves out
  EXPECT_EQ((std::vector<int>{hd.stval, hd.enval}), (std::vector<int>{359, 358}));
  // Clockwise from 359 to 358 is 359 degrees. One more would put the start on the end, which is
  // how the narrowest arc is written.
  EXPECT_EQ(PVhueDialStep(&hd, 2), 0) << "the arc covers every hue";
  EXPECT_EQ(PVhueDialStep(&hd, 3), 1);  // parities differ: the end moves in
  EXPECT_EQ((std::vector<int>{hd.stval, hd.enval}), (std::vector<int>{359, 357}));
  EXPECT_EQ(PVhueDialStep(&hd, 1), 1);
  EXPECT_EQ((std::vector<int>{hd.stval, hd.enval}), (std::vector<int>{0, 358}));
  EXPECT_EQ(PVhueDialStep(&hd, 0), 1);
  EXPECT_EQ((std::vector<int>{hd.stval, hd.enval}), (std::vector<int>{359, 357}));

  HueDial one = rangeDial(40, 40, 1);
  EXPECT_EQ(PVhueDialStep(&one, 3), 0) << "start equals end: no narrower";
  EXPECT_EQ(PVhueDialStep(&one, 2), 1);
  EXPECT_EQ((std::vector<int>{one.stval, one.enval}), (std::vector<int>{41, 40})) << "a ccw start moves up";

  // On a dial with a single hue, steps 2 and 3 lower and raise the saturation instead, and return
  // 0 at the limits 0 and 100.
  HueDial white;
  hue_dial_init(&white, 0, 50, 50, 0, 10, 10, 0, "White", 0, 1);
  white.satval = 0;
  EXPECT_EQ(PVhueDialStep(&white, 2), 0);
  EXPECT_EQ(PVhueDialStep(&white, 3), 1);
  EXPECT_EQ(white.satval, 1);
  white.satval = 100;
  EXPECT_EQ(PVhueDialStep(&white, 3), 0);
}

TEST(HueDial, DraggingAHandleNeverJumpsToTheComplement) {
  pvPointerHook = scripted;
  struct Case {
    // In the second case the end goes from 10 back past the start to 350. The direction has to
    // flip, leaving a 10 degree arc; kept clockwise, it would leap to 350 degrees.
    int st, en, to;
    int wantCcw;
  } cases[] = {{0, 90, 95, 0}, {0, 10, 350, 1}};
  for (const Case &c : cases) {
    HueDial hd = rangeDial(c.st, c.en, 0);
    int px, py, tx, ty;
    // The press is at radius 26 to take hold of the end's handle; the target lies farther out, at
    // 40, where whole pixels give a finer hue.
    at(100, 100, c.en, 26, &px, &py);
    at(100, 100, c.to, 40, &tx, &ty);
    // at() cuts the position to whole pixels, so the hue found there can be a degree off the one
    // asked for. The checks below use the hue read back.
    const int to = point_to_hue(&hd, tx, ty);  // the pixel's own hue
    ASSERT_LE(std::abs(to - c.to), 1);
    // The script has to be set before hue_dial_track, which follows the whole drag before it
    // returns.
    drag({{tx, ty, Button1Mask}});
    EXPECT_EQ(hue_dial_track(&hd, px, py), 1);
    EXPECT_EQ(hd.stval, c.st);
    EXPECT_EQ(hd.enval, to);
    EXPECT_EQ(hd.ccw, c.wantCcw);
    EXPECT_EQ(PVhueArcLength(hd.stval, hd.enval, hd.ccw), c.wantCcw ? 360 - to : to);
  }
  // A press inside but off the handles turns the whole arc: its middle
  // follows the pointer.
  HueDial hd = rangeDial(0, 60, 0);
  int tx, ty;
  at(100, 100, 180, 15, &tx, &ty);
  drag({{tx, ty, Button1Mask}});
  // The press at (100, 115) is on hue 0 and the pointer goes to hue 180. The middle of the arc,
  // 30, moves to 180 and the 60 degree length stays, giving 150 to 210; a turn by the pointer's
  // own 180 degrees would give 180 to 240.
  EXPECT_EQ(hue_dial_track(&hd, 100, 115), 1);
  EXPECT_EQ((std::vector<int>{hd.stval, hd.enval, hd.ccw}), (std::vector<int>{150, 210, 0}));
  pvPointerHook = nullptr;
}

TEST(HueDial, SingleHueSaturationFromTheDistance) {
  pvPointerHook = scripted;
  // Full saturation is reached 26 pixels from the centre: 13 gives 13 * 100 / 26 = 50, and 40 is
  // held at 100.
  struct Case {
    int dy, sat;
  } cases[] = {{40, 100}, {13, 50}, {26, 100}, {0, 0}};
  for (const Case &c : cases) {
    HueDial hd;
    hue_dial_init(&hd, 0, 50, 50, 0, 200, 200, 0, "White", 0, 1);
    // No pointer positions follow, so the place of the press alone decides the result.
    drag({});
    EXPECT_EQ(hue_dial_track(&hd, 50, 50 + c.dy), c.sat != 0 || c.dy != 0 ? 1 : 0);
    EXPECT_EQ(hd.satval, c.sat) << c.dy;
    EXPECT_EQ(hd.stval, c.dy ? 0 : 200) << "straight below is hue 0; the centre keeps the hue";
  }
  pvPointerHook = nullptr;
}

class Editor : public testing::Test {
 protected:
  // The editor keeps its state in globals, so each test starts by resetting them. The undo ring
  // comes last because it stores the state it finds as its first slot. The saturation dial needs
  // its limits set again, as a cleared one has 0 for both.
  void SetUp() override {
    PVresetColorState();
    satDial = Dial{};
    satDial.min = -100, satDial.max = 100;
    whtHDial = HueDial{};
    autoApply = 0;
    PVresetUndoRing();
  }
};

// Each change of the intensity curve is a recorded change.
void change(int k) {
  // The whole curve is read and written back so that only the height of handle 1 differs;
  // gam_changed then records the result as an undo slot.
  CurveGraphState gs;
  GetGrafState(&intGraf, &gs);
  gs.hands[1].y = static_cast<short>(k);
  SetGrafState(&intGraf, &gs);
  gam_changed();
}

int curveY() { return intGraf.hands[1].y; }

TEST_F(Editor, UndoRingHoldsThirtyTwoStates) {
  const int start = curveY();
  // The starting state and 31 changes fill the 32 slots exactly, so nothing has been overwritten
  // yet.
  for (int k = 1; k <= 31; ++k) change(k);
  for (int k = 0; k < 31; ++k) gam_undo();
  EXPECT_EQ(curveY(), start) << "back to the state stored at creation";
  gam_undo();
  EXPECT_EQ(curveY(), start) << "undo at the oldest slot does nothing";
  for (int k = 0; k < 31; ++k) gam_redo();
  EXPECT_EQ(curveY(), 31);
  gam_redo();
  EXPECT_EQ(curveY(), 31);

  change(32);  // overwrites the state of creation
  // More undos than there are slots, to show that going back stops at the oldest state and does
  // not wrap round to the newest.
  for (int k = 0; k < 40; ++k) gam_undo();
  EXPECT_EQ(curveY(), 1) << "the first recorded change is now the oldest";
  int cur, oldest, newest;
  PVundoPositions(&cur, &oldest, &newest);
  EXPECT_EQ(cur, oldest);
}

TEST_F(Editor, RgbHsvRecordsAnUndoSlotAndAnEqualPresetNone) {
  int cur, oldest, newest;
  PVgamCommand(G_BHSVRGB);
  PVundoPositions(&cur, &oldest, &newest);
  EXPECT_EQ((std::vector<int>{cur, oldest, newest}), (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(hsvmode, 1);
  PVgamCommand(G_BHSVRGB);

  ColorEditState same;
  save_gam_state(&same);
  // Read again after the second command, so that the comparison starts from the slot now current.
  PVundoPositions(&cur, &oldest, &newest);
  load_gam_state(&same);
  int cur2, oldest2, newest2;
  PVundoPositions(&cur2, &oldest2, &newest2);
  EXPECT_EQ(cur2, cur) << "an identical preset records nothing";

  ColorEditState other = same;
  other.satval = 40;
  load_gam_state(&other);
  EXPECT_EQ(satDial.val, 40);
  EXPECT_EQ(satAdjust, 40);
  PVundoPositions(&cur2, &oldest2, &newest2);
  // One changed field is enough for a new slot. The position is taken modulo the ring's size,
  // since the slot after the last is 0.
  EXPECT_EQ(cur2, (cur + 1) % PV_UNDO_SLOTS);
}

TEST_F(Editor, ResourceValuesParsedAndClamped) {
  // All cases write into this one state, so a later refusal could spoil an earlier value: "lots"
  // must leave the saturation as "-300" set it.
  ColorEditState s{};
  struct Case {
    const char *key, *value;
    int ok;
  } cases[] = {
      {"huemap3", "0 60 CW 120 180 CCW", 1},
      {"huemap1", "-5 400 cw 10 20 ccw", 1},
      {"huemap7", "0 60 cw 120 180 ccw", 0},
      {"huemap2", "0 60 cw 120", 0},
      {"whtmap", "400 150 1", 1},
      {"satval", "-300", 1},
      {"satval", "lots", 0},
      {"igraf", "L 3 : 0,0 : 100,200 : 255,255", 1},
      {"rgraf", "L 3 : 0,0", 0},
      {"nothing", "1", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(PVparseGamResource(&s, c.key, c.value), c.ok) << c.key << ": " << c.value;
  // Keys count from 1 and the array from 0, so huemap3 is element 2. CW is stored as 0 and CCW as
  // 1, in either letter case.
  const HueRange &r3 = s.hueRanges[2];
  EXPECT_EQ((std::vector<int>{r3.src_st, r3.src_en, r3.src_ccw, r3.dst_st, r3.dst_en, r3.dst_ccw}),
            (std::vector<int>{0, 60, 0, 120, 180, 1}));
  const HueRange &r1 = s.hueRanges[0];
  // Hues outside the circle are clamped, not wrapped: -5 becomes 0 and 400 becomes 359, not 355
  // and 40.
  EXPECT_EQ((std::vector<int>{r1.src_st, r1.src_en}), (std::vector<int>{0, 359}));
  EXPECT_EQ((std::vector<int>{s.white.hue, s.white.sat, s.white.enabled}), (std::vector<int>{359, 100, 1}));
  EXPECT_EQ(s.satval, -100);
  EXPECT_EQ(s.graf[0].nhands, 3);
  EXPECT_EQ(s.graf[0].hands[1].y, 200);
}

TEST_F(Editor, ResourceTextReadsBackAsTheSameState) {
  ColorEditState s;
  save_gam_state(&s);
  s.hueRanges[3] = {10, 50, 1, 200, 250, 0};
  s.white = {33, 44, 1};
  s.satval = -12;
  Str2Graf(&s.graf[2], "S 4 : 0,0 : 105,0 : 155,140 : 255,255");
  char text[2048];
  PVgamResourceText(&s, text, sizeof text);
  EXPECT_NE(strstr(text, "pv.default.huemap4:  10  50 CCW 200 250  CW\n"), nullptr) << text;
  EXPECT_NE(strstr(text, "pv.default.whtmap:  33 44 1\n"), nullptr);
  EXPECT_NE(strstr(text, "pv.default.satval:  -12\n"), nullptr);

  ColorEditState back{};
  int lines = 0;
  // strtok writes into the text, so the searches of the whole text above have to come first.
  for (char *line = strtok(text, "\n"); line; line = strtok(nullptr, "\n"), ++lines) {
    // Only the first colon parts key from value; a curve's value has colons of its own.
    char *colon = strchr(line, ':');
    ASSERT_NE(colon, nullptr);
    *colon = '\0';
    const char *key = line + strlen("pv.default.");
    EXPECT_EQ(PVparseGamResource(&back, key, colon + 1), 1) << key;
  }
  // Counting the lines catches a text that lost some, which the loop alone would let through.
  EXPECT_EQ(lines, 12);
  EXPECT_EQ(memcmp(back.hueRanges, s.hueRanges, sizeof s.hueRanges), 0);
  EXPECT_EQ(back.satval, s.satval);
  EXPECT_EQ(back.graf[2].nhands, 4);
  EXPECT_EQ(back.graf[2].spline, 1);
  EXPECT_EQ(back.graf[2].hands[2].y, 140);
}

TEST_F(Editor, SmearingBetweenThreeAndSeven) {
  picType = PIC8;
  numcols = 16;
  memset(cellgroup, 0, sizeof cellgroup);
  for (int i = 0; i < 16; ++i) rcmap[i] = gcmap[i] = bcmap[i] = static_cast<unsigned char>(i * 3);
  rcmap[3] = 10, gcmap[3] = 200, bcmap[3] = 0;
  rcmap[7] = 90, gcmap[7] = 100, bcmap[7] = 255;
  editColor = 7;
  PVgamSmear(3);
  // Four equal steps from entry 3 to entry 7, fractions dropped: red rises by 20, green falls by
  // 25, and blue rises by 63.75, giving 63, 127 and 191.
  const int want[5][3] = {{10, 200, 0}, {30, 175, 63}, {50, 150, 127}, {70, 125, 191}, {90, 100, 255}};
  for (int k = 0; k < 5; ++k)
    EXPECT_EQ((std::vector<int>{rcmap[3 + k], gcmap[3 + k], bcmap[3 + k]}),
              (std::vector<int>{want[k][0], want[k][1], want[k][2]}))
        << "entry " << 3 + k;
  // The entry after the range keeps its first value, 8 * 3.
  EXPECT_EQ(rcmap[8], 24);
}

TEST_F(Editor, CurveButtonsMoveTheHandles) {
  CurveGraphState gs;
  GetGrafState(&intGraf, &gs);
  gs.nhands = 4;
  const short ys[4] = {133, 120, 250, 5};
  const short xs[4] = {0, 100, 200, 255};
  for (int i = 0; i < 4; ++i) gs.hands[i] = {xs[i], ys[i]};
  SetGrafState(&intGraf, &gs);
  struct Case {
    int button;
    std::vector<int> ys;
  } cases[] = {
      {G_BDN_SC, {128, 128, 240, 15}},  // "Dull": toward 128, never past it
      {G_BUP_SC, {118, 118, 250, 25}},  // "Sharp": up from input 128, down below
      {G_BUP_BR, {128, 128, 255, 35}},  // "Brite", clamped
      {G_BDN_BR, {118, 118, 245, 25}},
  };
  for (const Case &c : cases) {
    PVgamCommand(c.button);
    std::vector<int> got;
    for (int i = 0; i < 4; ++i) got.push_back(intGraf.hands[i].y);
    EXPECT_EQ(got, c.ys) << c.button;
  }
}

TEST(EditorGrid, CellsUnderThePointer) {
  struct Case {
    // Cells are 12 wide and 9 high from (10, 17), 16 to a row: (201, 160) is column 191 / 12 = 15,
    // row 143 / 9 = 15, cell 255. x = 9 needs its own check, since (9 - 10) / 12 is 0 in integer
    // division and would pass for column 0.
    int x, y, cell;
  } cases[] = {{10, 17, 0}, {21, 17, 0}, {22, 17, 1}, {201, 160, 255}, {10, 26, 16}, {9, 17, -1}, {202, 17, -1}};
  for (const Case &c : cases) EXPECT_EQ(PVgamCellAt(c.x, c.y), c.cell) << c.x << "," << c.y;
  // Without the window the automatic apply is left alone.
  autoApply = 1;
  GamSetAutoApply(0);
  EXPECT_EQ(autoApply, 1);
}

}  // namespace
