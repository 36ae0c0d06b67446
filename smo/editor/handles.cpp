// Selection handles and the rubber band of the page editor. A selected
// object shows eight small handle windows inside its own window; a new
// object's rectangle, or a handle being dragged, is drawn with an XOR
// rubber band over the page area, snapped to the grid.
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>

#include "smo/editor/smoedit.h"
#include "smo/pagedisp.h"
#include "smo/smocore.h"
#include "smo/smoobj.h"
#include "smo/smouid.h"
#include "smo/smovalid.h"
#include "lib/i18n.h"

int SMOfirst_draw = 1;
int SMOcurrentHandle = 0;

namespace {

constexpr int kHandleSize = 10, kHandleBorder = 2, kHandleOuter = kHandleSize + 2 * kHandleBorder;
constexpr int kMsgCantCreateGC = 64;

GC rubber_gc = nullptr;

SmoObject *listed(int index) {
  if (index <= 0 || index >= SMOtotalObjs || !SMOobj) return nullptr;
  return SMOobj[index];
}

Window page_window() {
  Widget w = SMOeditUi.slot ? SMOeditUi.slot(SMO_SLOT_PAGE_AREA) : nullptr;
  return w ? XtWindow(w) : 0;
}

void show_geometry(int x, int y, int w, int h) {
  if (SMOeditUi.geom_status) SMOeditUi.geom_status(x, y, w, h);
}

// The box's rectangle from its smaller corner, each extent limited to the
// display size less one.
void box_rect(const int *box, int *x, int *y, int *w, int *h) {
  *x = std::min(box[0], box[2]);
  *y = std::min(box[1], box[3]);
  *w = std::min(std::abs(box[2] - box[0]), SMOmach[2] - 1);
  *h = std::min(std::abs(box[3] - box[1]), SMOmach[3] - 1);
}

void draw_box(const int *box) {
  Window win = page_window();
  if (!win || !rubber_gc) return;
  int x, y, w, h;
  box_rect(box, &x, &y, &w, &h);
  XDrawRectangle(SMOdisplay, win, rubber_gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
}

// A band drawn anew takes the page background of the moment (the page's
// colour may have changed since the GC was made).
void band_colour() {
  if (rubber_gc && SMOfirst_draw) XSetForeground(SMOdisplay, rubber_gc, BlackPixelOfScreen(SMOscreen) ^ SMObackPixel);
}

void snap(int *x, int *y) {
  if (SMOsnap_to_grid) get_closest_grid_coords(x, y, SMOgrid_widthI, SMOgrid_heightI);
}

// One coordinate to the nearest line of cells of size `cell` within
// 0 .. size - 1.
int snap_one(int v, int cell, int size) {
  int r = v % cell;
  if (r < 0 || 2 * r >= cell) {
    // Up to the next multiple (for a negative value, the one toward zero
    // and beyond), unless that lies at or beyond the display's edge.
    const int base = v - r;
    const int next = r < 0 ? base : base + cell;
    if (next < size) v = next;
  } else {
    v -= r;
  }
  return std::clamp(v, 0, std::max(size - 1, 0));
}

}  // namespace

void SMOhandlePos(int i, int w, int h, int *x, int *y) {
  const int half_w = w / 2 - kHandleOuter / 2, half_h = h / 2 - kHandleOuter / 2;
  const int right = w - kHandleOuter, bottom = h - kHandleOuter;
  static const int cols[8] = {0, 1, 2, 2, 2, 1, 0, 0}, rows[8] = {0, 0, 0, 1, 2, 2, 2, 1};
  const int xs[3] = {0, half_w, right}, ys[3] = {0, half_h, bottom};
  *x = xs[cols[i & 7]];
  *y = ys[rows[i & 7]];
}

namespace {

// The eight handle windows inside the object's window, at the places of
// its size.
void make_handles(SmoObject *obj) {
  Display *d = SMOdisplay;
  const unsigned long white = WhitePixelOfScreen(SMOscreen), black = BlackPixelOfScreen(SMOscreen);
  for (int i = 0; i < 8; ++i) {
    int x, y;
    SMOhandlePos(i, obj->width, obj->height, &x, &y);
    obj->handles[i] = XCreateSimpleWindow(d, obj->window, x, y, kHandleSize, kHandleSize, kHandleBorder, white,
                                          black);
  }
}

void map_handles(SmoObject *obj) {
  for (Window h : obj->handles) XMapRaised(SMOdisplay, h);
}

}  // namespace

int SMOhandlesDown(SmoObject *obj) {
  if (!obj || !obj->handles[0]) return 0;
  for (Window &h : obj->handles) {
    if (h) XDestroyWindow(SMOobjDisplay(obj), h);
    h = 0;
  }
  return 1;
}

void SMOhandlesUp(SmoObject *obj) {
  if (!obj || obj->handles[0] || !SMOusableWindow(obj)) return;
  make_handles(obj);
  map_handles(obj);
  const int at = SMOGetObjPos(obj, SMOobj, SMOtotalObjs);
  if (at > 0 && at == SMOselect && SMOMultiselected() < 2 && SMOeditUi.object_status) SMOeditUi.object_status(obj);
  XFlush(SMOdisplay);
}

void SMOselectObj(const int *list, int count) {
  if (!list || count <= 0 || list[0] == 0) return;
  Display *d = SMOdisplay;
  for (int k = 0; k < count; ++k) {
    SmoObject *obj = listed(list[k]);
    if (!obj || obj->handles[0] || !SMOusableWindow(obj)) continue;
    make_handles(obj);
    if (obj->cls->StateChange) obj->cls->StateChange(obj, 103);
    map_handles(obj);
  }
  if (count == 1) {
    if (SmoObject *obj = listed(list[0])) {
      if (SMOeditUi.object_status) SMOeditUi.object_status(obj);
      const int id = obj->cls->id;
      const int area = id == SMO_CLASS_STATICGRAPHIC ? 5 : id == SMO_CLASS_STATICTEXT ? 2 : -1;
      if (area >= 0 && area < obj->cls->prop_count && SMOeditUi.area_status)
        SMOeditUi.area_status(obj->values[area]->text ? obj->values[area]->text : "");
    }
  }
  if (d) XFlush(d);
}

void SMOunselectObj(const int *list, int count) {
  if (!list || count <= 0 || list[0] == 0) return;
  for (int k = 0; k < count; ++k) {
    SmoObject *obj = listed(list[k]);
    if (!obj) continue;
    if (obj->cls->StateChange) obj->cls->StateChange(obj, 104);
    if (obj->handles[0]) {
      for (Window &h : obj->handles) {
        if (h) XDestroyWindow(SMOobjDisplay(obj), h);
        h = 0;
      }
    }
  }
  if (SMOeditUi.clear_object_status) SMOeditUi.clear_object_status();
}

int Rectbuild_gc() {
  SMOclearMultiSel();
  if (rubber_gc) return 1;
  Window win = page_window();
  if (win) {
    XGCValues v{};
    v.function = GXxor;
    v.subwindow_mode = IncludeInferiors;
    v.foreground = BlackPixelOfScreen(SMOscreen) ^ SMObackPixel;
    rubber_gc = XCreateGC(SMOdisplay, win, GCFunction | GCSubwindowMode | GCForeground, &v);
  }
  if (!rubber_gc) {
    char label[64] = "Object";
    if (SMOhierarchy) LabelSymtoText(SMOhierarchy, "sym_k_Object", label, sizeof label);
    SMOmessage(kMsgCantCreateGC, label);
    return 0;
  }
  return 1;
}

void get_closest_grid_coords(int *x, int *y, int cw, int ch) {
  if (cw < 2 || ch < 2) return;
  *x = snap_one(*x, cw, SMOmach[2]);
  *y = snap_one(*y, ch, SMOmach[3]);
}

int SMObadBox(const int *box) {
  return std::abs(box[2] - box[0]) <= 10 || std::abs(box[3] - box[1]) <= 10 ? 1 : 0;
}

void SMOrubber_box(int *box, int x, int y, int draw) {
  if (!rubber_gc) Rectbuild_gc();
  band_colour();
  x = std::max(x, 0);
  y = std::max(y, 0);
  snap(&x, &y);
  if (SMOfirst_draw) snap(&box[0], &box[1]);
  if (!SMOfirst_draw) draw_box(box);
  if (!draw) {
    int bx, by, bw, bh;
    bx = std::min(box[0], box[2]);
    by = std::min(box[1], box[3]);
    bw = std::abs(box[2] - box[0]);
    bh = std::abs(box[3] - box[1]);
    box[0] = bx, box[1] = by, box[2] = bx + bw, box[3] = by + bh;
    // The band is off the screen again: the next one starts afresh.
    SMOfirst_draw = 1;
    return;
  }
  box[2] = x;
  box[3] = y;
  if (SMOfirst_draw && SMObadBox(box)) return;
  draw_box(box);
  int bx, by, bw, bh;
  box_rect(box, &bx, &by, &bw, &bh);
  show_geometry(bx, by, bw, bh);
  SMOfirst_draw = 0;
}

void SMOupdate_box(int *box, int x, int y, int draw) {
  if (!rubber_gc) Rectbuild_gc();
  band_colour();
  if (!SMOfirst_draw) draw_box(box);
  x = std::max(x, 0);
  y = std::max(y, 0);
  snap(&x, &y);
  switch (SMOcurrentHandle) {
    case 0: box[0] = x, box[1] = y; break;
    case 1: box[1] = y; break;
    case 2: box[2] = x, box[1] = y; break;
    case 3: box[2] = x; break;
    case 4: box[2] = x, box[3] = y; break;
    case 5: box[3] = y; break;
    case 6: box[0] = x, box[3] = y; break;
    case 7: box[0] = x; break;
    default: break;
  }
  if (!draw) {
    SMOfirst_draw = 1;
    return;
  }
  draw_box(box);
  int bx, by, bw, bh;
  box_rect(box, &bx, &by, &bw, &bh);
  show_geometry(bx, by, bw, bh);
  SMOfirst_draw = 0;
}
