// The page editor's boxes that it waits on, reached from its menus as a
// person reaches them and answered with Escape and with the window
// manager's close: the menu's work ends as the box's Cancel (or No) ends
// it, nothing is thrown away or written, and the box is gone.
#include "tests/smo/editor/editkit.h"
// After gtest and the toolkit.
#include "tests/lib/langkit.h"

#include <Xm/FileSB.h>
#include <Xm/TextF.h>

#include <sys/stat.h>

#include <functional>
#include <string>

#include "lib/help.h"
#include "lib/namedcolor.h"
#include "smo/smocore.h"

using langkit::Watch;

namespace {

Widget application_shell() {
  Widget w = SMOmain_widget;
  while (w && !XtIsApplicationShell(w)) w = XtParent(w);
  return w;
}

std::string title() {
  char *t = nullptr;
  XtVaGetValues(application_shell(), XmNtitle, &t, nullptr);
  return t ? t : "";
}

struct Row {
  const char *what;
  int menu_code;
  std::function<void()> before;   // the state the menu entry finds
  const char *box;                // the widget name of the box answered
  std::function<void()> after;    // what must hold once the entry is done
  // A box on the way to the one answered, and what the test does in it.
  const char *on_the_way = nullptr;
  std::function<void(Widget)> pass = nullptr;
};

class EditorBoxes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NO_FATAL_FAILURE(editkit::start_editor());
    editkit::pump(200);
  }
};

TEST_F(EditorBoxes, EscapeAndTheCloseEndWhatTheBoxAsked) {
  testkit::TempDir dir;
  // A directory under a page file's name: the file check refuses it.
  const std::string folder = dir.file("pages.smt");
  mkdir(folder.c_str(), 0755);
  const Row rows[] = {
      // No must not be the answer: it would throw the unsaved pages away.
      {"the question whether to save before opening another file", 5, [] { SMOmodified = 1; }, "MsgDialog",
       [] { EXPECT_EQ(SMOmodified, 1) << "the pages were given up"; }},
      {"File > Open's file selection", 5, [] { SMOmodified = 0; }, "Open",
       [] { EXPECT_EQ(title(), "SmartObject - untitled"); }},
      {"File > Save As's file selection", 7, [] {}, "Save As", [] { EXPECT_EQ(title(), "SmartObject - untitled"); }},
      {"the question whether to delete the file", 8, [] {}, "MsgDialog",
       [] { EXPECT_EQ(title(), "SmartObject - untitled"); }},
      {"a message of the object part", 7, [] {}, "Error", [] { EXPECT_EQ(title(), "SmartObject - untitled"); },
       "Save As",
       [folder](Widget d) {
         XmTextFieldSetString(XmFileSelectionBoxGetChild(d, XmDIALOG_TEXT), const_cast<char *>(folder.c_str()));
         XmPushButtonCallbackStruct cb{};
         cb.reason = XmCR_ACTIVATE;
         XtCallCallbacks(XmFileSelectionBoxGetChild(d, XmDIALOG_OK_BUTTON), XmNactivateCallback, &cb);
       }},
      {"Help > Overview's help viewer", 64, [] {}, "Help", [] { EXPECT_LT(help_level(), 0); }},
      {"Page > Background Color's colour selector", 23, [] { SMOmodified = 0; }, "ColorSelector",
       [] { EXPECT_EQ(SMOmodified, 0) << "a colour was taken"; }},
  };
  for (const Row &row : rows) {
    for (bool escape : {true, false}) {
      SCOPED_TRACE(std::string(row.what) + (escape ? ", Escape" : ", close"));
      std::fprintf(stderr, "%s, %s\n", row.what, escape ? "Escape" : "close");
      alarm(120);   // a wait that never ends fails the test instead of hanging it
      row.before();
      Watch way{row.on_the_way ? row.on_the_way : "", [&](Widget d) { row.pass(d); }, application_shell()};
      if (row.on_the_way) langkit::watch(&way);
      Watch w{row.box, [&](Widget d) { langkit::escape_or_close(d, escape); }, application_shell()};
      langkit::watch(&w);
      SMOrunMenuCode(row.menu_code);
      alarm(0);
      EXPECT_TRUE(w.seen) << "no box";
      row.after();
      XSync(SMOdisplay, False);
      EXPECT_EQ(langkit::shown_dialog(row.box, application_shell()), nullptr) << "the box is still up";
    }
  }
  SMOmodified = 0;
}

}  // namespace
