// CvComboBox: a text field with an arrow that drops down a scrolled list
// (or a list always shown under the field), with an optional label on the
// left; a Manager subclass whose children it makes itself.
//
// Motif 2 exports XmComboBox names of its own, so every name here is ours:
// the class "CvComboBox" and CvComboBox... operations.
#pragma once
#include <Xm/Xm.h>

extern WidgetClass cvComboBoxWidgetClass;

// Resources of the box beyond Motif's names.
#define CvNsorted const_cast<char *>("sorted")
#define CvNsortingCallback const_cast<char *>("sortingCallback")
#define CvNselectionCallback const_cast<char *>("selectionCallback")
#define CvNunselectionCallback const_cast<char *>("unselectionCallback")
#define CvNdropDownCallback const_cast<char *>("dropDownCallback")
#define CvNpersistentDropDown const_cast<char *>("persistentDropDown")
#define CvNtwmHandlingOn const_cast<char *>("twmHandlingOn")
#define CvNshowLabel const_cast<char *>("showLabel")
#define CvNdropDownOffset const_cast<char *>("dropDownOffset")
#define CvNdropDownCursor const_cast<char *>("dropDownCursor")
#define CvNstaticList const_cast<char *>("staticList")
#define CvNsquareArrow const_cast<char *>("squareArrow")
#define CvNarrowSpacingOn const_cast<char *>("arrowSpacingOn")

// Callback reasons of the box's own callbacks.
constexpr int CV_CR_SHOW_LIST = 4200;
constexpr int CV_CR_HIDE_LIST = 4201;
constexpr int CV_CR_UNSELECT = 4202;
constexpr int CV_CR_SORTING = 4203;
// Sorting callback operations.
constexpr int CV_OPERATION_START = 1;
constexpr int CV_OPERATION_END = 2;
constexpr int CV_OPERATION_COMPARE = 3;

struct CvComboBoxDropDownCallbackStruct {
  int reason;
  XEvent *event;
};
struct CvComboBoxSelectionCallbackStruct {
  int reason;
  XEvent *event;
  XmString value;   // the list's own string, not a copy
  int index;        // from 1
};
using CvComboBoxDefaultActionCallbackStruct = CvComboBoxSelectionCallbackStruct;
struct CvComboBoxUnselectionCallbackStruct {
  int reason;
  XEvent *event;
};
struct CvComboBoxSortingCallbackStruct {
  int reason;
  XEvent *event;
  int operation;
  void *item_internal;
  XmString item;
  int result;
};

Widget CvCreateComboBox(Widget parent, const char *name, ArgList args, Cardinal count);
Widget CvComboBoxGetEditWidget(Widget w);
Widget CvComboBoxGetListWidget(Widget w);
Widget CvComboBoxGetLabelWidget(Widget w);
Widget CvComboBoxGetArrowWidget(Widget w);

int CvComboBoxAddItem(Widget w, XmString item, int pos);
int CvComboBoxAddItems(Widget w, XmString *items, int count, int pos);
int CvComboBoxAddItemUnselected(Widget w, XmString item, int pos);
int CvComboBoxDeleteItem(Widget w, XmString item);
int CvComboBoxDeleteItems(Widget w, XmString *items, int count);
int CvComboBoxDeletePos(Widget w, int pos);
int CvComboBoxDeleteItemsPos(Widget w, int count, int pos);
int CvComboBoxDeleteAllItems(Widget w);
int CvComboBoxReplaceItems(Widget w, XmString *old_items, int count, XmString *new_items);
int CvComboBoxReplaceItemsPos(Widget w, XmString *new_items, int count, int pos);
Boolean CvComboBoxItemExists(Widget w, XmString item);
int CvComboBoxItemPos(Widget w, XmString item);
Boolean CvComboBoxGetMatchPos(Widget w, XmString item, int **positions, int *count);
int CvComboBoxSelectPos(Widget w, int pos, Boolean notify);
int CvComboBoxSelectItem(Widget w, XmString item, Boolean notify);
int CvComboBoxGetSelectedPos(Widget w);
int CvComboBoxClearItemSelection(Widget w);
int CvComboBoxShowList(Widget w);
int CvComboBoxHideList(Widget w);
void CvComboBoxSetString(Widget w, const char *text);
char *CvComboBoxGetString(Widget w);

// The text field's own operations, on the box's text field.
Boolean CvComboBoxClearSelection(Widget w, Time time);
Boolean CvComboBoxCopy(Widget w, Time time);
Boolean CvComboBoxCut(Widget w, Time time);
XmTextPosition CvComboBoxGetInsertionPosition(Widget w);
XmTextPosition CvComboBoxGetLastPosition(Widget w);
int CvComboBoxGetMaxLength(Widget w);
char *CvComboBoxGetSelection(Widget w);
Boolean CvComboBoxGetSelectionPosition(Widget w, XmTextPosition *left, XmTextPosition *right);
void CvComboBoxInsert(Widget w, XmTextPosition position, char *value);
Boolean CvComboBoxPaste(Widget w);
Boolean CvComboBoxRemove(Widget w);
void CvComboBoxReplace(Widget w, XmTextPosition from, XmTextPosition to, char *value);
void CvComboBoxSetAddMode(Widget w, Boolean state);
void CvComboBoxSetHighlight(Widget w, XmTextPosition left, XmTextPosition right, XmHighlightMode mode);
void CvComboBoxSetInsertionPosition(Widget w, XmTextPosition position);
void CvComboBoxSetMaxLength(Widget w, int max_length);
void CvComboBoxSetSelection(Widget w, XmTextPosition first, XmTextPosition last, Time time);
void CvComboBoxShowPosition(Widget w, XmTextPosition position);

// Whether the drop-down list is shown (a static list always is).
Boolean CvComboBoxListShown(Widget w);
