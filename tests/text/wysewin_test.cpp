// The window layer's regions and key state, which need no server.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <vector>

#include "text/richtext.h"

namespace {

Region rect(short l, short t, short r, short b) {
  const short box[4] = {l, t, r, b};
  return CreateRectRgnIndirect(box);
}

// True when the region holds exactly the given pixels of a small grid.
bool holds_exactly(Region r, const std::vector<std::pair<int, int>> &points) {
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      bool want = false;
      for (auto [px, py] : points) want |= px == x && py == y;
      if ((XPointInRegion(r, x, y) != 0) != want) return false;
    }
  return true;
}

TEST(WyseRegions, RectanglesAndCombinations) {
  Region a = rect(0, 0, 2, 1);   // (0,0) (1,0)
  Region b = rect(1, 0, 3, 1);   // (1,0) (2,0)
  EXPECT_TRUE(holds_exactly(a, {{0, 0}, {1, 0}}));
  Region d = XCreateRegion();
  EXPECT_EQ(CombineRgn(d, a, b, 3), 1);
  EXPECT_TRUE(holds_exactly(d, {{0, 0}, {2, 0}}));
  EXPECT_EQ(CombineRgn(d, a, b, 2), 1);
  EXPECT_TRUE(holds_exactly(d, {{0, 0}, {1, 0}, {2, 0}}));
  // The destination may be one of the sources; a region with itself in
  // mode 3 is empty.
  CombineRgn(a, a, a, 3);
  EXPECT_TRUE(XEmptyRegion(a));
  Region empty = rect(5, 5, 5, 9);
  EXPECT_TRUE(XEmptyRegion(empty));
  for (Region r : {a, b, d, empty}) XDestroyRegion(r);
}

TEST(WyseRegions, KeyStateFollowsTheLastModifiers) {
  struct Case {
    unsigned short mods;
    KeySym key;
    int held;
  } cases[] = {
      {1, XK_Shift_L, -1},   {1, XK_Control_L, 0}, {2, XK_Control_L, -1}, {3, XK_Shift_L, -1},
      {3, XK_Shift_R, 0},    {3, XK_Control_R, 0}, {0, XK_Shift_L, 0},     {3, XK_a, 0},
  };
  for (const Case &c : cases) {
    WyseMsgMods = c.mods;
    EXPECT_EQ(GetKeyState(c.key), c.held) << c.mods << " " << c.key;
  }
  WyseMsgMods = 0;
}

}  // namespace
