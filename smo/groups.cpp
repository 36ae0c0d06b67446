// Object groups, enter/leave suppression, static areas, the window-manager
// close table and small helpers.
#include "smo/groups.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/xutil.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smoevents.h"
#include "smo/smotags.h"
#include "smo/smotrans.h"

// ---- Groups -----------------------------------------------------------------

namespace {
// Members are borrowed pointers, never freed here. SMOGroupMap and SMOGroupUnmap read through
// them, so a group must be freed before its objects are.
struct Group {
  int id;
  std::vector<SmoObject *> members;
};
std::vector<Group> groups;
int next_group_id = 0;

// The pointer goes stale once a group is created or freed, as either may move the entries of the
// vector.
Group *find_group(int id) {
  for (Group &g : groups)
    if (g.id == id) return &g;
  return nullptr;
}
}  // namespace

// The id counter moves on only after the group is stored, so a failed creation uses up no id.
int SMOGroupCreate() {
  try {
    groups.push_back({next_group_id, {}});
  } catch (const std::bad_alloc &) {
    std::printf("\nUnable to malloc space for **GrpObjRec.\n");
    std::fflush(stdout);
    return -1;
  }
  return next_group_id++;
}

// An unknown id or a null object is ignored. An object added twice is listed twice.
void SMOGroupAddObj(int id, SmoObject *obj) {
  Group *g = find_group(id);
  if (!g || !obj) return;
  try {
    g->members.push_back(obj);
  } catch (const std::bad_alloc &) {
    std::printf("\nUnable to malloc space for **ObjectRecord.\n");
    std::fflush(stdout);
  }
}

void SMOGroupFree(int id) {
  for (auto it = groups.begin(); it != groups.end(); ++it)
    if (it->id == id) {
      // With groups 0 and 1, freeing 0 leaves 2 as the next id; freeing 1 as well makes it 0
      // again. An id kept past that point can name a new group.
      groups.erase(it);
      // Ids restart only when no group is left.
      if (groups.empty()) {
        groups.shrink_to_fit();
        next_group_id = 0;
      }
      return;
    }
}

// The list is the group's own storage: the caller must not free it, and adding to the group or
// freeing it can leave the pointer dangling. An unknown id and an empty group both give null with
// a count of 0.
SmoObject **SMOGroupGetList(int id, int *count) {
  Group *g = find_group(id);
  if (!g) {
    *count = 0;
    return nullptr;
  }
  *count = static_cast<int>(g->members.size());
  return g->members.empty() ? nullptr : g->members.data();
}

void SMOGroupMap(int id) {
  Group *g = find_group(id);
  if (!g) return;
  for (SmoObject *obj : g->members) {
    if (!SMOusableWindow(obj)) continue;
    const int cls = obj->cls->id;
    if (obj->transparent && (cls != SMO_CLASS_TRANSPARENT && cls != SMO_CLASS_STATICGRAPHIC &&
                             cls != SMO_CLASS_STATICTEXT)) {
      SMOflushExposes(SMOobjDisplay(obj));
      // What lies behind the object is taken before its window is mapped, since the window would
      // cover it afterwards.
      TrnGetBackground(obj, obj->x, obj->y, obj->width, obj->height);
    }
    SMOMapObject(obj, 0);
  }
}

void SMOGroupUnmap(int id) {
  Group *g = find_group(id);
  if (!g) return;
  Display *d = nullptr;
  for (SmoObject *obj : g->members) {
    if (!SMOusableWindow(obj)) continue;
    // The object goes back to its own visibility property instead of being hidden outright; a
    // class without that property (negative index) counts as off.
    const int v = SMOpropTagToIndex(obj, TAG_VISIBLE);
    SMOSetVisible(obj, v >= 0 && SMOisOn(obj, v));
    d = SMOobjDisplay(obj);
  }
  SMOflushExposes(d);
}

// ---- Enter and leave --------------------------------------------------------

namespace {
// Clearing the flag stops Xt from calling the handlers after this one, which is why it is inserted
// at the head of the list.
void swallow_crossing(Widget, XtPointer, XEvent *, Boolean *cont) { *cont = False; }
}  // namespace

void SMODisableEnterLeave(Display *, Widget w) {
  if (w) XtInsertEventHandler(w, EnterWindowMask | LeaveWindowMask, False, swallow_crossing, nullptr, XtListHead);
}

namespace {
// The display and the sequence number of the last synchronisation made
// here, once it completed.
Display *synced_display = nullptr;
// Means something only together with synced_display, which is null until the first
// synchronisation.
unsigned long synced_request = 0;
}  // namespace

void SMOsyncDisplay(Display *display) {
  if (!display) return;
  // Nothing sent since a completed synchronisation: every event our
  // requests caused is in the queue already, and a second one would only
  // cost a round trip (mapping a page made two per object).
  if (display == synced_display && XNextRequest(display) - 1 == synced_request &&
      LastKnownRequestProcessed(display) == synced_request)
    return;
  XSync(display, False);
  synced_display = display;
  // XSync sends a request of its own, so the number is read afterwards. If the next request would
  // be 41, 40 is stored, and the next call returns early while those numbers stand.
  synced_request = XNextRequest(display) - 1;
}

// The synchronisation only queues the crossings that earlier requests caused. They are not
// dispatched here, so SMOFlushEnterLeaves must run before the event loop if they are to be
// dropped.
void SMOEnableEnterLeave(Display *display, Widget w) {
  SMOsyncDisplay(display);
  if (w) XtRemoveEventHandler(w, EnterWindowMask | LeaveWindowMask, False, swallow_crossing, nullptr);
}

// Drops queued crossings for every window of the display. It does not wait for the server, so
// events still on their way are missed.
void SMOFlushEnterLeaves(Display *display) {
  if (!display) return;
  XEvent ev;
  while (XCheckTypedEvent(display, EnterNotify, &ev)) {
  }
  while (XCheckTypedEvent(display, LeaveNotify, &ev)) {
  }
}

// ---- Static areas -----------------------------------------------------------

int SMOdoDaStaticAreaStuff(SmoObject **objects, int count, char **text) {
  struct Area {
    int number, x, y, width, height;
  };
  // Every static object is listed: the table grows with the page.
  std::vector<Area> areas;
  for (int i = 0; objects && i < count; ++i) {
    SmoObject *obj = objects[i];
    if (!obj || !obj->cls) continue;
    if (obj->cls->id != SMO_CLASS_STATICGRAPHIC && obj->cls->id != SMO_CLASS_STATICTEXT) continue;
    const int a = SMOpropTagToIndex(obj, TAG_AREA_NUMBER);
    const char *t = a >= 0 ? obj->values[a]->text : nullptr;
    areas.push_back({t ? std::atoi(t) : 0, obj->x, obj->y, obj->width, obj->height});
  }
  if (areas.empty()) return 0;
  // Stable, so areas with equal numbers, such as those defaulting to 0, keep their list order.
  std::stable_sort(areas.begin(), areas.end(), [](const Area &l, const Area &r) { return l.number < r.number; });
  std::string out;
  char item[64];
  for (const Area &a : areas) {
    std::snprintf(item, sizeof item, "%d,%d,%d,%d;", a.x, a.y, a.width, a.height);
    out += item;
  }
  if (text) *text = strdup(out.c_str());
  return static_cast<int>(areas.size());
}

// ---- Window-manager close table ---------------------------------------------

namespace {
// A null dialog marks a free row.
struct WmRow {
  Widget dialog;
  XtCallbackProc callback;
  XtPointer client;
};
// Grows as dialogs register: a further registration never replaces another.
std::vector<WmRow> wm_rows(100);

// The lowest matching row wins, so a dialog should be removed with SMOdelWM before it is
// registered again.
WmRow *SMOfndWM(Widget dialog) {
  for (WmRow &r : wm_rows)
    if (r.dialog == dialog) return &r;
  return nullptr;
}

WmRow *SMOgetNewWM() {
  for (WmRow &r : wm_rows)
    if (!r.dialog) return &r;
  wm_rows.push_back({});
  return &wm_rows.back();
}
}  // namespace

int SMOwmRows() { return static_cast<int>(wm_rows.size()); }

void SMOtrapWMdelete(Widget dialog, XtCallbackProc callback, XtPointer client) {
  WmRow *r = SMOgetNewWM();
  *r = {dialog, callback, client};
  // The callback goes on the dialog's parent, so the dialog travels as client data for SMOwmDelete
  // to find its row.
  if (dialog && XtParent(dialog))
    set_destroy_cb(XtParent(dialog), reinterpret_cast<XtCallbackProc>(SMOwmDelete), reinterpret_cast<XtPointer>(dialog));
}

void SMOwmDelete(Widget, XtPointer dialog, XtPointer) {
  WmRow *r = SMOfndWM(static_cast<Widget>(dialog));
  // The row is not touched after the call, so the callback may remove or register dialogs. It gets
  // null call data.
  if (r && r->callback) r->callback(static_cast<Widget>(dialog), r->client, nullptr);
}

void SMOdelWM(Widget dialog) {
  WmRow *r = SMOfndWM(dialog);
  if (r) *r = {};
}

// ---- Texts, paths, compound strings ----------------------------------------

int SMOstrfnd(const char *text, const char *pattern) {
  if (!text || !pattern || !*text || !*pattern) return 0;
  const char *p = std::strchr(text, pattern[0]);
  return p ? static_cast<int>(p - text) + 1 : 0;
}

int SMOstrfnd_last(const char *text, const char *pattern) {
  if (!text || !pattern || !*text || !*pattern) return 0;
  const char *p = std::strrchr(text, pattern[0]);
  return p ? static_cast<int>(p - text) + 1 : 0;
}

int SMOdirectory_spec(const char *path) {
  if (!path || !*path || std::strchr(path, '*')) return 0;
  struct stat st {};
  return (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) ? 1 : 0;
}

void SMOstrip_file_from_path(char *path) {
  if (!path || !*path) return;
  if (SMOdirectory_spec(path)) {
    const std::size_t n = std::strlen(path);
    // The caller's buffer holds a path and its terminator; a directory
    // that fills it already ends where it must.
    if (path[n - 1] != '/') {
      path[n] = '/';
      path[n + 1] = '\0';
    }
    return;
  }
  // "a/b.txt" becomes "a/", while a bare "b.txt" becomes empty.
  char *slash = std::strrchr(path, '/');
  if (slash)
    slash[1] = '\0';
  else
    path[0] = '\0';
}

void SMOstrip_args(char *text) {
  if (!text) return;
  char *blank = std::strchr(text, ' ');
  if (blank) *blank = '\0';
}

void SMOstrip_path(char *path) {
  if (!path) return;
  if (SMOdirectory_spec(path)) {
    path[0] = '\0';
    return;
  }
  char *slash = std::strrchr(path, '/');
  // The ranges overlap, hence memmove; the extra byte carries the terminator.
  if (slash) std::memmove(path, slash + 1, std::strlen(slash + 1) + 1);
  SMOstrip_args(path);
}

char *SMOitoa(int value, char *buffer, int) {
  // The Time class reads its counter text back as a number: no padding.
  std::sprintf(buffer, "%d", value);
  return buffer;
}

void SMOset_sense(Widget w, int flag) {
  if (w) XtSetSensitive(w, flag ? True : False);
}

// Xt also looks at the ancestors: a widget set sensitive still gives 0 inside an insensitive
// parent.
int SMOget_sense(Widget w) { return w && XtIsSensitive(w) ? 1 : 0; }

// Empty or null texts leave null entries, so positions match the input. Release the table through
// SMOFreeStringTable with the same count.
XmString *SMObuildStringTable(char **texts, int count) {
  if (!texts || count <= 0) return nullptr;
  auto *table = static_cast<XmString *>(std::calloc(static_cast<std::size_t>(count), sizeof(XmString)));
  if (!table) return nullptr;
  for (int i = 0; i < count; ++i)
    table[i] = (texts[i] && *texts[i]) ? XmStringCreateLocalized(texts[i]) : nullptr;
  return table;
}

void SMOFreeStringTable(XmString *table, int count) {
  if (!table) return;
  for (int i = 0; i < count; ++i)
    if (table[i]) XmStringFree(table[i]);
  std::free(table);
}
