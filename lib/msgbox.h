// Message boxes: modal Motif dialogs that show a text and wait for the
// user's answer while X events go on being served.
//
// Texts that come from data files are printf formats; their arguments
// travel typed (MsgArg, lib/msgfile.h), and a text whose conversions do not
// fit them is shown bare.
#pragma once
#include <Mrm/MrmPublic.h>
#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include "lib/msgfile.h"

// Style word of MessageBox.
constexpr unsigned MB_BUTTONS = 0x000f;      // button set, below (6 to 15 act as 0)
constexpr unsigned MB_OK = 0;                // "OK"
constexpr unsigned MB_OKCANCEL = 1;          // "OK", "Cancel"
constexpr unsigned MB_ABORTRETRYIGNORE = 2;  // "Abort", "Retry", "Ignore"
constexpr unsigned MB_YESNOCANCEL = 3;       // "Yes", "No", "Cancel"
constexpr unsigned MB_YESNO = 4;             // "Yes", "No"
constexpr unsigned MB_RETRYCANCEL = 5;       // "Retry", "Cancel"
constexpr unsigned MB_SYMBOL = 0x00f0;
constexpr unsigned MB_ICONSTOP = 0x10;       // error
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_DEFAULT = 0x0f00;
constexpr unsigned MB_DEFBUTTON2 = 0x100;    // the second button
constexpr unsigned MB_DEFBUTTON3 = 0x200;    // the button of the Help slot
constexpr unsigned MB_NUMBER_INLINE = 0x3000; // LIB_MessageBox: the number on the text's line

// Answers: the pressed button's label, by its place in MessageBoxLbl plus 1.
enum MessageBoxAnswer {
  MBA_NONE = 0,   // no dialog, or the wait was given up
  MBA_OK = 1,
  MBA_CANCEL,
  MBA_ABORT,
  MBA_RETRY,
  MBA_IGNORE,
  MBA_YES,
  MBA_NO,
};
extern const char *const MessageBoxLbl[7];

// Shows the box and waits for a button; a null parent means the program's
// top-level shell. The answer, or 0 when the dialog cannot be created.
int MessageBox(Widget parent, const char *text, const char *caption, unsigned style);

// Flags of the LIB_ calls.
constexpr unsigned MBF_ENABLE = 0x01;      // honour the enabled byte
constexpr unsigned MBF_NUMBER = 0x02;      // append the message number
constexpr unsigned MBF_NUMBER_WORD = 0x04; // the word of message 22000 before the number
constexpr unsigned MBF_MESSAGES = 0x10;    // the text comes from the message hierarchy

constexpr int MBOX_NUMBER_WORD = 22000;

int LIB_MessageBox(Widget parent, const char *text, const char *caption, unsigned style, unsigned flags,
                   unsigned char enabled, int number, int detail);
// The text of message `number` of a UID hierarchy, formatted with the
// arguments (when there are any).
int LIB_MessageBoxStringV(MrmHierarchy h, Widget parent, const char *caption, unsigned style, unsigned flags,
                          unsigned char enabled, int number, int detail, const MsgArg *args, int nargs);
template <class... A>
int LIB_MessageBoxString(MrmHierarchy h, Widget parent, const char *caption, unsigned style, unsigned flags,
                         unsigned char enabled, int number, int detail, A... a) {
  if constexpr (sizeof...(A) == 0) {
    return LIB_MessageBoxStringV(h, parent, caption, style, flags, enabled, number, detail, nullptr, 0);
  } else {
    const MsgArg v[] = {MsgArg(a)...};
    return LIB_MessageBoxStringV(h, parent, caption, style, flags, enabled, number, detail, v, sizeof...(A));
  }
}

// Shows a row of the dialog message table (lib/i18n.h) formatted with the
// arguments, in a dialog of the row's type.
void DisplayMessage_v(Widget w, int id, const MsgArg *args, int nargs);
template <class... A> void DisplayMessage(Widget w, int id, A... a) {
  if constexpr (sizeof...(A) == 0) {
    DisplayMessage_v(w, id, nullptr, 0);
  } else {
    const MsgArg v[] = {MsgArg(a)...};
    DisplayMessage_v(w, id, v, sizeof...(A));
  }
}

// The same in a box that nothing waits for: the caller goes on at once and
// the box stays until the user closes it.
void DisplayMessageUnwaited_v(Widget w, int id, const MsgArg *args, int nargs);

// The popup boxes: the answer of the last one (1 OK, 0 Cancel or the window
// manager's close, 2 Help), also their result.
extern int msgflag;
int PopupInfoBox(XmString message, Widget parent);
int PopupWarningBox(XmString message, Widget parent);
int PopupErrorBox(XmString message, Widget parent);
int PopupQuestionBox(XmString message, Widget parent);
