// Curve graphs without a window: the spline, the function table from the
// handles or a gamma value, the text form, state changes and gamma typing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "lib/Pv/image/pvtools.h"

namespace {

// Zeroed as a whole before InitGraf, so a field that InitGraf might leave alone is 0 and not stack
// garbage. No window is attached, so the tests see only the graph's data.
CurveGraph graph() {
  CurveGraph g;
  memset(&g, 0, sizeof g);
  InitGraf(&g);
  return g;
}

TEST(Spline, DitherCurvePoints) {
  const int x[4] = {0, 16, 240, 255}, y[4] = {0, 0, 255, 255};
  double d[4];
  InitSpline(x, y, 4, d);
  // The cast cuts the fraction off: any value from 127 up to, but not including, 128 passes. At
  // the end points below, the curve must meet the given y exactly.
  EXPECT_EQ(static_cast<int>(EvalSpline(x, y, d, 4, 128)), 127);
  EXPECT_DOUBLE_EQ(EvalSpline(x, y, d, 4, 0), 0.0);
  EXPECT_DOUBLE_EQ(EvalSpline(x, y, d, 4, 255), 255.0);
}

// At x = 10 the interval runs from 10 to 10, so its width, the divisor, is 0. The result must be
// the y of the interval's lower point, 77, with a message on stderr in place of a NaN.
TEST(Spline, EqualXValuesGiveTheLowPointWithoutDividing) {
  const int x[3] = {0, 10, 10}, y[3] = {5, 77, 99};
  double d[3] = {0, 0, 0};
  testing::internal::CaptureStderr();
  const double v = EvalSpline(x, y, d, 3, 10);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(v, 77.0);
  EXPECT_FALSE(std::isnan(v));
  EXPECT_NE(err.find("bad xvalues in splint"), std::string::npos);
}

TEST(Graf, LinearTwoHandlesIsIdentity) {
  CurveGraph g = graph();
  g.spline = 0;
  g.nhands = 2;
  g.hands[0] = {0, 0};
  g.hands[1] = {255, 255};
  GenerateGrafFunc(&g, 0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(g.func[i], i) << i;
}

TEST(Graf, InitialSplineIsIdentity) {
  CurveGraph g = graph();
  for (int i = 0; i < 256; ++i) ASSERT_EQ(g.func[i], i) << i;
}

// The function table needs one y for each x, so handles sharing an x are pushed right, each at
// least one past its neighbour: 0, 0, 0 becomes 0, 1, 2. The last handle already has room and
// stays at 255.
TEST(Graf, HandlesAreSpreadApart) {
  CurveGraph g = graph();
  g.hands[0] = {0, 0};
  g.hands[1] = {0, 10};
  g.hands[2] = {0, 20};
  g.hands[3] = {255, 255};
  GenerateGrafFunc(&g, 0);
  EXPECT_EQ(g.hands[1].x, 1);
  EXPECT_EQ(g.hands[2].x, 2);
  EXPECT_EQ(g.hands[3].x, 255);
}

TEST(Graf, LinearHalvesRoundUp) {
  CurveGraph g = graph();
  g.spline = 0;
  g.nhands = 2;
  g.hands[0] = {0, 0};
  g.hands[1] = {255, 1};
  GenerateGrafFunc(&g, 0);
  // l * 1 / 255 reaches one half at l = 127.5: 127 stays 0, 128 rounds up.
  EXPECT_EQ(g.func[127], 0);
  EXPECT_EQ(g.func[128], 1);
}

// A positive gamma gives 255 * (i / 255) ^ (1 / gamma): for gamma 2 at 64 that is about 127.7,
// rounded to 128. Gamma -1 inverts, so 100 becomes 155, and gamma 0 makes the table all 0.
TEST(Graf, GammaCurves) {
  struct Case {
    double gamma;
    int at, want;
  } cases[] = {{1, 0, 0}, {1, 100, 100}, {1, 255, 255}, {-1, 0, 255}, {-1, 100, 155}, {-1, 255, 0},
               {0, 0, 0},  {0, 128, 0},   {0, 255, 0},   {2, 64, 128},  {2, 255, 255}};
  for (const Case &c : cases) {
    CurveGraph g = graph();
    g.gammamode = 1;
    g.gamma = c.gamma;
    GenerateGrafFunc(&g, 0);
    EXPECT_EQ(g.func[c.at], c.want) << "gamma " << c.gamma << " at " << c.at;
    // In gamma mode the handles follow the curve: each keeps its x and takes its y from the table.
    for (int h = 0; h < g.nhands; ++h) EXPECT_EQ(g.hands[h].y, g.func[g.hands[h].x]);
  }
}

TEST(GrafText, InitialStateText) {
  CurveGraph g = graph();
  CurveGraphState s;
  GetGrafState(&g, &s);
  char text[PV_GRAF_STRLEN];
  Graf2Str(&s, text);
  EXPECT_STREQ(text, "S 4 : 0,0 : 64,64 : 192,192 : 255,255");
  // The handles are still in the state, but in gamma mode the text carries the gamma value alone.
  s.gammamode = 1;
  s.gamma = 2.5;
  Graf2Str(&s, text);
  EXPECT_STREQ(text, "G 2.5");
}

TEST(GrafText, ReadsAndRefuses) {
  struct Case {
    const char *text;
    int result;
  } cases[] = {
      {"S 3 : 0,0 : 128,200 : 255,255", 0},
      {"S3:0,0:128,200:255,255", 0},
      {"s 3 :\t0,0 : 128,200 : 255,255\n", 0},
      {"L 2 : 0,0 : 255,255", 0},
      {"G 2", 0},
      {"g -1000", 0},
      {"S 1 : 0,0", 1},
      {"L 2 : 0,0 : 300,255", 1},
      {"G 2000", 1},
      {"G", 1},
      {"G 2x", 1},
      {"S 3 : 0,0 : 128,200", 1},
      {"S 2 : 0,0 : 1,1 : 255,255", 1},
      {"S 17 : 0,0", 1},
      {"X 2 : 0,0 : 255,255", 1},
      {"S 2 : 0,0 : -1,5", 1},
      {"S 2 0,0 : 255,255", 1},
      {"", 1},
  };
  for (const Case &c : cases) {
    CurveGraphState s;
    memset(&s, 0, sizeof s);
    // A count that no text here gives, so a refused text that had already stored its own count
    // would show up in the memcmp. Refusal must leave the whole state as it was.
    s.nhands = 7;
    const CurveGraphState before = s;
    EXPECT_EQ(Str2Graf(&s, c.text), c.result) << c.text;
    if (c.result) { EXPECT_EQ(memcmp(&s, &before, sizeof s), 0) << "changed by " << c.text; }
  }
  EXPECT_EQ(Str2Graf(nullptr, nullptr), 1);

  CurveGraphState s;
  memset(&s, 0, sizeof s);
  ASSERT_EQ(Str2Graf(&s, "S3:0,0:128,200:255,255"), 0);
  EXPECT_EQ(s.nhands, 3);
  EXPECT_EQ(s.spline, 1);
  EXPECT_EQ(s.hands[1].x, 128);
  EXPECT_EQ(s.hands[1].y, 200);
  EXPECT_EQ(s.gammamode, 0);
  // Read into the state that still holds the spline: the mode switches to gamma, and the number's
  // text is kept beside its value.
  ASSERT_EQ(Str2Graf(&s, "G 0.5"), 0);
  EXPECT_EQ(s.gammamode, 1);
  EXPECT_EQ(s.gamma, 0.5);
  EXPECT_STREQ(s.gvstr, "0.5");
}

TEST(GrafState, EqualStateChangesNothing) {
  CurveGraph g = graph();
  CurveGraphState s;
  GetGrafState(&g, &s);
  EXPECT_EQ(SetGrafState(&g, &s), 0);
  s.nhands = 2;
  s.hands[1] = {255, 0};
  s.spline = 0;
  // The return value counts the fields that differ. Handle 0 is (0,0) in both states and adds
  // nothing.
  EXPECT_EQ(SetGrafState(&g, &s), 4);  // spline flag, count, x and y of handle 1
  EXPECT_EQ(g.func[0], 0);
  // Was 255 before, so the table has been made anew from the new handles. Two handles are the
  // least a graph may have, which is why the delete button below is off.
  EXPECT_EQ(g.func[255], 0);
  EXPECT_EQ(g.but[GRAF_DEL].active, 0);
  EXPECT_EQ(g.but[GRAF_ADD].active, 1);
  EXPECT_EQ(g.but[GRAF_LINE].lit, 1);
}

// GrafKey returns 0 for keys it does not take, 1 for keys taken, and 2 once a new gamma is in
// force. entergamma is 0 outside an entry, -1 just after the prompt and 1 once typing has begun or
// an entry was refused.
TEST(GrafKeys, GammaEntry) {
  CurveGraph g = graph();
  EXPECT_EQ(GrafKey(&g, "x"), 0);
  EXPECT_EQ(g.entergamma, 0);
  EXPECT_EQ(GrafKey(&g, "g"), 1);
  EXPECT_EQ(g.entergamma, -1);
  EXPECT_EQ(GrafKey(&g, "2.5"), 1);
  EXPECT_EQ(g.entergamma, 1);
  EXPECT_STREQ(g.gvstr, "2.5");
  EXPECT_EQ(GrafKey(&g, "."), 1);  // a second point is not taken
  EXPECT_EQ(GrafKey(&g, "-"), 1);  // nor a sign after the first character
  EXPECT_STREQ(g.gvstr, "2.5");
  EXPECT_EQ(GrafKey(&g, "\r"), 2);
  EXPECT_EQ(g.entergamma, 0);
  EXPECT_EQ(g.gammamode, 1);
  EXPECT_EQ(g.gamma, 2.5);

  // Typing after the prompt replaces the old text; digits stop at 8.
  EXPECT_EQ(GrafKey(&g, "g-123456789"), 1);
  // The sign counts towards the eight characters, so only seven digits fit.
  EXPECT_STREQ(g.gvstr, "-1234567");
  // Eight backspaces empty the text; the Ctrl-U after them finds nothing to delete and is still
  // taken.
  EXPECT_EQ(GrafKey(&g, "\b\b\b\b\b\b\b\b\x15"), 1);
  EXPECT_STREQ(g.gvstr, "");
  EXPECT_EQ(GrafKey(&g, "\r"), 1);  // empty: ends without change
  EXPECT_EQ(g.entergamma, 0);
  EXPECT_EQ(g.gamma, 2.5);

  // Out of range is clamped; an unreadable text keeps the entry open.
  EXPECT_EQ(GrafKey(&g, "g99999\n"), 2);
  EXPECT_EQ(g.gamma, 1000.0);
  EXPECT_EQ(GrafKey(&g, "g-\r"), 1);
  EXPECT_EQ(g.entergamma, 1);
  // Escape closes the entry that the lone "-" left open, and the gamma set before it stays.
  EXPECT_EQ(GrafKey(&g, "\x1b"), 1);
  EXPECT_EQ(g.entergamma, 0);
  EXPECT_EQ(g.gamma, 1000.0);
}

}  // namespace
