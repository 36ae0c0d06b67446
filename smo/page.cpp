// The page table and the operations on pages. At run time only row 0 is
// used (the reader fills it, the display shows it); creating, deleting,
// copying and switching pages belong to the page editor, which this program
// never enters, but they keep the table consistent all the same.
#include "smo/page.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/colorcell.h"
#include "lib/cvstr.h"
#include "smo/edithooks.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/pagedisp.h"
#include "smo/smoevents.h"
#include "smo/smovalid.h"

SmoPage SMOpag[SMO_MAX_PAGES];
int SMOtotalPags = 0;
char SMOcurrPage[SMO_PAGE_NAME_SIZE] = "";

// Frees every record of a list and the list, in either mode (smo/objrec.cpp).
void SMOFreeObjectList(SmoObject **objects, int count);

namespace {

constexpr int MSG_PAGE_NAME_EXISTS = 43;
constexpr int MSG_MALLOC_FAILED = 4;
constexpr int MENU_ITEM_COUNT_POS = 8;     // the Menu class's item count
constexpr int ITEM_MENU_LINK_POS = 13;     // the MenuItem class's link to its menu

// The editor's object manager, status line, page controls and grid are not
// part of this program; the page operations reach them through the hooks
// the editor installs at its start-up (none here).
SmoPageEditor editor{};
void *(*page_alloc)(std::size_t) = std::malloc;

void unselect_all() {
  if (SMOeditHooks.unselect_all) SMOeditHooks.unselect_all();
  SMOselect = 0;
}
void show_status(const char *page) {
  if (editor.show_status) editor.show_status(page);
}
void reset_page_controls() {
  if (editor.reset_page_controls) editor.reset_page_controls();
}
Widget page_area() { return editor.page_area ? editor.page_area() : nullptr; }

// Shows a row in the editor's page area; without one (this program has
// none) the row only becomes the current list.
void show_row(int row) {
  if (Widget area = page_area()) {
    SMODisplayPage(area, row);
  } else {
    SMOpage = row;
    SMOselect = 0;
  }
  SMOobj = SMOpag[row].objects;
  SMOtotalObjs = SMOpag[row].count;
}

void copy_name(char *to, const char *name) { std::snprintf(to, SMO_PAGE_NAME_SIZE, "%s", name ? name : ""); }

bool is_static(const SmoObject *o) {
  const int id = o->cls->id;
  return id == SMO_CLASS_STATICGRAPHIC || id == SMO_CLASS_STATICTEXT;
}

}  // namespace

// Zero-filled beyond the address, so that code taking the cell for a text
// stops inside it.
char *SMOMenuLinkCell(SmoObject *menu) {
  auto *cell = static_cast<char *>(std::calloc(1, 2 * sizeof(SmoObject *)));
  if (!cell) SMOoutOfMemory();
  std::memcpy(cell, &menu, sizeof menu);
  return cell;
}

SmoEditHooks SMOeditHooks = {};

void SMOsetPageEditor(const SmoPageEditor *hooks) { editor = hooks ? *hooks : SmoPageEditor{}; }

void SMOsetPageAllocator(void *(*alloc)(std::size_t)) { page_alloc = alloc ? alloc : std::malloc; }

void SMOsaveCurrentPage() {
  if (SMOpage < 0 || SMOpage >= SMO_MAX_PAGES) return;
  SmoPage &row = SMOpag[SMOpage];
  row.objects = SMOobj;
  row.count = SMOtotalObjs;
  copy_name(row.name, SMOcurrPage);
}

void SMORefreshPage(int row) {
  if (row < 0 || row >= SMO_MAX_PAGES) return;
  unselect_all();
  show_row(row);
  copy_name(SMOcurrPage, SMOpag[row].name);
  show_status(SMOcurrPage);
}

void SMOsetPage(int row) {
  if (row == SMOpage || row < 0 || row >= SMOtotalPags) return;
  unselect_all();
  SMOsaveCurrentPage();
  SMOClearPage(0);
  SMORefreshPage(row);
  reset_page_controls();
}

int SMOCreateNewPage(Display *display, const char *name) {
  if (!name) name = "";
  for (int i = 0; i < SMOtotalPags; ++i)
    if (strcmpi(SMOpag[i].name, name) == 0) {
      SMOmessage(MSG_PAGE_NAME_EXISTS, SMOpag[i].name);
      return 0;
    }
  // The table is fixed and a row keeps 127 characters of name: a page
  // beyond either would overwrite memory or lose its name.
  if (SMOtotalPags >= SMO_MAX_PAGES) {
    std::printf("A page file holds at most %d pages; page %s not created.\n", SMO_MAX_PAGES, name);
    std::fflush(stdout);
    return 0;
  }
  if (std::strlen(name) >= SMO_PAGE_NAME_SIZE) {
    std::printf("A page name has at most %d characters; page %s not created.\n", SMO_PAGE_NAME_SIZE - 1, name);
    std::fflush(stdout);
    return 0;
  }
  unselect_all();
  if (SMOtotalPags > 0) {
    SMOsaveCurrentPage();
    SMOClearPage(0);
  }
  SmoPage &row = SMOpag[SMOtotalPags];
  copy_name(row.name, name);
  row.objects = nullptr;
  row.count = 0;
  SMOobj = nullptr;
  SMOpage = SMOtotalPags;
  if (SMOpage != 0) SMOmodified = 1;
  ++SMOtotalPags;
  SMOselect = 0;
  SMOtotalObjs = 0;
  SMOBackground(display);
  SMObackPixel = SMOdefaultBackPixel;
  if (SMOeditHooks.page_made) SMOeditHooks.page_made();
  copy_name(SMOcurrPage, name);
  show_status(SMOcurrPage);
  reset_page_controls();
  SMOsaveCurrentPage();
  return 1;
}

void SMODeletePage(int row) {
  if (row < 0 || row >= SMOtotalPags) return;
  unselect_all();
  SMOsetPage(row);
  SMOpage = row;
  SMOobj = SMOpag[row].objects;
  SMOtotalObjs = SMOpag[row].count;
  if (SMOtotalObjs > 1) SMOmodified = 1;
  SMOClearPage(1);
  // Clearing leaves the background's values (they stay with a page that
  // is only put aside); this page goes, and they go with it.
  if (SMOobj && SMOtotalObjs > 0) SMOremoveObjData(SMOobj[0]);
  SMOFreeObjectList(SMOobj, SMOtotalObjs);
  SMOobj = nullptr;
  SMOpag[row].objects = nullptr;
  SMOpag[row].count = 0;
  SMOtotalObjs = 0;
  SMOobj = nullptr;
  if (row == 0 && SMOtotalPags == 1) {
    SMOBackground(SMOdisplay);
    copy_name(SMOpag[0].name, "untitled");
    copy_name(SMOcurrPage, "untitled");
    show_status(SMOcurrPage);
    SMOsaveCurrentPage();
    // The new page is shown as it is, not in the colour of the one deleted.
    show_row(0);
    return;
  }
  for (int i = row; i + 1 < SMOtotalPags; ++i) SMOpag[i] = SMOpag[i + 1];
  --SMOtotalPags;
  SMOpag[SMOtotalPags] = SmoPage{};
  const int shown = row < SMOtotalPags ? row : SMOtotalPags - 1;
  SMOpage = shown;
  show_row(shown);
  SMOobj = SMOpag[shown].objects;
  SMOtotalObjs = SMOpag[shown].count;
  copy_name(SMOcurrPage, SMOpag[shown].name);
  show_status(SMOcurrPage);
}

int SMOCopyPage(int source, int target) {
  if (source < 0 || source >= SMOtotalPags || target < 0 || target >= SMO_MAX_PAGES || source == target) return 0;
  const SmoPage &from = SMOpag[source];
  SmoPage &to = SMOpag[target];
  if (from.count <= 0) return 0;
  // Running out of memory here fails the copy; the author's pages stay and
  // can still be saved (ending the program would lose them).
  auto **array = static_cast<SmoObject **>(page_alloc(static_cast<std::size_t>(from.count) * sizeof(SmoObject *)));
  if (!array) {
    SMOmessage(MSG_MALLOC_FAILED);
    return 0;
  }
  std::memset(array, 0, static_cast<std::size_t>(from.count) * sizeof(SmoObject *));
  // The target's own empty background goes; the source's is copied in.
  SMOFreeObjectList(to.objects, to.count);
  to.objects = nullptr;
  to.objects = array;
  to.count = 0;
  // When the target is the shown page, the object list just freed was also
  // the current one, and the copies below look objects up through it.
  if (target == SMOpage) {
    SMOobj = to.objects;
    SMOtotalObjs = 0;
  }
  for (int i = 0; i < from.count; ++i) {
    SmoObject *copy = SMOcopyObject(from.objects[i]);
    to.objects[to.count++] = copy;
    if (copy->cls->id != SMO_CLASS_MENU || copy->cls->prop_count <= MENU_ITEM_COUNT_POS) continue;
    const int items = std::atoi(copy->values[MENU_ITEM_COUNT_POS]->text ? copy->values[MENU_ITEM_COUNT_POS]->text : "0");
    for (int k = 1; k <= items && to.count - 1 - k >= 0; ++k) {
      SmoObject *item = to.objects[to.count - 1 - k];
      if (item->cls->id != SMO_CLASS_MENUITEM || item->cls->prop_count <= ITEM_MENU_LINK_POS) break;
      SmoPropValue *v = item->values[ITEM_MENU_LINK_POS];
      if (v->text != item->cls->props[ITEM_MENU_LINK_POS]->def) std::free(v->text);
      v->text = SMOMenuLinkCell(copy);
    }
  }
  if (target == SMOpage) {
    SMOobj = to.objects;
    SMOtotalObjs = to.count;
  }
  SMORefreshPage(target);
  SMOmodified = 1;
  return 1;
}

void SMOClearPage(int free_data) {
  for (int i = 1; i < SMOtotalObjs; ++i) SMOUnmapObject(SMOobj[i], 0);
  SMOflushExposes(SMOdisplay);
  for (int i = 1; i < SMOtotalObjs; ++i) {
    SMOselect = i;
    SmoObject *o = SMOobj[i];
    if (o->cls->OBJValue) o->cls->OBJValue(o, 1, 0, nullptr);
    if (free_data) SMOremoveObjData(o);
  }
  // The editor holds the colour cells of the pictures it shows (the lock
  // collects them) and nothing shows them any more: they go back to the
  // colormap, and the lock starts collecting for the next page. Without
  // this, every page switched to, imported around, viewed full screen or
  // opened would keep the cells of the pictures taken down until the
  // colormap ran out. At run time a page's cells stay with its run window.
  if (!SMO_RUNTIME && SMOdisplay) {
    CLIBset_lock_mode(SMOdisplay, 0);
    CLIBset_lock_mode(SMOdisplay, 1);
  }
}

bool SMOReorderStatics(SmoObject **objects, int count) {
  bool moved = false;
  int from = 1;
  while (from < count) {
    int s = -1, n = -1;
    for (int i = from; i < count && (s < 0 || n < 0); ++i) {
      if (is_static(objects[i])) {
        if (s < 0) s = i;
      } else if (n < 0) {
        n = i;
      }
    }
    if (s < 0 || n < 0) break;
    if (s < n) {
      from = s + 1;
    } else {
      SmoObject *t = objects[n];
      objects[n] = objects[s];
      objects[s] = t;
      moved = true;
      from = n + 1;
    }
  }
  return moved;
}

void SMORefreshPageRun(Widget widget) { SMODisplayPage(widget, 0); }
