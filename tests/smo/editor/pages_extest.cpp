// The page editor's page commands, driven in the test's own process: the
// editor starts as smoedit does (without its toolkit loop), and the test
// runs its menu codes and dialog buttons, reading the page table and the
// controls' sensitivity back.
#include <gtest/gtest.h>
#include <Xm/List.h>
#include <Xm/TextF.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
#include "tests/support/smtwriter.h"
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

// A file that cannot be opened as pages is reported with what keeps it
// from being opened: the message for a file that is not there, for one
// that is no page file or is protected, or "cannot be opened" with the
// reason, never a system error that did not happen. The editor stays on a
// new page of its own, under no file's name.
TEST_F(EditorPages, OpenSaysWhyAFileCannotBeOpened) {
  const std::string whole = pw::page_file({page("Intro"), page("Second")});
  // The button's first property record with a value type no record has.
  pw::Object bad;
  bad.cls = "Button";
  bad.props = {pw::Value{4086, 15, "", ""}};
  pw::Object bg;
  bg.cls = "Select";
  bg.code = 0;
  pw::Container locked;
  locked.segments = {{6, "Intro", pw::page_bytes(page("Intro"))}};
  locked.password_hash = pw::name_hash("secret");
  pw::OldObject old_bg;
  const std::string old = pw::old_file(500003, {{"Old", {old_bg}}}, false);
  const std::string not_regular = "It is not a regular file.";
  const std::string damaged = "The page file is damaged or cut short.";
  struct Case {
    const char *what;
    std::string name;
    std::string bytes;     // the file's bytes, when it is a file
    int id;                // the message
    std::string reason;    // its second argument, "" for a message of one
  } cases[] = {
      {"missing", "missing.smt", "", 20, ""},
      {"empty", "empty.smt", "", 45, "The file is empty."},
      {"a few bytes of text", "short.smt", "abc", 42, ""},
      {"a text", "text.smt", "a text file, long enough for a header\n", 42, ""},
      {"a smart text", "smart.smt",
       smtw::palette({{65535, 0, 0}}) + smtw::page("One", 640, 480, {smtw::Block{}}), 42, ""},
      {"cut inside the header", "cut1.smt", whole.substr(0, 10), 45, damaged},
      {"cut after the header", "cut2.smt", whole.substr(0, 30), 45, damaged},
      {"cut in the middle", "cut3.smt", whole.substr(0, whole.size() / 2), 45, damaged},
      {"its last byte missing", "cut4.smt", whole.substr(0, whole.size() - 1), 45, damaged},
      {"a page that cannot be read", "badpage.smt", pw::page_file({{"Bad", {bg, bad}}}), 45, damaged},
      {"protected", "locked.smt", pw::container_bytes(locked), 70, ""},
      {"an old page file cut short", "oldcut.smt", old.substr(0, 100), 45,
       "Not all of its pages can be read: the page file is damaged, cut short or too old."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    smokit::messages().clear();
    const std::string path = dir.file(c.name);
    if (c.name != "missing.smt") testkit::write_file(path, c.bytes);
    EXPECT_EQ(SMOGetSmoFile(path.c_str(), 11), 0);
    ASSERT_EQ(smokit::messages().size(), 1u);
    EXPECT_EQ(smokit::messages()[0].id, c.id);
    std::vector<std::string> args{path};
    if (!c.reason.empty()) args.push_back(c.reason);
    EXPECT_EQ(smokit::messages()[0].args, args);
    EXPECT_EQ(page_names(), (std::vector<std::string>{"untitled"}));
    EXPECT_STREQ(SMOtitle, "untitled");
  }

  // Not a file: a FIFO (which must not hold the editor up) and a
  // directory named as a page file.
  smokit::messages().clear();
  const std::string fifo = dir.file("fifo.smt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(SMOGetSmoFile(fifo.c_str(), 11), 0);
  const std::string folder = dir.file("folder.smt");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  EXPECT_EQ(SMOGetSmoFile(folder.c_str(), 11), 0);
  ASSERT_EQ(smokit::messages().size(), 2u);
  EXPECT_EQ(smokit::messages()[0].id, 45);
  EXPECT_EQ(smokit::messages()[0].args, (std::vector<std::string>{fifo, not_regular}));
  EXPECT_EQ(smokit::messages()[1].id, 21);
  EXPECT_EQ(page_names(), (std::vector<std::string>{"untitled"}));

  // A file the user may not read gives the system's own reason (the
  // superuser reads any file).
  if (geteuid() != 0) {
    smokit::messages().clear();
    const std::string closed = dir.file("closed.smt");
    testkit::write_file(closed, whole);
    ASSERT_EQ(chmod(closed.c_str(), 0), 0);
    EXPECT_EQ(SMOGetSmoFile(closed.c_str(), 11), 0);
    ASSERT_EQ(smokit::messages().size(), 1u);
    EXPECT_EQ(smokit::messages()[0].id, 45);
    EXPECT_EQ(smokit::messages()[0].args, (std::vector<std::string>{closed, std::strerror(EACCES)}));
  }

  // The whole file opens.
  smokit::messages().clear();
  const std::string good = dir.file("good.smt");
  testkit::write_file(good, whole);
  EXPECT_EQ(SMOGetSmoFile(good.c_str(), 11), 1);
  EXPECT_TRUE(smokit::messages().empty());
  EXPECT_EQ(page_names(), (std::vector<std::string>{"Intro", "Second"}));
}

}  // namespace
