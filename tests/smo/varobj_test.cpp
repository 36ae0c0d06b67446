// The Variable class without an X server: the variable name it acts on,
// whatever its length, and its editing states.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "smo/propif.h"
#include "smo/smoobj.h"
#include "smo/varobj.h"
#include "tests/smo/smokit.h"

namespace {

// Each test gets one fresh object of the variable class, built from the class registry without a
// display. The tests store property text by index, then check what the class's functions derive
// from it. The registry must be loaded before the object is made and freed only after it is
// deleted.
class VariableClass : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(smokit::load_built());
    int n = 0;
    SmoObject **a = SMOCreateNewObject(nullptr, nullptr, &SMOreg[SMO_CLASS_VARIABLE], &n);
    obj = a[0];
    // Only the array is freed here; the object it pointed to lives on in obj until TearDown.
    std::free(a);
  }
  void TearDown() override {
    SMOremoveObjData(obj);
    int n = 1;
    SmoObject **one = static_cast<SmoObject **>(std::malloc(sizeof(SmoObject *)));
    one[0] = obj;
    SMODeleteAllObjects(one, &n);
    SMOfreeRegistry();
  }
  SmoObject *obj = nullptr;
};

TEST_F(VariableClass, TheNameWithOrWithoutItsAtSignAndOfAnyLength) {
  ASSERT_EQ(SMOreg[SMO_CLASS_VARIABLE].Create, SMOVariableCreate);
  const std::string longer(300, 'n');
  const struct {
    std::string stored, name;
  } cases[] = {{"a", "@a"}, {"@a", "@a"}, {longer, "@" + longer}, {"@" + longer, "@" + longer}};
  for (const auto &c : cases) {
    SMOsetPropValue(obj, 8, c.stored.c_str());
    EXPECT_EQ(SMOVariableName(obj), c.name);
  }
}

TEST_F(VariableClass, EditingStates) {
  const struct {
    const char *display, *wrap;
    bool live;
    // Any display other than "0" gives menu 4 whatever the wrap; with "0", wrap "True" gives 1 and
    // "False" gives 2. The kind follows the live flag alone: 2 when set, 1 when clear.
    int menu, kind;
  } cases[] = {
      {"1", "False", true, 4, 2}, {"0", "True", true, 1, 2}, {"0", "False", false, 2, 1}, {"7", "True", false, 4, 1},
  };
  for (const auto &c : cases) {
    SMOsetPropValue(obj, 2, c.display);
    SMOsetPropValue(obj, 11, c.wrap);
    // Changes the live bit alone, keeping the object's other flags.
    obj->flags = c.live ? obj->flags | SMO_F_LIVE : obj->flags & ~SMO_F_LIVE;
    EXPECT_EQ(SMOVariableGetState(obj, 105), c.menu) << c.display << c.wrap;
    EXPECT_EQ(SMOVariableGetState(obj, 106), c.kind);
    EXPECT_EQ(SMOVariableGetState(obj, 1), 0);
  }
}

TEST_F(VariableClass, WithoutDataNoActionTouchesTheData) {
  for (int action : {6083, 6086, 6088, 6089, 6091}) {
    SMOVariableDoAction(obj, action);
    EXPECT_EQ(SMOvalText(obj, 9), obj->cls->props[9]->def) << action;
  }
}

}  // namespace
