// The file selection dialog's own routines on a real server: the file type
// of a name, the type menu, the change of type a picked name makes on OK,
// the name picked without a directory, the last-used directories, and the
// question whether to copy a file picked outside the type's directory.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include "tests/lib/langkit.h"

#include <Xm/FileSB.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "lib/filesel.h"
#include "lib/pathfile.h"

using langkit::Watch;

namespace {

// What the caller's callbacks were given.
struct Picked {
  std::string path;
  int type = -99;
  int cancels = 0;
};
Picked got;
int on_ok(const char *path, int type) {
  got.path = path ? path : "";
  got.type = type;
  return 7;
}
void on_cancel() { ++got.cancels; }

std::string pattern_of(Widget dialog) {
  XmString p = nullptr;
  XtVaGetValues(dialog, XmNpattern, &p, nullptr);
  std::string s = langkit::xm_text(p);
  XmStringFree(p);
  return s;
}
std::string directory_of(Widget dialog) {
  XmString d = nullptr;
  XtVaGetValues(dialog, XmNdirectory, &d, nullptr);
  std::string s = langkit::xm_text(d);
  XmStringFree(d);
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

void activate(Widget button) {
  XmPushButtonCallbackStruct cb{};
  cb.reason = XmCR_ACTIVATE;
  cb.click_count = 1;
  XtCallCallbacks(button, XmNactivateCallback, &cb);
  langkit::wake();
}

// Types a name into the dialog's selection and presses OK.
void pick(Widget dialog, const std::string &name) {
  XmTextFieldSetString(XmFileSelectionBoxGetChild(dialog, XmDIALOG_TEXT), const_cast<char *>(name.c_str()));
  activate(XmFileSelectionBoxGetChild(dialog, XmDIALOG_OK_BUTTON));
}

class FileSelection : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    alarm(100);   // a dialog that never closes fails the test instead of hanging it
    ASSERT_TRUE(langkit::open_language("filesel_xtest"));
  }
  void SetUp() override {
    got = Picked{};
    mkdir(pictures.c_str(), 0755);
    mkdir(elsewhere.c_str(), 0755);
    // Before the first dialog, which takes the last-used directories from
    // the path kinds; later changes reach them through the path table.
    cvModifyPath(5, pictures.c_str());
    cvModifyPath(7, dir.path().c_str());
  }
  testkit::TempDir dir;
  const std::string pictures = dir.file("pictures"), elsewhere = dir.file("elsewhere");
};

TEST_F(FileSelection, TheTypeOfANameIsTheTypeOfItsExtension) {
  struct {
    const char *name;
    int type;
  } const cases[] = {
      {"tree.gif", 3},        {"/a/b/tree.jpg", 39},
      {"page.smt", 8},        // the first of the two types of that pattern, never 11
      {"run.qd", 45},         // "*.qd*" is no plain extension: not a match
      {"noise.aif", 45},      {"noise.aiff", 31},     {"clip.mv", 53},
      {"README", -1},         {"/a.b/README", -1},    // the last part of the name counts
      {"picture.unknown", 45},
  };
  for (const auto &c : cases) EXPECT_EQ(fileNameToFileType(c.name), c.type) << c.name;
}

// How the dialog opens for a type, and what OK gives the caller: the type
// that the picked name's extension names (the first in table order), the
// name as picked, or the type's directory before a name without one.
TEST_F(FileSelection, OkGivesThePathAndTheTypeOfThePickedName) {
  struct Case {
    const char *what;
    int type;                  // asked for
    std::string pattern, directory;
    std::string typed;         // picked
    std::string path;          // given to the caller
    int given_type;
  } const cases[] = {
      {"a GIF picked in a dialog of all bitmaps", 45, "*.*", pictures, pictures + "/tree.gif", pictures + "/tree.gif",
       3},
      {"a name of no known type keeps the type", 45, "*.*", pictures, pictures + "/tree.xyz",
       pictures + "/tree.xyz", 45},
      {"a name without a directory is the type's directory's", 5, "*.rgb", pictures, "face.rgb",
       pictures + "/face.rgb", 5},
      {"no type asked: every name, in the application directory", -1, "*", dir.path(), dir.file("run"),
       dir.file("run"), 20},
      {"a name of the type's own pattern keeps the type, though another comes first", 11, "*.smt", dir.path(),
       dir.file("p.smt"), dir.file("p.smt"), 11},
      {"a name of another type's pattern takes the first of them", 9, "*.txt", dir.path(), dir.file("p.smt"),
       dir.file("p.smt"), 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    got = Picked{};
    std::string pattern, directory;
    Watch w{"Pick", [&](Widget d) {
              pattern = pattern_of(d);
              directory = directory_of(d);
              pick(d, c.typed);
            }};
    langkit::watch(&w);
    EXPECT_EQ(SelectFile(top_level, "Pick", "OK", c.type, on_ok, on_cancel, 1, 0), 7);
    EXPECT_TRUE(w.seen);
    EXPECT_EQ(pattern, c.pattern);
    EXPECT_EQ(directory, c.directory);
    EXPECT_EQ(got.path, c.path);
    EXPECT_EQ(got.type, c.given_type);
    EXPECT_EQ(got.cancels, 0);
  }
  // A name picked from another directory becomes its type's last one.
  EXPECT_STREQ(SelectLastDir(3), pictures.c_str());
  got = Picked{};
  Watch w{"Pick", [&](Widget d) { pick(d, elsewhere + "/leaf.gif"); }};
  langkit::watch(&w);
  SelectFile(top_level, "Pick", "OK", 3, on_ok, on_cancel, 1, 0);
  EXPECT_STREQ(SelectLastDir(3), elsewhere.c_str());
  std::string opened;
  Watch again{"Pick", [&](Widget d) {
                opened = directory_of(d);
                activate(XmFileSelectionBoxGetChild(d, XmDIALOG_CANCEL_BUTTON));
              }};
  langkit::watch(&again);
  EXPECT_EQ(SelectFile(top_level, "Pick", "OK", 3, on_ok, on_cancel, 1, 0), 0);
  EXPECT_EQ(opened, elsewhere);
  EXPECT_EQ(got.cancels, 1);
}

// The type menu lists the types given, shows the current one, and a type
// chosen in it changes the pattern and the type OK gives.
TEST_F(FileSelection, TheTypeMenu) {
  const int types[] = {3, 4, 39, -1};
  std::vector<std::string> labels;
  std::string shown, before, after;
  Watch w{"Pick", [&](Widget d) {
            Widget menu = XtNameToWidget(d, "*fileTypesMenu");
            Widget option = XtNameToWidget(d, "fileType");
            ASSERT_NE(menu, nullptr);
            ASSERT_NE(option, nullptr);
            WidgetList kids = nullptr;
            Cardinal n = 0;
            XtVaGetValues(menu, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
            for (Cardinal i = 0; i < n; ++i) labels.push_back(langkit::label_of(kids[i]));
            Widget current = nullptr;
            XtVaGetValues(option, XmNmenuHistory, &current, nullptr);
            shown = current ? langkit::label_of(current) : "";
            before = pattern_of(d);
            activate(kids[2]);   // JPEG
            after = pattern_of(d);
            pick(d, pictures + "/photo");   // no extension: the menu's type stands
          }};
  langkit::watch(&w);
  EXPECT_EQ(SelectFile(top_level, "Pick", "OK", 4, on_ok, on_cancel, 1, 0, types), 7);
  EXPECT_EQ(labels, (std::vector<std::string>{"GIF", "TIFF", "JPEG"}));
  EXPECT_EQ(shown, "TIFF");
  EXPECT_EQ(before, "*.tif");
  EXPECT_EQ(after, "*.jpg");
  EXPECT_EQ(got.type, 39);
  EXPECT_EQ(got.path, pictures + "/photo");

  // Without a list there is no menu.
  bool menu = true;
  Watch plain{"Pick", [&](Widget d) {
                menu = XtNameToWidget(d, "fileType") != nullptr;
                activate(XmFileSelectionBoxGetChild(d, XmDIALOG_CANCEL_BUTTON));
              }};
  langkit::watch(&plain);
  SelectFile(top_level, "Pick", "OK", 4, on_ok, on_cancel, 1, 0);
  EXPECT_FALSE(menu);
}

// With the copy flag, a file picked outside its type's directory is offered
// for copying there: Yes gives the copy (made), No the file where it is; a
// file inside the directory, or one that does not exist, asks nothing.
TEST_F(FileSelection, TheCopyQuestion) {
  const std::string outside = elsewhere + "/sky.gif", inside = pictures + "/sun.gif";
  testkit::write_file(outside, "GIF89a sky");
  testkit::write_file(inside, "GIF89a sun");
  struct Case {
    const char *what;
    std::string picked;
    const char *answer;   // the question's button, or null: no question
    std::string given;
  } const cases[] = {
      {"Yes copies the file", outside, "Yes", pictures + "/sky.gif"},
      {"No leaves it", outside, "No", outside},
      {"a file in the directory", inside, nullptr, inside},
      {"a file that is not there", elsewhere + "/none.gif", nullptr, elsewhere + "/none.gif"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::remove((pictures + "/sky.gif").c_str());
    got = Picked{};
    std::string message, title;
    Watch question{"copyFile", [&](Widget q) {
                     XmString m = nullptr;
                     XtVaGetValues(q, XmNmessageString, &m, nullptr);
                     message = langkit::xm_text(m);
                     XmStringFree(m);
                     char *t = nullptr;
                     XtVaGetValues(XtParent(q), XmNtitle, &t, nullptr);
                     title = t ? t : "";
                     EXPECT_TRUE(langkit::press(q, c.answer ? c.answer : "No"));
                   }};
    langkit::watch(&question);
    Watch w{"Pick", [&](Widget d) { pick(d, c.picked); }};
    langkit::watch(&w);
    EXPECT_EQ(SelectFile(top_level, "Pick", "OK", 3, on_ok, on_cancel, 1, 1), 7);
    EXPECT_EQ(question.seen, c.answer != nullptr);
    EXPECT_EQ(got.path, c.given);
    EXPECT_EQ(got.type, 3);
    if (c.answer) {
      EXPECT_EQ(title, "Copy File?");
      EXPECT_EQ(message, "The file selected needs to be located in\n\"" + pictures +
                             "\" so it can be accessed.\n\nWould you like the file copied to that directory?\n");
    }
    const bool copied = std::string(c.answer ? c.answer : "") == "Yes";
    EXPECT_EQ(testkit::file_exists(pictures + "/sky.gif"), copied);
    if (copied) {
      EXPECT_EQ(testkit::read_file(pictures + "/sky.gif"), "GIF89a sky");
    }
  }
}

}  // namespace
