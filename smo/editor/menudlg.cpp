// The Menu object in the page editor: its editor menu, the "Menu Styles"
// and "Menu Design" dialogs, and the picture button that stands for the
// menu on the page. The dialogs come from the editor's interface file and
// are made once, on first use; the design dialog edits a copy of the menu's
// items (the design model) and only OK replaces the MenuItem objects.
#include <Mrm/MrmPublic.h>
#include <Xm/ArrowB.h>
#include <Xm/ComboBox.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/ScrollBar.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/cvstr.h"
#include "lib/pathfile.h"
#include "lib/pvbridge.h"
#include "lib/xguard.h"
#include "lib/xutil.h"
#include "smo/defclass.h"
#include "smo/editentry.h"
#include "smo/editor/smoedit.h"
#include "smo/menu.h"
#include "smo/page.h"
#include "smo/pagedisp.h"
#include "smo/propif.h"
#include "smo/smocore.h"
#include "smo/smoobj.h"
#include "smo/smouid.h"

namespace {

// Menu positions.
constexpr int MP_COUNT = 8, MP_COPIES = 9, MP_STYLE = 10, MP_WIDGET_NAME = 17;
constexpr int IP_LINK = 13;

// The accelerators a menu item may take.
const char *const kAccelerators[] = {"Ctrl+a", "Ctrl+b", "Ctrl+c", "Ctrl+D", "Ctrl+E",
                                     "Ctrl+F", "Ctrl+G", "Ctrl+H", "Ctrl+I", "Ctrl+J"};

Widget MenuStyleDialog = nullptr, MenuDesignDialog = nullptr, PreviewMenu = nullptr;
// Current row of the design lists, from 1 (one past the nodes: the
// trailing empty row).
int currentListPosition = 1;
int StyleChosen = 0;
// The pop-up flag of the item list: set from the selected menu's style when
// a dialog opens, changed by the style dialog's OK.
bool listPopup = true;
SmoMenuDesign design;
// The Menu object the dialogs were opened for. The editor stays usable
// while they are up, so OK acts on this menu only while it is still on the
// current page, whatever is selected by then.
SmoObject *dialogMenu = nullptr;
// Text fields (name, caption, family name, object data), the accelerator
// drop-down, the attribute toggles and the two lists of the design dialog.
Widget fieldW[4] = {};
Widget acceleratorBox = nullptr;
Widget attributeW[3] = {};
Widget leftList = nullptr, rightList = nullptr, previewForm = nullptr;
// While the dialog loads a row into its fields, their callbacks store
// nothing.
bool loading = false;

bool usable_menu(const SmoObject *obj) {
  return obj && obj->cls->id == SMO_CLASS_MENU && obj->cls->prop_count > MP_WIDGET_NAME;
}

// The menu the dialogs work on, null when it has left the current page.
SmoObject *dialog_menu() {
  if (!dialogMenu || SMOGetObjPos(dialogMenu, SMOobj, SMOtotalObjs) < 0) return nullptr;
  return usable_menu(dialogMenu) ? dialogMenu : nullptr;
}

Widget main_window() {
  Widget w = SMOeditUi.slot ? SMOeditUi.slot(SMO_W_MAIN) : nullptr;
  return w ? w : SMOtop_level;
}

Widget child(Widget dialog, const char *name) { return dialog ? XtNameToWidget(dialog, name) : nullptr; }

std::string text_of(Widget w) {
  char *t = XmTextFieldGetString(w);
  std::string s = t ? t : "";
  XtFree(t);
  return s;
}

Widget combo_text(Widget combo) {
  Widget t = nullptr;
  if (combo) XtVaGetValues(combo, XmNtextField, &t, nullptr);
  return t;
}

// Fetches a dialog of the interface file as "mainform" under the main
// window; its callbacks are registered first.
Widget fetch_dialog(const char *name);

void register_names();

// ---- The design lists ----

int rows() { return static_cast<int>(design.nodes.size()) + 1; }

void keep_visible(Widget list, int pos) {
  int top = 1, visible = 1;
  XtVaGetValues(list, XmNtopItemPosition, &top, XmNvisibleItemCount, &visible, nullptr);
  if (pos < top)
    XmListSetPos(list, pos);
  else if (pos >= top + visible)
    XmListSetBottomPos(list, pos);
}

void select_row(int pos) {
  currentListPosition = std::clamp(pos, 1, rows());
  design.current = currentListPosition;
  for (Widget list : {leftList, rightList}) {
    if (!list) continue;
    XmListSelectPos(list, currentListPosition, False);
    keep_visible(list, currentListPosition);
  }
}

void set_items(Widget list, const std::vector<std::string> &texts) {
  if (!list) return;
  XmListDeleteAllItems(list);
  std::vector<XmString> items;
  for (const std::string &t : texts) items.push_back(XmStringCreateLocalized(const_cast<char *>(t.c_str())));
  XmListAddItems(list, items.data(), static_cast<int>(items.size()), 0);
  for (XmString s : items) XmStringFree(s);
}

// One row a node and the trailing empty row, in both lists.
void show_lists() {
  std::vector<std::string> names, captions;
  for (const SmoMenuNode &n : design.nodes) {
    names.push_back(n.name);
    captions.push_back(SMOMenuMarkedCaption(n));
  }
  names.emplace_back("");
  captions.emplace_back("");
  set_items(leftList, names);
  set_items(rightList, captions);
  select_row(currentListPosition);
}

// The design of the menu's items, shown from its first row.
void menuFillDesignLists(SmoObject *menu) {
  SMOMenuDesignFill(&design, menu);
  currentListPosition = 1;
  show_lists();
}

void set_accelerator_text(const std::string &text) {
  if (Widget t = combo_text(acceleratorBox)) XmTextFieldSetString(t, const_cast<char *>(text.c_str()));
}

// The current row into the fields; the trailing row shows empty fields,
// "None", Visible and Enabled set and Checked clear.
void load_fields() {
  const SmoMenuNode blank;
  const SmoMenuNode &n = currentListPosition <= static_cast<int>(design.nodes.size())
                             ? design.nodes[static_cast<std::size_t>(currentListPosition - 1)]
                             : blank;
  loading = true;
  const std::string *texts[] = {&n.name, &n.caption, &n.family, &n.data};
  for (int i = 0; i < 4; ++i)
    if (fieldW[i]) XmTextFieldSetString(fieldW[i], const_cast<char *>(texts[i]->c_str()));
  set_accelerator_text(n.accelerator.empty() ? "None" : n.accelerator);
  const bool flags[] = {n.visible, n.enabled, n.checked};
  for (int i = 0; i < 3; ++i)
    if (attributeW[i]) XmToggleButtonSetState(attributeW[i], flags[i] ? True : False, False);
  loading = false;
}

// Field 0 name, 1 caption, 2 family name, 3 object data, 4 accelerator:
// stores the text in the current node (the trailing row becomes a new node
// once something is typed there) and shows the lists again.
void store_field(int field, const std::string &text) {
  if (loading || field < 0 || field > 4) return;
  const bool trailing = currentListPosition > static_cast<int>(design.nodes.size());
  if (trailing && (text.empty() || (field == 4 && text == "None"))) return;
  design.current = currentListPosition;
  SmoMenuNode *n = SMOMenuDesignEdit(&design);
  if (!n) return;
  std::string *slots[] = {&n->name, &n->caption, &n->family, &n->data, &n->accelerator};
  if (*slots[field] == text && !trailing) return;
  *slots[field] = text;
  show_lists();
}

// ---- The style dialog ----

void menuStyleCancelCallback(Widget, XtPointer, XtPointer);
void menuCancelButtonCallback(Widget, XtPointer, XtPointer);

void createMenuStyleDialog() {
  if (MenuStyleDialog) return;
  MenuStyleDialog = fetch_dialog("menuStyleDialog");
  // The window manager's close cancels, as Escape does (its Cancel button).
  set_destroy_cb(XtParent(MenuStyleDialog), menuStyleCancelCallback, nullptr);
}

void set_style_toggles(bool popup) {
  XmToggleButtonSetState(child(MenuStyleDialog, "*TopLevelButton"), popup ? False : True, False);
  XmToggleButtonSetState(child(MenuStyleDialog, "*PopupButton"), popup ? True : False, False);
}

// ---- The design dialog ----

// The two lists select and scroll together: a scroll bar's move shows the
// same top row in the other list.
void menuObjIncCallback(Widget, XtPointer client, XtPointer call) {
  auto *other = static_cast<Widget>(client);
  const auto *cb = static_cast<XmScrollBarCallbackStruct *>(call);
  if (!other || !cb) return;
  int top = 1;
  XtVaGetValues(other, XmNtopItemPosition, &top, nullptr);
  if (top != cb->value + 1) XmListSetPos(other, cb->value + 1);
}

void tie_scrolling(Widget from, Widget to) {
  Widget bar = nullptr;
  XtVaGetValues(XtParent(from), XmNverticalScrollBar, &bar, nullptr);
  if (!bar) return;
  for (const char *cb : {XmNvalueChangedCallback, XmNdragCallback, XmNincrementCallback, XmNdecrementCallback,
                         XmNpageIncrementCallback, XmNpageDecrementCallback, XmNtoTopCallback,
                         XmNtoBottomCallback})
    XtAddCallback(bar, cb, menuObjIncCallback, to);
}

void CreateSideBySideScrolledLists() {
  leftList = child(MenuDesignDialog, "*menuDesignLeftList");
  rightList = child(MenuDesignDialog, "*menuDesignRightList");
  if (leftList && rightList) {
    tie_scrolling(leftList, rightList);
    tie_scrolling(rightList, leftList);
  }
}

void populateAcceleratorList() {
  if (!acceleratorBox) return;
  for (const char *a : kAccelerators) {
    XmString s = XmStringCreateLocalized(const_cast<char *>(a));
    XmComboBoxAddItem(acceleratorBox, s, 0, False);
    XmStringFree(s);
  }
}

// Tab in a text field stores it like a finished edit.
void TabProc(Widget w, XEvent *, String *, Cardinal *) {
  for (int i = 0; i < 4; ++i)
    if (fieldW[i] == w) store_field(i, text_of(w));
}

void createMenuDesignDialog() {
  if (MenuDesignDialog) return;
  static XtActionsRec actions[] = {{const_cast<char *>("TabProc"), TabProc}};
  XtAppAddActions(XtWidgetToApplicationContext(main_window()), actions, 1);
  MenuDesignDialog = fetch_dialog("menuDesignDialog");
  set_destroy_cb(XtParent(MenuDesignDialog), menuCancelButtonCallback, nullptr);
  const char *fields[] = {"*nameField", "*captionField", "*familyField", "*dataField"};
  for (int i = 0; i < 4; ++i) fieldW[i] = child(MenuDesignDialog, fields[i]);
  acceleratorBox = child(MenuDesignDialog, "*acceleratorBox");
  const char *toggles[] = {"*Visible", "*Enabled", "*Checked"};
  for (int i = 0; i < 3; ++i) attributeW[i] = child(MenuDesignDialog, toggles[i]);
  previewForm = child(MenuDesignDialog, "*PreviewForm");
  CreateSideBySideScrolledLists();
  populateAcceleratorList();
}

// Its cascade buttons can be dragged with the middle button: a drop taken
// late asks the dragged widget for its value, so it goes only once that
// transfer is over.
void destroy_preview() {
  if (PreviewMenu) {
    XtUnmanageChild(PreviewMenu);
    CVdestroy_after_pastes(PreviewMenu);
  }
  PreviewMenu = nullptr;
}

void show_centred(Widget dialog) {
  XtManageChild(dialog);
  CVcenterOnParent(main_window(), dialog);
}

// ---- Callbacks of the interface file ----

void menuStyleOKCallback(Widget, XtPointer, XtPointer) {
  StyleChosen = 1;
  listPopup = XmToggleButtonGetState(child(MenuStyleDialog, "*PopupButton")) == True;
  if (SmoObject *menu = dialog_menu()) {
    SMOsetPropValue(menu, MP_STYLE, listPopup ? "Popup" : "TopLevel");
    SMOmodified = 1;
    SMOsaveCurrentPage();
  }
  XtUnmanageChild(MenuStyleDialog);
}

void menuStyleCancelCallback(Widget, XtPointer, XtPointer) {
  set_style_toggles(listPopup);
  XtUnmanageChild(MenuStyleDialog);
}

int code_of(XtPointer client) { return client ? *static_cast<int *>(client) : 0; }

void menuDataCallback(Widget w, XtPointer client, XtPointer) { store_field(code_of(client), text_of(w)); }

void menuDropDownListCallback(Widget w, XtPointer, XtPointer call) {
  const auto *cb = static_cast<XmComboBoxCallbackStruct *>(call);
  std::string text;
  if (cb && cb->item_or_text) {
    char *t = static_cast<char *>(XmStringUnparse(cb->item_or_text, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT,
                                                  nullptr, 0, XmOUTPUT_ALL));
    text = t ? t : "";
    XtFree(t);
  } else if (Widget t = combo_text(w)) {
    text = text_of(t);
  }
  if (text.empty()) text = "None";
  store_field(4, text);
}

void menuObjButPressCallback(Widget, XtPointer, XtPointer call) {
  const auto *cb = static_cast<XmListCallbackStruct *>(call);
  if (!cb) return;
  select_row(cb->item_position);
  load_fields();
}

void menuAttributeCallback(Widget w, XtPointer client, XtPointer) {
  if (loading || currentListPosition > static_cast<int>(design.nodes.size())) return;
  SmoMenuNode &n = design.nodes[static_cast<std::size_t>(currentListPosition - 1)];
  const bool on = XmToggleButtonGetState(w) == True;
  switch (code_of(client)) {
    case 0: n.visible = on; break;
    case 1: n.enabled = on; break;
    default: n.checked = on; break;
  }
}

void insertCallback(Widget, XtPointer, XtPointer) {
  design.current = currentListPosition;
  SMOMenuDesignInsert(&design);
  currentListPosition = design.current;
  show_lists();
  load_fields();
}

void deleteCallback(Widget, XtPointer, XtPointer) {
  design.current = currentListPosition;
  if (!SMOMenuDesignDelete(&design)) return;
  show_lists();
  load_fields();
}

void adjustNestingCallback(Widget, XtPointer client, XtPointer) {
  static const SmoMenuArrow arrows[] = {SMO_ARROW_UP, SMO_ARROW_LEFT, SMO_ARROW_RIGHT, SMO_ARROW_DOWN};
  const int code = code_of(client);
  if (code < 0 || code > 3) return;
  design.current = currentListPosition;
  if (!SMOMenuDesignArrow(&design, arrows[code])) return;
  currentListPosition = design.current;
  show_lists();
}

void buildMenuCallback(Widget, XtPointer, XtPointer) {
  destroy_preview();
  SmoObject *menu = dialog_menu();
  if (!menu || !previewForm) return;
  std::vector<MenuPreviewItem> items;
  for (const SmoMenuNode &n : design.nodes)
    items.push_back({SMOMenuMarkedCaption(n), n.accelerator, n.visible, n.enabled, n.checked});
  PreviewMenu = SMOMenuBuildPreview(previewForm, menu, items, listPopup);
  if (PreviewMenu && !listPopup) XtManageChild(PreviewMenu);
}

void menuCancelButtonCallback(Widget, XtPointer, XtPointer) {
  XtUnmanageChild(MenuDesignDialog);
  destroy_preview();
}

void menuOKButtonCallback(Widget, XtPointer, XtPointer) {
  // A field being edited counts as finished.
  for (int i = 0; i < 4; ++i)
    if (fieldW[i]) store_field(i, text_of(fieldW[i]));
  SmoObject *menu = dialog_menu();
  if (!menu) {
    menuCancelButtonCallback(nullptr, nullptr, nullptr);
    return;
  }
  if (!SMOMenuDesignApply(menu, design.nodes)) return;   // message 66 given; the dialog stays
  menuCancelButtonCallback(nullptr, nullptr, nullptr);
}

void register_names() {
  static bool done = false;
  if (done) return;
  done = true;
  static MrmRegisterArg names[] = {
      {const_cast<char *>("menuStyleOKCallback"), reinterpret_cast<XtPointer>(menuStyleOKCallback)},
      {const_cast<char *>("menuStyleCancelCallback"), reinterpret_cast<XtPointer>(menuStyleCancelCallback)},
      {const_cast<char *>("menuDataCallback"), reinterpret_cast<XtPointer>(menuDataCallback)},
      {const_cast<char *>("menuDropDownListCallback"), reinterpret_cast<XtPointer>(menuDropDownListCallback)},
      {const_cast<char *>("menuObjButPressCallback"), reinterpret_cast<XtPointer>(menuObjButPressCallback)},
      {const_cast<char *>("menuAttributeCallback"), reinterpret_cast<XtPointer>(menuAttributeCallback)},
      {const_cast<char *>("insertCallback"), reinterpret_cast<XtPointer>(insertCallback)},
      {const_cast<char *>("deleteCallback"), reinterpret_cast<XtPointer>(deleteCallback)},
      {const_cast<char *>("adjustNestingCallback"), reinterpret_cast<XtPointer>(adjustNestingCallback)},
      {const_cast<char *>("buildMenuCallback"), reinterpret_cast<XtPointer>(buildMenuCallback)},
      {const_cast<char *>("menuCancelButtonCallback"), reinterpret_cast<XtPointer>(menuCancelButtonCallback)},
      {const_cast<char *>("menuOKButtonCallback"), reinterpret_cast<XtPointer>(menuOKButtonCallback)},
  };
  MrmRegisterNames(names, XtNumber(names));
}

Widget fetch_dialog(const char *name) {
  register_names();
  SMOopenHierarchy();
  Widget w = nullptr;
  MrmType type;
  if (MrmFetchWidgetOverride(SMOhierarchy, const_cast<char *>(name), main_window(), const_cast<char *>("mainform"),
                             nullptr, 0, &w, &type) != MrmSUCCESS) {
    std::fprintf(stderr, "\nFatal error: Cannot fetch widget %s.\n", name);
    std::exit(1);
  }
  return w;
}

// The menu's items are in place when as many MenuItem objects as its count
// says stand right before it.
bool SMOMenuItemsInPlace(SmoObject *menu) {
  const int n = std::atoi(SMOvalText(menu, MP_COUNT) ? SMOvalText(menu, MP_COUNT) : "");
  return n <= 0 || static_cast<int>(SMOMenuFindItems(menu).size()) == n;
}

// New MenuItem objects from the copies the menu keeps, inserted right
// before it in the current list, each created and linked to the menu.
void items_from_copies(Widget parent, SmoObject *menu) {
  const SmoPropValue *v = menu->values[MP_COPIES];
  if (!v->data || v->size < sizeof(SmoObject *)) return;
  const std::size_t n = v->size / sizeof(SmoObject *);
  std::vector<SmoObject *> copies(static_cast<SmoObject *const *>(v->data),
                                  static_cast<SmoObject *const *>(v->data) + n);
  if (SMOGetObjPos(menu, SMOobj, SMOtotalObjs) < 0) return;
  for (SmoObject *copy : copies) {
    if (!copy || copy->cls->id != SMO_CLASS_MENUITEM) continue;
    SmoObject *item = SMOcopyObject(copy);
    if (!item) continue;
    auto **grown = static_cast<SmoObject **>(
        std::realloc(SMOobj, static_cast<std::size_t>(SMOtotalObjs + 1) * sizeof(SmoObject *)));
    if (!grown) {
      SMOremoveObjData(item);
      SMOfreeRecord(item);
      SMOoutOfMemory();
    }
    SMOobj = grown;
    const int at = SMOGetObjPos(menu, SMOobj, SMOtotalObjs);
    std::memmove(SMOobj + at + 1, SMOobj + at, static_cast<std::size_t>(SMOtotalObjs - at) * sizeof(SmoObject *));
    SMOobj[at] = item;
    ++SMOtotalObjs;
    item->parent = parent;
    item->window = item->cls->Create ? item->cls->Create(parent, item) : 0;
    if (!item->window) {
      SMOremoveObjData(item);
      SMOobj = SMODeleteObject(SMOobj, item, &SMOtotalObjs);
      continue;
    }
    if (IP_LINK < item->cls->prop_count) {
      SmoPropValue *link = item->values[IP_LINK];
      if (link->text != item->cls->props[IP_LINK]->def) std::free(link->text);
      link->text = SMOMenuLinkCell(menu);
    }
  }
}

}  // namespace

int SMOMenuOBJMenu(SmoObject *obj, int choice, void *) {
  if (SMO_RUNTIME || !usable_menu(obj)) return 0;
  const bool popup = strcmpi(SMOvalText(obj, MP_STYLE) ? SMOvalText(obj, MP_STYLE) : "", "TopLevel") != 0;
  switch (choice) {
    case 1:
      dialogMenu = obj;
      createMenuStyleDialog();
      listPopup = popup;
      set_style_toggles(popup);
      show_centred(MenuStyleDialog);
      return 1;
    case 2:
      dialogMenu = obj;
      createMenuDesignDialog();
      listPopup = popup;
      destroy_preview();
      menuFillDesignLists(obj);
      load_fields();
      show_centred(MenuDesignDialog);
      return 1;
    case 3:
      SMOdisplayBlockStyle(obj);
      return 1;
    default:
      return 0;
  }
}

Window SMOMenuEditCreate(Widget parent, SmoObject *obj) {
  if (!parent || !obj) return 0;
  if (!SMOMenuItemsInPlace(obj)) items_from_copies(parent, obj);
  const char *wname = SMOvalText(obj, MP_WIDGET_NAME);
  if (!wname || !*wname || !SMOisGiven(wname)) wname = "SMOMenuObject";
  std::string path = cv_var_get(PK_SYSTEM) ? cv_var_get(PK_SYSTEM) : "";
  path += "/smocolorpcx/smomenu.pcx";
  Display *display = XtDisplay(parent);
  PixRec *picture = CVPvFileToPixmap(display, DefaultGC(display, DefaultScreen(display)), path.c_str(), 1);
  Arg args[4];
  Cardinal n = 0;
  XtSetArg(args[n], XmNx, obj->x); ++n;
  XtSetArg(args[n], XmNy, obj->y); ++n;
  if (picture && picture->pixmap) {
    XtSetArg(args[n], XmNlabelType, XmPIXMAP); ++n;
    XtSetArg(args[n], XmNlabelPixmap, picture->pixmap); ++n;
  }
  Widget w = XtCreateWidget(wname, xmPushButtonWidgetClass, parent, args, n);
  if (!w) return 0;
  obj->widgets[0] = w;
  obj->parent = parent;
  SMOsetDefObjEventHandlers(obj);
  XtRealizeWidget(w);
  // Sized to the picture: the button's own size is kept.
  SMOgetObjGeometry(obj);
  return XtWindow(w);
}
