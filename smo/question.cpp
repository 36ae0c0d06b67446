// The watch cursor, the file-name check and the question box of the object
// part.
#include <Xm/MessageB.h>

#include "lib/xutil.h"
#include "smo/groups.h"
#include "smo/pagedisp.h"
#include "smo/smo.h"
#include "smo/smouid.h"
#include "smo/smovalid.h"

namespace {

constexpr int kWatchShape = 150;
constexpr int kMsgBadFileSpec = 21;

Widget question_box = nullptr;
volatile int answer = -1;
// The answer of Escape and the window manager's close to the question now
// shown: No for a yes-or-no question, Acknowledge where that is the only
// button, and Cancel for the three-button question, which must not throw
// away what it asks about when the user only wanted the box gone.
int escape_answer = 0;

void answered(Widget, XtPointer client, XtPointer) {
  answer = static_cast<int>(reinterpret_cast<long>(client));
}

// The Cancel slot (No), Escape and the close.
void cancelled(Widget, XtPointer, XtPointer call) {
  answer = CVby_cancel_key(call) || CVby_close_request(call) ? escape_answer : 0;
}

XtPointer answer_of(long a) { return reinterpret_cast<XtPointer>(a); }

// A line break in the text starts a new line of the label.
void set_label(Widget w, const char *resource, const char *text) {
  XmString s = XmStringCreateLtoR(const_cast<char *>(text), const_cast<char *>("ISO8859-1"));
  XtVaSetValues(w, resource, s, nullptr);
  XmStringFree(s);
}

void make_box() {
  Arg args[3];
  XtSetArg(args[0], XmNnoResize, True);
  XtSetArg(args[1], XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL);
  XtSetArg(args[2], XmNautoUnmanage, False);   // the wait takes it down
  question_box = XmCreateWarningDialog(SMO_main_widget, const_cast<char *>("MsgDialog"), args, 3);
  Widget shell = XtParent(question_box);
  XtVaSetValues(shell, XmNtitle, "Smart Object", nullptr);
  XtAddCallback(question_box, XmNokCallback, answered, answer_of(1));
  XtAddCallback(question_box, XmNhelpCallback, answered, answer_of(2));
  // Escape and a close by the window manager keep the box up until the
  // wait has its answer.
  CVwaited_box(question_box, cancelled, nullptr);
}

}  // namespace

void SMOsetWatch() {
  if (SMO_main_widget) SMOCursor(SMO_main_widget, kWatchShape);
}

void SMOclearWatch() {
  if (SMO_main_widget) SMOCursorReset(SMO_main_widget);
}

bool SMOFileOk(const char *path) {
  if (path && *path && !SMOdirectory_spec(path)) return true;
  SMOmessage(kMsgBadFileSpec, path ? path : "");
  return false;
}

int SMOyes(const char *question, int acknowledge_only) {
  if (!SMO_main_widget) return 0;
  if (!question_box) make_box();
  Widget ok = XmMessageBoxGetChild(question_box, XmDIALOG_OK_BUTTON);
  Widget cancel = XmMessageBoxGetChild(question_box, XmDIALOG_CANCEL_BUTTON);
  Widget help = XmMessageBoxGetChild(question_box, XmDIALOG_HELP_BUTTON);
  XtManageChild(ok);
  XtManageChild(cancel);
  XtUnmanageChild(help);
  if (acknowledge_only) XtUnmanageChild(cancel);
  escape_answer = acknowledge_only ? 1 : 0;
  set_label(question_box, XmNokLabelString, acknowledge_only ? "Acknowledge" : "Yes");
  set_label(question_box, XmNcancelLabelString, "No");
  set_label(question_box, XmNmessageString, question ? question : "");
  CVcenterOnParent(SMO_main_widget, question_box);
  XtManageChild(question_box);
  answer = -1;
  SMOWaitForFlag(&answer);
  XtUnmanageChild(question_box);
  return answer == 1 ? 1 : 0;
}

int SMOask3(const char *question) {
  if (!SMO_main_widget) return 0;
  if (!question_box) make_box();
  Widget buttons[3] = {XmMessageBoxGetChild(question_box, XmDIALOG_OK_BUTTON),
                       XmMessageBoxGetChild(question_box, XmDIALOG_CANCEL_BUTTON),
                       XmMessageBoxGetChild(question_box, XmDIALOG_HELP_BUTTON)};
  for (Widget b : buttons) XtManageChild(b);
  escape_answer = 2;
  set_label(question_box, XmNokLabelString, "Yes");
  set_label(question_box, XmNcancelLabelString, "No");
  set_label(question_box, XmNhelpLabelString, "Cancel");
  set_label(question_box, XmNmessageString, question ? question : "");
  CVcenterOnParent(SMO_main_widget, question_box);
  XtManageChild(question_box);
  answer = -1;
  SMOWaitForFlag(&answer);
  XtUnmanageChild(question_box);
  return answer == 1 || answer == 2 ? answer : 0;
}

Widget SMOquestionBox() { return question_box; }
