// A paste far longer than a path (a terminal's thousands of selected lines)
// into the file selection box's Selection and Filter fields, with the
// middle button, from another client that owns PRIMARY. A text that long
// is more than the X server draws in one request: the field drew it, Xlib
// got BadLength for X_PolyText8, and its handler ended the program (the
// editor's unsaved page with it). The fields now take no more than a path
// can be: the paste is refused whole, with the bell, and the program goes
// on; a paste of a name still goes in.
//
// In this process no handler of the programs' own is installed, so an X
// error still ends it, as it ended the programs.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include <X11/Intrinsic.h>
#include <Xm/FileSB.h>
#include <Xm/TextF.h>
#include <climits>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/globals.h"
#include "lib/display.h"
#include "lib/filesel.h"
#include "lib/xutil.h"
#include "tests/support/bells.h"
#include "tests/support/deafowner.h"
#include "tests/support/runkit.h"

namespace {

int argc_ = 1;
char arg0_[] = "bigpaste_xtest";
char *argv_[] = {arg0_, nullptr};

template <class F> bool pump_until(F done, int ms = 60000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    XSync(top_display, False);
    if (XtAppPending(AppContext)) XtAppProcessEvent(AppContext, XtIMAll);
    else usleep(2000);
  }
  return true;
}

int ok_given(const char *, int) { return 1; }
void cancelled() {}

std::string value_of(Widget field) {
  char *v = XmTextFieldGetString(field);
  std::string s = v ? v : "";
  XtFree(v);
  return s;
}

// The middle button at the field's middle, as a person pastes.
void middle_click(Widget field) {
  Window child;
  int x = 0, y = 0;
  XTranslateCoordinates(top_display, XtWindow(field), DefaultRootWindow(top_display), 0, 0, &x, &y, &child);
  Dimension w = 0, h = 0;
  XtVaGetValues(field, XmNwidth, &w, XmNheight, &h, nullptr);
  runkit::xdo({"mousemove", std::to_string(x + w / 2), std::to_string(y + h / 2), "click", "2"});
}

class BigPaste : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    alarm(300);   // a paste that never ends fails the test instead of hanging it
    CliNodeInfo *info = CVXopen("CORVANE", nullptr, &argc_, argv_);
    top_level = info->shell;
    CVset_main_shell(top_level);
    AppContext = AC = info->app;
    CVset_main_context(info->app);
    top_display = info->display;
    XtVaSetValues(top_level, XmNx, 40, XmNy, 40, XmNwidth, 500, XmNheight, 400, nullptr);
    XtRealizeWidget(top_level);
    pump_until([] { return isviewable(top_display, XtWindow(top_level)) == 1; });
  }
};

TEST_F(BigPaste, AFileSelectionFieldRefusesAPasteLongerThanAPathWithTheBell) {
  SelectFile(top_level, "Pick", "OK", 11, ok_given, cancelled, 0, 0);
  Widget box = XtNameToWidget(top_level, "*Pick");
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(pump_until([&] { return isviewable(top_display, XtWindow(box)) == 1; }));
  struct Case {
    const char *what;
    unsigned char child;
    long bytes;
    bool taken;
  } const cases[] = {
      {"a terminal's 5,000 lines into the Selection", XmDIALOG_TEXT, 400 * 1024, false},
      {"a terminal's 5,000 lines into the Filter", XmDIALOG_FILTER_TEXT, 400 * 1024, false},
      {"4 MB, sent in parts, into the Selection", XmDIALOG_TEXT, 4 * 1024 * 1024, false},
      {"one byte more than a path into the Filter", XmDIALOG_FILTER_TEXT, PATH_MAX, false},
      {"a name into the Selection", XmDIALOG_TEXT, 40, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Widget field = XmFileSelectionBoxGetChild(box, c.child);
    // An empty field: the paste alone decides what fits.
    XmTextFieldSetString(field, const_cast<char *>(""));
    deafowner::Owner owner({"--text-bytes", std::to_string(c.bytes)});
    ASSERT_TRUE(owner.ready());
    bells::Bells bells;
    middle_click(field);
    if (c.taken) {
      ASSERT_TRUE(pump_until([&] { return !value_of(field).empty(); })) << "the name was not pasted";
      EXPECT_EQ(value_of(field).size(), static_cast<std::size_t>(c.bytes));
      EXPECT_EQ(bells.rung(), 0);
    } else {
      EXPECT_TRUE(pump_until([&] { return bells.rung() > 0; })) << "the paste was not refused with the bell";
      EXPECT_EQ(value_of(field), "") << "the paste went in";
    }
  }
  // The box answers as before.
  XmAnyCallbackStruct cb{};
  cb.reason = XmCR_CANCEL;
  XtCallCallbacks(box, XmNcancelCallback, &cb);
  pump_until([] { return false; }, 200);
}

// Any text field of a guarded display (a dialog's, a page's): a line longer
// than one drawing request carries ended the program just the same, so no
// field takes more than 65,535 characters; a text up to that goes in.
TEST_F(BigPaste, NoTextFieldTakesALineLongerThanOneDrawingRequest) {
  Widget shell = XtVaCreatePopupShell("fields", topLevelShellWidgetClass, top_level, XmNx, 300, XmNy, 300, XmNwidth,
                                      300, XmNheight, 40, nullptr);
  Widget field = XtVaCreateManagedWidget("field", xmTextFieldWidgetClass, shell, XmNwidth, 280, nullptr);
  XtPopup(shell, XtGrabNone);
  ASSERT_TRUE(pump_until([&] { return isviewable(top_display, XtWindow(field)) == 1; }));
  struct Case {
    const char *what;
    long bytes;
    bool taken;
  } const cases[] = {
      {"a terminal's 5,000 lines", 400 * 1024, false},
      {"20 MB, sent in parts", 20 * 1024 * 1024, false},
      {"one character too many", 65536, false},
      {"as many as a field takes", 65535, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    XmTextFieldSetString(field, const_cast<char *>(""));
    deafowner::Owner owner({"--text-bytes", std::to_string(c.bytes)});
    ASSERT_TRUE(owner.ready());
    bells::Bells bells;
    middle_click(field);
    if (c.taken) {
      ASSERT_TRUE(pump_until([&] { return !value_of(field).empty(); })) << "the text was not pasted";
      EXPECT_EQ(value_of(field).size(), static_cast<std::size_t>(c.bytes));
    } else {
      EXPECT_TRUE(pump_until([&] { return bells.rung() > 0; })) << "the paste was not refused with the bell";
      EXPECT_EQ(value_of(field), "") << "the paste went in";
    }
  }
  XtDestroyWidget(shell);
  pump_until([] { return false; }, 200);
}

// runshow started without a flow opens its file selection box: the big
// paste into its Selection is refused, and the box is answered as ever
// (Escape: no file run, status 0).
TEST(BigPasteRunshow, TheRunTimesFileSelectionRefusesABigPasteAndGoesOn) {
  deafowner::Owner owner({"--text-bytes", std::to_string(400 * 1024)});
  ASSERT_TRUE(owner.ready());
  runkit::Child run = runkit::spawn({testkit::env("RUNSHOW_BIN")});
  const std::string box = runkit::find_window("\\* Quendal File Selection \\*", 60);
  ASSERT_FALSE(box.empty());
  bells::Bells bells;
  // The Selection field, from the box's top left corner.
  runkit::point_at(box, 126, 282);
  runkit::xdo({"click", "2"});
  EXPECT_TRUE(runkit::wait_until([&] { return bells.rung() > 0 || run.ended(); }, 60));
  EXPECT_FALSE(run.ended()) << "runshow ended: status " << run.status();
  EXPECT_GT(bells.rung(), 0);
  runkit::point_at(box);
  runkit::xdo({"key", "Escape"});
  EXPECT_EQ(run.wait(60), 0);
}

}  // namespace
