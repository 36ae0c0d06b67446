// The widget classes of a page: push, arrow, toggle and radio buttons, the
// group box, the two text fields, the list and the invisible timer.
#pragma once
#include <X11/Intrinsic.h>

#include <ctime>

#include "smo/smoobj.h"

// ---- Button-like classes ----------------------------------------------------
void SMOButtonRegister(SmoClass *cls);
void SMOArwRegister(SmoClass *cls);
void SMOTogRegister(SmoClass *cls);
void SMORadioRegister(SmoClass *cls);
void SMOGroupRegister(SmoClass *cls);

Window SMOButtonCreate(Widget parent, SmoObject *obj);
Window SMOArwCreate(Widget parent, SmoObject *obj);
Window SMOTogCreate(Widget parent, SmoObject *obj);
Window SMORadCreate(Widget parent, SmoObject *obj);
Window SMOGrpCreate(Widget parent, SmoObject *obj);
int SMOButtonOBJMenu(SmoObject *obj, int code, void *data);
int SMOButtonOBJValue(SmoObject *obj, int code, int index, SmoObject *other);
int SMOArwOBJMenu(SmoObject *obj, int code, void *data);
int SMOArwOBJValue(SmoObject *obj, int code, int index, SmoObject *other);
int SMOTogOBJMenu(SmoObject *obj, int code, void *data);
int SMOTogOBJValue(SmoObject *obj, int code, int index, SmoObject *other);
int SMORadOBJMenu(SmoObject *obj, int code, void *data);
int SMORadOBJValue(SmoObject *obj, int code, int index, SmoObject *other);
char *SMORadPropGet(SmoObject *obj, int index, int flag);
int SMOGrpOBJMenu(SmoObject *obj, int code, void *data);
int SMOGrpOBJValue(SmoObject *obj, int code, int index, SmoObject *other);

// The push button's activate callback: sends its control command (tag 4359)
// to the object named by tag 4360.
void ControlCommandCb(Widget w, XtPointer client, XtPointer call);
void SMOTogGetState(Widget w, XtPointer client, XtPointer call);
void SMORadGetState(Widget w, XtPointer client, XtPointer call);
// Switches every member of the object's radio group off without callbacks
// and stores "False" for those that were on: the last of those, or null.
SmoObject *SMORadClearGroup(SmoObject *obj, const char *group);
// Leaves at most one member of the object's group on (the object itself
// when its state is "True").
void SMORadOrderGroup(SmoObject *obj);

// Positions the classes read by number.
constexpr int SMO_TOGGLE_STATE = 5;
constexpr int SMO_RADIO_STATE = 5, SMO_RADIO_SELECTION = 6, SMO_RADIO_GROUP = 21, SMO_RADIO_VALUE = 32;

// ---- Text fields ------------------------------------------------------------
// Set while the program itself changes a field, so that the value-changed
// callback does not take the change for the user's input.
extern int TxtDontUpdate;

void SMOMotifTextRegister(SmoClass *cls);
void SMOScrolledMotifTextRegister(SmoClass *cls);
Window SMOTextCreate(Widget parent, SmoObject *obj);
Window SMOSTextCreate(Widget parent, SmoObject *obj);
int SMOTextOBJMenu(SmoObject *obj, int code, void *data);
int SMOSTextOBJMenu(SmoObject *obj, int code, void *data);
int SMOTextOBJValue(SmoObject *obj, int code, int index, SmoObject *other);
int SMOSTextOBJValue(SmoObject *obj, int code, int index, SmoObject *other);

// The XmText of a text object (the second widget of a scrolled one).
Widget TxtWidget(const SmoObject *obj);
bool TxtIsMultiLine(const char *mode);
void TxtSetText(SmoObject *obj, const char *text);
void TxtSetXmNvalue(SmoObject *obj);
// Shows a text file (the text search path); 1 when it was read.
int TxtLoadFile(SmoObject *obj, const char *name);
void TxtInitContent(SmoObject *obj);
void TxtGetInput(Widget w, XtPointer client, XtPointer call);
void TxtTerminateInput(Widget w, XtPointer client, XtPointer call);
void TxtFocusChange(Widget w, XtPointer client, XEvent *event, Boolean *cont);
void TxtChangeWrapVal(SmoObject *obj, int on);
void TxtChangeEditModeVal(SmoObject *obj, int mode);
long SMOFileLengthO(int fd);
// Editing only: the link-or-embed question on a new file name and its
// answers (link keeps the file, embed takes its text as the content).
void TxtQueryFileAccess(SmoObject *obj);
void TxtFileAccessOkCb(SmoObject *obj, int link);
void TxtFileAccessCancelCb(SmoObject *obj);

// Positions of the text classes (MotifText, ScrolledMotifText).
constexpr int TXT_APP_COMPLETE = 2, TXT_APP_CHANGED = 3, TXT_ON_COMPLETE = 17, TXT_ON_CHANGED = 19, TXT_FILE = 27,
              TXT_MAX_LENGTH = 31, TXT_EDIT_MODE = 36, TXT_WRAP = 51;
inline int TxtContentPos(const SmoObject *obj) { return obj->cls->id == 9 ? 42 : 43; }
inline int TxtNamePos(const SmoObject *obj) { return obj->cls->id == 9 ? 46 : 47; }

// ---- Time object ------------------------------------------------------------
void SMOTimeRegister(SmoClass *cls);
Window SMOTimCreate(Widget parent, SmoObject *obj);
int SMOTimOBJValue(SmoObject *obj, int code, int index, SmoObject *other);
int SMOTimOBJMenu(SmoObject *obj, int code, void *data);
void TimSetTimer(SmoObject *obj);
void TimTimeout(XtPointer client, XtIntervalId *id);
// The style dialog of the editor (built on first use) and its parts.
Widget TimStyles(SmoObject *obj);
void TimStyleButtons(Widget w, XtPointer client, XtPointer call);
void TimStyleTogs(Widget w, XtPointer client, XtPointer call);
// 1 when a time-out is recorded for the object, -1 when none.
long TimRecorded(const SmoObject *obj);
// The local clock the alarm reads: the time in the system clock's text form
// ("Wed Jun 30 21:49:08 1993\n"). Tests install their own; null restores the
// system's.
using TimClock = const char *(*)();
void TimSetClock(TimClock clock);
// The delay in milliseconds from the clock text to an alarm at the given
// milliseconds since midnight; -1 when the text lacks its two colons.
long TimAlarmDelay(const char *clock_text, long alarm_ms, long *now_ms);

constexpr int TIM_APP_EVENT = 0, TIM_SENSITIVE = 1, TIM_STYLE = 7, TIM_TIME = 8;

// ---- List -------------------------------------------------------------------
void SMOListRegister(SmoClass *cls);
Window SMOListCreate(Widget parent, SmoObject *obj);
int SMOListOBJValue(SmoObject *obj, int code, int index, SmoObject *other);
int SMOListOBJMenu(SmoObject *obj, int code, void *data);
// Parses an item list ("a;b;;c;"): a new array of heap strings (null for the
// empty list) and their number in *count; sorted by bytes when asked.
char **LstGetList(int *count, const char *text, int sort);
void LstFreeList(char **strings, XmString *compound, int count);
int SMOstring_sort(const void *a, const void *b);
int SMOxmstring_sort(const void *a, const void *b);
void LstGetSelection(Widget w, XtPointer client, XtPointer call);
// Editor: stores a list dialog's items into the object at `index` of the
// current page.
void LstSetList(int index, XmString *items, int count);
// Editor: the item-list dialog of lists and combo boxes, built on first use;
// titled with the label named, filled with the object's items. Its buttons
// all go to SMOlist_calls with one of the codes below.
Widget SMOListDialog(SmoObject *obj, const char *title_label);
void SMOlist_calls(Widget w, XtPointer client, XtPointer call);
extern Widget SMOlist, SMOlist_txt;
constexpr int LST_DIALOG_ADD = 0, LST_DIALOG_DELETE = 1, LST_DIALOG_CLEAR = 2, LST_DIALOG_CANCEL = 3, LST_DIALOG_OK = 4;
// Editor: the block-style dialog, which this program does not have.
void SMOdisplayBlockStyle(SmoObject *obj);

constexpr int LST_APP_SELECT = 0, LST_APP_DEFAULT = 1, LST_FOREGROUND = 5, LST_ON_DEFAULT = 15, LST_ON_SELECT = 16,
              LST_ITEMS = 21, LST_SELECTED = 29, LST_POSITION = 30, LST_SORTED = 31, LST_NAME = 36;
