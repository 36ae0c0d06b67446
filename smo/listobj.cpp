// The list class: a scrolled single-selection list whose items are one text
// property, separated by ";". Selecting an item stores its text and
// position and raises an event; a double click raises another.
#include <Xm/Form.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/cvstr.h"
#include "lib/i18n.h"
#include "lib/xutil.h"
#include "smo/defclass.h"
#include "smo/groups.h"
#include "smo/propif.h"
#include "smo/smocore.h"
#include "smo/smoevents.h"
#include "smo/smotags.h"
#include "smo/smo.h"
#include "smo/smouid.h"
#include "smo/smowidgets.h"
#include "smo/toolkit.h"

// Splits at ";" and drops empty items: "a;;b;" gives "a" and "b" with a count of 2. Null, empty,
// "CVNOTSET" or nothing but separators gives null and a count of 0. The caller releases the result
// with LstFreeList.
char **LstGetList(int *count, const char *text, int sort) {
  *count = 0;
  if (!text || !*text || std::strcmp(text, "CVNOTSET") == 0) return nullptr;
  std::vector<std::string> items;
  for (const char *p = text; *p;) {
    const char *end = std::strchr(p, ';');
    const std::size_t n = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
    if (n) items.emplace_back(p, n);
    p += n;
    if (*p == ';') ++p;
  }
  if (items.empty()) return nullptr;
  auto **out = static_cast<char **>(std::calloc(items.size(), sizeof(char *)));
  if (!out) SMOoutOfMemory();
  for (std::size_t i = 0; i < items.size(); ++i) {
    out[i] = strdup(items[i].c_str());
    if (!out[i]) SMOoutOfMemory();
  }
  // Sorts by byte value, so "Z" comes before "a", although select_named compares without regard to
  // case.
  if (sort) std::qsort(out, items.size(), sizeof(char *), SMOstring_sort);
  *count = static_cast<int>(items.size());
  return out;
}

// Either array may be null, but one that is given must hold `count` entries. The plain strings
// must come from malloc, as those of LstGetList do.
void LstFreeList(char **strings, XmString *compound, int count) {
  if (strings) {
    for (int i = 0; i < count; ++i) std::free(strings[i]);
    std::free(strings);
  }
  if (compound) SMOFreeStringTable(compound, count);
}

// qsort passes pointers to the array elements, hence the extra level of indirection.
int SMOstring_sort(const void *a, const void *b) {
  return std::strcmp(*static_cast<char *const *>(a), *static_cast<char *const *>(b));
}

// Orders compound strings by their text with the same comparison as SMOstring_sort, so sorting in
// LstSetList and sorting in LstGetList agree.
int SMOxmstring_sort(const void *a, const void *b) {
  // SMOgetCS hands out one buffer that its next call replaces.
  const std::string left = SMOgetCS(*static_cast<const XmString *>(a));
  return std::strcmp(left.c_str(), SMOgetCS(*static_cast<const XmString *>(b)));
}

namespace {

// Slot 0 holds the scrolled window and slot 1 the list inside it, as SMOListCreate stores them.
// Callers test the result for null.
Widget list_of(const SmoObject *obj) { return obj->widgets[1]; }

bool sorted(const SmoObject *obj) {
  const char *t = SMOvalText(obj, LST_SORTED);
  return t && strcmpi(t, "True") == 0;
}

// Fills the widget from the properties, so the property has to be stored before the call. Only the
// copy that is shown gets sorted, and the selection is lost. Without a widget or items it returns
// with the widget untouched.
void rebuild_items(SmoObject *obj) {
  Widget list = list_of(obj);
  int count = 0;
  char **items = LstGetList(&count, SMOvalText(obj, LST_ITEMS), sorted(obj));
  if (!list || count == 0) {
    LstFreeList(items, nullptr, count);
    return;
  }
  XmString *cs = SMObuildStringTable(items, count);
  if (!cs) SMOoutOfMemory();
  XmListDeselectAllItems(list);
  XmListDeleteAllItems(list);
  // Motif counts positions from 1 and takes 0 as the end, so entry i goes to position i + 1.
  for (int i = 0; i < count; ++i) XmListAddItemUnselected(list, cs[i], i + 1);
  LstFreeList(items, cs, count);
}

// Selects by text, without regard to case. Names that are not in the list are passed over.
void select_named(SmoObject *obj) {
  Widget list = list_of(obj);
  int chosen_count = 0;
  char **chosen = LstGetList(&chosen_count, SMOvalText(obj, LST_SELECTED), sorted(obj));
  if (!list || chosen_count == 0) {
    LstFreeList(chosen, nullptr, chosen_count);
    return;
  }
  XmListDeselectAllItems(list);
  int count = 0;
  // Read with the same sort setting as the shown list so that indexes line up: with "b;a" sorted,
  // "b" is found at i = 1 and selected at position 2. Passing False keeps the selection callback,
  // and with it LstGetSelection, from running.
  char **items = LstGetList(&count, SMOvalText(obj, LST_ITEMS), sorted(obj));
  for (int k = 0; k < chosen_count; ++k)
    for (int i = 0; i < count; ++i)
      if (strcmpi(items[i], chosen[k]) == 0) XmListSelectPos(list, i + 1, False);
  LstFreeList(items, nullptr, count);
  LstFreeList(chosen, nullptr, chosen_count);
}

// Copies the colour of the widget around the scrolled window. It does nothing until slot 0 is
// filled.
void parent_background(SmoObject *obj) {
  Widget sw = obj->widgets[0];
  if (!sw || !XtParent(sw)) return;
  Pixel bg = 0;
  XtVaGetValues(XtParent(sw), XmNbackground, &bg, nullptr);
  XtVaSetValues(sw, XmNbackground, bg, nullptr);
}

}  // namespace

// Serves both the single-selection and the default-action callback and tells them apart by
// `reason`. Text and position are stored before the event is raised, so a handler reads the new
// selection.
void LstGetSelection(Widget, XtPointer client, XtPointer call) {
  auto *obj = static_cast<SmoObject *>(client);
  const auto *cb = static_cast<XmListCallbackStruct *>(call);
  if (!SMO_RUNTIME || !cb) return;
  SMOsetPropValue(obj, LST_SELECTED, SMOgetCS(cb->item));
  char pos[16];
  std::snprintf(pos, sizeof pos, "%d", cb->item_position);
  SMOsetPropValue(obj, LST_POSITION, pos);
  if (cb->reason == XmCR_DEFAULT_ACTION)
    SMOgenObjEvent(obj, EV_DEFAULT_ACTION, LST_ON_DEFAULT, EV_APP_DEFAULT_ACTION, LST_APP_DEFAULT);
  else
    SMOgenObjEvent(obj, EV_SELECT, LST_ON_SELECT, EV_APP_SELECT, LST_APP_SELECT);
}

// Builds the widgets, stores them in the object, then applies properties, geometry and handlers.
// It returns the scrolled window's X window, or 0 for a negative size or a failed creation.
Window SMOListCreate(Widget parent, SmoObject *obj) {
  if (obj->width < 0 || obj->height < 0) return 0;
  // Exactly enough for the seven fixed arguments below and the optional foreground; one more
  // argument needs a larger array.
  Arg args[8];
  Cardinal n = 0;
  const char *fg = SMOvalText(obj, LST_FOREGROUND);
  if (fg && strcmpi(fg, "CVNOTSET") != 0) {
    XtSetArg(args[n], XmNforeground, SMOXmPropValue(obj, LST_FOREGROUND)); ++n;
  }
  XtSetArg(args[n], XmNx, obj->x); ++n;
  XtSetArg(args[n], XmNy, obj->y); ++n;
  XtSetArg(args[n], XmNwidth, obj->width); ++n;
  XtSetArg(args[n], XmNheight, obj->height); ++n;
  // Keeps the width fixed when an item is wider than the list; the list is then scrolled sideways
  // instead of growing.
  XtSetArg(args[n], XmNlistSizePolicy, XmCONSTANT); ++n;
  XtSetArg(args[n], XmNselectionPolicy, XmSINGLE_SELECT); ++n;
  XtSetArg(args[n], XmNmappedWhenManaged, False); ++n;
  int count = 0;
  char **items = LstGetList(&count, SMOvalText(obj, LST_ITEMS), sorted(obj));
  XmString *cs = count ? SMObuildStringTable(items, count) : nullptr;
  if (count && !cs) SMOoutOfMemory();
  const char *name = SMOvalText(obj, LST_NAME);
  if (!name || !*name || strcmpi(name, "CVNOTSET") == 0) name = "SMOlist_box";
  Widget list = XmCreateScrolledList(parent, const_cast<char *>(name), args, n);
  if (!list) {
    LstFreeList(items, cs, count);
    return 0;
  }
  for (int i = 0; i < count; ++i) XmListAddItemUnselected(list, cs[i], i + 1);
  // Motif returns the inner list, and the scrolled window is its parent. Both slots are filled
  // before the calls below that take only the object, since parent_background and rebuild_items
  // find their widgets there.
  obj->widgets[0] = XtParent(list);
  obj->widgets[1] = list;
  XtManageChild(list);
  SMOsetXmNProps(obj);
  if (SMO_RUNTIME) XmAddTabGroup(list);
  // The X window exists only once the widget is realized; XtWindow further down would give 0
  // without this.
  XtRealizeWidget(obj->widgets[0]);
  SMOsetObjGeometry(obj);
  SMOgetObjGeometry(obj);
  SMOsetDefObjEventHandlers(obj);
  // Outside run time no selection callbacks are attached, so a click in the editor changes no
  // property and raises no list event.
  if (SMO_RUNTIME) {
    XtAddCallback(list, XmNsingleSelectionCallback, LstGetSelection, reinterpret_cast<XtPointer>(obj));
    XtAddCallback(list, XmNdefaultActionCallback, LstGetSelection, reinterpret_cast<XtPointer>(obj));
  }
  parent_background(obj);
  if (SMO_RUNTIME) SMOSetObjCursor(obj);
  // The list widget keeps its own copies of the items, so the table can go while the widget lives
  // on.
  LstFreeList(items, cs, count);
  obj->window = XtWindow(obj->widgets[0]);
  // A new list shows its items from the top, none selected.
  rebuild_items(obj);
  return obj->window;
}

// Code 2 tells that the property at `index` has changed; other codes and indexes out of range go
// to the default routine. The choice is made by tag, and the new value is read back from the
// object.
int SMOListOBJValue(SmoObject *obj, int code, int index, SmoObject *other) {
  if (code != 2 || index < 0 || index >= obj->cls->prop_count) return SMOdefaultOBJValue(obj, code, index, other);
  Widget list = list_of(obj);
  const int tag = SMOinfo(obj, index)->tag;
  switch (tag) {
    case TAG_BACKGROUND:
    case TAG_FOREGROUND: {
      SMOdefaultPropChange(obj, tag, index);
      const int bg = SMOpropTagToIndex(obj, TAG_BACKGROUND);
      // The default handling runs first; an unset background then follows the parent again.
      if (!SMOisSet(obj, bg)) parent_background(obj);
      rebuild_items(obj);
      break;
    }
    case TAG_FOCUS:
      SMOsetObjectFocusProp(obj, list, SMOisOn(obj, index));
      break;
    case TAG_ITEMS:
    case TAG_SORTED:
      rebuild_items(obj);
      break;
    case TAG_SELECTED_ITEMS:
      select_named(obj);
      break;
    case TAG_SELECTED_POSITION: {
      const char *t = SMOvalText(obj, index);
      // Text that is not a number, such as "CVNOTSET", reads as 0 and selects nothing, since
      // positions start at 1.
      const int pos = t ? std::atoi(t) : 0;
      if (list && pos > 0) {
        // False suppresses the callback, so this does not store the selected text. The next call
        // scrolls until the item is the last visible line.
        XmListSelectPos(list, pos, False);
        XmListSetBottomPos(list, pos);
      }
      break;
    }
    case TAG_VISIBLE:
      SMOSetVisible(obj, SMOisOn(obj, index));
      break;
    default:
      SMOdefaultPropChange(obj, tag, index);
      break;
  }
  SMOsetObjGeometry(obj);
  return 1;
}

// Code 1 opens the item dialog and reports 0 when there is no parent widget to build it on.
int SMOListOBJMenu(SmoObject *obj, int code, void *data) {
  switch (code) {
    case 1:
      return SMOListDialog(obj, "sym_k_Listbox_Data") ? 1 : 0;
    case 2:
      SMOdisplayBlockStyle(obj);
      return 1;
    default:
      return SMOdefaultOBJMenu(obj, code, data);
  }
}

// ---- The editor's item-list dialog ----------------------------------------------

Widget SMOlist = nullptr;
// Made once by SMOListDialog along with the dialog and reused for each later object.
Widget SMOlist_txt = nullptr;

namespace {

Widget dialog_list = nullptr;
// The object being edited, borrowed and null once OK or cancel has closed the dialog. OK looks it
// up among the page's objects before using it.
SmoObject *dialog_obj = nullptr;

// Compares pointers without following them, so an object that has left the page simply gives -1.
int page_index(const SmoObject *obj) {
  for (int i = 0; i < SMOtotalObjs; ++i)
    if (SMOobj[i] == obj) return i;
  return -1;
}

// Gives 0 for no selection, which cannot be mistaken for an entry as positions start at 1. The
// position array belongs to the caller, and XtFree accepts the null left when nothing is selected.
int selected_in_dialog() {
  int *pos = nullptr, n = 0;
  int first = 0;
  if (XmListGetSelectedPos(dialog_list, &pos, &n) && n > 0) first = pos[0];
  XtFree(reinterpret_cast<char *>(pos));
  return first;
}

}  // namespace

// One callback for the buttons, Return in the text field and the closing of the window; the client
// data carries the action code. Edits stay in the dialog's own list until OK hands them to the
// object.
void SMOlist_calls(Widget, XtPointer client, XtPointer) {
  switch (static_cast<int>(reinterpret_cast<std::intptr_t>(client))) {
    case LST_DIALOG_ADD: {
      char *text = XmTextFieldGetString(SMOlist_txt);
      if (text && *text) {
        // After the selected entry, or at the end when none is selected.
        XmString item = XmStringCreateLocalized(text);
        const int after = selected_in_dialog();
        // With entry 2 selected the new one goes to position 3; with none selected, 0 appends it.
        XmListAddItemUnselected(dialog_list, item, after ? after + 1 : 0);
        XmStringFree(item);
        XmTextFieldSetString(SMOlist_txt, const_cast<char *>(""));
      }
      XtFree(text);
      break;
    }
    case LST_DIALOG_DELETE: {
      const int pos = selected_in_dialog();
      if (pos) XmListDeletePos(dialog_list, pos);
      break;
    }
    case LST_DIALOG_CLEAR:
      XmListDeleteAllItems(dialog_list);
      break;
    case LST_DIALOG_OK: {
      XmStringTable items = nullptr;
      int count = 0;
      XtVaGetValues(dialog_list, XmNitems, &items, XmNitemCount, &count, nullptr);
      // The list's own table is not ours to sort: a copy goes to the object.
      std::vector<XmString> copy;
      for (int i = 0; i < count; ++i) copy.push_back(XmStringCopy(items[i]));
      const int index = page_index(dialog_obj);
      if (index >= 0) LstSetList(index, copy.empty() ? nullptr : copy.data(), count);
      // Sorting only moves the pointers within the array, so each copy is still freed exactly
      // once.
      for (XmString s : copy) XmStringFree(s);
      dialog_obj = nullptr;
      XtUnmanageChild(SMOlist);
      break;
    }
    // Nothing was written to the object yet, so closing is enough to drop the edits.
    default:   // cancel
      dialog_obj = nullptr;
      XtUnmanageChild(SMOlist);
      break;
  }
}

// Builds the dialog on the first call and only refills it later. It returns as soon as the dialog
// is shown; the outcome arrives through SMOlist_calls. Calling it for another object while it is
// open replaces the entries and the target.
Widget SMOListDialog(SmoObject *obj, const char *title_label) {
  if (!SMOlist) {
    Widget parent = SMO_main_widget ? SMO_main_widget : SMOtop_level;
    if (!parent) return nullptr;
    Arg args[1];
    // By default a button press would close a form dialog. With this off, Add, Delete and Clear
    // leave it open, and OK and cancel unmanage it themselves.
    XtSetArg(args[0], XmNautoUnmanage, False);
    SMOlist = XmCreateFormDialog(parent, const_cast<char *>("SMOlist"), args, 1);
    // The form is built from the bottom up, because each attachment names a widget that must
    // already exist: the button row, the text field above it, then the list in the space left.
    Widget buttons = XtVaCreateManagedWidget("buttons", xmRowColumnWidgetClass, SMOlist, XmNorientation, XmHORIZONTAL,
                                             XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                             XmNbottomAttachment, XmATTACH_FORM, nullptr);
    const char *const names[] = {"Add", "Delete", "Clear", "Cancel", "OK"};
    // Paired with `names` by position, so the two arrays must be changed together.
    const int codes[] = {LST_DIALOG_ADD, LST_DIALOG_DELETE, LST_DIALOG_CLEAR, LST_DIALOG_CANCEL, LST_DIALOG_OK};
    for (int i = 0; i < 5; ++i) {
      Widget b = XtVaCreateManagedWidget(names[i], xmPushButtonWidgetClass, buttons, nullptr);
      XtAddCallback(b, XmNactivateCallback, SMOlist_calls, reinterpret_cast<XtPointer>(static_cast<std::intptr_t>(codes[i])));
      // Escape and the window manager's close cancel as the button does.
      if (codes[i] == LST_DIALOG_CANCEL) XtVaSetValues(SMOlist, XmNcancelButton, b, nullptr);
    }
    set_destroy_cb(XtParent(SMOlist), SMOlist_calls,
                   reinterpret_cast<XtPointer>(static_cast<std::intptr_t>(LST_DIALOG_CANCEL)));
    SMOlist_txt = XtVaCreateManagedWidget("SMOlist_txt", xmTextFieldWidgetClass, SMOlist, XmNleftAttachment,
                                          XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment,
                                          XmATTACH_WIDGET, XmNbottomWidget, buttons, nullptr);
    XtAddCallback(SMOlist_txt, XmNactivateCallback, SMOlist_calls, reinterpret_cast<XtPointer>(static_cast<std::intptr_t>(LST_DIALOG_ADD)));
    Arg la[2];
    XtSetArg(la[0], XmNselectionPolicy, XmSINGLE_SELECT);
    XtSetArg(la[1], XmNvisibleItemCount, 10);
    dialog_list = XmCreateScrolledList(SMOlist, const_cast<char *>("list"), la, 2);
    XtVaSetValues(XtParent(dialog_list), XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                  XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget,
                  SMOlist_txt, nullptr);
    XtManageChild(dialog_list);
  }
  dialog_obj = obj;
  // The title is the label of the object's kind; its symbol when the label
  // file lacks it.
  char label[128] = "";
  if (!SMOhierarchy || !LabelSymtoText(SMOhierarchy, title_label, label, sizeof label) || !label[0])
    std::snprintf(label, sizeof label, "%s", title_label);
  XmString title = XmStringCreateLocalized(label);
  XtVaSetValues(SMOlist, XmNdialogTitle, title, nullptr);
  XmStringFree(title);
  XmListDeleteAllItems(dialog_list);
  // Found by tag and not by the list's own positions, so another class with an items property can
  // use the dialog. A missing property gives an empty list.
  const int items_prop = SMOpropTagToIndex(obj, TAG_ITEMS);
  const int sorted_prop = SMOpropTagToIndex(obj, TAG_SORTED);
  int count = 0;
  char **items = LstGetList(&count, items_prop >= 0 ? SMOvalText(obj, items_prop) : nullptr,
                            sorted_prop >= 0 && SMOisOn(obj, sorted_prop));
  for (int i = 0; i < count; ++i) {
    XmString s = XmStringCreateLocalized(items[i]);
    XmListAddItemUnselected(dialog_list, s, 0);
    XmStringFree(s);
  }
  LstFreeList(items, nullptr, count);
  XmTextFieldSetString(SMOlist_txt, const_cast<char *>(""));
  XtManageChild(SMOlist);
  return SMOlist;
}

// Stores the entries as the object's item text, each followed by ";": "a" and "b" become "a;b;",
// and LstGetList ignores the last separator. When the object is sorted, the caller's array itself
// is reordered.
void LstSetList(int index, XmString *items, int count) {
  if (index < 0 || index >= SMOtotalObjs) return;
  SmoObject *obj = SMOobj[index];
  const int sorted_prop = SMOpropTagToIndex(obj, TAG_SORTED);
  if (items && count > 1 && SMOisOn(obj, sorted_prop))
    std::qsort(items, static_cast<std::size_t>(count), sizeof(XmString), SMOxmstring_sort);
  std::string text;
  // Copied into a string at once because the next SMOgetCS call replaces its buffer.
  for (int i = 0; i < count; ++i) text += std::string(SMOgetCS(items[i])) + ";";
  const int items_prop = SMOpropTagToIndex(obj, TAG_ITEMS);
  // No entries means an unset property, not an empty text.
  if (text.empty())
    SMOunsetPropValue(obj, items_prop);
  else
    SMOsetPropValue(obj, items_prop, text.c_str());
  // Slot 1 is known to be a list only for this class. Setting the table directly also empties the
  // widget when there are no entries, a case in which rebuild_items leaves it alone.
  if (obj->cls->id == SMO_CLASS_LIST && list_of(obj))
    XtVaSetValues(list_of(obj), XmNitems, items, XmNitemCount, count, nullptr);
  SMOsetObjGeometry(obj);
  SMOmodified = 1;
}

// Sets the null slots explicitly, so nothing the class record held there before remains.
void SMOListRegister(SmoClass *cls) {
  cls->OBJMenu = SMOListOBJMenu;
  cls->OBJValue = SMOListOBJValue;
  cls->Create = SMOListCreate;
  cls->PropGet = nullptr;
  cls->StateChange = nullptr;
  cls->GetState = nullptr;
}
