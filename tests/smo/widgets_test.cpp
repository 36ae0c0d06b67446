// The widget classes without an X server: the positions their code reads in
// the built "smo.dat", the item-list grammar, the edit-mode words and the
// alarm's delay from a clock text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "smo/smoobj.h"
#include "smo/smowidgets.h"
#include "tests/smo/smokit.h"

namespace {

// Checks the class registry and three text functions against tables of inputs and expected
// results. The registry is the only shared state: it must be loaded before a tag is looked up, and
// the case that loads it frees it at its end. The lookup goes from class and position to a
// property number, then through the common property table to the tag; it checks no bounds, so
// callers compare the position with prop_count first.
int tag_at(int cls, int pos) { return propINFO[SMOreg[cls].props[pos]->prop]->tag; }

TEST(WidgetClasses, ThePositionsTheirCodeReadsInTheBuiltFile) {
  ASSERT_TRUE(smokit::load_built());
  struct Size {
    int cls, at_least;
  };
  // A count must exceed the highest position read: 43 properties in class 3 admit position 42.
  for (const Size &s : {Size{3, 43}, {4, 37}, {5, 42}, {6, 42}, {7, 26}, {8, 52}, {9, 47}, {10, 37}, {11, 9}})
    EXPECT_GE(SMOreg[s.cls].prop_count, s.at_least) << SMOreg[s.cls].name;
  struct Pos {
    int cls, pos, tag;
  };
  // Each row holds class, position and expected tag, so {3, 42, 4291} says that props[42] of class
  // 3 leads to tag 4291.
  const Pos cases[] = {
      // Button: widget name, pictures, label type, the control command
      {3, 42, 4291}, {3, 25, 4068}, {3, 24, 4191}, {3, 29, 4286},
      // Arrow, Toggle, Radio, Group
      {4, 36, 4291}, {5, 41, 4291}, {5, 22, 4068}, {5, 21, 4191}, {5, 5, 4004},
      {6, 41, 4291}, {6, 23, 4068}, {6, 22, 4191}, {6, 5, 4004}, {6, 6, 4225}, {6, 21, 4204}, {6, 32, 4086},
      {7, 24, 4291}, {7, 12, 4086},
      // MotifText and ScrolledMotifText
      {8, 2, 4259}, {8, 3, 4265}, {8, 17, 4048}, {8, 19, 4064}, {8, 27, 4068}, {8, 31, 4080}, {8, 36, 4096},
      {8, 43, 4114}, {8, 47, 4291}, {8, 51, 4129},
      {9, 2, 4259}, {9, 3, 4265}, {9, 17, 4048}, {9, 19, 4064}, {9, 27, 4068}, {9, 31, 4080}, {9, 36, 4096},
      {9, 42, 4114}, {9, 46, 4291},
      // List
      {10, 0, 4274}, {10, 1, 4275}, {10, 5, 4010}, {10, 15, 4066}, {10, 16, 4065}, {10, 21, 4082},
      {10, 29, 4104}, {10, 30, 4105}, {10, 31, 4110}, {10, 36, 4291},
      // Time: application event, sensitive, style, time
      {11, 0, 4276}, {11, 1, 4041}, {11, 7, 4167}, {11, 8, 4166},
  };
  for (const Pos &p : cases) {
    // Stops the test before a position past the end would be read.
    ASSERT_LT(p.pos, SMOreg[p.cls].prop_count) << SMOreg[p.cls].name;
    EXPECT_EQ(tag_at(p.cls, p.pos), p.tag) << SMOreg[p.cls].name << " " << p.pos;
  }
  int found = 0;
  // These two tags are searched for over the whole class, since their positions are not fixed
  // here; each match adds one.
  for (int k = 0; k < SMOreg[3].prop_count; ++k) found += tag_at(3, k) == 4359 || tag_at(3, k) == 4360;
  EXPECT_EQ(found, 2);
  // The time styles by their words.
  EXPECT_STREQ(SMOreg[11].props[7]->def, "Periodic");
  SMOfreeRegistry();
}

// Copies the items into strings before the list is freed, so the result outlives it. An empty list
// must come back as a null pointer, and LstFreeList is still called with it.
std::vector<std::string> items(const char *text, int sort) {
  int count = -1;
  char **list = LstGetList(&count, text, sort);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.emplace_back(list[i]);
  if (count == 0) { EXPECT_EQ(list, nullptr); }
  LstFreeList(list, nullptr, count);
  return out;
}

TEST(WidgetClasses, ItemLists) {
  using V = std::vector<std::string>;
  // Empty pieces vanish, so ";;a;;b;" gives two items, while duplicates stay. The text CVNOTSET
  // yields no items, just as empty text does.
  struct Case {
    const char *text;
    int sort;
    V want;
  } cases[] = {
      {";;a;;b;", 0, {"a", "b"}},
      {"a;b", 0, {"a", "b"}},
      {"a;b;", 0, {"a", "b"}},
      {"b;B;a", 1, {"B", "a", "b"}},          // by bytes: capitals first
      {"b;B;a", 0, {"b", "B", "a"}},
      {"\xe9;z;A", 1, {"A", "z", "\xe9"}},   // bytes above 127 after ASCII
      {"", 0, {}},
      {"CVNOTSET", 0, {}},
      {";;;", 1, {}},
      {" a ; b", 0, {" a ", " b"}},           // blanks belong to the items
      {"same;same", 1, {"same", "same"}},
  };
  for (const Case &c : cases) EXPECT_EQ(items(c.text, c.sort), c.want) << c.text;
  EXPECT_EQ(items(nullptr, 0), V{});
  // A long list with long items.
  std::string big;
  // The text grows to 3000 times 101, or 303000 bytes. The first letters cycle through the
  // alphabet, so only a sorted result begins with a and ends with z.
  for (int i = 0; i < 3000; ++i) big += std::string(100, static_cast<char>('a' + i % 26)) + ";";
  auto many = items(big.c_str(), 1);
  ASSERT_EQ(many.size(), 3000u);
  EXPECT_EQ(many.front()[0], 'a');
  EXPECT_EQ(many.back()[0], 'z');
}

TEST(WidgetClasses, EditModeWords) {
  for (const char *single : {"False", "false", "XmSINGLE_LINE_EDIT", "xmsingle_line_edit", "SINGLELINE", "SingleLine"})
    EXPECT_FALSE(TxtIsMultiLine(single)) << single;
  // Unknown words and the empty string fall on the multi-line side; only the single-line words
  // switch it off.
  for (const char *multi : {"True", "XmMULTI_LINE_EDIT", "MultipleLines", "", "anything"})
    EXPECT_TRUE(TxtIsMultiLine(multi)) << multi;
}

TEST(WidgetClasses, AlarmDelayFromTheClockText) {
  const long h = 3600000, m = 60000, s = 1000;
  // Alarm and now are milliseconds since midnight, and delay is the wait between them. An alarm
  // equal to now gives 500, neither zero nor a full day.
  struct Case {
    const char *clock;
    long alarm, delay, now;
  } cases[] = {
      {"Wed Jun 30 21:49:08 1993\n", 21 * h + 49 * m + 8 * s, 500, 21 * h + 49 * m + 8 * s},       // now
      {"Wed Jun 30 21:49:08 1993\n", 21 * h + 50 * m, 52 * s, 21 * h + 49 * m + 8 * s},            // later today
      {"Wed Jun 30 21:49:08 1993\n", 9 * h, 9 * h - (21 * h + 49 * m + 8 * s) + 24 * h, 21 * h + 49 * m + 8 * s},
      {"Thu Jul 01 00:00:05 1993\n", 23 * h + 59 * m + 59 * s, 23 * h + 59 * m + 54 * s, 5 * s},    // just before midnight
      {"Wed Jun 30 23:59:59 1993\n", 0, 1 * s, 23 * h + 59 * m + 59 * s},                            // midnight: tomorrow
  };
  // In the third row now is 78548000 and the alarm 32400000. The difference of -46148000 is
  // negative, so a day of 86400000 is added, giving 40252000, or 11:10:52.
  for (const Case &c : cases) {
    // Starting at -1 exposes a call that leaves the current time unset.
    long now = -1;
    EXPECT_EQ(TimAlarmDelay(c.clock, c.alarm, &now), c.delay) << c.clock << " " << c.alarm;
    EXPECT_EQ(now, c.now) << c.clock;
  }
  // The time needs digits around both colons; otherwise the result is -1, which no delay in the
  // table above can equal. The null pointer shows that a caller may leave out the current time on
  // this path.
  for (const char *bad : {"no colons here", "12:30", ":1:2", "Wed 1:", "", "12:30:"})
    EXPECT_EQ(TimAlarmDelay(bad, 0, nullptr), -1) << bad;
  EXPECT_EQ(TimAlarmDelay(nullptr, 0, nullptr), -1);
}

}  // namespace
