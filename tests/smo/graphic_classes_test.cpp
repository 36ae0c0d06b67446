// The graphic classes in the built "smo.dat": the positions their code
// reads, the value words of their display modes and picture kinds, and the
// operations SMOregisterClasses binds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "smo/graphic.h"
#include "smo/imgblock.h"
#include "smo/smotags.h"
#include "tests/smo/smokit.h"

namespace {

int tag_at(int cls, int pos) { return propINFO[SMOreg[cls].props[pos]->prop]->tag; }

TEST(GraphicClasses, PositionsTheCodeReads) {
  ASSERT_TRUE(smokit::load_built());
  const struct {
    int cls, min_count;
    std::vector<std::pair<int, int>> at;   // position, tag
  } classes[] = {
      {SMO_CLASS_GRAPHIC, 62, {{57, 4015}, {31, 4038}, {34, 4357}, {35, 4194}, {48, 4068}, {61, 4291}}},
      {SMO_CLASS_STATICGRAPHIC, 6, {{0, 4015}, {1, 4038}, {2, 4357}, {3, 4194}, {4, 4068}}},
  };
  for (const auto &c : classes) {
    ASSERT_LT(c.cls, SMOtotalReg);
    ASSERT_GE(SMOreg[c.cls].prop_count, c.min_count) << c.cls;
    for (const auto &[pos, tag] : c.at) EXPECT_EQ(tag_at(c.cls, pos), tag) << c.cls << " @" << pos;
    // Bound by the class's own code.
    EXPECT_EQ(SMOreg[c.cls].Create, SMOGraphicCreate);
    EXPECT_EQ(SMOreg[c.cls].OBJValue, SMOGraphicOBJValue);
    EXPECT_EQ(SMOreg[c.cls].StateChange, SMOGprStateChange);
    EXPECT_EQ(SMOreg[c.cls].PropGet, nullptr);
  }
  // Display modes and picture kinds are value words of their properties.
  const struct {
    int tag;
    std::vector<int> words;
  } words[] = {{4038, {6012, 6030, 6032, 6035}}, {4194, {SMO_KIND_XIMAGE, SMO_KIND_SGI}}};
  for (const auto &w : words) {
    const int i = [&] {
      for (int k = 0; k < SMOtotalProps; ++k)
        if (propINFO[k]->tag == w.tag) return k;
      return -1;
    }();
    ASSERT_GE(i, 0) << w.tag;
    std::vector<int> got(propINFO[i]->values, propINFO[i]->values + propINFO[i]->value_count);
    for (int id : w.words) {
      EXPECT_NE(std::find(got.begin(), got.end(), id), got.end()) << w.tag << " lacks " << id;
      EXPECT_FALSE(smokit::word_texts()[id].empty()) << id;
    }
  }
  // The kind "Ximage" is told by its id; the 5.0 reader's spelling differs.
  EXPECT_EQ(smokit::word_texts()[SMO_KIND_XIMAGE], "Ximage");
  for (int id : {6092, 6093, 6094, 8027, 8028, 8029, 8048, 8049, 8050})
    EXPECT_FALSE(smokit::word_texts()[id].empty()) << id;
}

}  // namespace
