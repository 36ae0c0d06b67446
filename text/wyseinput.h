// Keyboard, pointer and clipboard handling of the rich-text control: keys
// move the caret, select with Shift, edit and scroll; the pointer places the
// caret, selects by dragging and by repeated clicks, and drags selected text
// within a control or onto another one.
#pragma once
#include "text/richtext.h"

// Key symbols the control acts on.
enum : unsigned {
  WYSE_K_BACKSPACE = 0xFF08,
  WYSE_K_TAB = 0xFF09,
  WYSE_K_RETURN = 0xFF0D,
  WYSE_K_HOME = 0xFF50,
  WYSE_K_LEFT = 0xFF51,
  WYSE_K_UP = 0xFF52,
  WYSE_K_RIGHT = 0xFF53,
  WYSE_K_DOWN = 0xFF54,
  WYSE_K_PRIOR = 0xFF55,
  WYSE_K_NEXT = 0xFF56,
  WYSE_K_END = 0xFF57,
  WYSE_K_INSERT = 0xFF63,
  WYSE_K_SHIFT_L = 0xFFE1,
  WYSE_K_CONTROL_L = 0xFFE3,
  WYSE_K_DELETE = 0xFFFF,
};

// WyseMsgMods (text/richtext.h) bits.
enum : unsigned short { WYSE_MOD_SHIFT = 0x1, WYSE_MOD_CONTROL = 0x2 };

// ---- Keys and scrolling
// Message 256: a movement or editing key.
long WyseKeyDown(WyseEdit *ed, unsigned keysym);
// 0 nothing more, 0xFFFFFFFF no selection, else start low and end high.
unsigned long KeyInterpreter(WyseEdit *ed, unsigned keysym);
// Enters one typed character at the caret and shows it.
void KeyHandler(WyseEdit *ed, int c);
// Deletes the selection and shows the result; `carry` keeps the first
// deleted character's attributes for what is typed next.
void CharDelete(WyseEdit *ed, int carry);
void WyseSetScrollBarWidth(Widget scroll_bar, WyseEdit *ed);
// The scroll bar's callback reasons the control answers.
void WyseScrollReason(WyseEdit *ed, int reason, int value);
void WyseKeyInit(WyseEdit *ed);
void WyseKeyDisable(WyseEdit *ed);
void WyseScrollInit(WyseEdit *ed);
void WyseScrollDisable(WyseEdit *ed);
void WyseKeyHandler(Widget w, XtPointer client, XEvent *event, Boolean *cont);

// ---- Pointer and selection
// Messages 513, 512 and 514: press, motion with button 1 down, release.
void StartMouseSel(WyseEdit *ed, int x, int y);
void DoMouseSel(WyseEdit *ed, int x, int y);
void EndMouseSel(WyseEdit *ed, int x, int y);
// Message 515: selects the word at the caret (modifiers 4 Shift, 8 Control).
void SuperSelect(WyseEdit *ed, unsigned modifiers);
void WyseTripleClick(WyseEdit *ed);
void WyseQuadClick(WyseEdit *ed);
// Pointer shapes of a text drag: 0 default, 1 refused, 64 copy, 128 move.
void SuperCursor(WyseEdit *ed, int kind);
void WyseActivate(WyseEdit *ed);
void WyseDeactivate(WyseEdit *ed);
void WyseMouseInit(WyseEdit *ed);
void WyseMouseDisable(WyseEdit *ed);
void WyseButtonHandler(Widget w, XtPointer client, XEvent *event, Boolean *cont);
void WyseFocusChangeHandler(Widget w, XtPointer client, XEvent *event, Boolean *cont);

// ---- Text drag and drop
// Whether text dragged from `ed` may be dropped on `target` at x, y (in
// the target's window).
int DropCheck(WyseEdit *ed, WyseEdit *target, int x, int y);
void DropText(WyseEdit *ed, WyseEdit *target, int x, int y);
// The rich-text control under a point of w's window (the topmost object
// first), the point rewritten into that control's window; null when none.
WyseEdit *WyseEditAtPoint(Widget w, int *x, int *y);
