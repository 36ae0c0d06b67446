// The menu design of the page editor: the item list a Menu object's design
// edits (one node per MenuItem, with its nesting level), the editing steps
// of the design dialog's buttons and arrows, the check before OK, and the
// replacement of the menu's MenuItem objects, which stand right before the
// Menu in the page's object list.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/cvstr.h"
#include "smo/editor/smoedit.h"
#include "smo/menu.h"
#include "smo/page.h"
#include "smo/pagedisp.h"
#include "smo/propif.h"
#include "smo/smocore.h"
#include "smo/smoobj.h"
#include "smo/smovalid.h"

namespace {

constexpr int kMsgMenuDesign = 66;
// Menu and MenuItem positions the design reads and writes.
constexpr int MP_COUNT = 8;
constexpr int IP_ACCELERATOR = 0, IP_CAPTION = 3, IP_CHECKED = 4, IP_ENABLED = 5, IP_FAMILY = 8, IP_LEVEL = 9,
              IP_NAME = 10, IP_DATA = 11, IP_LINK = 13, IP_VISIBLE = 14, ITEM_POSITIONS = 15;

std::string text_at(const SmoObject *obj, int pos) {
  if (!obj || pos >= obj->cls->prop_count) return "";
  const char *t = SMOvalText(obj, pos);
  return t ? t : "";
}

bool on(const SmoObject *obj, int pos) { return strcmpi(text_at(obj, pos).c_str(), "True") == 0; }

void set(SmoObject *obj, int pos, const std::string &text) {
  if (pos < obj->cls->prop_count) SMOsetPropValue(obj, pos, text.c_str());
}

const char *truth(bool b) { return b ? "True" : "False"; }

}  // namespace

std::string SMOMenuMarkedCaption(const SmoMenuNode &node) {
  return std::string(static_cast<std::size_t>(std::clamp(node.level, 1, SMO_MENU_LEVELS)), '>') + " " + node.caption;
}

void SMOMenuDesignFill(SmoMenuDesign *design, SmoObject *menu) {
  design->nodes.clear();
  design->current = 1;
  for (SmoObject *item : SMOMenuFindItems(menu)) {
    if (item->cls->prop_count < ITEM_POSITIONS) continue;
    SmoMenuNode n;
    n.name = text_at(item, IP_NAME);
    n.caption = text_at(item, IP_CAPTION);
    n.family = text_at(item, IP_FAMILY);
    n.data = text_at(item, IP_DATA);
    n.accelerator = text_at(item, IP_ACCELERATOR);
    if (n.accelerator.empty()) n.accelerator = "None";
    n.level = std::clamp(std::atoi(text_at(item, IP_LEVEL).c_str()), 1, SMO_MENU_LEVELS);
    n.visible = on(item, IP_VISIBLE);
    n.enabled = on(item, IP_ENABLED);
    n.checked = on(item, IP_CHECKED);
    design->nodes.push_back(n);
  }
}

void SMOMenuDesignInsert(SmoMenuDesign *design) {
  const std::size_t at = static_cast<std::size_t>(std::clamp(design->current, 1, static_cast<int>(design->nodes.size()) + 1) - 1);
  design->nodes.insert(design->nodes.begin() + static_cast<std::ptrdiff_t>(at), SmoMenuNode{});
  design->current = static_cast<int>(at) + 1;
}

int SMOMenuDesignDelete(SmoMenuDesign *design) {
  // The trailing empty row cannot be deleted.
  if (design->current < 1 || design->current > static_cast<int>(design->nodes.size())) return 0;
  design->nodes.erase(design->nodes.begin() + (design->current - 1));
  return 1;
}

SmoMenuNode *SMOMenuDesignEdit(SmoMenuDesign *design) {
  // Editing the trailing empty row appends a node.
  if (design->current == static_cast<int>(design->nodes.size()) + 1) design->nodes.push_back(SmoMenuNode{});
  if (design->current < 1 || design->current > static_cast<int>(design->nodes.size())) return nullptr;
  return &design->nodes[static_cast<std::size_t>(design->current - 1)];
}

int SMOMenuDesignArrow(SmoMenuDesign *design, SmoMenuArrow arrow) {
  const int n = static_cast<int>(design->nodes.size());
  const int c = design->current;
  if (c < 1 || c > n) return 0;
  SmoMenuNode &node = design->nodes[static_cast<std::size_t>(c - 1)];
  switch (arrow) {
    case SMO_ARROW_UP:
      if (c == 1) return 0;
      std::swap(design->nodes[static_cast<std::size_t>(c - 1)], design->nodes[static_cast<std::size_t>(c - 2)]);
      design->current = c - 1;
      return 1;
    case SMO_ARROW_DOWN:
      // Not onto the trailing empty row.
      if (c == n) return 0;
      std::swap(design->nodes[static_cast<std::size_t>(c - 1)], design->nodes[static_cast<std::size_t>(c)]);
      design->current = c + 1;
      return 1;
    case SMO_ARROW_LEFT:
      if (node.level <= 1) return 0;
      --node.level;
      return 1;
    case SMO_ARROW_RIGHT:
      if (node.level >= SMO_MENU_LEVELS) return 0;
      ++node.level;
      return 1;
  }
  return 0;
}

int SMOMenuValid(const std::vector<SmoMenuNode> &nodes) {
  for (const SmoMenuNode &n : nodes)
    if (n.name.empty()) {
      SMOmessage(kMsgMenuDesign, "Menu item must have an object name");
      return 0;
    }
  int previous = 0;
  for (const SmoMenuNode &n : nodes) {
    if (n.level > previous + 1 || n.level < 1) {
      SMOmessage(kMsgMenuDesign, "Menu item skipped a level");
      return 0;
    }
    previous = n.level;
  }
  return 1;
}

int SMOMenuDesignApply(SmoObject *menu, const std::vector<SmoMenuNode> &nodes) {
  if (!menu || menu->cls->id != SMO_CLASS_MENU || menu->cls->prop_count <= MP_COUNT) return 0;
  if (!SMOMenuValid(nodes)) return 0;
  // The old items go.
  for (SmoObject *item : SMOMenuFindItems(menu)) {
    SMOUnmapObject(item, 0);
    if (item->cls->OBJValue) item->cls->OBJValue(item, 1, 0, nullptr);
    SMOremoveObjData(item);
    SMOobj = SMODeleteObject(SMOobj, item, &SMOtotalObjs);
  }
  // The new ones, made at the end of the list and moved in front of the
  // menu in their order.
  SmoClass *item_class = &SMOreg[SMO_CLASS_MENUITEM];
  for (const SmoMenuNode &n : nodes) {
    SMOobj = SMOCreateNewObject(SMOdisplay, SMOobj, item_class, &SMOtotalObjs);
    SmoObject *item = SMOobj[SMOtotalObjs - 1];
    char level[16];
    std::snprintf(level, sizeof level, "%d", n.level);
    set(item, IP_NAME, n.name);
    set(item, IP_CAPTION, n.caption);
    set(item, IP_LEVEL, level);
    set(item, IP_VISIBLE, truth(n.visible));
    set(item, IP_ENABLED, truth(n.enabled));
    set(item, IP_CHECKED, truth(n.checked));
    set(item, IP_FAMILY, n.family);
    set(item, IP_DATA, n.data);
    set(item, IP_ACCELERATOR, n.accelerator);
    if (IP_LINK < item->cls->prop_count) {
      SmoPropValue *v = item->values[IP_LINK];
      if (v->text != item->cls->props[IP_LINK]->def) std::free(v->text);
      v->text = SMOMenuLinkCell(menu);
    }
    // Created through its class, as every object of a shown page is.
    item->parent = menu->parent;
    if (item->cls->Create) item->window = item->cls->Create(menu->parent, item);
    const int menu_at = SMOGetObjPos(menu, SMOobj, SMOtotalObjs);
    std::rotate(SMOobj + menu_at, SMOobj + SMOtotalObjs - 1, SMOobj + SMOtotalObjs);
  }
  char count[16];
  std::snprintf(count, sizeof count, "%d", static_cast<int>(nodes.size()));
  set(menu, MP_COUNT, count);
  SMOselect = SMOGetObjPos(menu, SMOobj, SMOtotalObjs);
  SMOmodified = 1;
  SMOsaveCurrentPage();
  return 1;
}
