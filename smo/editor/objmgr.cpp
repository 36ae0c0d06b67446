// The page editor's operations on the selected objects: single and
// multiple selection, cut, copy, paste and clear, resizing by a handle or by
// typed values, moving by typed values, and aligning several objects.
#include <X11/IntrinsicP.h>
#include <X11/Xlib.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "lib/colorcell.h"
#include "smo/editor/smoedit.h"
#include "smo/page.h"
#include "smo/pagedisp.h"
#include "smo/smocore.h"
#include "smo/smoevents.h"
#include "smo/smoobj.h"
#include "smo/smotrans.h"

// Carries out the page editor's commands on entries of SMOobj, which it addresses by index, with 0
// standing for no selection. Clicks and boxes set SMOselect or the multi-selection, and the later
// commands read them: resizing and typed moves take SMOselect, aligning takes the multi-selection,
// and clearing takes either. Cut, copy and paste pass through one buffer object that is separate
// from the page's array. Because selections are indices, cut and clear drop them before deleting
// an object. Commands that alter an object also set SMOmodified.
SmoObject *SMOpaste_buffer = nullptr;

namespace {

// The multi-selection grows with the box: a page may hold any number of
// objects inside one box.
std::vector<int> multi;
// Stays true until the first copy, so SMOpaste does nothing and SMOcopy frees nothing before then.
bool buffer_never_filled = true;

// Rejects index 0 as well as indices out of range, so commands that look up their object here
// cannot touch entry 0.
SmoObject *at(int index) { return index > 0 && index < SMOtotalObjs && SMOobj ? SMOobj[index] : nullptr; }

void set_slots(const int *slots, std::size_t n, int on) {
  if (!SMOeditUi.slot) return;
  for (std::size_t i = 0; i < n; ++i)
    if (Widget w = SMOeditUi.slot(slots[i])) XtSetSensitive(w, on ? True : False);
}

Widget page_area() { return SMOeditUi.slot ? SMOeditUi.slot(SMO_SLOT_PAGE_AREA) : nullptr; }

// Moves the object's window (through its widget when the widget owns it,
// so that the toolkit knows the new place).
void move_window(SmoObject *obj, int x, int y) {
  if (!SMOusableWindow(obj)) return;
  Widget w = obj->widgets[0];
  if (w && XtIsWidget(w) && XtWindow(w) == obj->window)
    XtMoveWidget(w, static_cast<Position>(x), static_cast<Position>(y));
  else
    XMoveWindow(SMOobjDisplay(obj), obj->window, x, y);
}

// The colour cells collected while the lock mode was on are freed.
void reset_lock_mode() {
  // Switching the mode off and straight on again ends one collection and starts the next, so the
  // lock mode is on when this returns.
  if (!SMOdisplay) return;
  CLIBset_lock_mode(SMOdisplay, 0);
  CLIBset_lock_mode(SMOdisplay, 1);
}

// The class gets its OBJValue call with code 1 while the object's data still exists.
// SMODeleteObject then returns the array to use from now on and updates the count, so indices
// taken earlier must not be used afterwards.
void destroy_object(SmoObject *obj) {
  if (obj->cls->OBJValue) obj->cls->OBJValue(obj, 1, 0, nullptr);
  SMOremoveObjData(obj);
  SMOobj = SMODeleteObject(SMOobj, obj, &SMOtotalObjs);
}

// The selected objects: the multi-selection, else the single selection.
std::vector<int> selection() {
  if (!multi.empty()) return multi;
  if (SMOselect > 0 && SMOselect < SMOtotalObjs) return {SMOselect};
  return {};
}

// Text that does not start with a number gives 0, and trailing characters are ignored: "12abc"
// gives 12. The widget returns an allocated copy of its text, hence the XtFree, which accepts
// null.
int read_number(Widget w) {
  if (!w) return 0;
  char *text = XmIsTextField(w) ? XmTextFieldGetString(w) : XmTextGetString(w);
  const int v = text ? std::atoi(text) : 0;
  XtFree(text);
  return v;
}

void refresh_marked() { SMOTrnUpdateMarked(SMOobj, SMOtotalObjs); }

}  // namespace

void enable_OCC(int on) { set_slots(SMO_SINGLE_SLOTS, std::size(SMO_SINGLE_SLOTS), on); }
void enable_Multi(int on) { set_slots(SMO_MULTI_SLOTS, std::size(SMO_MULTI_SLOTS), on); }

int SMOselect_obj(XButtonEvent *event) {
  int hit = 0;
  // Searches from the highest index down, so where objects overlap the one later in the array is
  // hit. If nothing is hit, hit stays 0.
  for (int i = SMOtotalObjs - 1; i >= 0 && event; --i)
    if (SMOobj[i] && SMOpoint_in_object(SMOobj[i], event->x, event->y)) {
      hit = i;
      break;
    }
  // Clicking a member of the multi-selection keeps the group; clicking elsewhere dissolves it and
  // unselects the previous single object.
  if (hit == 0 || !SMOMultiSelChild(hit)) {
    SMOclearMultiSel();
    if (SMOselect > 0 && SMOselect != hit) SMOunselectObj(&SMOselect, 1);
  }
  SMOselect = hit;
  if (hit == 0) {
    enable_OCC(0);
    enable_Multi(0);
    return 0;
  }
  SMOselectObj(&hit, 1);
  if (multi.size() >= 2)
    enable_Multi(1);
  else
    enable_OCC(1);
  return hit;
}

void SMOUnselectAll() {
  if (!multi.empty())
    SMOclearMultiSel();
  else if (SMOselect > 0)
    SMOunselectObj(&SMOselect, 1);
  SMOselect = 0;
  enable_OCC(0);
  enable_Multi(0);
}

void SMOdoMultiSelect(int *box) {
  SMOclearMultiSel();
  // The box corners may come in any order: {90, 40, 30, 100} gives x 30, y 40, width 60 and height
  // 60.
  const int x = std::min(box[0], box[2]), y = std::min(box[1], box[3]);
  const int w = std::abs(box[2] - box[0]), h = std::abs(box[3] - box[1]);
  for (int i = 1; i < SMOtotalObjs; ++i)
    if (SMOobject_in_rect(SMOobj[i], x, y, w, h)) multi.push_back(i);
  if (!multi.empty()) SMOselectObj(multi.data(), static_cast<int>(multi.size()));
  // A box that catches exactly one object also makes it the single selection, so commands that
  // read SMOselect work on it.
  if (multi.size() == 1) SMOselect = multi[0];
  if (multi.size() < 2) {
    enable_OCC(SMOselect != 0);
  } else {
    enable_OCC(0);
    enable_Multi(1);
  }
}

// Leaves SMOselect and the menu slots alone; callers set those themselves.
void SMOclearMultiSel() {
  if (!multi.empty()) SMOunselectObj(multi.data(), static_cast<int>(multi.size()));
  multi.clear();
}

// The pointer leads into the vector's own storage, so it is valid only until the multi-selection
// next changes. The caller must not free it.
int *SMOgetMultiSelList(int *count) {
  if (count) *count = static_cast<int>(multi.size());
  return multi.data();
}

int SMOMultiselected() { return static_cast<int>(multi.size()); }

int SMOMultiSelChild(int index) { return std::find(multi.begin(), multi.end(), index) != multi.end() ? 1 : 0; }

// Reads each window's place back from the X server into its object, for use after the windows
// themselves have been moved.
void SMOupdateMulti() {
  for (int i : multi) {
    SmoObject *obj = at(i);
    if (!obj || !SMOusableWindow(obj)) continue;
    XWindowAttributes wa;
    if (!XGetWindowAttributes(SMOobjDisplay(obj), obj->window, &wa)) continue;
    obj->x = wa.x;
    obj->y = wa.y;
  }
  SMOmodified = 1;
}

void SMOcopy(int index) {
  SmoObject *obj = at(index);
  if (!obj) return;
  // The buffer holds one object, so the previous one is released before the new copy replaces it.
  if (!buffer_never_filled && SMOpaste_buffer) {
    SMOremoveObjData(SMOpaste_buffer);
    SMOfreeRecord(SMOpaste_buffer);
  }
  SMOpaste_buffer = SMOcopyObject(obj);
  // The handle windows belong to the object on the page, so the buffered copy must not keep their
  // ids.
  for (Window &h : SMOpaste_buffer->handles) h = 0;
  buffer_never_filled = false;
  set_slots(SMO_PASTE_SLOTS, std::size(SMO_PASTE_SLOTS), 1);
}

void SMOadd_to_paste_buffer(int index) { SMOcopy(index); }

void SMOremove_obj(int index) {
  SmoObject *obj = at(index);
  if (!obj) return;
  SMOUnselectAll();
  // The copy has to be taken before destroy_object, which releases the data being copied.
  SMOcopy(index);
  SMOUnmapObject(obj, 1);
  destroy_object(obj);
  if (SMOtotalObjs == 0) {
    SMOobj = nullptr;
    SMOBackground(SMOdisplay);
  }
  SMOselect = 0;
  enable_OCC(0);
  if (SMOtotalObjs == 1) reset_lock_mode();
  SMOmodified = 1;
  SMOsaveCurrentPage();
}

void SMOpaste() {
  if (buffer_never_filled || !SMOpaste_buffer) return;
  SMOUnselectAll();
  // Pastes a copy of the buffer, not the buffer itself, so the same object can be pasted
  // repeatedly.
  SmoObject *obj = SMOcopyObject(SMOpaste_buffer);
  auto **grown = static_cast<SmoObject **>(
      std::realloc(SMOobj, static_cast<std::size_t>(SMOtotalObjs + 1) * sizeof(SmoObject *)));
  if (!grown) {
    SMOremoveObjData(obj);
    SMOfreeRecord(obj);
    SMOoutOfMemory();
  }
  SMOobj = grown;
  SMOobj[SMOtotalObjs++] = obj;
  obj->x = 0;
  obj->y = 0;
  // Class data, handles and pixmaps are reset before Create runs, so the new object does not start
  // with those of the buffered one.
  obj->class_data = nullptr;
  for (Window &h : obj->handles) h = 0;
  for (int i = 0; i < obj->cls->prop_count; ++i) obj->values[i]->pixmap = SMO_NO_PIXMAP;
  Widget area = page_area();
  obj->parent = area;
  obj->window = obj->cls->Create && area ? obj->cls->Create(area, obj) : 0;
  if (obj->window) {
    SMOMapObject(obj, 1);
    int index = SMOtotalObjs - 1;
    SMOselect = index;
    SMOselectObj(&index, 1);
    enable_OCC(1);
  } else {
    // Without a window the object is taken out of the array again, so a failed Create leaves no
    // entry behind.
    destroy_object(obj);
  }
  SMOmodified = 1;
  SMOsaveCurrentPage();
}

void SMOclear_selected() {
  std::vector<int> list = selection();
  if (list.empty()) return;
  if (SMOconfirm_clear && !SMOyes("Clear Selected Objects?", 0)) return;
  // Indices are turned into pointers first, because each deletion can renumber the objects that
  // remain. Unlike cut, this leaves the paste buffer alone.
  std::vector<SmoObject *> doomed;
  for (int i : list)
    if (SmoObject *obj = at(i)) doomed.push_back(obj);
  SMOUnselectAll();
  for (SmoObject *obj : doomed) SMOUnmapObject(obj, 0);
  SMOflushExposes(SMOdisplay);
  for (SmoObject *obj : doomed) destroy_object(obj);
  if (SMOtotalObjs == 0) {
    SMOobj = nullptr;
    SMOBackground(SMOdisplay);
  }
  if (SMOtotalObjs == 1) reset_lock_mode();
  SMOselect = 0;
  SMOdrawMode = 0;
  SMOmodified = 1;
  SMOsaveCurrentPage();
}

int SMOobjResize(XButtonEvent *event) {
  SmoObject *obj = at(SMOselect);
  if (!obj || !event || !obj->handles[0]) return 0;
  // Handle places are relative to the object, so the pointer position is converted to match. With
  // outer at 14, a handle at hx 0 accepts px from 0 to 14.
  const int px = event->x - obj->x, py = event->y - obj->y;
  constexpr int outer = 14;
  for (int i = 0; i < 8; ++i) {
    int hx, hy;
    SMOhandlePos(i, obj->width, obj->height, &hx, &hy);
    // Both edge lines of a handle belong to it.
    if (px < hx || px > hx + outer || py < hy || py > hy + outer) continue;
    SMOcurrentHandle = i;
    if (!obj->cls->OBJValue) continue;
    return obj->cls->OBJValue(obj, 0, 0, nullptr) ? 1 : 0;
  }
  return 0;
}

void SMOresizeObject(int *box) {
  SmoObject *obj = at(SMOselect);
  if (!obj) return;
  int index = SMOselect;
  // The handles are removed while the old size still holds, then put back once the new one is set.
  SMOunselectObj(&index, 1);
  obj->x = std::min(box[0], box[2]);
  obj->y = std::min(box[1], box[3]);
  obj->width = std::abs(box[2] - box[0]);
  obj->height = std::abs(box[3] - box[1]);
  if (obj->cls->OBJValue && !SMObadBox(box)) obj->cls->OBJValue(obj, 5, 0, nullptr);
  // The handles stand at places that depend on the size.
  SMOselectObj(&index, 1);
  SMOmodified = 1;
}

void SMOobjectResize(Widget w, int code) {
  SmoObject *obj = at(SMOselect);
  if (!obj) return;
  const int v = read_number(w);
  // Code 76 sets the width and 78 the height; the other dimension is kept.
  if (code == 76) obj->width = v;
  if (code == 78) obj->height = v;
  int index = SMOselect;
  SMOunselectObj(&index, 1);
  if (obj->cls->OBJValue) obj->cls->OBJValue(obj, 5, 0, nullptr);
  SMOselectObj(&index, 1);
  SMOmodified = 1;
}

// Marks the object for update at its old place and again at its new one, clearing SMO_F_MARKED in
// between so that the second call meets an unmarked object. It does not refresh: callers do so
// afterwards, which lets SMOalignObj move many objects and refresh once.
void SMOmoveObject(SmoObject *obj, int x, int y) {
  SMOTrnMarkForUpdate(obj);
  obj->x = x;
  obj->y = y;
  move_window(obj, x, y);
  obj->flags &= ~SMO_F_MARKED;
  SMOTrnMarkForUpdate(obj);
  SMOmodified = 1;
}

void SMOobjectMove(Widget w, int code) {
  SmoObject *obj = at(SMOselect);
  if (!obj) return;
  int x = obj->x, y = obj->y;
  if (code == 72)
    x = read_number(w);
  else if (code == 74)
    y = read_number(w);
  else
    x = y = 0;
  SMOmoveObject(obj, x, y);
  refresh_marked();
}

void SMOalignObj(int code) {
  if (multi.empty()) return;
  std::vector<SmoObject *> objs;
  for (int i : multi)
    if (SmoObject *o = at(i)) objs.push_back(o);
  if (objs.empty()) return;
  // The reference is found with strict comparisons: the first of equal
  // candidates wins, and it keeps its place.
  SmoObject *ref = objs[0];
  // Used by codes 50 and 51 alone, where it sums the centres before being divided by the number of
  // objects. For x 10, width 20 and x 50, width 40 the centres are 20 and 70, the mean is 45, and
  // the new x values are 35 and 25.
  long mean = 0;
  for (SmoObject *o : objs) {
    switch (code) {
      case 46: if (o->x < ref->x) ref = o; break;
      case 47: if (o->x + o->width > ref->x + ref->width) ref = o; break;
      case 48: if (o->y < ref->y) ref = o; break;
      case 49: if (o->y + o->height > ref->y + ref->height) ref = o; break;
      case 50: mean += o->x + o->width / 2; break;
      case 51: mean += o->y + o->height / 2; break;
      default: return;
    }
  }
  mean /= static_cast<long>(objs.size());
  for (SmoObject *o : objs) {
    if ((code >= 46 && code <= 49) && o == ref) continue;
    int x = o->x, y = o->y;
    switch (code) {
      case 46: x = ref->x; break;
      // Lines up right edges: a reference at x 50 with width 40 ends at 90, so an object 20 wide
      // goes to x 70.
      case 47: x = ref->x + ref->width - o->width; break;
      case 48: y = ref->y; break;
      case 49: y = ref->y + ref->height - o->height; break;
      case 50:
        x = static_cast<int>(mean) - o->width / 2;
        if (x < 0) x = 0;
        // With SMOmach[2] at 800 and an object 100 wide, an x of 700 or more becomes 699.
        if (x >= SMOmach[2] - o->width) x = SMOmach[2] - o->width - 1;
        break;
      case 51:
        y = static_cast<int>(mean) - o->height / 2;
        if (y < 0) y = 0;
        if (y >= SMOmach[3] - o->height) y = SMOmach[3] - o->height - 1;
        break;
      default: break;
    }
    // Snapping comes last, so with the grid on the final place may differ slightly from the exact
    // alignment.
    if (SMOsnap_to_grid) get_closest_grid_coords(&x, &y, SMOgrid_widthI, SMOgrid_heightI);
    SMOmoveObject(o, x, y);
  }
  refresh_marked();
}
