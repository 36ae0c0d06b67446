// Menus without an X server: captions and accelerators, the menu's shape
// from its items' levels, finding the items by position, the item count
// when items go, and the item copies and links of a menu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "smo/menu.h"
#include "smo/propif.h"
#include "smo/smoobj.h"
#include "smo/smotags.h"
#include "smo/page.h"
#include "smo/smocore.h"
#include "tests/smo/smokit.h"

namespace {

TEST(MenuText, CaptionsGiveLabelMnemonicAcceleratorTextAndHelp) {
  const struct {
    const char *caption, *label;
    char mnemonic;
    const char *accel_text;
    bool help, separator;
  } cases[] = {
      {"&Open\\tCtrl+O", "Open", 'O', "Ctrl+O", false, false},
      {"Save &As", "Save As", 'A', "", false, false},
      {"&&x", "&x", '&', "", false, false},      // only the first "&" goes
      {"\\aHelp", "Help", 0, "", true, false},
      {"Help\\a", "Help", 0, "", true, false},
      {"a\\qb\\tc", "ab\\tc", 0, "", false, false},   // later backslashes stay
      {"end\\", "end", 0, "", false, false},
      {"&", "", 0, "", false, false},
      {"-", "-", 0, "", false, true},
      {"--- line", "--- line", 0, "", false, true},
      {"", "", 0, "", false, false},
  };
  for (const auto &c : cases) {
    const MenuCaption got = menuParseCaption(c.caption);
    EXPECT_EQ(got.label, c.label) << c.caption;
    EXPECT_EQ(got.mnemonic, c.mnemonic) << c.caption;
    EXPECT_EQ(got.accelerator_text, c.accel_text) << c.caption;
    EXPECT_EQ(got.help, c.help) << c.caption;
    EXPECT_EQ(got.separator, c.separator) << c.caption;
  }
  EXPECT_EQ(menuParseCaption(nullptr).label, "");
}

TEST(MenuText, Accelerators) {
  const struct {
    const char *text, *translation;
  } cases[] = {
      {"Ctrl+x", "Ctrl<key>x"}, {"Ctrl+Q", "Ctrl<key>Q"}, {"None", "None"},
      {"Ctrl", "None"},         {"Ctrl+", "None"},        {"Alt+x", "None"},
      {"", "None"},
  };
  for (const auto &c : cases) EXPECT_EQ(menuGetAccelerator(c.text), c.translation) << c.text;
  EXPECT_EQ(menuGetAccelerator(nullptr), "None");
}

TEST(MenuShape, EntriesHangUnderTheEntryOneLevelUp) {
  constexpr MenuKind C = MENU_CASCADE, P = MENU_PUSH, T = MENU_TOGGLE, S = MENU_SEPARATOR;
  struct Case {
    std::vector<MenuShapeItem> items;
    bool popup;
    std::vector<MenuShapeEntry> shape;
  } cases[] = {
      // 1 2 2 1 2 3: two top entries; the second's pull-down holds one
      // cascade with one entry.
      {{{1, false, false}, {2, false, false}, {2, false, false}, {1, false, false}, {2, false, false},
        {3, false, false}},
       false,
       {{-1, C}, {0, P}, {0, P}, {-1, C}, {3, C}, {4, P}}},
      // In a menu bar every top entry is a cascade; in a pop-up only one
      // with children.
      {{{1, false, false}, {1, true, false}, {1, false, true}, {1, false, false}, {2, false, false}},
       false,
       {{-1, C}, {-1, C}, {-1, C}, {-1, C}, {3, P}}},
      {{{1, false, false}, {1, true, false}, {1, false, true}, {1, false, false}, {2, false, false}},
       true,
       {{-1, P}, {-1, S}, {-1, T}, {-1, C}, {3, P}}},
      // Pull-down kinds: separator, toggle, cascade, push.
      {{{1, false, false}, {2, true, false}, {2, false, true}, {2, false, false}, {3, false, false}},
       true,
       {{-1, C}, {0, S}, {0, T}, {0, C}, {3, P}}},
      // A skipped level hangs under the deepest entry there is.
      {{{1, false, false}, {3, false, false}, {2, false, false}}, false, {{-1, C}, {0, P}, {0, P}}},
      // Before any top entry: at the top.
      {{{2, false, false}, {1, false, false}}, true, {{-1, P}, {-1, P}}},
      {{}, false, {}},
  };
  for (const Case &c : cases) {
    const std::vector<MenuShapeEntry> got = SMOMenuShape(c.items, c.popup);
    ASSERT_EQ(got.size(), c.shape.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].parent, c.shape[i].parent) << "case " << (&c - cases) << " entry " << i;
      EXPECT_EQ(got[i].kind, c.shape[i].kind) << "case " << (&c - cases) << " entry " << i;
    }
  }
}

class MenuObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(smokit::load_built());
    smokit::start_recording();
  }
  void TearDown() override {
    SMOobj = nullptr;
    SMOtotalObjs = 0;
    for (SmoObject *o : list) free_one(o);
    SMOfreeRegistry();
    SMOsetMessageRecorder(nullptr);
  }
  static void free_one(SmoObject *o) {
    if (!o) return;
    SMOremoveObjData(o);
    int n = 1;
    SmoObject **one = static_cast<SmoObject **>(std::malloc(sizeof(SmoObject *)));
    one[0] = o;
    SMODeleteAllObjects(one, &n);
  }
  SmoObject *make(int cls) {
    int n = 0;
    SmoObject **a = SMOCreateNewObject(nullptr, nullptr, &SMOreg[cls], &n);
    SmoObject *o = a[0];
    std::free(a);
    list.push_back(o);
    return o;
  }
  // A page list: a core object, the items, the menu; each item linked to
  // the menu as the page reader links them.
  SmoObject *menu_with(int items, const char *count) {
    make(SMO_CLASS_CORE);
    for (int i = 0; i < items; ++i) make(SMO_CLASS_MENUITEM);
    SmoObject *menu = make(SMO_CLASS_MENU);
    SMOsetPropValue(menu, 8, count);
    for (int i = 1; i <= items; ++i) {
      SmoPropValue *v = list[static_cast<std::size_t>(i)]->values[13];
      v->text = SMOMenuLinkCell(menu);
    }
    SMOobj = list.data();
    SMOtotalObjs = static_cast<int>(list.size());
    return menu;
  }
  std::vector<SmoObject *> list;
};

TEST_F(MenuObjects, ItemsAreTheObjectsRightBeforeTheMenu) {
  SmoObject *menu = menu_with(3, "2");
  const std::vector<SmoObject *> items = SMOMenuFindItems(menu);
  EXPECT_EQ(items, (std::vector<SmoObject *>{list[2], list[3]}));
  // More than the list holds, or a count of 0: no items.
  for (const char *count : {"5", "0", "-1", "4"}) {
    SMOsetPropValue(menu, 8, count);
    EXPECT_TRUE(SMOMenuFindItems(menu).empty()) << count;
  }
}

TEST_F(MenuObjects, AnItemGoingLowersTheCountInItsOwnTextNeverBelowZero) {
  SmoObject *menu = menu_with(2, "2");
  const char *shared_default = menu->cls->props[8]->def;
  const std::string default_before = shared_default;
  SMOMenuItemOBJStateChange(list[1], 102);
  EXPECT_STREQ(SMOvalText(menu, 8), "1");
  // A menu still at its class default gets a text of its own.
  SMOunsetPropValue(menu, 8);
  SMOMenuItemOBJStateChange(list[2], 102);
  EXPECT_STREQ(shared_default, default_before.c_str());
  SMOsetPropValue(menu, 8, "0");
  SMOMenuItemOBJStateChange(list[2], 102);
  EXPECT_STREQ(SMOvalText(menu, 8), "0");
}

TEST_F(MenuObjects, CopiesArePointerCellsAndADeletedMenuLeavesNoLinkBehind) {
  SmoObject *menu = menu_with(2, "2");
  ASSERT_EQ(SMOMenuOBJMenuStateChange(menu, 100), 1);
  SmoPropValue *copies = menu->values[9];
  ASSERT_EQ(copies->size, 2 * sizeof(SmoObject *));
  auto **cells = static_cast<SmoObject **>(copies->data);
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(cells[i], nullptr);
    EXPECT_EQ(cells[i]->cls->id, SMO_CLASS_MENUITEM);
    EXPECT_NE(cells[i], list[static_cast<std::size_t>(i) + 1]);
    // A copy does not link to the menu.
    EXPECT_EQ(cells[i]->values[13]->text, cells[i]->cls->props[13]->def);
  }
  // Made again: the earlier copies are freed (the sanitizer build sees it).
  ASSERT_EQ(SMOMenuOBJMenuStateChange(menu, 100), 1);
  EXPECT_EQ(copies->size, 2 * sizeof(SmoObject *));

  // The menu alone is deleted: its items forget it, and an item deleted
  // afterwards touches nothing.
  free_one(menu);
  list.pop_back();
  SMOtotalObjs = static_cast<int>(list.size());
  for (std::size_t i = 1; i < list.size(); ++i)
    EXPECT_EQ(list[i]->values[13]->text, list[i]->cls->props[13]->def);
  EXPECT_EQ(SMOMenuItemOBJStateChange(list[1], 102), 1);
}

// In the editor too, where deleting from a list of one keeps the record,
// making the copies again and deleting the menu's data free the copies
// made before (the sanitizer build sees any left behind).
TEST_F(MenuObjects, CopiesAreFreedInTheEditorToo) {
  SmoObject *menu = menu_with(2, "2");
  SMO_RUNTIME = 0;
  EXPECT_EQ(SMOMenuOBJMenuStateChange(menu, 100), 1);
  EXPECT_EQ(SMOMenuOBJMenuStateChange(menu, 100), 1);
  SMOremoveObjData(menu);
  SMO_RUNTIME = 1;
  EXPECT_EQ(menu->values[9]->data, nullptr);
  EXPECT_EQ(menu->values[9]->size, 0u);
}

// A copy of a menu that holds item copies (the paste buffer's, a copied
// page's) gets copies of its own: each menu frees its own, whether it was
// ever made or not, and neither frees the other's (the sanitizer build sees
// a double free or a copy left behind).
TEST_F(MenuObjects, ACopiedMenuOwnsCopiesOfItsItemCopies) {
  SmoObject *menu = menu_with(2, "2");
  for (bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "the copy shown" : "the copy never made");
    // Copying a made menu makes its item copies afresh.
    SmoObject *copy = SMOcopyObject(menu);
    auto **cells = static_cast<SmoObject **>(menu->values[9]->data);
    ASSERT_EQ(menu->values[9]->size, 2 * sizeof(SmoObject *));
    ASSERT_EQ(copy->values[9]->size, 2 * sizeof(SmoObject *));
    auto **own = static_cast<SmoObject **>(copy->values[9]->data);
    for (int i = 0; i < 2; ++i) {
      ASSERT_NE(own[i], nullptr);
      EXPECT_NE(own[i], cells[i]);
      EXPECT_EQ(own[i]->cls->id, SMO_CLASS_MENUITEM);
      EXPECT_EQ(own[i]->values[13]->text, own[i]->cls->props[13]->def);
    }
    // A copy of the copy, as a paste from the buffer makes, has its own too.
    SmoObject *pasted = SMOcopyObject(copy);
    auto **pasted_cells = static_cast<SmoObject **>(pasted->values[9]->data);
    ASSERT_NE(pasted_cells, nullptr);
    EXPECT_NE(pasted_cells[0], own[0]);
    EXPECT_NE(pasted_cells[0], cells[0]);
    if (shown) {
      copy->window = 0;
      pasted->window = 0;
    }
    free_one(pasted);
    free_one(copy);
    // The menu's own copies are still whole.
    EXPECT_EQ(cells[0]->cls->id, SMO_CLASS_MENUITEM);
    EXPECT_EQ(cells[1]->cls->id, SMO_CLASS_MENUITEM);
  }
}

}  // namespace
