// Message boxes on a real X server: the button sets, symbols and default
// buttons of MessageBox, the texts the LIB_ calls compose, and the popup
// boxes of the dialog message table. Each dialog is looked at and answered
// from inside its own modal wait.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include "tests/lib/langkit.h"

#include <Xm/Protocols.h>

#include <string>
#include <vector>

#include "lib/msgbox.h"

using langkit::Buttons;
using langkit::Watch;

namespace {

class Boxes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    alarm(100);   // a box that never closes fails the test instead of hanging it
    ASSERT_TRUE(langkit::open_language("msgbox_xtest"));
  }
};

// What a MessageBox showed, and which button the test pressed.
struct Shown {
  Buttons buttons;
  unsigned char type = 0;
  std::string message;
  Widget shell_parent = nullptr;
  bool separator = true;
};

// Shows a box, presses `label` in it, and returns its answer.
int answer_box(const char *text, const char *caption, unsigned style, const std::string &label, Shown *shown,
               Widget parent = nullptr) {
  Watch w{"MessageBox", [&](Widget d) {
            shown->buttons = langkit::buttons_of(d);
            XmString m = nullptr;
            XtVaGetValues(d, XmNdialogType, &shown->type, XmNmessageString, &m, nullptr);
            shown->message = langkit::xm_text(m);
            XmStringFree(m);
            shown->shell_parent = XtParent(XtParent(d));
            shown->separator = XtIsManaged(XmMessageBoxGetChild(d, XmDIALOG_SEPARATOR));
            EXPECT_TRUE(langkit::press(d, label)) << label;
          }};
  langkit::watch(&w);
  int answer = MessageBox(parent, text, caption, style);
  EXPECT_TRUE(w.seen);
  return answer;
}

TEST_F(Boxes, ButtonSetsAndAnswers) {
  struct {
    unsigned set;
    const char *ok, *cancel, *help;
  } sets[] = {
      {0, "", "OK", ""},   {1, "OK", "", "Cancel"},      {2, "Abort", "Retry", "Ignore"},
      {3, "Yes", "No", "Cancel"}, {4, "Yes", "", "No"}, {5, "Retry", "", "Cancel"},
      {6, "", "OK", ""},   {15, "", "OK", ""},   // sets past 5 act as 0
  };
  for (const auto &s : sets) {
    for (const char *label : {s.ok, s.cancel, s.help}) {
      if (!*label) continue;
      Shown shown;
      int answer = answer_box("Choose", "Sets", s.set, label, &shown);
      EXPECT_EQ(shown.buttons.ok, s.ok) << s.set;
      EXPECT_EQ(shown.buttons.cancel, s.cancel) << s.set;
      EXPECT_EQ(shown.buttons.help, s.help) << s.set;
      EXPECT_FALSE(shown.separator);
      EXPECT_STREQ(MessageBoxLbl[answer - 1], label) << s.set;
    }
  }
}

TEST_F(Boxes, SymbolsAndDefaultButtons) {
  struct {
    unsigned style;
    unsigned char type;
    const char *default_label;
  } cases[] = {
      {0x000, XmDIALOG_MESSAGE, "OK"},        // the only button, in the Cancel slot
      {0x010, XmDIALOG_ERROR, "OK"},
      {0x124, XmDIALOG_QUESTION, "No"},       // Yes/No, second choice
      {0x031, XmDIALOG_WARNING, "OK"},
      {0x141, XmDIALOG_INFORMATION, "Cancel"},
      {0x252, XmDIALOG_MESSAGE, "Ignore"},    // symbol bits 0x50: no symbol
      {0x102, XmDIALOG_MESSAGE, "Retry"},
      {0x103, XmDIALOG_MESSAGE, "No"},        // Yes/No/Cancel: the second button is No
      {0x203, XmDIALOG_MESSAGE, "Cancel"},
      {0x305, XmDIALOG_MESSAGE, "Retry"},     // neither 0x100 nor 0x200: the first
      {0x200, XmDIALOG_MESSAGE, "OK"},        // the Help slot is empty: the button shown
  };
  // Each box is answered with its default button.
  for (const auto &c : cases) {
    Shown shown;
    Watch w{"MessageBox", [&](Widget d) {
              shown.buttons = langkit::buttons_of(d);
              XtVaGetValues(d, XmNdialogType, &shown.type, nullptr);
              langkit::press(d, shown.buttons.default_label);
            }};
    langkit::watch(&w);
    int answer = MessageBox(nullptr, "Which?", "Symbols", c.style);
    EXPECT_EQ(shown.type, c.type) << std::hex << c.style;
    EXPECT_EQ(shown.buttons.default_label, c.default_label) << std::hex << c.style;
    ASSERT_GE(answer, 1);
    EXPECT_STREQ(MessageBoxLbl[answer - 1], c.default_label);
  }
}

TEST_F(Boxes, WithoutAParentTheBoxBelongsToTheShell) {
  Shown shown;
  EXPECT_EQ(answer_box("No parent", nullptr, MB_OK, "OK", &shown, nullptr), MBA_OK);
  EXPECT_EQ(shown.shell_parent, top_level);
  Widget form = XtVaCreateManagedWidget("form", xmPushButtonWidgetClass, top_level, nullptr);
  EXPECT_EQ(answer_box("A parent", "", MB_OK, "OK", &shown, form), MBA_OK);
  EXPECT_EQ(shown.shell_parent, form);
  XtDestroyWidget(form);
}

// The text font of a message box, as the box measures with it.
XFontStruct *box_font() {
  Widget d = XmCreateMessageDialog(top_level, const_cast<char *>("probe"), nullptr, 0);
  XmFontList list = nullptr;
  XtVaGetValues(d, XmNtextFontList, &list, nullptr);
  XmFontContext context;
  XFontStruct *font = nullptr;
  XmStringCharSet charset = nullptr;
  if (list && XmFontListInitFontContext(&context, list)) {
    if (!XmFontListGetNextFont(context, &charset, &font)) font = nullptr;
    XtFree(charset);
    XmFontListFreeFontContext(context);
  }
  XtDestroyWidget(XtParent(d));
  return font;
}

int width(XFontStruct *f, const std::string &s) { return XTextWidth(f, s.data(), static_cast<int>(s.size())); }

std::vector<std::string> lines_of(const std::string &s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t nl; (nl = s.find('\n', start)) != std::string::npos; start = nl + 1) out.push_back(s.substr(start, nl - start));
  out.push_back(s.substr(start));
  return out;
}

TEST_F(Boxes, TextsAreFittedToHalfTheScreenAndToTheCaption) {
  XFontStruct *font = box_font();
  if (!font) GTEST_SKIP() << "the dialog's font list holds no core font to measure with";
  int half = WidthOfScreen(XtScreen(top_level)) / 2;

  Shown shown;
  answer_box("A short text", "Title", MB_OK, "OK", &shown);
  EXPECT_EQ(shown.message, "A short text");

  // Long text without a symbol: broken at blanks into lines no wider than
  // half the screen, at most t / w times.
  std::string word = "lorem ipsum dolor sit amet ";
  std::string text;
  while (width(font, text) < 3 * half) text += word;
  text.pop_back();
  answer_box(text.c_str(), "Long", MB_OK, "OK", &shown);
  std::vector<std::string> lines = lines_of(shown.message);
  std::string joined;
  for (const auto &l : lines) joined += (joined.empty() ? "" : " ") + l;
  EXPECT_EQ(joined, text);   // only blanks became line breaks
  EXPECT_GT(lines.size(), 1u);
  EXPECT_LE(static_cast<int>(lines.size()) - 1, width(font, text) / half);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_LE(width(font, lines[i]), half) << lines[i];

  // A word wider than half the screen stands on a line of its own.
  std::string wide(static_cast<std::size_t>(half / XTextWidth(font, "m", 1) + 10), 'm');
  std::string tail = "after";
  while (width(font, tail) < 2 * half) tail += " after";
  std::string with_wide = "before " + wide + " " + tail;
  answer_box(with_wide.c_str(), "Wide", MB_OK, "OK", &shown);
  lines = lines_of(shown.message);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "before");
  EXPECT_EQ(lines[1], wide);

  // A caption wider than the text: lines that a break ends get blanks, the
  // last line none; a one-line text is left alone.
  std::string caption(60, 'W');
  answer_box("short", caption.c_str(), MB_OK, "OK", &shown);
  EXPECT_EQ(shown.message, "short");
  answer_box("one\ntwo", caption.c_str(), MB_OK, "OK", &shown);
  lines = lines_of(shown.message);
  ASSERT_EQ(lines.size(), 2u);
  int spaces = (width(font, caption) - width(font, "one")) / XTextWidth(font, " ", 1);
  EXPECT_EQ(lines[0], "one" + std::string(static_cast<std::size_t>(spaces), ' '));
  EXPECT_EQ(lines[1], "two");
}

TEST_F(Boxes, NestedBoxesKeepTheirOwnAnswers) {
  // A second box opened while the first waits: answering it must not
  // answer the first.
  int inner = -1;
  bool outer_still_up = false;
  Widget other = XtVaCreateManagedWidget("other", xmPushButtonWidgetClass, top_level, nullptr);
  Watch second{"MessageBox", [&](Widget d) { langkit::press(d, "No"); }, other};
  Watch first{"MessageBox", [&](Widget d) {
                langkit::watch(&second);
                inner = MessageBox(other, "Inner", "Inner", MB_YESNO);
                outer_still_up = XtIsManaged(d);
                langkit::press(d, "Retry");
              }};
  langkit::watch(&first);
  int outer = MessageBox(nullptr, "Outer", "Outer", MB_RETRYCANCEL);
  EXPECT_EQ(inner, MBA_NO);
  EXPECT_TRUE(outer_still_up);
  EXPECT_EQ(outer, MBA_RETRY);
  XtDestroyWidget(other);
}

// ---- The LIB_ calls ---------------------------------------------------------

TEST_F(Boxes, LibMessageBoxAppendsTheNumber) {
  struct {
    unsigned style, flags;
    int number, detail;
    const char *shown;
  } cases[] = {
      {MB_OK, 0x06, 5, 7, "Hello\n\nMessage 5:7"},
      {MB_OK, 0x02, 5, 0, "Hello\n\n5"},
      {MB_OK | 0x1000, 0x06, 12, 0, "Hello  Message 12"},
      {MB_OK | 0x2000, 0x02, 12, 3, "Hello  12:3"},
      {MB_OK, 0x06, 0, 7, "Hello"},   // no number, nothing appended
      {MB_OK, 0x04, 5, 7, "Hello"},
  };
  for (const auto &c : cases) {
    Shown shown;
    Watch w{"MessageBox", [&](Widget d) {
              XmString m = nullptr;
              XtVaGetValues(d, XmNmessageString, &m, nullptr);
              shown.message = langkit::xm_text(m);
              XmStringFree(m);
              langkit::press(d, "OK");
            }};
    langkit::watch(&w);
    EXPECT_EQ(LIB_MessageBox(nullptr, "Hello", "Lib", c.style, c.flags, 1, c.number, c.detail), MBA_OK);
    EXPECT_EQ(shown.message, c.shown);
  }
}

TEST_F(Boxes, DisabledOrTextlessCallsShowNothing) {
  Watch w{"MessageBox", [](Widget d) { langkit::press(d, "OK"); }};
  langkit::watch(&w);
  EXPECT_EQ(LIB_MessageBox(nullptr, "Hidden", "Lib", MB_OK, MBF_ENABLE, 0, 1, 0), MBA_NONE);
  EXPECT_EQ(LIB_MessageBoxString(nullptr, nullptr, "Lib", MB_OK, MBF_ENABLE | MBF_MESSAGES, 0, 24000, 0, "f"),
            MBA_NONE);
  // No hierarchy given, none chosen by the flags and no parent: nothing.
  EXPECT_EQ(LIB_MessageBoxString(nullptr, nullptr, "Lib", MB_OK, 0, 1, 24000, 0, "f"), MBA_NONE);
  // A number without a text.
  EXPECT_EQ(LIB_MessageBoxString(nullptr, nullptr, "Lib", MB_OK, MBF_MESSAGES, 1, 9999, 0), MBA_NONE);
  // Only now a box: the watch answers it.
  EXPECT_EQ(LIB_MessageBox(nullptr, "Shown", "Lib", MB_OK, MBF_ENABLE, 1, 0, 0), MBA_OK);
}

TEST_F(Boxes, LibMessageBoxStringFormatsTheHierarchysText) {
  struct {
    std::vector<MsgArg> args;
    const char *shown;
  } cases[] = {
      {{"cvuVarSet", "@A"},
       "cvuVarSet(@A): variables cannot be changed: the variable interface is not installed.\n\nMessage 24002"},
      // Arguments that do not fit the text's conversions: the text as it is.
      {{7}, "%s(%s): variables cannot be changed: the variable interface is not installed.\n\nMessage 24002"},
  };
  for (const auto &c : cases) {
    std::string shown;
    Watch w{"MessageBox", [&](Widget d) {
              XmString m = nullptr;
              XtVaGetValues(d, XmNmessageString, &m, nullptr);
              shown = langkit::xm_text(m);
              XmStringFree(m);
              langkit::press(d, "OK");
            }};
    langkit::watch(&w);
    EXPECT_EQ(LIB_MessageBoxStringV(nullptr, nullptr, "runshow", MB_ICONWARNING, 0x16, 1, 24002, 0, c.args.data(),
                                    static_cast<int>(c.args.size())),
              MBA_OK);
    EXPECT_EQ(shown, c.shown);
  }
}

// ---- The dialog message table -----------------------------------------------

struct Popup {
  std::string title, message;
  bool cancel = false, help = false;
};

// Runs `show` while a watch on the dialog `name` records it and answers
// with `label` (or the window manager's close when label is "close").
template <class F> Popup popup(const char *name, const std::string &label, F show, bool *seen = nullptr) {
  Popup p;
  Watch w{name, [&](Widget d) {
            char *title = nullptr;
            XtVaGetValues(XtParent(d), XmNtitle, &title, nullptr);
            p.title = title ? title : "";
            XmString m = nullptr;
            XtVaGetValues(d, XmNmessageString, &m, nullptr);
            p.message = langkit::xm_text(m);
            XmStringFree(m);
            p.cancel = XtIsManaged(XmMessageBoxGetChild(d, XmDIALOG_CANCEL_BUTTON));
            p.help = XtIsManaged(XmMessageBoxGetChild(d, XmDIALOG_HELP_BUTTON));
            if (label == "close") {
              Widget shell = XtParent(d);
              XClientMessageEvent ev{};
              ev.type = ClientMessage;
              ev.display = XtDisplay(shell);
              ev.window = XtWindow(shell);
              ev.message_type = XmInternAtom(ev.display, const_cast<char *>("WM_PROTOCOLS"), False);
              ev.format = 32;
              ev.data.l[0] = static_cast<long>(XmInternAtom(ev.display, const_cast<char *>("WM_DELETE_WINDOW"), False));
              ev.data.l[1] = CurrentTime;
              XSendEvent(ev.display, ev.window, False, NoEventMask, reinterpret_cast<XEvent *>(&ev));
              XFlush(ev.display);
            } else {
              langkit::press(d, label);
            }
          }};
  langkit::watch(&w);
  show();
  if (seen) *seen = w.seen;
  return p;
}

TEST_F(Boxes, DisplayMessageShowsTheRowInADialogOfItsType) {
  struct {
    int id;
    const char *dialog, *title;
  } cases[] = {
      {5, "Error", "Error"},           // type 1
      {40, "Warning", "Warning"},      // type 2
      {1, "Information", "Information"},   // type 0
  };
  for (const auto &c : cases) {
    Popup p = popup(c.dialog, "OK", [&] { DisplayMessage(top_level, c.id, "Picture", "/no/such.gif"); });
    EXPECT_EQ(p.title, c.title);
    EXPECT_FALSE(p.cancel);
    EXPECT_FALSE(p.help);
    EXPECT_EQ(msgflag, 1);
  }
  Popup p = popup("Error", "OK", [] { DisplayMessage(top_level, 5, "Picture", "/no/such.gif"); });
  EXPECT_EQ(p.message, "Picture not found:\n/no/such.gif");
  // A row of an unknown type (here 3) is shown as an error.
  I18Nmessage[2].type = 3;
  p = popup("Error", "OK", [] { DisplayMessage(top_level, 2); });
  I18Nmessage[2].type = I18N_ERROR;
  EXPECT_EQ(p.title, "Error");
}

TEST_F(Boxes, DisplayMessageRefusesIdsOutsideTheTable) {
  for (int id : {-1, 71, 1000}) {
    bool seen = true;
    testing::internal::CaptureStderr();
    Watch w{"Error", [](Widget d) { langkit::press(d, "OK"); }};
    langkit::watch(&w);
    DisplayMessage(top_level, id);
    std::string err = testing::internal::GetCapturedStderr();
    seen = w.seen;
    EXPECT_FALSE(seen) << id;
    EXPECT_NE(err.find("Can't display message " + std::to_string(id)), std::string::npos) << err;
  }
  testing::internal::CaptureStderr();
  DisplayMessage(nullptr, 5);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't display message in a dialog box. Message id was: 5");
}

TEST_F(Boxes, PopupAnswers) {
  XmString m = XmStringCreateLocalized(const_cast<char *>("Go on?"));
  struct {
    const char *label;
    int answer;
  } cases[] = {{"OK", 1}, {"Cancel", 0}, {"Help", 2}, {"close", 0}};
  for (const auto &c : cases) {
    msgflag = -1;
    int answer = -1;
    Popup p = popup("Question", c.label, [&] { answer = PopupQuestionBox(m, top_level); });
    EXPECT_EQ(answer, c.answer) << c.label;
    EXPECT_EQ(msgflag, c.answer);
    EXPECT_TRUE(p.cancel);
    EXPECT_TRUE(p.help);
    EXPECT_EQ(p.title, "Question");
    EXPECT_EQ(p.message, "Go on?");
  }
  Popup p = popup("Warning", "OK", [&] { PopupWarningBox(m, nullptr); });
  EXPECT_EQ(p.title, "Warning");
  XmStringFree(m);
}

}  // namespace

namespace {

TEST_F(Boxes, ABoxWhoseParentGoesEndsItsWait) {
  Widget parent = XtVaCreateManagedWidget("doomed", xmPushButtonWidgetClass, top_level, nullptr);
  Watch w{"MessageBox", [&](Widget) {
            XtDestroyWidget(parent);
            langkit::wake();
          }, parent};
  langkit::watch(&w);
  EXPECT_EQ(MessageBox(parent, "Gone soon", "Parent", MB_OKCANCEL), MBA_NONE);
  EXPECT_TRUE(w.seen);
  // Boxes go on working afterwards.
  Shown shown;
  EXPECT_EQ(answer_box("Still here", "After", MB_OK, "OK", &shown), MBA_OK);
}

}  // namespace
