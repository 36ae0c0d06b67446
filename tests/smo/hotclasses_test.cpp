// The built "smo.dat" holds what the Transparent hot area, drag and drop
// and the picture push button read by position, and the word table the
// words they compare by id.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "smo/smoobj.h"
#include "smo/smotags.h"
#include "tests/smo/smokit.h"

namespace {

class HotClasses : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(smokit::load_built()); }
  void TearDown() override { SMOfreeRegistry(); }
};

int tag_at(int cls, int pos) { return propINFO[SMOreg[cls].props[pos]->prop]->tag; }

TEST_F(HotClasses, PositionsTheCodeReads) {
  struct Pos {
    int cls, pos, tag;
  } cases[] = {
      {SMO_CLASS_TRANSPARENT, 6, 4199},    // the drop types a target accepts
      {SMO_CLASS_TRANSPARENT, 19, TAG_NAME},
      {SMO_CLASS_PICTBUTTON, 5, 4192},     // layout: one, two or three frames
      {SMO_CLASS_PICTBUTTON, 23, TAG_FILE},
      {SMO_CLASS_PICTBUTTON, 35, TAG_WIDGET_NAME},
      {SMO_CLASS_PICTBUTTON, 40, TAG_TARGET_COMMAND},   // its control command
      {SMO_CLASS_PICTBUTTON, 41, TAG_TARGET_OBJECT},
  };
  for (const Pos &p : cases) {
    ASSERT_LT(p.pos, SMOreg[p.cls].prop_count) << SMOreg[p.cls].name;
    EXPECT_EQ(tag_at(p.cls, p.pos), p.tag) << SMOreg[p.cls].name << " " << p.pos;
  }
  EXPECT_GE(SMOreg[SMO_CLASS_TRANSPARENT].prop_count, 20);
  EXPECT_GE(SMOreg[SMO_CLASS_PICTBUTTON].prop_count, 36);
  // A hot area reports clicks: it has the switches of the button events.
  for (int tag : {int{TAG_BUTTON1_UP}, 4046, 4047, 4059, 4049, 4051, 4053, int{TAG_CURSOR}, int{TAG_VISIBLE}}) {
    bool found = false;
    for (int k = 0; k < SMOreg[SMO_CLASS_TRANSPARENT].prop_count; ++k) found |= tag_at(SMO_CLASS_TRANSPARENT, k) == tag;
    EXPECT_TRUE(found) << tag;
  }
  // The layout takes exactly the three layout words.
  const SmoPropInfo *layout = propINFO[SMOreg[SMO_CLASS_PICTBUTTON].props[5]->prop];
  std::vector<int> ids(layout->values, layout->values + layout->value_count);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int>{6092, 6093, 6094}));
}

TEST_F(HotClasses, TheWordsOfLayoutsAndDropEvents) {
  const std::pair<int, const char *> words[] = {
      {6092, "One Frame"}, {6093, "Two Frames"}, {6094, "Three Frames"}, {8027, "DropOk"},
      {8028, "DropFailed"}, {8029, "DragCancel"}, {8048, "AppDragCancel"}, {8049, "AppDropOk"},
      {8050, "AppDropFailed"}, {6030, "Scale"},
  };
  for (const auto &w : words) EXPECT_EQ(smokit::word_texts()[w.first], w.second) << w.first;
}

}  // namespace
