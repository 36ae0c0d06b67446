// The behaviour properties of the rich-text objects turned into the state
// of their controls, and the loading of a control's stored content.
#pragma once
#include <cstddef>

#include "text/wyseedit.h"

// Behaviour word bits the properties set.
enum : unsigned {
  WYSE_B_MULTI_LINE = 0x01000000,
  WYSE_B_HOVER_ENTER = 0x00100000,
  WYSE_B_HOVER_LEAVE = 0x00080000,
  WYSE_B_HOT_CLICK = 0x00040000,
  WYSE_B_HOT_APP = 0x00020000,
  WYSE_B_HOT_HIGHLIGHT = 0x00008000,
  WYSE_B_HOT_COLOR = 0x00002000,
  WYSE_B_DRAG_SETTING = 0x00001000,
};

// Property positions of the live class (14); the static class (16) has
// only the content ones, given beside them.
enum : int {
  WYSE_P_TEXT = 80, WYSE_PS_TEXT = 4,
  WYSE_P_HAS_VARS = 85, WYSE_PS_HAS_VARS = 6,
  WYSE_P_TRANSPARENT = 71, WYSE_PS_TRANSPARENT = 3,
  WYSE_P_FILE = 41, WYSE_PS_FILE = 0,
  WYSE_P_SEGMENT = 44, WYSE_PS_SEGMENT = 1,
  WYSE_P_BACKGROUND = 14, WYSE_PS_BACKGROUND = 7,
  WYSE_P_MASK = 58, WYSE_P_FORMAT_FLAGS = 86, WYSE_P_BORDER = 77, WYSE_P_BORDER_WIDTH = 78,
  WYSE_P_SCROLL_BAR = 73, WYSE_P_HOT_WORD = 46, WYSE_P_HOT_VALUE = 50, WYSE_P_ONE_LINE = 66,
  WYSE_P_STORED_TEXT = 67, WYSE_P_LENGTH = 70, WYSE_P_CURSOR = 20, WYSE_P_HOVER_CURSOR = 21,
  WYSE_P_EDITABLE = 23, WYSE_P_SENSITIVE = 24,
};

// Applies the behaviour properties of a live rich text, then loads the
// content (both classes).
void WyseMiscPropInit(WyseEdit *ed);
// Applies one changed property, then repaints.
void WysePropChange(WyseEdit *ed, int index);
// Loads the stored block, the stored mask and the linked file.
void WyseInitContent(WyseEdit *ed);
// Case modes 10 (upper) and 11 (lower) over one character, Latin-1 too.
void WyseSetCharCase(int mode, char *c);
int WyseNameToIs(const char *name);
// Swaps a mask between its stored little-endian words and host order.
void WyseByteSwapInputMask(void *buffer, std::size_t length);

// The object's file replaces the content; `linked` says whether the text
// stays the file's (only the tables are then kept in the page).
void WyseLoadObjectFile(WyseEdit *ed, bool linked);

// ---- The page editor's dialogs (never shown at run time)
// The input-style dialog over the main window, its toggles showing the
// selected live rich text's style; its OK sets that style.
void WyseManageIsDb();
void WyseIsResetCb(Widget w, XtPointer client, XtPointer call);
void WyseIsOkCb(Widget w, XtPointer client, XtPointer call);
void WyseIsCancelCb(Widget w, XtPointer client, XtPointer call);
// The dialog once fetched, else null.
Widget WyseInputStyleDialog();
// Asks whether the object's new file name links the file or embeds its
// text; cancelling forgets the name.
void WyseAskLinkOrEmbed(WyseEdit *ed);
