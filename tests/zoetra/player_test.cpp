// The player's arithmetic without a display: the sprite path's
// interpolation and the pacing of a shapes record.
// gtest before Xlib, whose None macro it cannot take.
#include <gtest/gtest.h>

#include "zoetra/player.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "lib/msgfile.h"
#include "tests/support/testkit.h"
#include "zoetra/playutil.h"

namespace {

class Player : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string slb = testkit::env("RUNSHOW_RUNTIME_DIR") + "/system/cv_strings.slb";
    ASSERT_EQ(load_msg_file(slb.c_str()), 1);
  }
};

using Points = std::vector<std::pair<int, int>>;

Points interpolate(const Points &in, int distance) {
  std::vector<AniPoint> p;
  for (auto [x, y] : in) p.push_back({static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)});
  int n = -1;
  AniPoint *out = animate_interpolate(p.data(), static_cast<int>(p.size()), distance, &n);
  Points got;
  for (int i = 0; i < n; ++i) got.emplace_back(out[i].x, out[i].y);
  std::free(out);
  return got;
}

TEST_F(Player, InterpolatedPaths) {
  struct Case {
    const char *name;
    Points in;
    int distance;
    Points want;
  } cases[] = {
      {"12 px to the right", {{0, 0}, {100, 0}}, 12,
       {{0, 0}, {12, 0}, {25, 0}, {37, 0}, {50, 0}, {62, 0}, {75, 0}, {87, 0}, {100, 0}}},
      // Each coordinate truncated toward zero: 100 - 12.5 is 87.
      {"12 px to the left", {{100, 0}, {0, 0}}, 12,
       {{100, 0}, {87, 0}, {75, 0}, {62, 0}, {50, 0}, {37, 0}, {25, 0}, {12, 0}, {0, 0}}},
      {"a diagonal", {{0, 0}, {30, 40}}, 10, {{0, 0}, {6, 8}, {12, 16}, {18, 24}, {24, 32}, {30, 40}}},
      {"segments shorter than the step keep their points", {{0, 0}, {5, 0}, {5, 5}}, 12, {{0, 0}, {5, 0}, {5, 5}}},
      {"one point", {{7, 9}}, 12, {{7, 9}}},
      {"a segment as long as the step", {{0, 0}, {12, 0}}, 12, {{0, 0}, {12, 0}}},
  };
  for (const Case &c : cases) EXPECT_EQ(interpolate(c.in, c.distance), c.want) << c.name;
}

// Thousands of far-apart points stepped by 1 pixel would take gigabytes:
// refused like memory running out, and nothing is played.
TEST_F(Player, InterpolationIsBounded) {
  Points zigzag;
  for (int i = 0; i < 400; ++i) zigzag.emplace_back(i % 2 ? 30000 : -30000, i % 2 ? 30000 : -30000);
  EXPECT_EQ(interpolate(zigzag, 1), Points{});
  EXPECT_EQ(interpolate(zigzag, 0).size(), 400u) << "step 0 uses the path as given";
}

TEST_F(Player, ShapePacing) {
  struct Case {
    const char *speed;
    unsigned ms;
  } steps[] = {{"", 500},      {"VERY SLOW", 500}, {"SLOW", 400}, {"MEDIUM", 250}, {"FAST", 100},
               {"VERY FAST", 50}, {"4", 250},     {"3", 333},    {"0", 0},        {"65537", 1000},
               {"fast", 0}};   // the words compare exactly; "fast" is no number either
  for (const Case &c : steps) EXPECT_EQ(shapes_step_ms(c.speed), c.ms) << c.speed;
  struct Total {
    const char *seconds;
    unsigned ms;
  } totals[] = {{"", 1000}, {"0", 1000}, {"2", 2000}, {"65", 65000}, {"70", 4464}, {"65.536", 65000}};
  for (const Total &t : totals) EXPECT_EQ(shapes_total_ms(t.seconds), t.ms) << t.seconds;
}

}  // namespace
