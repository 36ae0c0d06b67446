// The property selector's pure parts: class names to menu tags, the word a
// list item gives, the "(XmN)" text, and which properties a class lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "smo/propsel.h"
#include "smo/smoobj.h"
#include "tests/smo/smokit.h"

namespace {

TEST(PropertySelector, ClassNamesGiveTheirMenuTags) {
  // Case does not matter but the whole name does: "Combo Box" has a tag while "Combo" gives 0, as
  // do an empty and a null name.
  const struct {
    const char *name;
    int tag;
  } cases[] = {{"Live Graphic", 6}, {"live graphic", 6}, {"Push Button", 8}, {"Timer", 19}, {"Window", 21},
               {"Menu Item", 24}, {"VARIABLE", 31}, {"Combo Box", 32}, {"Combo", 0}, {"", 0}, {nullptr, 0}};
  for (const auto &c : cases) EXPECT_EQ(CVgetClass(c.name), c.tag) << (c.name ? c.name : "(null)");
}

TEST(PropertySelector, ItemWordsAndXmNTexts) {
  // The word ends at the first space or opening parenthesis, or at the end of the text.
  EXPECT_EQ(CVselectorWord("Label the text of the button"), "Label");
  EXPECT_EQ(CVselectorWord("labelString(XmN) more"), "labelString");
  EXPECT_EQ(CVselectorWord("Single"), "Single");
  EXPECT_EQ(CVselectorWord(""), "");
  EXPECT_STREQ(CVaddXMN("width"), "width(XmN)");
  const std::string long_text(80, 'a');
  // The name is cut to 60 characters before the suffix goes on, so 80 letters give 65 characters
  // and "(XmN)" stays whole.
  EXPECT_EQ(std::string(CVaddXMN(long_text.c_str())), std::string(60, 'a') + "(XmN)");
}

TEST(PropertySelector, AClassListsItsSelectableProperties) {
  ASSERT_TRUE(smokit::load_built());
  // The labels are written after loading, because loading fills SMOreg, and before the lookups
  // that use these names.
  std::snprintf(SMOreg[SMO_CLASS_BUTTON].tools_label, SMO_LABEL_SIZE, "Push Button");
  std::snprintf(SMOreg[SMO_CLASS_GRAPHIC].tools_label, SMO_LABEL_SIZE, "Live Graphic");
  // Counts independently of the selector: flag bit 1 makes a property selectable, and bit 4 takes
  // it out again in compatibility mode.
  auto listed = [](const SmoClass &c, bool compat) {
    int n = 0;
    for (int i = 0; i < c.prop_count; ++i)
      if ((c.props[i]->flags & 1) && !(compat && (c.props[i]->flags & 4))) ++n;
    return n;
  };
  for (bool compat : {false, true}) {
    SMO_COMPATMODE = compat;
    const auto names = CVselectorNames("push button");
    EXPECT_GT(names.size(), 0u);
    EXPECT_EQ(static_cast<int>(names.size()), listed(SMOreg[SMO_CLASS_BUTTON], compat));
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // An unknown name lists the live graphic's properties.
    EXPECT_EQ(static_cast<int>(CVselectorNames("No Such Class").size()), listed(SMOreg[SMO_CLASS_GRAPHIC], compat));
  }
  // The mode is a global, so it goes back to 0 for later tests.
  SMO_COMPATMODE = 0;
  SMOfreeRegistry();
}

}  // namespace
