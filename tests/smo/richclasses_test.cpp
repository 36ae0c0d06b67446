// The rich-text classes in the built "smo.dat": every position their code
// and the control read by number, and every tag the control's property
// handler switches on.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "smo/smoobj.h"
#include "tests/smo/smokit.h"

namespace {

int tag_at(int cls, int pos) { return propINFO[SMOreg[cls].props[pos]->prop]->tag; }
const char *def_at(int cls, int pos) { return SMOreg[cls].props[pos]->def; }

class RichClasses : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(smokit::load_built()); }
  void TearDown() override { SMOfreeRegistry(); }
};

TEST_F(RichClasses, PositionsReadByNumber) {
  struct At {
    int pos, tag;
  };
  const std::vector<At> live = {
      // shared roles: text, has-variables, transparency, file, segment, background
      {80, 4356}, {85, 4254}, {71, 4120}, {41, 4068}, {44, 4226}, {14, 4007},
      // live only: mask, format flags, border, scroll bar, hot word and value,
      // one-line text, stored text, length, border width
      {58, 4078}, {86, 4235}, {77, 4126}, {73, 4124}, {46, 4227}, {50, 4228},
      {66, 4114}, {67, 4230}, {70, 4231}, {78, 4127},
      // the behaviour properties in the order they are applied at creation
      {23, 4039}, {24, 4041}, {52, 4081}, {33, 4055}, {4, 4259}, {5, 4269}, {29, 4048},
      {54, 4232}, {59, 4096}, {22, 4023}, {53, 4112}, {7, 4001}, {9, 4016}, {10, 4017},
      {12, 4019}, {13, 4020}, {11, 4018}, {51, 4080}, {48, 4174}, {49, 4173}, {28, 4044},
      {32, 4170}, {37, 4171}, {21, 4172}, {20, 4022}, {3, 4255}, {47, 4183}, {68, 4115},
      {69, 4307},
      // the switches and applications of the events the control raises
      {30, 4049}, {88, 4260}, {38, 4059}, {26, 4069}, {89, 4184},
  };
  const std::vector<At> statics = {
      {4, 4356}, {6, 4254}, {3, 4120}, {0, 4068}, {1, 4226}, {7, 4007},
  };
  const struct {
    int cls;
    const std::vector<At> &at;
  } classes[] = {{SMO_CLASS_LIVETEXT, live}, {SMO_CLASS_STATICTEXT, statics}};
  for (const auto &c : classes) {
    ASSERT_LT(c.cls, SMOtotalReg);
    std::set<int> positions;
    for (const At &a : c.at) {
      ASSERT_LT(a.pos, SMOreg[c.cls].prop_count) << c.cls << " @" << a.pos;
      EXPECT_EQ(tag_at(c.cls, a.pos), a.tag) << c.cls << " @" << a.pos;
      EXPECT_TRUE(positions.insert(a.pos).second) << "listed twice: " << a.pos;
    }
  }
}

// A tag the handler dispatches on is useless unless the live class has it.
TEST_F(RichClasses, HandledTagsAreProperties) {
  const int handled[] = {4007, 4012, 4013, 4014, 4127, 4126, 4010, 4011, 4070, 4084, 4092, 4022, 4068,
                         4069, 4078, 4112, 4114, 4120, 4124, 4184, 4001, 4016, 4017, 4018, 4019, 4020,
                         4023, 4039, 4041, 4044, 4048, 4055, 4080, 4081, 4083, 4096, 4115, 4170, 4171,
                         4172, 4173, 4174, 4183, 4255, 4259, 4269, 4307};
  std::set<int> tags;
  for (int k = 0; k < SMOreg[SMO_CLASS_LIVETEXT].prop_count; ++k) {
    int tag = tag_at(SMO_CLASS_LIVETEXT, k);
    EXPECT_TRUE(tags.insert(tag).second) << "tag twice in the live class: " << tag;
  }
  for (int tag : handled) EXPECT_EQ(tags.count(tag), 1u) << tag;
  // The widget builder names the widgets by the object's widget name.
  EXPECT_EQ(tags.count(4291), 1u);
}

// Defaults the behaviour properties compare with.
TEST_F(RichClasses, Defaults) {
  const struct {
    int pos;
    const char *def;
  } cases[] = {
      {23, "True"}, {24, "True"}, {59, "True"}, {7, "True"}, {9, "$"}, {10, "."}, {12, ","},
      {11, "F"},    {13, "T"},    {71, "False"}, {73, "False"}, {85, "False"}, {77, "CVNOTSET"},
      {20, "default"}, {21, "default"}, {68, "MixedCase"}, {48, "CVNOTSET"}, {3, "CVNOTSET"},
  };
  for (const auto &c : cases) EXPECT_STREQ(def_at(SMO_CLASS_LIVETEXT, c.pos), c.def) << c.pos;
  EXPECT_STREQ(def_at(SMO_CLASS_STATICTEXT, 3), "False");
  EXPECT_STREQ(def_at(SMO_CLASS_STATICTEXT, 6), "False");
}

}  // namespace
