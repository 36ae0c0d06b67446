// Every box that a nested loop waits on, answered with Escape and with the
// window manager's close request, as a person gives them: the wait ends
// with the box's own answer to them (the answer of its Cancel, or OK where
// that is all a report asks), or the box stays up and a button pressed
// after it still answers; and no box is left unmapped under a wait that
// goes on. The same again with a window manager on the display.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include "tests/lib/langkit.h"

#include <Xm/FileSB.h>
#include <Xm/PushBG.h>
#include <Xm/TextF.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "lib/filesel.h"
#include "lib/help.h"
#include "lib/msgbox.h"
#include "lib/msgfile.h"
#include "lib/namedcolor.h"
#include "smo/pagedisp.h"
#include "tests/support/wmkit.h"
#include "zoetra/ascii_lists.h"

using langkit::Watch;

namespace {

constexpr int kStaysUp = -1;

enum class Gesture { Escape, Close };
const char *name_of(Gesture g) { return g == Gesture::Escape ? "Escape" : "close"; }

// The first managed push button (or gadget) with this label under `w`.
Widget button_labelled(Widget w, const std::string &label) {
  if (!w) return nullptr;
  if ((XmIsPushButton(w) || XmIsPushButtonGadget(w)) && XtIsManaged(w) && langkit::label_of(w) == label) return w;
  if (!XtIsComposite(w)) return nullptr;
  WidgetList kids = nullptr;
  Cardinal n = 0;
  XtVaGetValues(w, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
  for (Cardinal i = 0; i < n; ++i)
    if (Widget b = button_labelled(kids[i], label)) return b;
  return nullptr;
}

// The test's files: the message file of the run time and a picture outside
// the picture directory, for the copy question.
testkit::TempDir &files() {
  static testkit::TempDir dir;
  return dir;
}

int cancels = 0;
std::string picked;
int count_ok(const char *path, int) {
  picked = path ? path : "";
  return 1;
}
void count_cancel() { ++cancels; }

// Fills the file selection with a name and presses its OK, from inside its
// wait.
Watch *pick_in_dialog(const char *dialog, const std::string &path) {
  static Watch w;
  w = Watch{dialog, [path](Widget d) {
              Widget text = XmFileSelectionBoxGetChild(d, XmDIALOG_TEXT);
              XmTextFieldSetString(text, const_cast<char *>(path.c_str()));
              XmPushButtonCallbackStruct cb{};
              cb.reason = XmCR_ACTIVATE;
              cb.click_count = 1;
              XtCallCallbacks(XmFileSelectionBoxGetChild(d, XmDIALOG_OK_BUTTON), XmNactivateCallback, &cb);
            }};
  langkit::watch(&w);
  return &w;
}

struct Row {
  const char *what;
  const char *dialog;           // the widget name of the box
  std::function<int()> show;    // opens the box and waits; its answer
  int on_escape, on_close;      // the answers; kStaysUp: the box stays up
  const char *button = nullptr; // pressed after a box that stays up
  int on_button = 0;
};

std::vector<Row> rows() {
  auto box = [](unsigned style) { return [style] { return MessageBox(nullptr, "Go on?", "Question", style); }; };
  auto popup = [](int (*show)(XmString, Widget)) {
    return [show] {
      XmString m = XmStringCreateLocalized(const_cast<char *>("Something to say"));
      int a = show(m, top_level);
      XmStringFree(m);
      return a;
    };
  };
  return {
      {"the report box", "cv_error", [] { return cv_error(60012); }, 1, 1},
      {"a box of OK alone", "MessageBox", box(MB_OK), MBA_OK, MBA_OK},
      {"a box of OK and Cancel", "MessageBox", box(MB_OKCANCEL | MB_ICONQUESTION), MBA_CANCEL, MBA_CANCEL},
      {"a box of Abort, Retry and Ignore", "MessageBox", box(MB_ABORTRETRYIGNORE), kStaysUp, kStaysUp, "Ignore",
       MBA_IGNORE},
      {"a box of Yes, No and Cancel", "MessageBox", box(MB_YESNOCANCEL | MB_DEFBUTTON2), MBA_CANCEL, MBA_CANCEL},
      {"a box of Yes and No", "MessageBox", box(MB_YESNO), kStaysUp, kStaysUp, "No", MBA_NO},
      {"a box of Retry and Cancel", "MessageBox", box(MB_RETRYCANCEL), MBA_CANCEL, MBA_CANCEL},
      {"an information box", "Information", popup(PopupInfoBox), 0, 0},
      {"a question box", "Question", popup(PopupQuestionBox), 0, 0},
      {"the file selection", "Pick",
       [] {
         cancels = 0;
         int r = SelectFile(top_level, "Pick", "OK", 10, count_ok, count_cancel, 1, 0);
         EXPECT_EQ(cancels, 1) << "the caller's cancel";
         return r;
       },
       0, 0},
      {"the copy question", "copyFile",
       [] {
         const std::string outside = files().file("outside.gif");
         picked.clear();
         pick_in_dialog("Place", outside);
         int r = SelectFile(top_level, "Place", "OK", 3, count_ok, count_cancel, 1, 1);
         // No: the caller gets the file where it is.
         EXPECT_EQ(picked, outside);
         return r;
       },
       1, 1},
      {"the animation's question", "yes_box", [] { return yes(60012); }, 0, 0},
      {"the object part's yes-or-no question", "MsgDialog", [] { return SMOyes("Clear it?", 0); }, 0, 0},
      // Escape or a close must not answer No: the question asks whether to
      // save, and No throws the pages away.
      {"the object part's three-button question", "MsgDialog", [] { return SMOask3("Save file 'x' ?"); }, 2, 2},
      {"the help viewer", "Help",
       [] {
         XmString topic = XmStringCreateLocalized(const_cast<char *>("overview"));
         help(top_level, nullptr, "smo.hlb", topic);
         XmStringFree(topic);
         return help_level() < 0 ? 1 : 0;   // left
       },
       1, 1},
      {"the colour selector", "ColorSelector",
       [] { return CLISelector(top_level, XmDIALOG_FULL_APPLICATION_MODAL, 0, 0, nullptr) ? 1 : 0; }, 0, 0},
  };
}

// Runs each row with each gesture, and with `only` the rows it names.
void run_table(const std::vector<std::string> &only = {}) {
  for (const Row &row : rows()) {
    if (!only.empty() && std::find(only.begin(), only.end(), row.what) == only.end()) continue;
    for (Gesture g : {Gesture::Escape, Gesture::Close}) {
      SCOPED_TRACE(std::string(row.what) + ", " + name_of(g));
      // A wait that never ends fails the test instead of hanging it; the
      // line tells which.
      std::fprintf(stderr, "%s, %s\n", row.what, name_of(g));
      alarm(90);
      const int want = g == Gesture::Escape ? row.on_escape : row.on_close;
      bool pressed = false;
      Watch w{row.dialog, [&](Widget d) {
                langkit::escape_or_close(d, g == Gesture::Escape);
                if (want != kStaysUp) return;
                // The box must still be there for a button to answer it:
                // the press comes after the gesture in the server's order.
                Widget b = button_labelled(d, row.button);
                ASSERT_NE(b, nullptr) << row.button;
                langkit::point_at(b);
                EXPECT_EQ(langkit::xdotool({"click", "1"}), 0);
                pressed = true;
              }};
      langkit::watch(&w);
      const int answer = row.show();
      alarm(0);
      EXPECT_TRUE(w.seen) << "no box";
      EXPECT_EQ(answer, want == kStaysUp ? row.on_button : want);
      EXPECT_EQ(pressed, want == kStaysUp);
      // The box is gone with its wait.
      XSync(top_display, False);
      EXPECT_EQ(langkit::shown_dialog(row.dialog), nullptr);
    }
  }
}

class WaitedBoxes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(langkit::open_language("waitedboxes_xtest"));
    ASSERT_EQ(load_msg_file((langkit::runtime() + "/system/cv_strings.slb").c_str()), 1);
    cv_error_init(top_level, nullptr);
    yes_init(top_level);
    help_init(top_level, "Overview", nullptr);
    ASSERT_TRUE(rtshell::start_smo());
    testkit::write_file(files().file("outside.gif"), "GIF89a");
  }
};

TEST_F(WaitedBoxes, EscapeAndTheCloseAnswerEveryBoxOrLeaveItUp) { run_table(); }

// Under a window manager, which reparents the boxes and gives the focus
// where the pointer is.
TEST_F(WaitedBoxes, UnderAWindowManager) {
  wmkit::WindowManager wm;
  ASSERT_TRUE(wm.running());
  run_table({"the report box", "a box of OK and Cancel", "a box of Yes and No", "the file selection",
             "the object part's three-button question"});
}

}  // namespace
