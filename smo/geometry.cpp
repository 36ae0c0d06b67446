// Object rectangles and stacking order. A list's order is the page's
// stacking order (entry 0, the page background, lowest) and the objects'
// X windows are kept in the same order.
#include <X11/Xutil.h>

#include <algorithm>

#include "smo/pagedisp.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/smoevents.h"

namespace {

XRectangle x_rect(int x, int y, int w, int h) {
  return XRectangle{static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(w),
                    static_cast<unsigned short>(h)};
}

void raise(SmoObject *obj) {
  if (SMOusableWindow(obj)) XRaiseWindow(SMOobjDisplay(obj), obj->window);
}

// Raises the usable windows of entries from..n-1 in list order.
void raise_from(SmoObject **list, int from, int n) {
  for (int i = from; i < n; ++i) raise(list[i]);
}

}  // namespace

int SMOpoint_in_object(const SmoObject *obj, int x, int y) {
  // Both edge lines belong to the object: w + 1 columns, h + 1 rows.
  return x >= obj->x && x <= obj->x + obj->width && y >= obj->y && y <= obj->y + obj->height ? 1 : 0;
}

void SMOobj_rect(const SmoObject *obj, int *x, int *y, int *width, int *height) {
  *x = obj->x;
  *y = obj->y;
  *width = obj->width;
  *height = obj->height;
}

int SMOobject_in_rect(const SmoObject *obj, int x, int y, int width, int height) {
  Region r = XCreateRegion();
  XRectangle given = x_rect(x, y, width, height);
  XUnionRectWithRegion(&given, r, r);
  const int in = XRectInRegion(r, obj->x, obj->y, static_cast<unsigned>(static_cast<unsigned short>(obj->width)),
                               static_cast<unsigned>(static_cast<unsigned short>(obj->height)));
  XDestroyRegion(r);
  return in == RectangleIn ? 1 : 0;
}

int SMOobject_overlap_rect(const SmoObject *obj, int x, int y, int width, int height) {
  Region a = XCreateRegion(), b = XCreateRegion(), both = XCreateRegion();
  XRectangle ra = x_rect(obj->x, obj->y, obj->width, obj->height), rb = x_rect(x, y, width, height);
  XUnionRectWithRegion(&ra, a, a);
  XUnionRectWithRegion(&rb, b, b);
  XIntersectRegion(a, b, both);
  const int overlap = XEmptyRegion(both) ? 0 : 1;
  XDestroyRegion(a);
  XDestroyRegion(b);
  XDestroyRegion(both);
  return overlap;
}

int SMOGetObjPos(const SmoObject *obj, SmoObject *const *list, int count) {
  for (int i = 0; list && i < count; ++i)
    if (list[i] == obj) return i;
  return -1;
}

int SMOBadWindow(const SmoObject *obj) { return SMOusableWindow(obj) ? 0 : 1; }

void SMOobjOrder(SmoObject *obj, SmoObject **list, int n, int code, int refresh) {
  const int p = SMOGetObjPos(obj, list, n);
  if (p < 0) return;
  if (!SMO_RUNTIME) SMOmodified = 1;
  // One place up for the second highest is the top; one down for the second
  // lowest (above the background) is the bottom.
  if (code == SMO_ORDER_UP && p == n - 2) code = SMO_ORDER_TOP;
  if (code == SMO_ORDER_DOWN && p == 2) code = SMO_ORDER_BOTTOM;
  switch (code) {
    case SMO_ORDER_TOP:
      if (p == n - 1) break;
      raise(obj);
      std::rotate(list + p, list + p + 1, list + n);
      break;
    case SMO_ORDER_BOTTOM:
      if (p <= 1) break;
      if (SMOusableWindow(obj)) XLowerWindow(SMOobjDisplay(obj), obj->window);
      std::rotate(list + 1, list + p, list + p + 1);
      break;
    case SMO_ORDER_UP:
      if (p == n - 1) break;
      raise(obj);
      raise_from(list, p + 2, n);
      std::swap(list[p], list[p + 1]);
      break;
    case SMO_ORDER_DOWN:
      if (p <= 1) break;
      raise(list[p - 1]);
      raise_from(list, p + 1, n);
      std::swap(list[p - 1], list[p]);
      break;
    default:
      break;
  }
  // In the editor the selection follows the object to its new place.
  if (!SMO_RUNTIME) SMOselect = SMOGetObjPos(obj, list, n);
  if (refresh) TRNUpdate();
}

void SMOrestack_objwins(int index) {
  if (index + 1 == SMOtotalObjs || SMOtotalObjs == 2) return;
  raise_from(SMOobj, index + 1, SMOtotalObjs);
}

// Transparent objects repaint what lies behind them through the deferred
// refresh; an immediate refresh has nothing to do.
void TRNUpdate() {}
