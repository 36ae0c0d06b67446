// Menu (class 18) and MenuItem (class 19) objects: a menu bar across the top
// of the page or a pop-up menu, built from the MenuItem objects that stand
// right before the Menu in its page's object list.
#pragma once
#include <X11/Intrinsic.h>

#include <string>
#include <vector>

#include "smo/smoobj.h"

void SMOMenuRegister(SmoClass *cls);
void SMOMenuItemRegister(SmoClass *cls);
Window SMOMenuCreate(Widget parent, SmoObject *obj);
Window SMOMenuItemCreate(Widget parent, SmoObject *obj);
int SMOMenuOBJValue(SmoObject *obj, int code, int index, SmoObject *other);
int SMOMenuItemOBJValue(SmoObject *obj, int code, int index, SmoObject *other);
int SMOMenuOBJMenuStateChange(SmoObject *obj, int code);
int SMOMenuItemOBJStateChange(SmoObject *obj, int code);
int SMOMenuGetState(SmoObject *obj, int code);
// The copies of its items a menu keeps (made before it is written or
// copied) are objects of their own, each owned by one menu: a copy of the
// menu gets copies of them, and they go with the menu's data.
void SMOMenuCopyItemCopies(SmoObject *copy);
void SMOMenuFreeItemCopies(SmoObject *menu);
void PopItUp(SmoObject *obj);

// ---- The Menu object in the page editor -----------------------------------
// The editor's menu of the class: 1 the style dialog, 2 the design dialog,
// 3 the block-style dialog.
int SMOMenuOBJMenu(SmoObject *obj, int choice, void *data);
// Create in editing mode: the items made from the kept copies when they do
// not stand before the menu, then a push button showing the menu picture.
Window SMOMenuEditCreate(Widget parent, SmoObject *obj);
// One entry of a menu built from a design rather than from MenuItem objects.
struct MenuPreviewItem {
  std::string marked_caption;   // level marks, a blank, the caption
  std::string accelerator;
  bool visible, enabled, checked;
};
// Builds the menu of these entries in `parent` (a menu bar, or a pop-up
// menu when `popup`), named and coloured after the Menu object; null when
// there are no entries.
Widget SMOMenuBuildPreview(Widget parent, SmoObject *menu, const std::vector<MenuPreviewItem> &items, bool popup);

// The menu's n items (its item count), found by position before it in the
// current object list or a page of the page table; empty when not found.
std::vector<SmoObject *> SMOMenuFindItems(SmoObject *menu);

// A caption as an entry shows it.
struct MenuCaption {
  std::string label;
  char mnemonic = 0;
  std::string accelerator_text;   // after "\t"
  bool help = false;              // "\a": the menu bar's help entry
  bool separator = false;         // the caption begins with "-"
};
MenuCaption menuParseCaption(const char *caption);
// "Ctrl+x" gives "Ctrl<key>x"; anything else "None".
std::string menuGetAccelerator(const char *text);

// The shape of a menu built from its items' nesting levels: one entry per
// item, in item order, with the entry it hangs under (-1 for the menu
// itself) and its kind.
enum MenuKind { MENU_CASCADE, MENU_PUSH, MENU_TOGGLE, MENU_SEPARATOR };
struct MenuShapeItem {
  int level;          // the item's nesting level (1 for the top)
  bool separator;     // its caption begins with "-"
  bool checked;
};
struct MenuShapeEntry {
  int parent;
  MenuKind kind;
};
std::vector<MenuShapeEntry> SMOMenuShape(const std::vector<MenuShapeItem> &items, bool popup);
