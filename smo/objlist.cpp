// Window object lists. Each run window keeps its own array of objects;
// the object part works on one current array (SMOobj, SMOtotalObjs), which
// these functions swap in and out of the run window records.
#include "smo/objlist.h"

#include <cstdlib>
#include <cstring>

#include "core/escape.h"
#include "icons/runwin.h"
#include "smo/page.h"
#include "smo/pagedisp.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/smoevents.h"
#include "smo/toolkit.h"

namespace {
int object_window = -1;

bool bad_window(int n) { return n < 0 || n >= MAX_RUN_WINDOWS; }

void sync_and_expose(SmoObject **objects, int count) {
  Display *d = count > 0 ? SMOobjDisplay(objects[0]) : SMOdisplay;
  if (d) XSync(d, False);
  SMOflushExposes(d);
}

// Grows or shrinks a window's array; a failed allocation ends the program
// as every other object allocation does.
SmoObject **resize(SmoObject **objects, int count) {
  if (count <= 0) {
    std::free(objects);
    return nullptr;
  }
  auto **p = static_cast<SmoObject **>(std::realloc(objects, static_cast<std::size_t>(count) * sizeof(SmoObject *)));
  if (!p) SMOoutOfMemory();
  return p;
}

// At run time the current list and the page table's row are other names
// for a window's list. When the window's array moves or goes, they follow
// it, so that nothing goes on reading the array realloc or free let go of.
void follow(SmoObject **old_array, SmoObject **now, int count) {
  if (!old_array) return;
  if (SMOobj == old_array) {
    SMOobj = now;
    SMOtotalObjs = count;
  }
  for (int row = 0; row < SMOtotalPags && row < SMO_MAX_PAGES; ++row)
    if (SMOpag[row].objects == old_array) {
      SMOpag[row].objects = now;
      SMOpag[row].count = count;
    }
}
}  // namespace

void CVsetObjs(int window) {
  if (bad_window(window)) return;
  CVsetObjsData(window);
  CVprocessEventsPending();
  SMOflushArgData();
}

RunWindow *CVsetObjsData(int window) {
  if (bad_window(window)) return nullptr;
  rwins[window].objects = SMOobj;
  rwins[window].object_count = SMOtotalObjs;
  return &rwins[window];
}

void CVswapObjs(int window) {
  if (bad_window(window)) return;
  SMOobj = rwins[window].objects;
  SMOtotalObjs = rwins[window].object_count;
  object_window = window;
}

void CVLeaveWindow() { object_window = -1; }

int CVcurrentObjectWindow() { return object_window; }

SmoObject **CVGetWindowObjLst(int window, int *count) {
  if (bad_window(window)) {
    if (count) *count = 0;
    return nullptr;
  }
  if (count) *count = rwins[window].object_count;
  return rwins[window].objects;
}

SmoObject *CVGetObjFromWindow(Window xwin, Window *run_window, int *index) {
  if (index) *index = -1;
  if (!xwin) return nullptr;
  for (int n = 0; n < MAX_RUN_WINDOWS; ++n) {
    const RunWindow &rw = rwins[n];
    if (index) *index = n;
    if (run_window) *run_window = rw.window;
    if (rw.window && rw.window == xwin) return rw.window_object;
    for (int i = 0; i < rw.object_count; ++i)
      if (rw.objects[i] && rw.objects[i]->window == xwin) return rw.objects[i];
  }
  if (index) *index = -1;
  return nullptr;
}

void CVAddToObjLst(int window, SmoObject *obj) {
  if (bad_window(window) || !obj) return;
  RunWindow &rw = rwins[window];
  obj->win_index = window;
  SmoObject **old_array = rw.objects;
  rw.objects = resize(rw.objects, rw.object_count + 1);
  rw.objects[rw.object_count++] = obj;
  follow(old_array, rw.objects, rw.object_count);
}

void CVRemoveFromObjLst(SmoObject *obj) {
  if (!obj || bad_window(obj->win_index)) return;
  RunWindow &rw = rwins[obj->win_index];
  for (int i = 0; i < rw.object_count; ++i) {
    if (rw.objects[i] != obj) continue;
    for (int k = i; k + 1 < rw.object_count; ++k) rw.objects[k] = rw.objects[k + 1];
    SmoObject **old_array = rw.objects;
    rw.objects = resize(rw.objects, --rw.object_count);
    follow(old_array, rw.objects, rw.object_count);
    return;
  }
}

void CVBringObjToTop(SmoObject *obj) {
  if (!obj || bad_window(obj->win_index)) return;
  RunWindow &rw = rwins[obj->win_index];
  // Entry 0, the page background, never moves.
  for (int i = 1; i < rw.object_count; ++i) {
    if (rw.objects[i] != obj) continue;
    if (i == rw.object_count - 1) return;
    for (int k = i; k + 1 < rw.object_count; ++k) rw.objects[k] = rw.objects[k + 1];
    rw.objects[rw.object_count - 1] = obj;
    SMOobj = rw.objects;
    SMOtotalObjs = rw.object_count;
    if (SMOusableWindow(obj)) XRaiseWindow(SMOobjDisplay(obj), obj->window);
    return;
  }
}

void CVdestroyAllObjs(int window) {
  if (bad_window(window)) return;
  SMOselect = 0;
  CVswapObjs(window);
  if (SMOtotalObjs <= 0 || !SMOobj) return;
  SmoObject **objects = SMOobj;
  int count = SMOtotalObjs;
  for (int i = 0; i < count; ++i) SMOUnmapObject(objects[i], 0);
  sync_and_expose(objects, count);
  // Events of these objects go with them; those of other windows' objects
  // stay queued for the flow that waits on them.
  for (int i = 0; i < count; ++i) {
    SmoObject *obj = objects[i];
    CVdeleteSmoEvents(obj);
    if (obj->cls->OBJValue) obj->cls->OBJValue(obj, 1, 0, nullptr);
    SMOremoveObjData(obj);
  }
  // The records go after every class has let go of its widgets.
  SMODeleteAllObjects(objects, &count);
  follow(objects, nullptr, 0);
  rwins[window].objects = nullptr;
  rwins[window].object_count = 0;
  SMOobj = nullptr;
  SMOtotalObjs = 0;
  CVprocessEventsPending();
}

SmoObject **CVdestroyObj(int window, SmoObject *obj, int) {
  if (!obj || bad_window(window)) return nullptr;
  CVprocessEventsPending();
  CVswapObjs(window);
  CVdeleteSmoEvents(obj);
  sync_and_expose(SMOobj, SMOtotalObjs);
  if (obj->cls->OBJValue) obj->cls->OBJValue(obj, 1, 0, nullptr);
  SMOremoveObjData(obj);
  int count = SMOtotalObjs;
  const int before = count;
  SmoObject **old_array = SMOobj;
  SMOobj = SMODeleteObject(SMOobj, obj, &count);
  if (count == 0) SMOobj = nullptr;
  SMOtotalObjs = count;
  follow(old_array, SMOobj, SMOtotalObjs);
  // A delete that takes the last record leaves the array to its owner.
  if (count == 0 && before > 0) std::free(old_array);
  CVsetObjsData(window);
  return SMOobj;
}

SmoObject **CVGetWindowDropObjLst(int *count) {
  if (object_window < 0) {
    if (count) *count = 0;
    return nullptr;
  }
  return CVGetWindowObjLst(object_window, count);
}

SmoObject *CVGetObjFromWidget(Widget w) {
  if (!w) return nullptr;
  for (const RunWindow &rw : rwins)
    for (int i = 0; i < rw.object_count; ++i)
      for (Widget held : rw.objects[i]->widgets)
        if (held == w) return rw.objects[i];
  return nullptr;
}
