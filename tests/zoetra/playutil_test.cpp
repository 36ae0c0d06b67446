// Geometry fields of animation records: numbers, the words of the message
// file, and the last position and size.
// gtest before Xlib, whose None macro it cannot take.
#include <gtest/gtest.h>

#include "zoetra/playutil.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "lib/msgfile.h"
#include "tests/support/testkit.h"

namespace {

// Exercises the parsers that turn geometry text into fields, points, rectangles, areas and
// regions. The parsers read shared globals for the play area, the picture size and the last
// position and size, so SetUp puts these back before each test; their values all differ, which
// lets a result show which one a word was taken from. The message file is loaded once for the
// whole suite, and the words such as CENTER or LAST X depend on it. Lists and regions come back as
// memory that the test releases itself.
class PlayUtil : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string slb = testkit::env("RUNSHOW_RUNTIME_DIR") + "/system/cv_strings.slb";
    ASSERT_EQ(load_msg_file(slb.c_str()), 1);
  }
  void SetUp() override {
    play_w = 640;
    play_h = 480;
    image_width = 101;
    image_height = 80;
    mouse_set_last_xy(7, 9);
    mouse_set_last_wh(30, 40);
  }
};

TEST_F(PlayUtil, ParseField) {
  // Blanks before a field are dropped but blanks after it stay, so " b " gives "b ". The text
  // holds four fields, and the fifth slot still gets an empty string rather than being left unset.
  char text[] = " a, b ,,c";
  char *f[5];
  parse_field(text, f, 5);
  EXPECT_STREQ(f[0], "a");
  EXPECT_STREQ(f[1], "b ");
  EXPECT_STREQ(f[2], "");
  EXPECT_STREQ(f[3], "c");
  EXPECT_STREQ(f[4], "");
  char two[] = "1,2,3";
  parse_field(two, f, 2);
  EXPECT_STREQ(f[0], "1");
  EXPECT_STREQ(f[1], "2");   // the last field ends at its comma too
}

TEST_F(PlayUtil, PointLists) {
  // The number of points follows the commas: "10,20,30,40" has three, so a third point (0, 0)
  // appears, and "10 20" has none and gives no points. Coordinates keep 16 bits, so 70000 becomes
  // 70000 - 65536 = 4464.
  struct Case {
    const char *text;
    std::vector<std::pair<int, int>> want;
  } cases[] = {
      {"10,20;30,40", {{10, 20}, {30, 40}}},
      {"10,20,30,40", {{10, 20}, {30, 40}, {0, 0}}},   // every comma counts
      {" -5,+7 ; 3 , 4\n;8,9", {{-5, 7}, {3, 4}, {8, 9}}},
      {"70000,-70000", {{70000 - 65536, -70000 + 65536}}},
      {"99999999999999999999,1", {{-1, 1}}},
      {",", {{0, 0}}},
      {"", {}},
      {"10 20", {}},
  };
  for (const Case &c : cases) {
    // Starting at -1 makes a parser that leaves the count unset fail even where 0 is expected.
    int n = -1;
    AniPoint *p = get_point_list(c.text, &n);
    // This has to stop the test on a mismatch, because the loop below indexes both the result and
    // the expected list up to n.
    ASSERT_EQ(n, static_cast<int>(c.want.size())) << c.text;
    EXPECT_EQ(p == nullptr, c.want.empty()) << c.text;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(p[i].x, c.want[i].first) << c.text << " " << i;
      EXPECT_EQ(p[i].y, c.want[i].second) << c.text << " " << i;
    }
    // The caller owns the list; for an empty result this frees null, which does nothing.
    std::free(p);
  }
}

TEST_F(PlayUtil, Locations) {
  // Centring is half the difference of the play area and the picture: (640 - 101) / 2 gives 269
  // and (480 - 80) / 2 gives 200. With 100 and 301 the half is -100.5 and the result -100.
  struct Case {
    const char *text;
    int pw, iw, x, y;
  } cases[] = {
      {"CENTER,CENTER", 640, 101, 269, 200},
      {"CENTERED, 5", 640, 101, 269, 5},
      {"CENTER,0", 100, 301, -100, 0},   // toward zero
      {"LAST X, LAST Y", 640, 101, 7, 9},
      {"LAST Y,LAST X", 640, 101, 0, 0},   // each word in its own field only
      {" 12 , -34", 640, 101, 12, -34},
      {"center,0", 640, 101, 0, 0},       // the words are compared as they are
      {"", 640, 101, 0, 0},
  };
  for (const Case &c : cases) {
    play_w = c.pw;
    image_width = static_cast<std::uint16_t>(c.iw);
    // Nonzero start values prove that the zeros expected for unknown words and empty text are
    // really written.
    AniPoint p{1, 1};
    get_location(c.text, &p);
    EXPECT_EQ(p.x, c.x) << c.text;
    EXPECT_EQ(p.y, c.y) << c.text;
  }
}

TEST_F(PlayUtil, Rectangles) {
  // A width and height of zero, or left out, become those of the play area, so "5" reads as x 5, y
  // 0, 640 by 480. A -5 for x is expected as 5.
  struct Case {
    const char *text;
    std::vector<std::vector<int>> want;
  } cases[] = {
      {"0,0,0,0", {{0, 0, 640, 480}}},
      {"0,0,10,10;20,20,5,5", {{0, 0, 10, 10}, {20, 20, 5, 5}}},
      {"0,0,10,10;-5,0,5,5", {{0, 0, 10, 10}, {5, 0, 5, 5}}},
      {"LAST X, LAST Y, LAST WIDTH, LAST HEIGHT", {{7, 9, 30, 40}}},
      {"1,2,SCREEN,SCREEN", {{1, 2, 640, 480}}},
      {"1,2,PICTURE WIDTH,PICTURE HEIGHT", {{1, 2, 101, 80}}},
      {"  3 ,4 , 5, 6 ;\n 7,8,9,10", {{3, 4, 5, 6}, {7, 8, 9, 10}}},
      {"5", {{5, 0, 640, 480}}},
      {"", {}},
  };
  for (const Case &c : cases) {
    int n = -1;
    XRectangle *r = get_rectangles(c.text, &n);
    ASSERT_EQ(n, static_cast<int>(c.want.size())) << c.text;
    for (int i = 0; i < n; ++i) {
      std::vector<int> got = {r[i].x, r[i].y, r[i].width, r[i].height};
      EXPECT_EQ(got, c.want[i]) << c.text << " " << i;
    }
    std::free(r);
  }
}

TEST_F(PlayUtil, Areas) {
  // PICTURE HEIGHT in the width field is not recognised there and ends like a zero, as the full
  // 640; the swapped pair thus yields 640 by 480.
  struct Case {
    const char *text;
    int w, h;
  } cases[] = {
      {"PICTURE WIDTH,PICTURE HEIGHT", 101, 80}, {"SCREEN,SCREEN", 640, 480}, {"LAST WIDTH,LAST HEIGHT", 30, 40},
      {"0,0", 640, 480}, {"5", 5, 480}, {" 12, 13", 12, 13}, {"PICTURE HEIGHT,PICTURE WIDTH", 640, 480},
  };
  for (const Case &c : cases) {
    // The parser gets a copy, so the last check of the loop can compare it with the original and
    // catch any change made to the text.
    std::string text = c.text;
    int w = -1, h = -1;
    get_area(text.c_str(), &w, &h);
    EXPECT_EQ(w, c.w) << c.text;
    EXPECT_EQ(h, c.h) << c.text;
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(PlayUtil, Regions) {
  struct Probe {
    int x, y;
    bool inside;
  };
  // In the long P case the first triangle ends where 0,0 recurs, and the next point, 20,20, starts
  // a second one that is not closed in the text. The E case is round: (50, 3) near the top edge is
  // inside while the corner (2, 2) is not.
  struct Case {
    const char *word, *geometry;
    bool none;
    std::vector<Probe> probes;
  } cases[] = {
      {"R", "0,0,10,10;20,20,5,5", false, {{5, 5, true}, {22, 22, true}, {15, 15, false}}},
      {"RECTANGLES", "0,0,0,0", false, {{639, 479, true}, {640, 0, false}}},
      {"E", "0,0,100,100", false, {{50, 50, true}, {2, 2, false}, {97, 97, false}, {50, 3, true}}},
      {"P", "0,0,10,0,10,10,0,0,20,20,30,20,30,30", false,
       {{8, 2, true}, {2, 8, false}, {28, 22, true}, {22, 28, false}}},
      {"P", "0,0,10,0,0,0", true, {}},         // two points before the closing one
      {"P", "0,0,10,0", false, {}},            // closed by its first point again: 3 points, a line
      {"X", "0,0,10,10", true, {}},
      {"R", "", true, {}},
  };
  for (const Case &c : cases) {
    Region r = get_region(c.word, c.geometry);
    if (c.none) {
      EXPECT_EQ(r, nullptr) << c.word << " " << c.geometry;
      continue;
    }
    // A case without probes accepts either null or a region; it only checks that the call returns,
    // and releases what it got.
    if (c.probes.empty()) {
      if (r) XDestroyRegion(r);
      continue;
    }
    ASSERT_NE(r, nullptr) << c.word << " " << c.geometry;
    for (const Probe &p : c.probes) EXPECT_EQ(XPointInRegion(r, p.x, p.y) != 0, p.inside) << c.geometry << " " << p.x << "," << p.y;
    XDestroyRegion(r);
  }
}

}  // namespace
