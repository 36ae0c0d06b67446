// The page table without an X server: statics moved first, pages created
// (with their limits), deleted, switched and copied with their menus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "smo/page.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/smoobj.h"
#include "smo/smotags.h"
#include "tests/smo/smokit.h"

namespace {

class PageTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(smokit::load_built());
    smokit::start_recording();
    SMOobj = nullptr;
    SMOtotalObjs = 0;
    SMOtotalPags = 0;
    SMOpage = 0;
  }
  void TearDown() override {
    SMOsaveCurrentPage();
    SMODeleteAll();
    for (SmoObject **list : loose) std::free(list);
    SMOfreeRegistry();
    SMOsetMessageRecorder(nullptr);
  }
  // Appends an object of the class to the current page.
  SmoObject *add(int cls) {
    SMOobj = SMOCreateNewObject(nullptr, SMOobj, &SMOreg[cls], &SMOtotalObjs);
    SMOsaveCurrentPage();
    return SMOobj[SMOtotalObjs - 1];
  }
  static std::vector<int> ids(SmoObject **objects, int count) {
    std::vector<int> v;
    for (int i = 0; i < count; ++i) v.push_back(objects[i]->cls->id);
    return v;
  }
  std::vector<SmoObject **> loose;
};

TEST_F(PageTable, StaticsMoveFirst) {
  struct Case {
    std::vector<int> in, out;
    bool moved;
  } cases[] = {
      {{0, 3, 16, 5, 13}, {0, 16, 13, 5, 3}, true},
      {{0, 3, 4, 10, 16}, {0, 16, 4, 10, 3}, true},   // the non-statics' order may change
      {{0, 13, 16, 3, 5}, {0, 13, 16, 3, 5}, false},
      {{0, 3, 5}, {0, 3, 5}, false},
      {{0}, {0}, false},
  };
  for (const Case &c : cases) {
    std::vector<SmoObject *> objects;
    for (int id : c.in) {
      auto *o = static_cast<SmoObject *>(std::calloc(1, sizeof(SmoObject)));
      o->cls = &SMOreg[id];
      objects.push_back(o);
    }
    EXPECT_EQ(SMOReorderStatics(objects.data(), static_cast<int>(objects.size())), c.moved);
    EXPECT_EQ(ids(objects.data(), static_cast<int>(objects.size())), c.out);
    for (SmoObject *o : objects) std::free(o);
  }
}

TEST_F(PageTable, CreatingPagesAndTheirLimits) {
  ASSERT_EQ(SMOCreateNewPage(nullptr, "First"), 1);
  EXPECT_EQ(SMOtotalPags, 1);
  EXPECT_EQ(ids(SMOobj, SMOtotalObjs), (std::vector<int>{0}));
  EXPECT_STREQ(SMOcurrPage, "First");
  SMOmodified = 0;
  EXPECT_EQ(SMOCreateNewPage(nullptr, "FIRST"), 0);
  ASSERT_EQ(smokit::messages().size(), 1u);
  EXPECT_EQ(smokit::messages()[0].id, 43);
  EXPECT_EQ(smokit::messages()[0].args, std::vector<std::string>{"First"});
  EXPECT_EQ(SMOtotalPags, 1);
  EXPECT_EQ(SMOCreateNewPage(nullptr, std::string(128, 'x').c_str()), 0);
  EXPECT_EQ(SMOCreateNewPage(nullptr, std::string(127, 'x').c_str()), 1);
  EXPECT_EQ(SMOmodified, 1);
  EXPECT_EQ(SMOpage, 1);
  while (SMOtotalPags < SMO_MAX_PAGES) ASSERT_EQ(SMOCreateNewPage(nullptr, std::to_string(SMOtotalPags).c_str()), 1);
  EXPECT_EQ(SMOCreateNewPage(nullptr, "one too many"), 0);
  EXPECT_EQ(SMOtotalPags, SMO_MAX_PAGES);
}

TEST_F(PageTable, DeletingPages) {
  ASSERT_EQ(SMOCreateNewPage(nullptr, "only"), 1);
  add(3);
  SMODeletePage(0);
  EXPECT_EQ(SMOtotalPags, 1);
  EXPECT_STREQ(SMOpag[0].name, "untitled");
  EXPECT_STREQ(SMOcurrPage, "untitled");
  EXPECT_EQ(ids(SMOobj, SMOtotalObjs), (std::vector<int>{0}));

  for (const char *n : {"a", "b", "c"}) ASSERT_EQ(SMOCreateNewPage(nullptr, n), 1);
  SMODeletePage(3);   // the last: the new last is shown
  EXPECT_EQ(SMOtotalPags, 3);
  EXPECT_STREQ(SMOcurrPage, "b");
  SMODeletePage(1);   // another: the one that took its place
  EXPECT_EQ(SMOtotalPags, 2);
  EXPECT_STREQ(SMOcurrPage, "b");
  EXPECT_STREQ(SMOpag[0].name, "untitled");
  EXPECT_STREQ(SMOpag[1].name, "b");
}

// A deleted page takes its background's values with it (a colour and
// opacity read from a file are texts of their own; the sanitizer build's
// leak check sees them left behind), also when the only page is replaced
// by a new empty one.
TEST_F(PageTable, ADeletedPageFreesItsBackgroundsValues) {
  for (const char *n : {"a", "b"}) {
    ASSERT_EQ(SMOCreateNewPage(nullptr, n), 1);
    SMOsetPropValue(SMOobj[0], 0, "010,020,030");
    SMOsetPropValue(SMOobj[0], 2, "False");
    SMOsaveCurrentPage();
  }
  SMODeletePage(1);
  ASSERT_EQ(SMOtotalPags, 1);
  EXPECT_STREQ(SMOcurrPage, "a");
  SMODeletePage(0);
  ASSERT_EQ(SMOtotalPags, 1);
  EXPECT_STREQ(SMOcurrPage, "untitled");
  ASSERT_EQ(SMOtotalObjs, 1);
  // The new page's background has the class's values, none of its own.
  EXPECT_EQ(SMOobj[0]->values[0]->text, SMOobj[0]->cls->props[0]->def);
  EXPECT_EQ(SMOobj[0]->values[2]->text, SMOobj[0]->cls->props[2]->def);
}

TEST_F(PageTable, SwitchingToTheSameOrNoPageDoesNothing) {
  ASSERT_EQ(SMOCreateNewPage(nullptr, "a"), 1);
  ASSERT_EQ(SMOCreateNewPage(nullptr, "b"), 1);
  for (int row : {1, -1, 2, 500}) {
    SMOsetPage(row);
    EXPECT_EQ(SMOpage, 1);
    EXPECT_STREQ(SMOcurrPage, "b");
  }
  SMOsetPage(0);
  EXPECT_EQ(SMOpage, 0);
  EXPECT_STREQ(SMOcurrPage, "a");
}

TEST_F(PageTable, CopiedMenuItemsNameTheCopiedMenu) {
  ASSERT_EQ(SMOCreateNewPage(nullptr, "source"), 1);
  add(3);
  for (int i = 0; i < 3; ++i) add(SMO_CLASS_MENUITEM);
  SmoObject *menu = add(SMO_CLASS_MENU);
  SMOsetPropValue(menu, SMOpropTagToIndex(menu, TAG_ITEM_COUNT), "3");
  ASSERT_EQ(SMOCreateNewPage(nullptr, "copy"), 1);
  SMOCopyPage(0, 1);
  const SmoPage &copy = SMOpag[1];
  ASSERT_EQ(ids(copy.objects, copy.count), (std::vector<int>{0, 3, 19, 19, 19, 18}));
  SmoObject *copied_menu = copy.objects[5];
  EXPECT_NE(copied_menu, menu);
  for (int i = 2; i < 5; ++i) {
    const SmoObject *item = copy.objects[i];
    SmoObject *target = nullptr;
    std::memcpy(&target, item->values[SMOpropTagToIndex(item, TAG_MENU_LINK)]->text, sizeof target);
    EXPECT_EQ(target, copied_menu);
  }
  EXPECT_EQ(SMOmodified, 1);
}

// Memory running out while a page is copied fails the copy with message 4;
// the program goes on with its pages as they were.
TEST_F(PageTable, CopyOutOfMemoryFailsTheCopy) {
  ASSERT_EQ(SMOCreateNewPage(nullptr, "source"), 1);
  add(3);
  add(5);
  ASSERT_EQ(SMOCreateNewPage(nullptr, "copy"), 1);
  SMOmodified = 0;
  smokit::messages().clear();
  SMOsetPageAllocator([](std::size_t) -> void * { return nullptr; });
  const int copied = SMOCopyPage(0, 1);
  SMOsetPageAllocator(nullptr);
  EXPECT_EQ(copied, 0);
  ASSERT_EQ(smokit::messages().size(), 1u);
  EXPECT_EQ(smokit::messages()[0].id, 4);
  EXPECT_EQ(ids(SMOpag[0].objects, SMOpag[0].count), (std::vector<int>{0, 3, 5}));
  EXPECT_EQ(ids(SMOpag[1].objects, SMOpag[1].count), (std::vector<int>{0}));
  EXPECT_EQ(SMOmodified, 0);
  // With memory the same copy succeeds.
  EXPECT_EQ(SMOCopyPage(0, 1), 1);
  EXPECT_EQ(ids(SMOpag[1].objects, SMOpag[1].count), (std::vector<int>{0, 3, 5}));
}

}  // namespace
