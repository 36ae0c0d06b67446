// Key lists of Keyboard objects: each item's key (modifiers and keysym) and
// whether a whole list passes validation.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "smo/keylist.h"

namespace {

TEST(KeyList, ItemsAndTheirKeys) {
  constexpr unsigned S = ShiftMask, C = ControlMask, A = Mod1Mask;
  struct Case {
    const char *item;
    unsigned mask;
    KeySym keysym;
  } cases[] = {
      {"a", 0, XK_a},                    // a letter without SHIFT- is the lower-case key
      {"A", 0, XK_a},
      {"SHIFT-A", S, XK_A},
      {"shift-a", S, XK_A},              // prefixes and names in any case
      {"CONTROL-SHIFT-X", S | C, XK_X},  // prefixes in any order
      {"SHIFT-CONTROL-X", S | C, XK_X},
      {"ALT-CONTROL-ALT-q", C | A, XK_q},
      {"1", 0, XK_1},
      {"!", S, XK_exclam},               // a shifted character brings its Shift
      {"SHIFT-1", S, XK_exclam},         // the same key as "!"
      {"SHIFT-/", S, XK_question},
      {"\"", S, XK_quotedbl},
      {"SHIFT-'", S, XK_quotedbl},
      {"*", S, XK_asterisk},
      {" ", 0, XK_space},                // any other single character is itself
      {"SHIFT-~", S, XK_asciitilde},
      {"f5", 0, XK_F5},
      {"F05", 0, XK_F5},
      {"F12", 0, XK_F12},
      {"CONTROL-F12", C, XK_F12},
      {"F35", 0, XK_F35},
      {"BS", 0, XK_BackSpace},
      {"up", 0, XK_Up},
      {"Del", 0, XK_Delete},
      {"ESC", 0, XK_Escape},
      {"INS", 0, XK_Insert},
      {"TAB", 0, XK_Tab},
      {"HOME", 0, XK_Home},
      {"PRIOR", 0, XK_Prior},
      {"CLEAR", 0, XK_Clear},
      {"SPACE", 0, XK_space},
      {"PAUSE", 0, XK_Pause},
      {"SHIFT-PAUSE", S, XK_Break},
      {"CANCEL", 0, XK_Cancel},
      {"RETURN", 0, XK_Return},
      {"SCROLL", 0, XK_Scroll_Lock},
      {"EXECUTE", 0, XK_Execute},
      {"CAPITAL", 0, XK_Caps_Lock},
      {"NUMLOCK", 0, XK_Num_Lock},
      {"NUMPAD7", 0, XK_KP_7},
      {"numpad0", 0, XK_KP_0},
      {"SNAPSHOT", 0, XK_Print},
      {"SHIFT-SNAPSHOT", S, XK_Sys_Req},
      {"SHIFT--", S, XK_underscore},
  };
  for (const Case &c : cases) {
    KeyListKey key{99, 99};
    ASSERT_EQ(KEYparse_item(c.item, &key), 1) << c.item;
    EXPECT_EQ(key.mask, c.mask) << c.item;
    EXPECT_EQ(key.keysym, c.keysym) << c.item;
  }
  for (const char *bad : {"", "F0", "F36", "F00", "FOO", "F1A", "SHIFT-", "CONTROL-", "^X", "ab", "NUMPAD",
                          "NUMPADX", "NUMPAD10", "UPP", "ALL", "SHIFT- A", "META-A"}) {
    KeyListKey key{99, 99};
    EXPECT_EQ(KEYparse_item(bad, &key), 0) << bad;
    EXPECT_EQ(key.keysym, 99u) << bad;
  }
}

TEST(KeyList, WholeListsValidate) {
  struct Case {
    const char *text;
    int valid;
  } cases[] = {
      {"SHIFT-A;CONTROL-F12;ALL", 1},
      {"f5;F05", 1},
      {"all", 1},
      {"", 1},                      // no items
      {"A;", 1},                    // nothing after the last ";" is no item
      {"A;;B", 1},
      {"A;F0", 0},                  // one invalid item refuses the whole list
      {"F36", 0},
      {"FOO;A", 0},
      {"HOME;NUMPAD7;SNAPSHOT", 1},
      {"ALL;^X", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(KEYlist_validate(c.text), c.valid) << c.text;
}

}  // namespace
