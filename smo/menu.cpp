// Menu and MenuItem objects. The Menu builds every entry at once from its
// items; an item keeps its entry's widget, so that later changes of the
// item (sensitivity, visibility) act on the entry. Choosing an entry raises
// DefaultAction on the MenuItem object.
#include "smo/menu.h"

#include <X11/IntrinsicP.h>
#include <Xm/CascadeB.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <Xm/ToggleB.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "icons/runwin.h"
#include "lib/cvstr.h"
#include "lib/xutil.h"
#include "smo/defclass.h"
#include "smo/objlist.h"
#include "smo/page.h"
#include "smo/pagedisp.h"
#include "smo/propif.h"
#include "smo/smocore.h"
#include "smo/smoevents.h"
#include "smo/smotags.h"

namespace {

// Menu positions.
constexpr int MP_AT_POINTER = 0;
constexpr int MP_COUNT = 8;
constexpr int MP_COPIES = 9;
constexpr int MP_STYLE = 10;
constexpr int MP_DATA = 12;
constexpr int MP_VISIBLE = 16;
constexpr int MP_WIDGET_NAME = 17;
constexpr int MENU_POSITIONS = 18;
// MenuItem positions.
constexpr int IP_ACCELERATOR = 0;
constexpr int IP_CAPTION = 3;
constexpr int IP_CHECKED = 4;
constexpr int IP_ENABLED = 5;
constexpr int IP_RAISE = 6;
constexpr int IP_FAMILY = 8;
constexpr int IP_LEVEL = 9;
constexpr int IP_NAME = 10;
constexpr int IP_DATA = 11;
constexpr int IP_LINK = 13;
constexpr int IP_VISIBLE = 14;
constexpr int ITEM_POSITIONS = 15;

struct MenuItemNode {
  std::string name;
  std::string marked_caption;   // as many ">" as the level, a blank, the caption
  std::string family, data;     // empty when unset
  std::string accelerator;
  bool visible, enabled, checked;
  SmoObject *item;
};

struct MenuItemList {
  std::vector<MenuItemNode> nodes;
  bool popup = true;
};
// The list of the last menu built.
MenuItemList itemList;

struct MenuItemCbData {
  std::string name, data;
  SmoObject *menu, *item;
};

bool is_menu(const SmoObject *o) { return o && o->cls && o->cls->id == SMO_CLASS_MENU && o->cls->prop_count >= MENU_POSITIONS; }
bool is_item(const SmoObject *o) {
  return o && o->cls && o->cls->id == SMO_CLASS_MENUITEM && o->cls->prop_count >= ITEM_POSITIONS;
}

const char *text_at(const SmoObject *o, int pos) {
  const char *t = SMOvalText(o, pos);
  return t ? t : "";
}

bool is_popup(const SmoObject *menu) { return strcmpi(text_at(menu, MP_STYLE), "TopLevel") != 0; }

int item_count(const SmoObject *menu) { return std::atoi(text_at(menu, MP_COUNT)); }

struct ObjectList {
  SmoObject **objects = nullptr;
  int count = 0;
};

bool holds(const ObjectList &list, const SmoObject *obj) {
  for (int i = 0; list.objects && i < list.count; ++i)
    if (list.objects[i] == obj) return true;
  return false;
}

// The list that holds the object: the current list first, then the other
// lists that own objects (the run windows' at run time, the pages in the
// editor). A menu and its items always share one list, so every search
// stays inside the list of the object it starts from. The page table is
// not searched at run time: its row is only another name for a window's
// list, and it may still name an array that the window has since grown,
// shrunk or freed.
ObjectList holding_list(const SmoObject *obj) {
  const ObjectList current{SMOobj, SMOtotalObjs};
  if (!obj || holds(current, obj)) return current;
  if (SMO_RUNTIME) {
    for (int w = 0; w < MAX_RUN_WINDOWS; ++w) {
      ObjectList list;
      list.objects = CVGetWindowObjLst(w, &list.count);
      if (list.objects != SMOobj && holds(list, obj)) return list;
    }
  } else {
    for (int row = 0; row < SMOtotalPags && row < SMO_MAX_PAGES; ++row) {
      const ObjectList list{SMOpag[row].objects, SMOpag[row].count};
      if (list.objects != SMOobj && holds(list, obj)) return list;
    }
  }
  return {};
}

// The menu an item's link cell names, or null. The cell is only trusted to
// name a menu of the item's own list: a page file can hold any text there,
// and a menu deleted on its own is gone.
SmoObject *linked_menu(const SmoObject *item) {
  const SmoPropValue *v = item->values[IP_LINK];
  if (!v->text || v->text == item->cls->props[IP_LINK]->def) return nullptr;
  if (malloc_usable_size(v->text) < sizeof(SmoObject *)) return nullptr;
  SmoObject *menu = nullptr;
  std::memcpy(&menu, v->text, sizeof menu);
  const ObjectList list = holding_list(item);
  return holds(list, menu) && is_menu(menu) ? menu : nullptr;
}

// Whatever the link holds goes (a copy's cell is a cut copy of the bytes).
void drop_link(SmoObject *item) {
  if (item->values[IP_LINK]->text && item->values[IP_LINK]->text != item->cls->props[IP_LINK]->def)
    SMOunsetPropValue(item, IP_LINK);
}

int marks(const std::string &marked) {
  int n = 0;
  while (n < static_cast<int>(marked.size()) && marked[static_cast<std::size_t>(n)] == '>') ++n;
  return n;
}

void build_item_list(SmoObject *menu) {
  itemList = MenuItemList{};
  itemList.popup = is_popup(menu);
  for (SmoObject *item : SMOMenuFindItems(menu)) {
    MenuItemNode node;
    node.name = text_at(item, IP_NAME);
    const int level = std::max(0, std::atoi(text_at(item, IP_LEVEL)));
    node.marked_caption = std::string(static_cast<std::size_t>(level), '>') + " " + text_at(item, IP_CAPTION);
    if (SMOisSet(item, IP_FAMILY)) node.family = text_at(item, IP_FAMILY);
    if (SMOisSet(item, IP_DATA)) node.data = text_at(item, IP_DATA);
    node.accelerator = text_at(item, IP_ACCELERATOR);
    node.visible = SMOisOn(item, IP_VISIBLE);
    node.enabled = SMOisOn(item, IP_ENABLED);
    node.checked = SMOisOn(item, IP_CHECKED);
    node.item = item;
    itemList.nodes.push_back(std::move(node));
  }
}

void free_cb_data(Widget, XtPointer client, XtPointer) { delete static_cast<MenuItemCbData *>(client); }

void menuItemPressedCallback(Widget, XtPointer client, XtPointer) {
  if (!SMO_RUNTIME) return;
  auto *cb = static_cast<MenuItemCbData *>(client);
  if (SMOisOn(cb->item, IP_RAISE)) {
    CV_ObjEvent(cb->item, EV_DEFAULT_ACTION, IP_RAISE);
    CVTimerEnd(SMOobjDisplay(cb->item), 0);
  }
  if (is_popup(cb->menu)) SMOsetPropValue(cb->menu, MP_VISIBLE, "False");
}

WidgetClass class_of(MenuKind kind) {
  switch (kind) {
    case MENU_CASCADE: return xmCascadeButtonWidgetClass;
    case MENU_TOGGLE: return xmToggleButtonWidgetClass;
    case MENU_SEPARATOR: return xmSeparatorWidgetClass;
    default: return xmPushButtonWidgetClass;
  }
}

// One entry of the menu or of a pull-down.
Widget make_entry(SmoObject *menu, Widget parent, const MenuItemNode &node, MenuKind kind, bool top) {
  const std::size_t blank = node.marked_caption.find(' ');
  const MenuCaption cap = menuParseCaption(node.marked_caption.c_str() + (blank == std::string::npos ? 0 : blank + 1));
  Arg args[8];
  Cardinal n = 0;
  XmString label = XmStringCreateLocalized(const_cast<char *>(cap.label.c_str()));
  XmString accel_text = nullptr;
  XtSetArg(args[n], XmNlabelString, label); ++n;
  if (cap.mnemonic) {
    XtSetArg(args[n], XmNmnemonic, static_cast<KeySym>(static_cast<unsigned char>(cap.mnemonic))); ++n;
  }
  XtSetArg(args[n], XmNsensitive, node.enabled ? True : False); ++n;
  std::string accelerator;
  if (!top) {
    if (!cap.accelerator_text.empty()) {
      accel_text = XmStringCreateLocalized(const_cast<char *>(cap.accelerator_text.c_str()));
      XtSetArg(args[n], XmNacceleratorText, accel_text); ++n;
    }
    if (strcmpi(node.accelerator.c_str(), "None") != 0) {
      accelerator = menuGetAccelerator(node.accelerator.c_str());
      XtSetArg(args[n], XmNaccelerator, accelerator.c_str()); ++n;
    }
  }
  const char *name = kind == MENU_SEPARATOR ? "separator" : "button";
  Widget w = XtCreateWidget(name, class_of(kind), parent, args, n);
  XmStringFree(label);
  if (accel_text) XmStringFree(accel_text);
  if (SMO_RUNTIME) {
    node.item->widgets[0] = w;
    const bool callback = kind == MENU_PUSH || kind == MENU_TOGGLE || (kind == MENU_CASCADE && !top);
    if (callback) {
      auto *cb = new MenuItemCbData{node.name, text_at(menu, MP_DATA), menu, node.item};
      XtAddCallback(w, kind == MENU_TOGGLE ? XmNvalueChangedCallback : XmNactivateCallback,
                    menuItemPressedCallback, cb);
      XtAddCallback(w, XmNdestroyCallback, free_cb_data, cb);
    }
  }
  if (top && cap.help) XtVaSetValues(parent, XmNmenuHelpWidget, w, nullptr);
  SMOsetXmNPropsOnWidget(w, menu);
  if (node.visible) XtManageChild(w);
  return w;
}

namespace {

// Where a new menu bar of the parent goes: at the top, below the bars the
// page's other top-level menus have made there, so that none covers another.
Position bars_bottom(Widget parent) {
  WidgetList children = nullptr;
  Cardinal count = 0;
  XtVaGetValues(parent, XmNchildren, &children, XmNnumChildren, &count, nullptr);
  int bottom = 0;
  for (Cardinal i = 0; i < count; ++i) {
    Widget c = children[i];
    // Bars of a page being cleared are still children until the end of the
    // dispatch that destroys them.
    if (c->core.being_destroyed || !XmIsRowColumn(c)) continue;
    unsigned char type = 0;
    Position y = 0;
    Dimension height = 0, border = 0;
    XtVaGetValues(c, XmNrowColumnType, &type, XmNy, &y, XmNheight, &height, XmNborderWidth, &border, nullptr);
    if (type == XmMENU_BAR) bottom = std::max(bottom, y + height + 2 * border);
  }
  return static_cast<Position>(std::min(bottom, 0x7fff));
}

}  // namespace

Widget buildMenu(Widget parent, SmoObject *menu) {
  if (itemList.nodes.empty()) return nullptr;
  std::vector<MenuShapeItem> shape_items;
  for (const MenuItemNode &node : itemList.nodes) {
    const std::size_t blank = node.marked_caption.find(' ');
    shape_items.push_back({marks(node.marked_caption),
                           blank != std::string::npos && node.marked_caption.compare(blank + 1, 1, "-") == 0,
                           node.checked});
  }
  const std::vector<MenuShapeEntry> shape = SMOMenuShape(shape_items, itemList.popup);
  // A widget name is whatever text the property has; only no text at all
  // falls back.
  const char *wname = text_at(menu, MP_WIDGET_NAME);
  if (!*wname) wname = "SMOMenuObject";
  Widget bar;
  if (!itemList.popup) {
    Dimension width = 0;
    XtVaGetValues(parent, XmNwidth, &width, nullptr);
    Arg args[5];
    Cardinal n = 0;
    XtSetArg(args[n], XmNx, 0); ++n;
    XtSetArg(args[n], XmNy, bars_bottom(parent)); ++n;
    XtSetArg(args[n], XmNwidth, width); ++n;
    XtSetArg(args[n], XmNresizeWidth, False); ++n;
    XtSetArg(args[n], XmNresizeHeight, True); ++n;
    bar = XmCreateSimpleMenuBar(parent, const_cast<char *>(wname), args, n);
  } else {
    Arg args[1];
    XtSetArg(args[0], XmNpopupEnabled, XmPOPUP_AUTOMATIC);
    Widget holder = SMO_RUNTIME && XtParent(parent) ? XtParent(parent) : parent;
    bar = XmCreatePopupMenu(holder, const_cast<char *>(wname), args, 1);
  }
  if (!bar) return nullptr;
  SMOsetXmNPropsOnWidget(bar, menu);
  // Entries in item order; a cascade's pull-down is made when its first
  // entry is.
  std::vector<Widget> entries(shape.size(), nullptr), pulldowns(shape.size(), nullptr);
  for (std::size_t i = 0; i < shape.size(); ++i) {
    Widget holder = bar;
    const int up = shape[i].parent;
    if (up >= 0) {
      const std::size_t u = static_cast<std::size_t>(up);
      if (!pulldowns[u]) {
        pulldowns[u] = XmCreatePulldownMenu(up >= 0 && shape[u].parent >= 0
                                                ? pulldowns[static_cast<std::size_t>(shape[u].parent)]
                                                : bar,
                                            const_cast<char *>("pulldown menu"), nullptr, 0);
        XtVaSetValues(entries[u], XmNsubMenuId, pulldowns[u], nullptr);
      }
      holder = pulldowns[u];
    }
    entries[i] = make_entry(menu, holder, itemList.nodes[i], shape[i].kind, up < 0);
  }
  if (itemList.popup) SMOsetPropValue(menu, MP_VISIBLE, "False");
  if (SMO_RUNTIME && !itemList.popup) {
    if (SMOisOn(menu, MP_VISIBLE))
      XtManageChild(bar);
    else
      XtRealizeWidget(bar);
  }
  return bar;
}

void free_item_copies(SmoObject *menu) {
  SmoPropValue *v = menu->values[MP_COPIES];
  if (v->size && v->data) {
    const std::size_t n = v->size / sizeof(SmoObject *);
    auto **copies = static_cast<SmoObject **>(v->data);
    // The copies belong to no list: each record goes on its own (deleting
    // from a list of one keeps the record in the editor).
    for (std::size_t i = 0; i < n; ++i) {
      if (!copies[i]) continue;
      SMOremoveObjData(copies[i]);
      SMOfreeRecord(copies[i]);
    }
    std::free(v->data);
  }
  v->data = nullptr;
  v->size = 0;
}

// Items whose link cell names this menu forget it: the menu is going.
void unlink_items(SmoObject *menu, const ObjectList &list) {
  for (int i = 0; list.objects && i < list.count; ++i) {
    SmoObject *o = list.objects[i];
    if (!is_item(o) || !o->values[IP_LINK]->text || o->values[IP_LINK]->text == o->cls->props[IP_LINK]->def) continue;
    if (malloc_usable_size(o->values[IP_LINK]->text) < sizeof(SmoObject *)) continue;
    SmoObject *named = nullptr;
    std::memcpy(&named, o->values[IP_LINK]->text, sizeof named);
    if (named == menu) drop_link(o);
  }
}

}  // namespace

MenuCaption menuParseCaption(const char *caption) {
  MenuCaption c;
  std::string s = caption ? caption : "";
  c.separator = !s.empty() && s[0] == '-';
  const std::size_t amp = s.find('&');
  if (amp != std::string::npos) {
    if (amp + 1 < s.size()) c.mnemonic = s[amp + 1];
    s.erase(amp, 1);
  }
  const std::size_t bs = s.find('\\');
  if (bs != std::string::npos) {
    if (bs + 1 >= s.size()) {
      s.erase(bs);
    } else if (s[bs + 1] == 't') {
      c.accelerator_text = s.substr(bs + 2);
      s.erase(bs);
    } else {
      if (s[bs + 1] == 'a') c.help = true;
      s.erase(bs, 2);
    }
  }
  c.label = s;
  return c;
}

std::string menuGetAccelerator(const char *text) {
  // "Ctrl+" and the key: the key is the sixth character.
  if (!text || std::strncmp(text, "Ctrl", 4) != 0 || std::strlen(text) < 6) return "None";
  return std::string("Ctrl<key>") + text[5];
}

std::vector<MenuShapeEntry> SMOMenuShape(const std::vector<MenuShapeItem> &items, bool popup) {
  std::vector<MenuShapeEntry> out(items.size(), MenuShapeEntry{-1, MENU_PUSH});
  auto deeper_next = [&](std::size_t i) {
    return i + 1 < items.size() && items[i + 1].level > items[i].level;
  };
  // Pull-down entries: the nodes after a top-level entry down to the next
  // one, each under the last entry one level up. A node deeper than one
  // below its predecessor hangs under the nearest entry above it that is one
  // level up, or under the top entry when there is none.
  std::vector<int> last_at_level;   // index of the last entry at level k+1
  for (std::size_t i = 0; i < items.size(); ++i) {
    const int level = std::max(1, items[i].level);
    if (level <= 1) {
      last_at_level.assign(1, static_cast<int>(i));
      out[i].parent = -1;
      if (!popup || deeper_next(i))
        out[i].kind = MENU_CASCADE;
      else if (items[i].separator)
        out[i].kind = MENU_SEPARATOR;
      else if (items[i].checked)
        out[i].kind = MENU_TOGGLE;
      else
        out[i].kind = MENU_PUSH;
      continue;
    }
    if (last_at_level.empty()) {
      // Items before any top-level entry stand at the top themselves.
      out[i] = {-1, popup ? MENU_PUSH : MENU_CASCADE};
      last_at_level.assign(1, static_cast<int>(i));
      continue;
    }
    // Under the last entry of the level above, or of the deepest level there
    // is when the nesting skips a level.
    const std::size_t depth = std::min(static_cast<std::size_t>(level - 1), last_at_level.size());
    out[i].parent = last_at_level[depth - 1];
    last_at_level.resize(depth);
    last_at_level.push_back(static_cast<int>(i));
    if (items[i].separator)
      out[i].kind = MENU_SEPARATOR;
    else if (items[i].checked)
      out[i].kind = MENU_TOGGLE;
    else if (deeper_next(i))
      out[i].kind = MENU_CASCADE;
    else
      out[i].kind = MENU_PUSH;
  }
  // An entry that others hang under must be a cascade to post them.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (out[i].parent >= 0 && out[static_cast<std::size_t>(out[i].parent)].kind != MENU_CASCADE)
      out[i].parent = out[static_cast<std::size_t>(out[i].parent)].parent;
  return out;
}

std::vector<SmoObject *> SMOMenuFindItems(SmoObject *menu) {
  std::vector<SmoObject *> items;
  if (!is_menu(menu)) return items;
  const int n = item_count(menu);
  if (n <= 0) return items;
  const ObjectList list = holding_list(menu);
  for (int p = 0; list.objects && p < list.count; ++p) {
    if (list.objects[p] != menu) continue;
    if (p < n) return items;
    for (int k = p - n; k < p; ++k) {
      // A list that does not hold items there holds no items of this menu.
      if (!is_item(list.objects[k])) return {};
      items.push_back(list.objects[k]);
    }
    return items;
  }
  return items;
}

Widget SMOMenuBuildPreview(Widget parent, SmoObject *menu, const std::vector<MenuPreviewItem> &items, bool popup) {
  if (!is_menu(menu) || !parent) return nullptr;
  itemList = MenuItemList{};
  itemList.popup = popup;
  for (const MenuPreviewItem &p : items) {
    MenuItemNode node;
    node.marked_caption = p.marked_caption;
    node.accelerator = p.accelerator;
    node.visible = p.visible;
    node.enabled = p.enabled;
    node.checked = p.checked;
    node.item = nullptr;
    itemList.nodes.push_back(std::move(node));
  }
  // A pop-up's build marks the menu hidden; a preview leaves it as it was.
  const std::string visible = text_at(menu, MP_VISIBLE);
  Widget built = buildMenu(parent, menu);
  if (popup) SMOsetPropValue(menu, MP_VISIBLE, visible.c_str());
  return built;
}

Window SMOMenuCreate(Widget parent, SmoObject *obj) {
  if (!is_menu(obj) || !parent) return 0;
  if (!SMO_RUNTIME) return SMOMenuEditCreate(parent, obj);
  build_item_list(obj);
  if (itemList.nodes.empty()) return 0;
  Widget menu = buildMenu(parent, obj);
  if (!menu) return 0;
  obj->widgets[0] = menu;
  obj->parent = parent;
  Widget holder = menu;
  if (!XtIsRealized(holder)) XtRealizeWidget(itemList.popup ? XtParent(holder) : holder);
  Window win = XtWindowOfObject(holder);
  if (!win) win = XtWindowOfObject(XtParent(holder));
  auto data = reinterpret_cast<XtPointer>(obj);
  XtAddEventHandler(menu, ButtonPressMask | ButtonReleaseMask, False, SMOchildObjBtnPressCb, data);
  XtAddEventHandler(menu, PointerMotionMask, False, SMOchildObjPtrMotionCb, data);
  return win;
}

Window SMOMenuItemCreate(Widget, SmoObject *) { return 1; }

void PopItUp(SmoObject *obj) {
  Widget menu = obj->widgets[0];
  if (!menu) return;
  Widget shell = XtParent(menu);
  Display *d = XtDisplay(menu);
  int x = 0, y = 0;
  if (SMOisOn(obj, MP_AT_POINTER)) {
    Window root, child;
    int wx, wy;
    unsigned mask;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy, &mask);
  } else {
    Widget ref = shell && XtParent(shell) ? XtParent(shell) : shell;
    Window child;
    XTranslateCoordinates(d, XtWindowOfObject(ref), RootWindow(d, DefaultScreen(d)), obj->x, obj->y, &x, &y,
                          &child);
  }
  XtVaSetValues(menu, XmNx, x, XmNy, y, nullptr);
  XtVaSetValues(shell, XmNx, x, XmNy, y, nullptr);
  XtManageChild(menu);
  XSync(d, False);
  SMOsetPropValue(obj, MP_VISIBLE, "False");
}

int SMOMenuOBJValue(SmoObject *obj, int code, int index, SmoObject *) {
  switch (code) {
    case 0:
    case 5:
      return 0;
    case 1:
      if (obj->widgets[0]) UtDestroyWidget(obj->widgets[0]);
      obj->widgets[0] = nullptr;
      // The entries went with the menu.
      for (SmoObject *item : SMOMenuFindItems(obj)) item->widgets[0] = nullptr;
      return 1;
    case 2:
      if (SMO_RUNTIME && index >= 0 && index < obj->cls->prop_count && SMOinfo(obj, index)->tag == TAG_VISIBLE &&
          obj->widgets[0]) {
        if (is_popup(obj)) {
          if (SMOisOn(obj, index)) PopItUp(obj);
        } else {
          SMOSetVisible(obj, SMOisOn(obj, index));
        }
      }
      return 1;
    default:
      return 1;
  }
}

int SMOMenuItemOBJValue(SmoObject *obj, int code, int index, SmoObject *) {
  if (code == 1) {
    // The entry belongs to the menu's widget tree, which destroys it.
    obj->widgets[0] = nullptr;
    return 1;
  }
  if (code != 2 || index < 0 || index >= obj->cls->prop_count) return 1;
  Widget w = obj->widgets[0];
  const int tag = SMOinfo(obj, index)->tag;
  if (tag == TAG_SENSITIVE && w) XtSetSensitive(w, strcmpi(text_at(obj, index), "False") != 0);
  if (tag == TAG_VISIBLE && w) {
    if (SMOisOn(obj, index))
      XtManageChild(w);
    else
      XtUnmanageChild(w);
  }
  return 1;
}

void SMOMenuFreeItemCopies(SmoObject *menu) {
  if (is_menu(menu)) free_item_copies(menu);
}

void SMOMenuCopyItemCopies(SmoObject *copy) {
  if (!is_menu(copy)) return;
  SmoPropValue *v = copy->values[MP_COPIES];
  if (!v->data || v->size < sizeof(SmoObject *)) return;
  auto **cells = static_cast<SmoObject **>(v->data);
  for (std::size_t i = 0; i < v->size / sizeof(SmoObject *); ++i)
    if (cells[i]) cells[i] = SMOcopyObject(cells[i]);
}

int SMOMenuOBJMenuStateChange(SmoObject *obj, int code) {
  if (!is_menu(obj)) return 0;
  if (code == 100) {
    free_item_copies(obj);
    const std::vector<SmoObject *> items = SMOMenuFindItems(obj);
    if (items.empty()) return 1;
    // One pointer-sized cell per copy.
    const std::size_t size = items.size() * sizeof(SmoObject *);
    auto **cells = static_cast<SmoObject **>(std::calloc(items.size(), sizeof(SmoObject *)));
    if (!cells) SMOoutOfMemory();
    for (std::size_t i = 0; i < items.size(); ++i) {
      cells[i] = SMOcopyObject(items[i]);
      if (cells[i] && is_item(cells[i])) drop_link(cells[i]);
    }
    obj->values[MP_COPIES]->data = cells;
    obj->values[MP_COPIES]->size = static_cast<std::uint32_t>(size);
    return 1;
  }
  if (code == 102) {
    free_item_copies(obj);
    // Items that outlive their menu must not keep its address.
    const ObjectList list = holding_list(obj);
    unlink_items(obj, list.objects ? list : ObjectList{SMOobj, SMOtotalObjs});
  }
  return 1;
}

int SMOMenuItemOBJStateChange(SmoObject *obj, int code) {
  if (code != 102 || !is_item(obj) || !obj->values[IP_LINK]->text) return 1;
  SmoObject *menu = linked_menu(obj);
  if (!is_menu(menu) || !menu->values[MP_COUNT]->text) return 1;
  // A text of its own, never below 0: the count may still be the class
  // default, which other menus share.
  const int n = std::max(0, item_count(menu) - 1);
  SMOsetPropValue(menu, MP_COUNT, std::to_string(n).c_str());
  return 1;
}

int SMOMenuGetState(SmoObject *obj, int code) {
  if (code != 106) return 0;
  SmoObject *selected = SMOselect >= 0 && SMOselect < SMOtotalObjs && SMOobj ? SMOobj[SMOselect] : obj;
  return is_menu(selected) && !is_popup(selected) ? 1 : 2;
}

void SMOMenuRegister(SmoClass *cls) {
  cls->OBJMenu = SMOMenuOBJMenu;
  cls->OBJValue = SMOMenuOBJValue;
  cls->PropGet = nullptr;
  cls->Create = SMOMenuCreate;
  cls->StateChange = SMOMenuOBJMenuStateChange;
  cls->GetState = SMOMenuGetState;
}

void SMOMenuItemRegister(SmoClass *cls) {
  cls->OBJMenu = nullptr;
  cls->OBJValue = SMOMenuItemOBJValue;
  cls->PropGet = nullptr;
  cls->Create = SMOMenuItemCreate;
  cls->StateChange = SMOMenuItemOBJStateChange;
  cls->GetState = nullptr;
}
