// Rectangles and points of icon parameters, the menu's area lists and hit
// tests, pointer positions stored into variables, and the administration
// icon.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/globals.h"
#include "icons/areas.h"
#include "lib/i18n.h"
#include "tests/core/flowkit.h"

using namespace flowkit;

namespace {

struct Areas : ::testing::Test {
  static void SetUpTestSuite() {
    std::string uid = testkit::env("RUNSHOW_RUNTIME_DIR") + "/uid";
    GetI18NFiles(nullptr, 0, uid.c_str());
    load_messages();
  }
  void SetUp() override {
    // Without a run window the verbs take the screen's size.
    hardware.width = 640;
    hardware.height = 480;
  }
  void TearDown() override { clear_variables(); }
};

std::vector<int> numbers(const RunRect &r) { return {r.x, r.y, r.width, r.height}; }

TEST_F(Areas, RectanglesFromTexts) {
  set("@AREA", "5,5,100,50");
  set("@W", "300");
  struct Case {
    const char *text;
    int count;
    std::vector<int> want;
  } cases[] = {
      {"10, 20 ,30;40", 4, {10, 20, 30, 40}},
      {"10 20,30", 2, {10, 30, 0, 0}},        // after a blank the rest of a value is ignored
      {"@AREA", 4, {5, 5, 100, 50}},          // one reference is the whole list
      {"1,2,@W,4", 4, {1, 2, 300, 4}},
      {"70000,-1", 2, {4464, -1, 0, 0}},       // kept in 16 bits
      {"Lower Right", 2, {640, 480, 0, 0}},   // verb 183: the far corner
      {"full window", 4, {0, 0, 640, 480}},   // verb 156
      {"Upper Left", 2, {0, 0, 0, 0}},        // verb 253
      {"1,2,3,4,5,6", 4, {1, 2, 3, 4}},
      {"", 0, {0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    RunRect r{9, 9, 9, 9};
    EXPECT_EQ(RUNparse_mouse(c.text, &r, 4), c.count) << c.text;
    EXPECT_EQ(numbers(r), c.want) << c.text;
  }
}

TEST_F(Areas, AreaListsForTheMenu) {
  static RunRect areas[SEL_AREA_MAX + 1];
  EXPECT_EQ(RUNparse_areas("0,0,10,10; 20,0,10,10", areas, SEL_AREA_MAX), 8);
  EXPECT_EQ(numbers(areas[1]), (std::vector<int>{20, 0, 10, 10}));
  // 130 areas in the text: the table keeps 128.
  std::string many;
  for (int i = 0; i < 130; ++i) many += std::to_string(i) + ",0,1,1,";
  areas[SEL_AREA_MAX] = {7, 7, 7, 7};
  EXPECT_EQ(RUNparse_areas(many.c_str(), areas, SEL_AREA_MAX), SEL_AREA_MAX * 4);
  EXPECT_EQ(areas[127].x, 127);
  EXPECT_EQ(areas[SEL_AREA_MAX].x, 7);   // untouched
  EXPECT_EQ(RUNparse_areas("Full Window", areas, SEL_AREA_MAX), 4);
  EXPECT_EQ(numbers(areas[0]), (std::vector<int>{0, 0, 640, 480}));

  const RunRect two[] = {{0, 0, 10, 10}, {5, 5, 10, 10}};
  EXPECT_EQ(RUNis_in_area(two, 2, RUNpack_point(10, 10)), 0);   // edges belong to the area
  EXPECT_EQ(RUNis_in_area(two, 2, RUNpack_point(11, 10)), 1);
  EXPECT_EQ(RUNis_in_area(two, 2, RUNpack_point(16, 5)), -1);
  EXPECT_TRUE(PtInRect(&two[1], RUNpack_point(5, 15)));
  EXPECT_FALSE(PtInRect(&two[1], RUNpack_point(4, 15)));

  char text[64];
  RUNrect_to_string(&two[1], text, sizeof text);
  EXPECT_STREQ(text, "5,5,10,10");
  std::memset(text, '#', sizeof text);
  RUNrect_to_string(&two[1], text, 6);
  EXPECT_STREQ(text, "5,5,1");
  EXPECT_EQ(text[6], '#');
}

TEST_F(Areas, PointerPositionsIntoVariables) {
  EXPECT_EQ(RUNassign_mouse(RUNpack_position(12, 7), "PX,PY"), 1);
  EXPECT_EQ(get("@PX"), "12");
  EXPECT_EQ(get("@PY"), "7");
  RUNassign_mouse(RUNpack_position(3, 4), "@QX, QY");
  EXPECT_EQ(get("@QX"), "3");
  EXPECT_EQ(get("@QY"), "4");
  RUNassign_mouse(RUNpack_position(12, 7), "POS");
  EXPECT_EQ(get("@POS"), "12,7");
  RUNassign_mouse(RUNpack_position(1, 2), "ONE,");
  EXPECT_EQ(get("@ONE"), "1,2");
  // Both halves are unsigned 16-bit numbers.
  RUNassign_mouse(RUNpack_position(-1, 70000), "BIG");
  EXPECT_EQ(get("@BIG"), "65535,4464");
  EXPECT_EQ(RUNassign_mouse(RUNpack_position(1, 1), ""), 0);
}

TEST_F(Areas, AdministrationIconAndPushButtons) {
  Icons icons;
  IcoPacket *p = icons.make(123, {text("anything")});
  p->next = 0x12340000;
  EXPECT_EQ(RUNadmin_proc(ICOhandle(p), p), 0x12340000u);
  EXPECT_EQ(pushbtn_pressed(1), 0);
  EXPECT_EQ(pushbtn_pressed(0), 0);
}

}  // namespace
