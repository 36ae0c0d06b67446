// The parsed key list, the names matched keys are reported by, and which
// Keyboard object is the active one.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "smo/keyboard.h"
#include "smo/keylist.h"
#include "smo/propif.h"
#include "smo/smoobj.h"
#include "smo/smotags.h"
#include "tests/smo/smokit.h"

namespace {

constexpr unsigned S = ShiftMask, C = ControlMask, A = Mod1Mask, M4 = Mod4Mask;

std::string match(unsigned state, KeySym k) {
  char *name = KEYkey_match(state, k);
  std::string s = name ? name : "(none)";
  std::free(name);
  return s;
}

TEST(KeyMatch, ListedKeysAreReportedByTheirNames) {
  KEYlist_parse(nullptr, "!;1;a;SHIFT-A;CONTROL-SHIFT-X;HOME;F5;SHIFT-PAUSE;ALT-SNAPSHOT;bogus;;NUMPAD7");
  const struct {
    unsigned state;
    KeySym key;
    const char *name;
  } cases[] = {
      {S, XK_exclam, "!"},               // no SHIFT- before a shifted character
      {0, XK_1, "1"},
      {S, XK_1, "(none)"},
      {0, XK_a, "A"},
      {S, XK_A, "SHIFT-A"},
      {0, XK_A, "(none)"},
      {C | S, XK_X, "SHIFT-CONTROL-X"},
      {C | S | LockMask, XK_X, "SHIFT-CONTROL-X"},   // only Shift, Control and Mod1 count
      {0, XK_KP_7, "HOME"},              // the keypad stands for the keys printed on it
      {0, XK_KP_Home, "HOME"},
      {0, XK_F27, "HOME"},
      {0, XK_Home, "HOME"},
      {M4, XK_KP_7, "NUMPAD7"},          // Mod4 keeps the keypad's own key
      {0, XK_F5, "F5"},
      {S, XK_Break, "SHIFT-PAUSE"},
      {A, XK_Print, "ALT-SNAPSHOT"},
      {0, XK_b, "(none)"},
  };
  for (const auto &c : cases) EXPECT_EQ(match(c.state, c.key), c.name) << c.name << " " << c.key;
}

TEST(KeyMatch, AllMatchesEveryKeyAndNamesWhatItCan) {
  KEYlist_parse(nullptr, "nonsense;all");
  const struct {
    unsigned state;
    KeySym key;
    const char *name;
  } cases[] = {
      {0, XK_KP_Multiply, "*"}, {0, XK_KP_Add, "+"},      {0, XK_KP_Subtract, "-"},
      {0, XK_KP_Divide, "/"},   {0, XK_F12, "F12"},       {A | S | C, XK_Z, "ALT-SHIFT-CONTROL-Z"},
      {0, XK_space, "SPACE"},   {0, XK_KP_Enter, "RETURN"}, {C, XK_eacute, "CONTROL-"},
      {S, XK_question, "?"},    {0, XK_bracketleft, "["}, {0, XK_Sys_Req, "SNAPSHOT"},
  };
  for (const auto &c : cases) EXPECT_EQ(match(c.state, c.key), c.name) << c.name;
  KEYlist_parse(nullptr, "");
  EXPECT_EQ(match(0, XK_a), "(none)");
}

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(smokit::load_built());
    smokit::start_recording();
  }
  void TearDown() override {
    for (SmoObject *o : made) {
      SMOremoveObjData(o);
      int n = 1;
      SmoObject **one = static_cast<SmoObject **>(std::malloc(sizeof(SmoObject *)));
      one[0] = o;
      SMODeleteAllObjects(one, &n);
    }
    KEYlist_parse(nullptr, "");
    SMOfreeRegistry();
    SMOsetMessageRecorder(nullptr);
  }
  SmoObject *make(const char *keys, const char *sensitive = "True") {
    int n = 0;
    SmoObject **a = SMOCreateNewObject(nullptr, nullptr, &SMOreg[SMO_CLASS_KEYBOARD], &n);
    SmoObject *o = a[0];
    std::free(a);
    made.push_back(o);
    SMOsetPropValue(o, SMOpropTagToIndex(o, TAG_KEY_LIST), keys);
    SMOsetPropValue(o, SMOpropTagToIndex(o, TAG_SENSITIVE), sensitive);
    return o;
  }
  static const char *sensitive(SmoObject *o) { return SMOvalText(o, SMOpropTagToIndex(o, TAG_SENSITIVE)); }
  std::vector<SmoObject *> made;
};

TEST_F(Keyboard, OneKeyboardObjectIsActiveAtATime) {
  ASSERT_EQ(SMOreg[SMO_CLASS_KEYBOARD].Create, SMOKeyboardCreate);
  SmoObject *first = make("F5");
  SmoObject *quiet = make("F6", "False");
  // No window, but a non-zero result standing for the object.
  EXPECT_NE(SMOKeyboardCreate(nullptr, first), 0u);
  EXPECT_NE(SMOKeyboardCreate(nullptr, quiet), 0u);
  EXPECT_EQ(KEYget_object(), first);
  EXPECT_EQ(match(0, XK_F5), "F5");

  SmoObject *second = make("SHIFT-A;F5");
  SMOKeyboardCreate(nullptr, second);
  EXPECT_EQ(KEYget_object(), second);
  EXPECT_STREQ(sensitive(first), "False");
  EXPECT_EQ(match(S, XK_A), "SHIFT-A");

  // "True" again keeps it active and "True".
  ASSERT_EQ(SMOchangeVal(second, SMOpropTagToIndex(second, TAG_SENSITIVE), "True", 1), 1);
  EXPECT_EQ(KEYget_object(), second);
  EXPECT_STREQ(sensitive(second), "True");

  // A new list of the active object replaces the parsed one.
  ASSERT_EQ(SMOchangeVal(second, SMOpropTagToIndex(second, TAG_KEY_LIST), "F9", 0), 1);
  EXPECT_EQ(match(S, XK_A), "(none)");
  EXPECT_EQ(match(0, XK_F9), "F9");
  // The list of an inactive object changes nothing.
  ASSERT_EQ(SMOchangeVal(first, SMOpropTagToIndex(first, TAG_KEY_LIST), "F1", 0), 1);
  EXPECT_EQ(match(0, XK_F1), "(none)");

  // The quiet one made sensitive takes over.
  ASSERT_EQ(SMOchangeVal(quiet, SMOpropTagToIndex(quiet, TAG_SENSITIVE), "True", 0), 1);
  EXPECT_EQ(KEYget_object(), quiet);
  EXPECT_STREQ(sensitive(second), "False");
  // Insensitive again: no owner, nothing matches.
  ASSERT_EQ(SMOchangeVal(quiet, SMOpropTagToIndex(quiet, TAG_SENSITIVE), "False", 0), 1);
  EXPECT_EQ(KEYget_object(), nullptr);
  EXPECT_EQ(match(0, XK_F6), "(none)");

  // Destroying the active object leaves no owner behind.
  SMOKeyboardCreate(nullptr, first = make("F2"));
  EXPECT_EQ(KEYget_object(), first);
  SMOKeyboardValue(first, 1, 0, nullptr);
  EXPECT_EQ(KEYget_object(), nullptr);
  // It has no size to change.
  EXPECT_EQ(SMOKeyboardValue(first, 0, 0, nullptr), 0);
  EXPECT_EQ(SMOKeyboardValue(first, 5, 0, nullptr), 0);
}

}  // namespace
