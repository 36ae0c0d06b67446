// The editor's user-interface library: the widget table, the status line,
// locking the controls around a modal dialog, the page controls and the
// page-name dialog, the Tools and property menus built from the class
// registry, the property list with the font dialog, building an object
// from a dragged box, the full-screen view with the main shell's shown and
// iconic state, and the start-up of the object part in editing mode.
#include <Mrm/MrmPublic.h>
#include <Xm/CascadeB.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "lib/cvstr.h"
#include "lib/fontsel.h"
#include "lib/xutil.h"
#include "smo/editentry.h"
#include "smo/editor/smoedit.h"
#include "smo/groups.h"
#include "smo/page.h"
#include "smo/pagedisp.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/smoevents.h"
#include "smo/smoobj.h"
#include "smo/smotags.h"
#include "smo/smouid.h"
#include "smo/smovalid.h"

Widget SMOwidgets[SMO_WIDGET_SLOTS];
Widget SMOmain_widget = nullptr;
Widget SMOpage_widget = nullptr, SMOgoto_widget = nullptr, SMOgrid_widget = nullptr, SMOimport_widget = nullptr;
int SMOAppLocked = 0;
int WyseHijackedEditMenu = 0;
int SMOwmVisible = 0;
int SMOwmLower = 0;
char SMOtitle[1024] = "untitled";

namespace {

constexpr int MSG_PAGE_NAME_EXISTS = 43;
constexpr int PAGE_NAME_KEEP = 49;           // a page name typed in the dialog keeps this much
constexpr int TAG_OBJECT_NAME = 4097;
constexpr int STATIC_GRAPHIC_AREA_POS = 5;   // the area property of a static graphic
constexpr int STATIC_TEXT_AREA_POS = 2;      // the area property of a static rich text

// The controls whose sensitivity a lock saves and clears.
constexpr int kLockSlots[] = {SMO_W_MENUBAR, SMO_W_RB_PREV, SMO_W_RB_NEXT, SMO_W_RB_GOTO, SMO_W_RB_PAGEMNT,
                              SMO_W_RB_NEWPAGE, SMO_W_RB_TOOLS, SMO_W_RB_ALIGN, SMO_W_RB_ORDER, SMO_W_RB_CUT,
                              SMO_W_RB_COPY, SMO_W_RB_PASTE, SMO_W_RB_FULLSCR, SMO_W_RB_HIDE, SMO_W_RB_GRID};
Boolean locked_sense[std::size(kLockSlots)];

// A value as the status line shows it: one not set shows nothing.
const char *shown(const char *value) { return value && strcmpi(value, "CVNOTSET") != 0 ? value : ""; }

void set_field(int slot, const char *text) {
  if (Widget w = SMOwidgets[slot]) XmTextFieldSetString(w, const_cast<char *>(text ? text : ""));
}

void sense(int slot, bool on) {
  if (SMOwidgets[slot]) XtSetSensitive(SMOwidgets[slot], on ? True : False);
}

// ---- Page-name dialog ----
Widget page_name_dialog = nullptr;
int page_name_mode = SMO_PN_NEW;
// Opened from the page dialog the editor is locked already; the page dialog
// then keeps the lock when this one closes.
bool page_name_locked = false;

Widget pn_child(const char *name) {
  return page_name_dialog ? XtNameToWidget(page_name_dialog, name) : nullptr;
}

void close_page_name() {
  if (page_name_dialog) XtUnmanageChild(page_name_dialog);
  if (page_name_locked) SMOlockApp(0);
  page_name_locked = false;
}

bool name_in_use(const char *name, int except) {
  for (int i = 0; i < SMOtotalPags; ++i)
    if (i != except && strcmpi(SMOpag[i].name, name) == 0) {
      SMOmessage(MSG_PAGE_NAME_EXISTS, SMOpag[i].name);
      return true;
    }
  return false;
}

// Takes the typed name; from_return is set when Return in the field
// confirmed it. 1 when the dialog may close.
int take_page_name(bool from_return) {
  Widget text = pn_child("*SMO_PN_TXT");
  char *typed = text ? XmTextFieldGetString(text) : nullptr;
  std::string name = typed ? typed : "";
  XtFree(typed);
  if (name.empty()) return 0;
  if (name.size() > PAGE_NAME_KEEP) name.resize(PAGE_NAME_KEEP);
  const int current = SMOpage;
  switch (page_name_mode) {
    case SMO_PN_RENAME:
      if (name_in_use(name.c_str(), current)) return 0;
      std::snprintf(SMOcurrPage, sizeof SMOcurrPage, "%s", name.c_str());
      std::snprintf(SMOpag[current].name, sizeof SMOpag[current].name, "%s", name.c_str());
      SMOmodified = 1;
      SMOupdateStatus(SMOcurrPage, nullptr, nullptr, nullptr, nullptr);
      if (from_return && SMOtotalObjs > 0 && SMOobj[0]->cls->prop_count > 1) SMOchangeVal(SMOobj[0], 1, SMOcurrPage, 1);
      break;
    case SMO_PN_COPY:
      if (name_in_use(name.c_str(), -1)) return 0;
      if (!SMOCreateNewPage(SMOdisplay, name.c_str())) return 0;
      if (!SMOCopyPage(current, SMOtotalPags - 1)) {
        // The empty new page stays; show it as it is.
        SMORefreshPage(SMOpage);
      }
      break;
    default:
      if (name_in_use(name.c_str(), -1)) return 0;
      if (!SMOCreateNewPage(SMOdisplay, name.c_str())) return 0;
      SMORefreshPage(SMOpage);
      break;
  }
  SMOreset_page_sense();
  if (SMOpage_widget && XtIsManaged(SMOpage_widget)) SMOloadPages(SMOwidgets[SMO_W_PAGE_LIST]);
  return 1;
}

// ---- Menus whose entries follow the registry and the selection ----
// Their entries are changed in place and never destroyed while the editor
// runs: a menu pane of Motif's keeps the entry that last had its focus, and
// forgets it when the entry goes only for its other children, not for its
// menu entries; posted again from its cascade, the pane then reaches the
// freed entry. An entry not needed now is unmanaged, and taken again when
// one is.

// What choosing an entry does: the class of a tool, the code of a property
// menu's entry.
std::map<Widget, long> entry_code;

void forget_entry(Widget w, XtPointer, XtPointer) { entry_code.erase(w); }

void set_label(Widget w, XmString label) {
  XmString now = nullptr;
  XtVaGetValues(w, XmNlabelString, &now, nullptr);
  if (!now || !XmStringCompare(now, label)) XtVaSetValues(w, XmNlabelString, label, nullptr);
  XmStringFree(now);
}

void set_label(Widget w, const char *label) {
  XmString s = XmStringCreateLocalized(const_cast<char *>(label));
  set_label(w, s);
  XmStringFree(s);
}

// A push button of a menu pane whose choice runs `cb` with its code.
Widget new_entry(Widget pane, XtCallbackProc cb) {
  Widget b = XtVaCreateWidget("PushButton", xmPushButtonWidgetClass, pane, nullptr);
  XtAddCallback(b, XmNactivateCallback, cb, nullptr);
  XtAddCallback(b, XmNdestroyCallback, forget_entry, nullptr);
  return b;
}

long code_of(Widget w) {
  const auto it = entry_code.find(w);
  return it == entry_code.end() ? 0 : it->second;
}

// Shows these entries of a pane, in this order, and hides the pane's
// others (not destroyed: see above).
void show_only(Widget pane, const std::vector<Widget> &shown) {
  WidgetList kids = nullptr;
  Cardinal n = 0;
  XtVaGetValues(pane, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
  std::vector<Widget> hide;
  for (Cardinal i = 0; i < n; ++i)
    if (XtIsManaged(kids[i]) && std::find(shown.begin(), shown.end(), kids[i]) == shown.end()) hide.push_back(kids[i]);
  if (!hide.empty()) XtUnmanageChildren(hide.data(), static_cast<Cardinal>(hide.size()));
  // In the pane's order: an entry made later than one it precedes is moved.
  for (std::size_t i = 0; i < shown.size(); ++i) {
    short at = 0;
    XtVaGetValues(shown[i], XmNpositionIndex, &at, nullptr);
    if (i > 0) {
      short before = 0;
      XtVaGetValues(shown[i - 1], XmNpositionIndex, &before, nullptr);
      if (at < before) XtVaSetValues(shown[i], XmNpositionIndex, XmLAST_POSITION, nullptr);
    }
  }
  std::vector<Widget> show;
  for (Widget w : shown)
    if (!XtIsManaged(w)) show.push_back(w);
  if (!show.empty()) XtManageChildren(show.data(), static_cast<Cardinal>(show.size()));
}

// ---- Tools menu ----
struct ToolGroup {
  std::string label;
  std::vector<int> classes;
};
constexpr int MAX_TOOL_GROUPS = 50;

// The Tools menu of the menu bar or the ribbon's pop-up: per group label
// met, the push button of a group of one class and the cascade (with its
// pane and entries) of a group of several, each made when first needed.
struct ToolsMenu {
  Widget pane = nullptr;
  struct Group {
    std::string label;
    Widget button = nullptr, cascade = nullptr, sub = nullptr;
    std::vector<Widget> entries;
  };
  std::vector<Group> groups;
};
ToolsMenu tools_bar, tools_pop;

// The core, window, menu-item, unknown and system classes are no tools:
// their objects exist by other means.
bool never_a_tool(int id) {
  return id == SMO_CLASS_CORE || id == SMO_CLASS_WINDOW || id == SMO_CLASS_MENUITEM || id == SMO_CLASS_UNKNOWN ||
         id == SMO_CLASS_SYSTEM;
}

std::vector<ToolGroup> tool_groups() {
  std::vector<ToolGroup> groups;
  for (int id = 0; id < SMOtotalReg; ++id) {
    const SmoClass &c = SMOreg[id];
    if (!c.name || never_a_tool(id)) continue;
    if (SMO_COMPATMODE && c.hide) continue;
    const char *label = c.group_label[0] ? c.group_label : c.tools_label;
    auto it = std::find_if(groups.begin(), groups.end(),
                           [&](const ToolGroup &g) { return strcmpi(g.label.c_str(), label) == 0; });
    if (it == groups.end()) {
      if (static_cast<int>(groups.size()) >= MAX_TOOL_GROUPS) continue;
      groups.push_back({label, {}});
      it = groups.end() - 1;
    }
    it->classes.push_back(id);
  }
  std::sort(groups.begin(), groups.end(),
            [](const ToolGroup &a, const ToolGroup &b) { return strcmpi(a.label.c_str(), b.label.c_str()) < 0; });
  return groups;
}

void tool_chosen(Widget w, XtPointer, XtPointer call) {
  SMOtools(w, reinterpret_cast<XtPointer>(code_of(w)), call);
}

const char *tool_label(int id) { return SMOreg[id].tools_label[0] ? SMOreg[id].tools_label : SMOreg[id].name; }

// Fills a Tools menu with the tool groups: a cascade for a group of several
// classes, a push button for a class of its own.
void fill_tools(ToolsMenu &m) {
  std::vector<Widget> shown;
  for (const ToolGroup &g : tool_groups()) {
    auto it = std::find_if(m.groups.begin(), m.groups.end(),
                           [&](const ToolsMenu::Group &r) { return strcmpi(r.label.c_str(), g.label.c_str()) == 0; });
    if (it == m.groups.end()) {
      m.groups.push_back({g.label, nullptr, nullptr, nullptr, {}});
      it = m.groups.end() - 1;
    }
    ToolsMenu::Group &r = *it;
    if (g.classes.size() == 1) {
      if (!r.button) r.button = new_entry(m.pane, tool_chosen);
      entry_code[r.button] = g.classes[0];
      set_label(r.button, tool_label(g.classes[0]));
      shown.push_back(r.button);
      continue;
    }
    if (!r.cascade) {
      r.sub = XmCreatePulldownMenu(m.pane, const_cast<char *>("menu_pane"), nullptr, 0);
      r.cascade = XtVaCreateWidget("CascadeButton", xmCascadeButtonWidgetClass, m.pane, XmNsubMenuId, r.sub, nullptr);
    }
    set_label(r.cascade, g.label.c_str());
    std::vector<Widget> entries;
    for (std::size_t k = 0; k < g.classes.size(); ++k) {
      if (k == r.entries.size()) r.entries.push_back(new_entry(r.sub, tool_chosen));
      entry_code[r.entries[k]] = g.classes[k];
      set_label(r.entries[k], tool_label(g.classes[k]));
      entries.push_back(r.entries[k]);
    }
    show_only(r.sub, entries);
    shown.push_back(r.cascade);
  }
  show_only(m.pane, shown);
}

// ---- Property menus ----
// The object whose properties the menus and the property list show: the
// core pseudo-object stands in for a multiple selection, whose listed
// objects it passes every change on to.
SmoObject *prop_object() {
  if (SMOMultiselected() >= 2) return SMOcore;
  if (SMOselect > 0 && SMOselect < SMOtotalObjs) return SMOobj[SMOselect];
  return SMOcore;
}

// The menu states of an object's class (code 105); 0 without the operation.
int menu_state(SmoObject *obj) { return obj && obj->cls->GetState ? obj->cls->GetState(obj, 105) : 0; }

// An entry whose flag byte is 0, shares a bit with the class's state or,
// outside compatibility mode, has bit 0x8, is offered.
bool offered(int flag, int state) { return flag == 0 || (flag & state) != 0 || (!SMO_COMPATMODE && (flag & 0x8)); }

// The menu entry that opens the property list rather than a class entry.
constexpr long kPropListChoice = -1;

// A property menu (the menu bar's or the page's pop-up): the entries made
// so far for a class's own choices, and the entry of the property list,
// made once and kept last.
struct PropMenu {
  Widget pane = nullptr;
  std::vector<Widget> entries;
  Widget list_entry = nullptr;
};
PropMenu props_bar, props_pop;

void prop_chosen(Widget w, XtPointer, XtPointer call) {
  SMOpropM(w, reinterpret_cast<XtPointer>(code_of(w)), call);
}

// The class's own menu entries that its state offers, then the entry of
// the property list.
void fill_props(PropMenu &m, const SmoClass *cls, SmoObject *obj) {
  std::vector<Widget> shown;
  if (cls) {
    const int state = menu_state(obj);
    for (int i = 0; i < cls->menu_count; ++i) {
      if (!cls->menu_labels || !cls->menu_labels[i]) continue;
      if (cls->menu_flags && !offered(cls->menu_flags[i], state)) continue;
      if (shown.size() == m.entries.size()) m.entries.push_back(new_entry(m.pane, prop_chosen));
      Widget b = m.entries[shown.size()];
      entry_code[b] = i + 1;
      set_label(b, cls->menu_labels[i]);
      shown.push_back(b);
    }
    if (!m.list_entry) {
      m.list_entry = new_entry(m.pane, prop_chosen);
      entry_code[m.list_entry] = kPropListChoice;
      set_label(m.list_entry, "Properties...");
    }
    shown.push_back(m.list_entry);
  }
  show_only(m.pane, shown);
}

// ---- Property list ----
// The object the list shows, the class position of each of its rows, and
// whether the list or the font dialog took the editor's lock.
SmoObject *plist_obj = nullptr;
std::vector<int> plist_rows;
bool plist_locked = false, font_locked = false;

void plist_close();
void plist_wm_close(Widget, XtPointer, XtPointer) { plist_close(); }

Widget plist_dialog() {
  Widget dialog = SMOwidgets[SMO_W_PROPLIST];
  if (dialog) return dialog;
  static MrmRegisterArg names[] = {
      {const_cast<char *>("SMOpropListSelect"), reinterpret_cast<XtPointer>(SMOpropListSelect)},
      {const_cast<char *>("SMOpropListButtons"), reinterpret_cast<XtPointer>(SMOpropListButtons)},
  };
  MrmRegisterNames(names, XtNumber(names));
  dialog = SMOfetchWidget(SMOmain_widget, "SMO_PROPLIST");
  // Closed through the window manager it must give the editor back as
  // its Close button does.
  if (dialog) SMOtrapWMdelete(dialog, plist_wm_close, nullptr);
  return dialog;
}

void set_list(Widget list, const std::vector<std::string> &items) {
  if (!list) return;
  XmListDeleteAllItems(list);
  for (const std::string &t : items) {
    XmString s = XmStringCreateLocalized(const_cast<char *>(t.c_str()));
    XmListAddItemUnselected(list, s, 0);
    XmStringFree(s);
  }
}

bool font_property(SmoObject *obj, int index) {
  return obj && index >= 0 && index < obj->cls->prop_count && SMOinfo(obj, index)->tag == TAG_FONT;
}

// Shows the chosen property: its value, and the words it may take.
void plist_show(int index) {
  SmoObject *obj = plist_obj;
  SMOcurrProp = index;
  const bool ok = obj && index >= 0 && index < obj->cls->prop_count;
  const char *value = ok ? SMOvalText(obj, index) : nullptr;
  set_field(SMO_W_PL_VALUE, value && strcmpi(value, "CVNOTSET") != 0 ? value : "");
  std::vector<std::string> words;
  if (ok) {
    const SmoPropDesc *d = obj->cls->props[index];
    const SmoPropInfo *info = SMOinfo(obj, index);
    if (info->type == 1) words = {"True", "False"};
    char *text = nullptr;
    for (int k = 0; k < d->value_count && d->value_labels; ++k)
      if (XmStringGetLtoR(d->value_labels[k], const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text)) {
        words.emplace_back(text);
        XtFree(text);
      }
  }
  set_list(SMOwidgets[SMO_W_PL_WORDS], words);
  sense(SMO_W_PL_FONT, font_property(obj, index));
}

void plist_close() {
  if (Widget dialog = SMOwidgets[SMO_W_PROPLIST]) XtUnmanageChild(dialog);
  plist_obj = nullptr;
  if (plist_locked) SMOlockApp(0);
  plist_locked = false;
}

// The font dialog's own lock ends with it.
void font_unlock() {
  if (font_locked) SMOlockApp(0);
  font_locked = false;
}

// ---- Full-screen view ----
bool full_screen_on = false;

void move_handlers(Widget from, Widget to) {
  if (from) {
    XtRemoveEventHandler(from, ButtonPressMask | ButtonReleaseMask, False, SMOmouseClicks, nullptr);
    XtRemoveEventHandler(from, PointerMotionMask, False, SMOmouseMove, nullptr);
  }
  if (to) {
    XtAddEventHandler(to, ButtonPressMask | ButtonReleaseMask, False, SMOmouseClicks, nullptr);
    XtAddEventHandler(to, PointerMotionMask, False, SMOmouseMove, nullptr);
  }
}

void full_screen_close(Widget, XtPointer, XtPointer) {
  if (full_screen_on) SMOfull_screen();
}

// ---- Hooks the page operations and the editing operations reach ----
void hook_status(const char *page) { SMOupdateStatus(page, nullptr, nullptr, nullptr, nullptr); }
Widget hook_page_area() { return full_screen_on ? SMOwidgets[SMO_W_FULLDRAW] : SMOwidgets[SMO_W_PAGE_AREA]; }
void hook_grid() { SMOdisplay_grid(SMOgrid_widthI, SMOgrid_heightI, SMOshow_grid); }
Widget hook_slot(int n) {
  if (n == SMO_W_PAGE_AREA) return hook_page_area();
  return n > 0 && n < SMO_WIDGET_SLOTS ? SMOwidgets[n] : nullptr;
}
void hook_object_status(SmoObject *obj) {
  if (!obj) return;
  SMOupdateNameStatus(obj);
  SMOupdateGeomStatus(obj->x, obj->y, obj->width, obj->height);
  SMOupdateAreaStatus(SMOobjectAreaText(obj));
}
void hook_build(int *box) { SMObuildObject(box); }
int hook_locked() { return SMOAppLocked; }

}  // namespace

// The interface file hands an integer argument over by its address.
void SMOwidget_create(Widget w, XtPointer client, XtPointer) {
  const int slot = client ? *static_cast<int *>(client) : 0;
  if (slot > 0 && slot < SMO_WIDGET_SLOTS) SMOwidgets[slot] = w;
}

// ---- Status line ----

void SMOupdateStatus(const char *page, const char *object, const char *pos, const char *size, const char *area) {
  if (page && *page) set_field(SMO_W_STATUS_PAGE, page);
  if (object && *object) set_field(SMO_W_STATUS_OBJECT, object);
  if (pos && *pos) set_field(SMO_W_STATUS_POS, pos);
  if (size && *size) set_field(SMO_W_STATUS_SIZE, size);
  if (area && *area) set_field(SMO_W_STATUS_AREA, area);
}

void SMOupdateNameStatus(SmoObject *obj) {
  if (!obj) return;
  const int at = SMOLocateInx(obj, TAG_OBJECT_NAME);
  set_field(SMO_W_STATUS_OBJECT, at >= 0 ? shown(obj->values[at]->text) : "");
}

void SMOupdateGeomStatus(int x, int y, int width, int height) {
  SMOupdatePosStatus(x, y);
  char size[40];
  std::snprintf(size, sizeof size, "%4d,%4d", width, height);
  set_field(SMO_W_STATUS_SIZE, size);
}

void SMOupdatePosStatus(int x, int y) {
  char pos[40];
  std::snprintf(pos, sizeof pos, "%4d,%4d", x, y);
  set_field(SMO_W_STATUS_POS, pos);
}

void SMOupdateAreaStatus(const char *area) { set_field(SMO_W_STATUS_AREA, shown(area)); }

void SMOclearObjectStatus() {
  for (int slot : {SMO_W_STATUS_OBJECT, SMO_W_STATUS_POS, SMO_W_STATUS_SIZE, SMO_W_STATUS_AREA}) set_field(slot, "");
}

void SMOstatusNotice(const char *text) { set_field(SMO_W_STATUS_AREA, text); }

// The area text of a selected static object (for the status line).
const char *SMOobjectAreaText(SmoObject *obj) {
  if (!obj) return "";
  int at = -1;
  if (obj->cls->id == SMO_CLASS_STATICGRAPHIC) at = STATIC_GRAPHIC_AREA_POS;
  if (obj->cls->id == SMO_CLASS_STATICTEXT) at = STATIC_TEXT_AREA_POS;
  if (at < 0 || at >= obj->cls->prop_count) return "";
  return shown(obj->values[at]->text);
}

// ---- Locking ----

void SMOlockApp(int on) {
  if (on) {
    if (SMOAppLocked) return;
    for (std::size_t i = 0; i < std::size(kLockSlots); ++i) {
      Widget w = SMOwidgets[kLockSlots[i]];
      locked_sense[i] = w ? XtIsSensitive(w) : False;
      if (w) XtSetSensitive(w, False);
    }
    SMOAppLocked = 1;
    return;
  }
  if (!SMOAppLocked) return;
  for (std::size_t i = 0; i < std::size(kLockSlots); ++i)
    if (Widget w = SMOwidgets[kLockSlots[i]]) XtSetSensitive(w, locked_sense[i]);
  SMOAppLocked = 0;
  SMOreset_page_sense();
}

// ---- Page controls ----

void SMOreset_page_sense() {
  const bool several = SMOtotalPags > 1;
  sense(SMO_W_PAGE_GOTO, several);
  sense(SMO_W_RB_GOTO, several);
  // While a dialog holds the editor the stepping controls stay as they are.
  if (SMOAppLocked) return;
  const bool has_prev = SMOpage > 0, has_next = SMOpage < SMOtotalPags - 1;
  sense(SMO_W_PAGE_PREV, has_prev);
  sense(SMO_W_RB_PREV, has_prev);
  sense(SMO_W_PAGE_NEXT, has_next);
  sense(SMO_W_RB_NEXT, has_next);
}

void SMOpagePrev() {
  if (SMOpage > 0) SMOsetPage(SMOpage - 1);
  SMOreset_page_sense();
}

void SMOpageNext() {
  if (SMOpage < SMOtotalPags - 1) SMOsetPage(SMOpage + 1);
  SMOreset_page_sense();
}

void SMOloadPages(Widget list) {
  if (!list) return;
  XmListDeleteAllItems(list);
  for (int i = 0; i < SMOtotalPags; ++i) {
    XmString s = XmStringCreateLocalized(SMOpag[i].name);
    XmListAddItemUnselected(list, s, 0);
    XmStringFree(s);
  }
  if (SMOtotalPags > 0) {
    XmListSelectPos(list, SMOpage + 1, False);
    XmListSetBottomPos(list, SMOpage + 1);
  }
}

void SMOCreatePageName(Widget parent) {
  if (page_name_dialog) return;
  page_name_dialog = SMOfetchWidget(parent, "SMO_PN_POP");
  SMOwidgets[SMO_W_PN_POP] = page_name_dialog;
  // Closed through the window manager it is cancelled.
  SMOtrapWMdelete(page_name_dialog, [](Widget, XtPointer, XtPointer) { close_page_name(); }, nullptr);
}

void SMOGetPageName(const char *title, int mode) {
  SMOCreatePageName(SMOmain_widget);
  page_name_mode = mode;
  XmString t = XmStringCreateLocalized(const_cast<char *>(title));
  XtVaSetValues(page_name_dialog, XmNdialogTitle, t, nullptr);
  XmStringFree(t);
  if (Widget text = pn_child("*SMO_PN_TXT"))
    XmTextFieldSetString(text, const_cast<char *>(mode == SMO_PN_RENAME ? SMOcurrPage : ""));
  CVcenterOnParent(SMOmain_widget, page_name_dialog);
  page_name_locked = !SMOAppLocked;
  SMOlockApp(1);
  XtManageChild(page_name_dialog);
  if (Widget text = pn_child("*SMO_PN_TXT")) XmProcessTraversal(text, XmTRAVERSE_CURRENT);
}

void SMOgetPageTxt(Widget, XtPointer, XtPointer) {
  if (take_page_name(true)) close_page_name();
}

void SMOgetPageButtons(Widget, XtPointer client, XtPointer) {
  const int button = client ? *static_cast<int *>(client) : 0;
  if (button == 1 && !take_page_name(false)) return;
  close_page_name();
}

// ---- Tools and property menus ----

void SMOupdateToolsMenu() {
  tools_bar.pane = SMOwidgets[SMO_W_TOOLS_PANE];
  if (!tools_bar.pane) return;
  fill_tools(tools_bar);
  if (tools_pop.pane) fill_tools(tools_pop);
}

void SMOtools(Widget, XtPointer client, XtPointer) {
  const int id = static_cast<int>(reinterpret_cast<long>(client));
  if (id < 0 || id >= SMOtotalReg) return;
  SMOUnselectAll();
  SMOcurrTyp = id;
  // The page background's tool is the selection pointer: nothing to draw.
  SMOdrawMode = id > SMO_CLASS_CORE ? 1 : 0;
  char text[SMO_LABEL_SIZE + 16];
  std::snprintf(text, sizeof text, "Tool: %s", SMOreg[id].tools_label[0] ? SMOreg[id].tools_label : SMOreg[id].name);
  SMOstatusNotice(text);
  props_bar.pane = SMOwidgets[SMO_W_PROP_PANE];
  if (props_bar.pane) fill_props(props_bar, &SMOreg[id], prop_object());
}

void SMOpropM(Widget, XtPointer client, XtPointer) {
  const int choice = static_cast<int>(reinterpret_cast<long>(client));
  SmoObject *obj = prop_object();
  if (choice == kPropListChoice) {
    SMOpropList(obj, -1);
    return;
  }
  if (!obj || !obj->cls->OBJMenu) {
    SMOstatusNotice("This property has no editor");
    return;
  }
  obj->cls->OBJMenu(obj, choice, nullptr);
}

void SMOmanagePropPop(int x, int y) {
  SmoObject *obj = prop_object();
  if (!obj) return;
  if (!props_pop.pane)
    props_pop.pane = XmCreatePopupMenu(SMOwidgets[SMO_W_PAGE_AREA], const_cast<char *>("menu_popup"), nullptr, 0);
  Widget prop_popup = props_pop.pane;
  fill_props(props_pop, obj->cls, obj);
  // The menu is posted by the press being handled: with its time, a
  // click leaves the menu up for a choice, as a drag to an entry does.
  XButtonEvent at{};
  at.type = ButtonPress;
  at.display = XtDisplay(prop_popup);
  at.button = Button3;
  at.time = XtLastTimestampProcessed(at.display);
  at.x_root = x;
  at.y_root = y;
  XmMenuPosition(prop_popup, &at);
  XtManageChild(prop_popup);
}

// ---- Property list and font dialog ----

void SMOpropList(SmoObject *obj, int index) {
  if (!obj) return;
  Widget dialog = plist_dialog();
  if (!dialog) return;
  plist_obj = obj;
  plist_rows.clear();
  std::vector<std::string> names;
  const int state = menu_state(obj);
  for (int i = 0; i < obj->cls->prop_count; ++i) {
    if (obj->cls->prop_flags && !offered(obj->cls->prop_flags[i], state)) continue;
    plist_rows.push_back(i);
    names.emplace_back(SMOinfo(obj, i)->name);
  }
  set_list(SMOwidgets[SMO_W_PL_LIST], names);
  const char *name = obj == SMOcore ? nullptr : SMOvalText(obj, SMOLocateInx(obj, TAG_OBJECT_NAME));
  std::string title = std::string("Object: ") + (obj == SMOcore ? "several selected" : obj->cls->name);
  if (name && *name && strcmpi(name, "CVNOTSET") != 0) title += std::string(" \"") + name + "\"";
  if (Widget label = SMOwidgets[SMO_W_PL_OBJECT]) {
    XmString s = XmStringCreateLocalized(const_cast<char *>(title.c_str()));
    XtVaSetValues(label, XmNlabelString, s, nullptr);
    XmStringFree(s);
  }
  const auto row = std::find(plist_rows.begin(), plist_rows.end(), index);
  Widget list = SMOwidgets[SMO_W_PL_LIST];
  if (row != plist_rows.end() && list) {
    const int pos = static_cast<int>(row - plist_rows.begin()) + 1;
    XmListSelectPos(list, pos, False);
    XmListSetPos(list, pos);
    plist_show(index);
  } else {
    plist_show(-1);
  }
  if (!XtIsManaged(dialog)) {
    plist_locked = !SMOAppLocked;
    SMOlockApp(1);
    CVcenterOnParent(SMOmain_widget, dialog);
    XtManageChild(dialog);
  }
}

void SMOpropListSelect(Widget, XtPointer client, XtPointer call) {
  const int which = client ? *static_cast<int *>(client) : 0;
  auto *cb = static_cast<XmListCallbackStruct *>(call);
  if (!cb) return;
  if (which == 1) {
    const int row = cb->item_position - 1;
    if (row >= 0 && row < static_cast<int>(plist_rows.size())) plist_show(plist_rows[static_cast<std::size_t>(row)]);
    return;
  }
  // A word of the property: into the value field.
  char *text = nullptr;
  if (XmStringGetLtoR(cb->item, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text)) {
    set_field(SMO_W_PL_VALUE, text);
    XtFree(text);
  }
}

void SMOpropListButtons(Widget, XtPointer client, XtPointer) {
  const int button = client ? *static_cast<int *>(client) : 0;
  SmoObject *obj = plist_obj;
  if (button == 2) {
    plist_close();
    return;
  }
  if (!obj || SMOcurrProp < 0 || SMOcurrProp >= obj->cls->prop_count) return;
  if (button == 3) {
    if (!font_property(obj, SMOcurrProp)) return;
    font_locked = !SMOAppLocked;
    SMOlockApp(1);
    const char *value = SMOisSet(obj, SMOcurrProp) ? SMOvalText(obj, SMOcurrProp) : nullptr;
    InvokeFontBox(SMOmain_widget, 1, 0, 0, value, SMOfont_apply, SMOfont_dismiss);
    return;
  }
  Widget field = SMOwidgets[SMO_W_PL_VALUE];
  char *typed = field ? XmTextFieldGetString(field) : nullptr;
  const std::string text = typed ? typed : "";
  XtFree(typed);
  // The core object passes each change on to the objects selected now,
  // whatever value it kept from an earlier selection.
  const std::string name = SMOinfo(obj, SMOcurrProp)->name;
  if (SMOchangeVal(obj, SMOcurrProp, text.c_str(), obj == SMOcore ? 1 : 0))
    SMOstatusNotice((name + ": " + text).c_str());
  else
    SMOstatusNotice((name + ": not taken").c_str());
  // A value the property refused is shown as it stands again.
  plist_show(SMOcurrProp);
}

void SMOfont_apply(int ok, const char *, const char *tagged) {
  font_unlock();
  SmoObject *obj = plist_obj ? plist_obj : prop_object();
  if (!ok || !tagged || !obj || !font_property(obj, SMOcurrProp)) return;
  set_field(SMO_W_PL_VALUE, tagged);
  SMOstatusNotice(tagged);
  SMOchangeVal(obj, SMOcurrProp, tagged, obj == SMOcore ? 1 : 0);
}

void SMOfont_dismiss(int, const char *, const char *) {
  if (FontWidgets[0] && XtIsManaged(FontWidgets[0])) XtUnmanageChild(FontWidgets[0]);
  font_unlock();
}

// Pops the Tools menu up at the pointer (the ribbon's Tools button).
void SMOpopTools(XEvent *event) {
  if (!tools_pop.pane) {
    tools_pop.pane = XmCreatePopupMenu(SMOwidgets[SMO_W_PAGE_AREA], const_cast<char *>("menu_popup"), nullptr, 0);
    fill_tools(tools_pop);
  }
  Widget tools_popup = tools_pop.pane;
  if (event && (event->type == ButtonPress || event->type == ButtonRelease))
    XmMenuPosition(tools_popup, &event->xbutton);
  XtManageChild(tools_popup);
}

// ---- Building an object ----

int SMObuildObject(int box[4]) {
  const int id = SMOcurrTyp;
  if (id <= SMO_CLASS_CORE || id >= SMOtotalReg || !SMOreg[id].Create) return 0;
  SMOobj = SMOCreateNewObject(SMOdisplay, SMOobj, &SMOreg[id], &SMOtotalObjs);
  SmoObject *obj = SMOobj[SMOtotalObjs - 1];
  obj->x = std::min(box[0], box[2]);
  obj->y = std::min(box[1], box[3]);
  obj->width = std::abs(box[2] - box[0]);
  obj->height = std::abs(box[3] - box[1]);
  // A new object of a labelled class reads its class's name, not the name
  // of its widget, which the toolkit would show for a label never given.
  const int label = SMOpropTagToIndex(obj, TAG_LABEL);
  if (label >= 0 && !SMOisSet(obj, label) && SMOreg[id].tools_label[0])
    SMOsetPropValue(obj, label, SMOreg[id].tools_label);
  SMOsetDefBlockStyle(obj);
  // The page area is the parent a transparent object captures from.
  obj->parent = hook_page_area();
  const Window w = obj->cls->Create(obj->parent, obj);
  if (!w) {
    SMOobj = SMODeleteObject(SMOobj, obj, &SMOtotalObjs);
    return 0;
  }
  obj->window = w;
  SMOMapObject(obj, 1);
  SMOmodified = 1;
  SMOsaveCurrentPage();
  return 1;
}

// ---- Full-screen view and window-manager state ----

void SMOfull_screen() {
  Widget dialog = SMOwidgets[SMO_W_FULLSCREEN];
  if (!dialog) {
    dialog = SMOfetchWidget(SMOmain_widget, "FullScreen");
    if (!dialog) return;
    // The view covers the display without a frame about it; the window
    // manager's close of it leaves it as the menu does.
    XtVaSetValues(XtParent(dialog), XmNmwmDecorations, 0, nullptr);
    SMOtrapWMdelete(dialog, full_screen_close, nullptr);
  }
  Widget draw = SMOwidgets[SMO_W_FULLDRAW];
  Widget area = SMOwidgets[SMO_W_PAGE_AREA];
  SMOUnselectAll();
  SMOsaveCurrentPage();
  SMOClearPage(0);
  if (!full_screen_on) {
    XtVaSetValues(draw, XmNwidth, SMOmach[2], XmNheight, SMOmach[3], XmNbackground, SMObackPixel, nullptr);
    XtVaSetValues(dialog, XmNx, 0, XmNy, 0, nullptr);
    XtManageChild(dialog);
    move_handlers(area, draw);
    full_screen_on = true;
  } else {
    move_handlers(draw, area);
    XtUnmanageChild(dialog);
    full_screen_on = false;
  }
  // The objects' widgets are made again under the view now shown.
  for (int i = 1; i < SMOtotalObjs; ++i) {
    SMOobj[i]->window = 0;
    SMOobj[i]->handles[0] = 0;
  }
  SMODisplayPage(hook_page_area(), SMOpage);
  hook_grid();
}

int SMOfullScreenShown() { return full_screen_on ? 1 : 0; }

// The main shell is shown while it is mapped; the window manager marks it
// iconic (WM_STATE) when it is turned into an icon, and unmaps it then.
void SMOflagWMiconicState(Widget w, XtPointer, XEvent *event, Boolean *) {
  switch (event->type) {
    case MapNotify:
      SMOwmVisible = 1;
      SMOwmLower = 0;
      break;
    case UnmapNotify:
      SMOwmVisible = 0;
      break;
    case PropertyNotify: {
      Display *d = XtDisplay(w);
      if (event->xproperty.atom != XInternAtom(d, "WM_STATE", False)) break;
      Atom type = 0;
      int format = 0;
      unsigned long n = 0, after = 0;
      unsigned char *data = nullptr;
      if (XGetWindowProperty(d, XtWindow(w), event->xproperty.atom, 0, 2, False, AnyPropertyType, &type, &format, &n,
                             &after, &data) == Success &&
          data && format == 32 && n >= 1)
        SMOwmLower = reinterpret_cast<long *>(data)[0] == IconicState ? 1 : 0;
      if (data) XFree(data);
      if (SMOwmLower) SMOwmVisible = 0;
      break;
    }
    default:
      break;
  }
}

// The tools are menus of the menu bar and the ribbon: there is no tool
// window to hide.
void SMOhideTools() { SMOstatusNotice("Hide Tools: not available in this editor"); }

// ---- Start-up ----

void SMOgetObjects() {
  if (!CVinitSMO(SMOmain_widget)) std::exit(1);
  static const SmoPageEditor hooks = {hook_status, SMOreset_page_sense, hook_page_area};
  SMOsetPageEditor(&hooks);
  SMOeditUi = {hook_slot,          SMOupdateGeomStatus, SMOupdatePosStatus, hook_object_status,
               SMOupdateAreaStatus, SMOclearObjectStatus, hook_build,       SMOmanagePropPop,
               hook_locked,         SMOlockApp,           SMOstatusNotice};
  SMOinstallEditHooks();
  SMOtotalPags = 0;
  SMOCreateNewPage(SMOdisplay, "untitled");
  SMOmodified = 0;
  SMOCreatePageName(SMOmain_widget);
}

void SMOinitMenus() {
  // The Align and Order entries are reached through their cascades, which
  // follow the selection (enable_OCC, enable_Multi) as the ribbon's buttons
  // do; the entries themselves stay sensitive.
  for (int slot : {SMO_W_PAGE_PREV, SMO_W_PAGE_NEXT, SMO_W_PAGE_GOTO, SMO_W_EDIT_PASTE, SMO_W_RB_PASTE, SMO_W_RB_PREV,
                   SMO_W_RB_NEXT, SMO_W_RB_GOTO})
    sense(slot, false);
  enable_OCC(0);
  enable_Multi(0);
  SMOreset_file_sense();
  for (int slot : {SMO_W_STATUS_PAGE, SMO_W_STATUS_OBJECT, SMO_W_STATUS_POS, SMO_W_STATUS_SIZE, SMO_W_STATUS_AREA})
    set_field(slot, "");
  if (Widget area = SMOwidgets[SMO_W_PAGE_AREA]) {
    XtVaSetValues(area, XmNwidth, SMOmach[2], XmNheight, SMOmach[3], nullptr);
    move_handlers(nullptr, area);
  }
  Widget shell = XtParent(SMOmain_widget);
  XtAddEventHandler(shell, StructureNotifyMask | PropertyChangeMask, False, SMOflagWMiconicState, nullptr);
  // Without a window manager the shell was mapped as it was realized.
  XWindowAttributes wa;
  if (XtWindow(shell) && XGetWindowAttributes(XtDisplay(shell), XtWindow(shell), &wa))
    SMOwmVisible = wa.map_state != IsUnmapped ? 1 : 0;
  SMOupdateToolsMenu();
}

void SMOset_main_title(const char *file) {
  std::snprintf(SMOtitle, sizeof SMOtitle, "%s", file ? file : "untitled");
  const std::string title = std::string(SMO_TITLE_PREFIX) + SMOtitle;
  Widget shell = SMOmain_widget ? XtParent(SMOmain_widget) : nullptr;
  if (shell) XtVaSetValues(shell, XmNtitle, title.c_str(), nullptr);
  SMOreset_file_sense();
}

// Save and Delete act on the file named in the title: only a page file that
// was opened or saved has one. Save As stores any pages under a new name.
void SMOreset_file_sense() {
  const bool named = strcmpi(SMOtitle, "untitled") != 0;
  sense(SMO_W_FILE_SAVE, named);
  sense(SMO_W_FILE_DELETE, named);
  sense(SMO_W_FILE_SAVEAS, true);
}
