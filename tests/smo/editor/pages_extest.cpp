// The page editor's page commands, driven in the test's own process: the
// editor starts as smoedit does (without its toolkit loop), and the test
// runs its menu codes and dialog buttons, reading the page table and the
// controls' sensitivity back.
#include <gtest/gtest.h>
#include <Xm/List.h>
#include <Xm/TextF.h>

#include <string>
#include <vector>

#include "smo/editor/smoedit.h"
#include "smo/page.h"
#include "smo/smocore.h"
#include "smo/smoobj.h"
#include "smo/smovalid.h"
#include "tests/smo/editor/editkit.h"
#include "tests/smo/smokit.h"
#include "tests/support/pagewriter.h"
#include "tests/support/testkit.h"

namespace {

namespace pw = pagewriter;

pw::Page page(const std::string &name) {
  pw::Object bg;
  bg.cls = "Select";
  bg.code = 0;
  bg.width = bg.height = 32000;
  pw::Object button;
  button.cls = "Button";
  button.code = 3;
  button.x = button.y = 3200;
  button.width = 5000;
  button.height = 1500;
  return {name, {bg, button}};
}

std::vector<std::string> page_names() {
  std::vector<std::string> names;
  for (int i = 0; i < SMOtotalPags; ++i) names.push_back(SMOpag[i].name);
  return names;
}

std::vector<int> message_ids() {
  std::vector<int> ids;
  for (const auto &m : smokit::messages()) ids.push_back(m.id);
  return ids;
}

bool sensitive(int slot) { return SMOwidgets[slot] && XtIsSensitive(SMOwidgets[slot]); }

// Types a name into the page-name dialog and presses its OK button.
void name_page(const char *name) {
  Widget text = SMOwidgets[SMO_W_PN_TXT];
  ASSERT_NE(text, nullptr);
  XmTextFieldSetString(text, const_cast<char *>(name));
  int ok = 1;
  SMOgetPageButtons(SMOwidgets[SMO_W_PN_POP], &ok, nullptr);
}

class EditorPages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NO_FATAL_FAILURE(editkit::start_editor());
  }
  void SetUp() override {
    smokit::start_recording();
    SMOmodified = 0;
    SMOrunMenuCode(4);   // File > New (nothing changed, so no question)
  }
  void TearDown() override { SMOsetMessageRecorder(nullptr); }
  testkit::TempDir dir;
};

TEST_F(EditorPages, NewRenameCopyDeleteAndTheStepControls) {
  EXPECT_EQ(page_names(), (std::vector<std::string>{"untitled"}));
  EXPECT_FALSE(sensitive(SMO_W_PAGE_NEXT));
  EXPECT_FALSE(sensitive(SMO_W_PAGE_PREV));
  EXPECT_FALSE(sensitive(SMO_W_RB_GOTO));

  SMOrunMenuCode(20);   // Page > New Page
  name_page("Second");
  EXPECT_EQ(page_names(), (std::vector<std::string>{"untitled", "Second"}));
  EXPECT_EQ(SMOpage, 1);
  EXPECT_TRUE(SMOmodified);
  EXPECT_TRUE(sensitive(SMO_W_PAGE_PREV));
  EXPECT_TRUE(sensitive(SMO_W_RB_PREV));
  EXPECT_FALSE(sensitive(SMO_W_PAGE_NEXT));
  EXPECT_TRUE(sensitive(SMO_W_PAGE_GOTO));

  // A name in use, in any letter case, is refused with message 43 and the
  // dialog stays up for another.
  SMOrunMenuCode(20);
  name_page("SECOND");
  EXPECT_EQ(message_ids(), (std::vector<int>{43}));
  EXPECT_TRUE(XtIsManaged(SMOwidgets[SMO_W_PN_POP]));
  name_page("Third");
  EXPECT_FALSE(XtIsManaged(SMOwidgets[SMO_W_PN_POP]));
  EXPECT_EQ(page_names(), (std::vector<std::string>{"untitled", "Second", "Third"}));

  SMOrunMenuCode(26);   // previous page
  EXPECT_EQ(SMOpage, 1);
  EXPECT_TRUE(sensitive(SMO_W_PAGE_NEXT));
  EXPECT_TRUE(sensitive(SMO_W_PAGE_PREV));

  SMOrunMenuCode(21);   // page dialog
  SMOrunMenuCode(136);  // rename
  name_page("Renamed");
  SMOrunMenuCode(137);  // copy
  name_page("Copied");
  EXPECT_EQ(page_names(), (std::vector<std::string>{"untitled", "Renamed", "Third", "Copied"}));
  EXPECT_EQ(SMOpag[3].count, SMOpag[1].count);
  EXPECT_EQ(SMOpage, 3);

  SMOrunMenuCode(138);  // delete the current (last) page: the new last shows
  EXPECT_EQ(page_names(), (std::vector<std::string>{"untitled", "Renamed", "Third"}));
  EXPECT_EQ(SMOpage, 2);
  EXPECT_STREQ(SMOcurrPage, "Third");
  SMOrunMenuCode(134);  // close
  EXPECT_FALSE(SMOAppLocked);
  EXPECT_FALSE(sensitive(SMO_W_PAGE_NEXT));
}

TEST_F(EditorPages, OpenRefusesDirectoriesAndMissingFiles) {
  testkit::write_file(dir.file("pages.smt"), pw::page_file({page("Intro"), page("Second")}));
  EXPECT_EQ(SMOGetSmoFile((dir.path() + "/").c_str(), 11), 0);
  EXPECT_EQ(SMOGetSmoFile(dir.file("missing").c_str(), 11), 0);
  EXPECT_EQ(SMOGetSmoFile(dir.file("pages.smt").c_str(), 10), 0);
  EXPECT_EQ(message_ids(), (std::vector<int>{21, 20, 19}));
  EXPECT_EQ(page_names(), (std::vector<std::string>{"untitled"}));
  // "pages" reads pages.smt.
  ASSERT_EQ(SMOGetSmoFile(dir.file("pages").c_str(), 11), 1);
  EXPECT_EQ(page_names(), (std::vector<std::string>{"Intro", "Second"}));
  EXPECT_STREQ(SMOtitle, dir.file("pages.smt").c_str());
  EXPECT_TRUE(sensitive(SMO_W_FILE_SAVE));
  EXPECT_EQ(SMOtotalObjs, 2);
}

TEST_F(EditorPages, ImportAddsOnlyNewNamesHoweverMany) {
  testkit::write_file(dir.file("pages.smt"), pw::page_file({page("Intro"), page("Second")}));
  // More pages than a fixed list of 299 names would hold.
  std::vector<pw::Page> many = {page("intro")};
  for (int i = 0; i < 320; ++i) many.push_back(page('p' + std::to_string(i)));
  testkit::write_file(dir.file("many.smt"), pw::page_file(many));
  ASSERT_EQ(SMOGetSmoFile(dir.file("pages.smt").c_str(), 11), 1);
  SMOmodified = 0;

  SMOrunMenuCode(139);   // import dialog
  ASSERT_EQ(SMOGetImpFile(dir.file("many.smt").c_str(), 11), 1);
  EXPECT_TRUE(sensitive(SMO_W_IMPORT_ADD));
  SMOrunMenuCode(174);   // select every page
  int selected = 0;
  XtVaGetValues(SMOwidgets[SMO_W_IMPORT_LIST], XmNselectedItemCount, &selected, nullptr);
  EXPECT_EQ(selected, 321);
  SMOrunMenuCode(173);   // import them
  ASSERT_EQ(SMOtotalPags, 2 + 320);
  EXPECT_EQ(SMOpag[2].name, std::string("p0"));
  EXPECT_EQ(SMOpag[321].name, std::string("p319"));
  EXPECT_EQ(message_ids(), (std::vector<int>{43}));   // "intro" is there already
  EXPECT_TRUE(SMOmodified);
  SMOrunMenuCode(171);

  // A file of the older format cannot be imported.
  pw::OldPage old{"Old", {}};
  testkit::write_file(dir.file("old.smt"), pw::old_file(500003, {old}, false));
  smokit::messages().clear();
  EXPECT_EQ(SMOGetImpFile(dir.file("old.smt").c_str(), 11), 0);
  EXPECT_EQ(message_ids(), (std::vector<int>{67}));
}

// The table's last row stays the last: the dialog refuses a 501st page.
TEST_F(EditorPages, TheFiveHundredAndFirstPageIsRefused) {
  for (int i = 1; i < SMO_MAX_PAGES; ++i) ASSERT_EQ(SMOCreateNewPage(SMOdisplay, ('n' + std::to_string(i)).c_str()), 1);
  ASSERT_EQ(SMOtotalPags, SMO_MAX_PAGES);
  SMOrunMenuCode(20);
  name_page("one too many");
  EXPECT_EQ(SMOtotalPags, SMO_MAX_PAGES);
  int cancel = 2;
  SMOgetPageButtons(SMOwidgets[SMO_W_PN_POP], &cancel, nullptr);
  EXPECT_FALSE(SMOAppLocked);
}

}  // namespace
