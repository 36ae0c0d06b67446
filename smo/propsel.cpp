// The property selector. The presentation program registers its callbacks
// but never opens it; the page editor's property fields do.
#include "smo/propsel.h"

#include <Xm/List.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "lib/cvstr.h"
#include "lib/xutil.h"
#include "smo/pagedisp.h"
#include "smo/smo.h"
#include "smo/smoobj.h"
#include "smo/smouid.h"

// Lets the user pick one property word of a class and puts it into a text field. CVObjGetProperty
// drives it: it fetches the dialog when there is none, fills the list for the current class, shows
// the box and waits on pressed. The callbacks run during that wait and report through the file's
// static variables: a class choice refills the list, a list choice sets chosen, and a button sets
// pressed. The widgets array has to be filled by the creation callbacks before the list can be.
int SMO_COMPATMODE = 0;

namespace {

// A tag is also the index into widgets, and a class tag less FIRST_CLASS is the place in
// kClassNames.
constexpr int TAG_OK = 1, TAG_CANCEL = 2, TAG_LIST = 4, TAG_CLASS_MENU = 5, FIRST_CLASS = 6, LAST_CLASS = 32;
constexpr int XMN_KEEP = 60;

// ORDER: menu tags 6 to 32.
const char *const kClassNames[] = {
    "Live Graphic", "Static Graphic", "Push Button", "Picture Push Button", "Arrow Button", "Check Box",
    "Radio Button", "Group Box", "Motif Text", "Motif Scrolled Text", "Live CV Text", "Static CV Text", "Listbox",
    "Timer", "Transparent", "Window", "Movie", "Menu", "Menu Item", "CD", "CD Button", "Wave", "Wave Button",
    "Keyboard", "System", "variable", "Combo Box"};
static_assert(std::size(kClassNames) == LAST_CLASS - FIRST_CLASS + 1);

Widget dialog = nullptr;
Widget widgets[LAST_CLASS + 1];
std::string last_class = "Live Graphic";
std::string chosen;
// Stays -1 while no button has answered; the wait in CVObjGetProperty watches it.
volatile int pressed = -1;

// A null client gives 0, a tag that none of the callbacks acts on.
int tag_of(XtPointer client) { return client ? *static_cast<int *>(client) : 0; }

// The window manager's close cancels, as Escape does through the Cancel
// button.
void closed(Widget, XtPointer, XtPointer) { pressed = TAG_CANCEL; }

void forget_dialog(Widget, XtPointer, XtPointer) {
  // With these pointers cleared, the next opening fetches a new dialog and CVsetProperties does
  // not touch a destroyed list.
  dialog = nullptr;
  for (Widget &w : widgets) w = nullptr;
}

}  // namespace

// "Push Button" stands at place 2 and so gives 6 + 2 = 8; 0 is free to mean no match.
int CVgetClass(const char *name) {
  if (!name) return 0;
  for (int i = 0; i <= LAST_CLASS - FIRST_CLASS; ++i)
    if (strcmpi(kClassNames[i], name) == 0) return FIRST_CLASS + i;
  return 0;
}

// Each call overwrites the last result. The longest one takes 60 + 5 characters and the
// terminator, 66 of the 68 bytes.
const char *CVaddXMN(const char *text) {
  static char buffer[XMN_KEEP + 8];
  std::snprintf(buffer, sizeof buffer, "%.*s(XmN)", XMN_KEEP, text ? text : "");
  return buffer;
}

std::string CVselectorWord(const char *item) {
  std::string s = item ? item : "";
  // The marker is looked for before the blank, so "a b(XmN)" gives "a b" while "a b" gives "a".
  const auto xmn = s.find("(XmN)");
  if (xmn != std::string::npos) return s.substr(0, xmn);
  const auto blank = s.find(' ');
  return blank == std::string::npos ? s : s.substr(0, blank);
}

std::vector<std::string> CVselectorNames(const char *name) {
  const SmoClass *cls = nullptr, *fallback = nullptr;
  for (int i = 0; i < SMOtotalReg; ++i) {
    const SmoClass &c = SMOreg[i];
    if (!c.name) continue;
    // The first match in registry order wins, and entries without a name are skipped because no
    // class record filled them.
    if (!cls && name && strcmpi(c.tools_label, name) == 0) cls = &c;
    if (!fallback && strcmpi(c.tools_label, "Live Graphic") == 0) fallback = &c;
  }
  if (!cls) cls = fallback;
  std::vector<std::string> names;
  if (!cls) return names;
  for (int i = 0; i < cls->prop_count; ++i) {
    const SmoPropDesc *d = cls->props[i];
    // Bit 0x1 admits a property to the list; bit 0x4 hides it in compatibility mode.
    if (!(d->flags & 0x1)) continue;
    if (SMO_COMPATMODE && (d->flags & 0x4)) continue;
    names.push_back(propINFO[d->prop]->name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void CVsetProperties(const char *name) {
  Widget list = widgets[TAG_LIST];
  if (!list) return;
  XmListDeleteAllItems(list);
  for (const std::string &n : CVselectorNames(name)) {
    XmString s = XmStringCreateLocalized(const_cast<char *>(n.c_str()));
    // Position 0 appends, which keeps the sorted order of the names.
    XmListAddItemUnselected(list, s, 0);
    XmStringFree(s);
  }
}

void ObjectButtons(Widget, XtPointer client, XtPointer) {
  const int tag = tag_of(client);
  if (tag == TAG_OK || tag == TAG_CANCEL) pressed = tag;
}

void ObjectList(Widget w, XtPointer client, XtPointer call) {
  if (tag_of(client) != TAG_LIST) return;
  widgets[TAG_LIST] = w;
  auto *cb = static_cast<XmListCallbackStruct *>(call);
  // The creation call only records the widget; a later call with an item is a selection.
  if (!cb || cb->reason == XmCR_CREATE || !cb->item) return;
  char *text = nullptr;
  if (XmStringGetLtoR(cb->item, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text) && text) {
    chosen = CVselectorWord(text);
    XtFree(text);
  }
}

void ObjectWidCreate(Widget w, XtPointer client, XtPointer) {
  const int tag = tag_of(client);
  if (tag > 0 && tag <= LAST_CLASS) widgets[tag] = w;
}

void ObjectClasses(Widget w, XtPointer client, XtPointer call) {
  const int tag = tag_of(client);
  auto *cb = static_cast<XmAnyCallbackStruct *>(call);
  if (tag == TAG_CLASS_MENU) {
    widgets[TAG_CLASS_MENU] = w;
    return;
  }
  // Creating a menu entry must not count as choosing it, or last_class would change while the menu
  // is being built.
  if (tag < FIRST_CLASS || tag > LAST_CLASS || (cb && cb->reason == XmCR_CREATE)) return;
  last_class = kClassNames[tag - FIRST_CLASS];
  CVsetProperties(last_class.c_str());
}

void CVObjGetProperty(Widget class_field, Widget result_field) {
  if (!SMO_main_widget) return;
  if (!dialog) {
    dialog = SMOfetchWidget(SMO_main_widget, "PSEL_AREA");
    Widget shell = XtParent(dialog);
    trim_motif_popup_decor(shell);
    XtAddCallback(dialog, XmNdestroyCallback, forget_dialog, nullptr);
    CVwaited_box(dialog, closed, nullptr, widgets[TAG_CANCEL]);
  }
  char *typed = class_field ? XmTextFieldGetString(class_field) : nullptr;
  // An unknown or empty class name leaves the class of the last opening in force.
  if (typed && CVgetClass(typed)) last_class = kClassNames[CVgetClass(typed) - FIRST_CLASS];
  XtFree(typed);
  const int tag = CVgetClass(last_class.c_str());
  if (widgets[TAG_CLASS_MENU] && widgets[tag]) XtVaSetValues(widgets[TAG_CLASS_MENU], XmNmenuHistory, widgets[tag], nullptr);
  CVsetProperties(last_class.c_str());
  // Without this, OK with nothing selected would write the word picked in an earlier opening.
  chosen.clear();
  CVcenterOnParent(SMO_main_widget, dialog);
  XtManageChild(dialog);
  // Resets the answer of the previous opening, which would otherwise end the wait at once.
  pressed = -1;
  SMOWaitForFlag(&pressed);
  XtUnmanageChild(dialog);
  if (pressed == TAG_OK && !chosen.empty() && result_field)
    XmTextFieldSetString(result_field, const_cast<char *>(chosen.c_str()));
}
