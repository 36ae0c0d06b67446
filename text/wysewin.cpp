// The window-system operations the rich-text control is written against:
// rectangle regions, inverting a region, repainting a rectangle or a
// region at once, the control under a point, the keyboard focus and the
// Shift and Control state.
#include <Xm/Xm.h>

#include <algorithm>

#include "lib/display.h"
#include "smo/pagedisp.h"
#include "smo/smoobj.h"
#include "text/richtext.h"

unsigned short WyseMsgMods = 0;
WyseEdit *WyseCurrentStatic = nullptr;

namespace {

// A control without an owner display record (a test's, or one being made)
// draws with a GC of its own display, kept here.
Display *spare_display = nullptr;
GC spare_gc = nullptr;

}  // namespace

GC WyseGetGC(WyseEdit *ed) {
  if (!ed || !ed->display) return nullptr;
  if (ed->owner && ed->owner->node && ed->owner->node->display == ed->display) {
    CliNodeInfo *info = ed->owner->node;
    if (!info->image_gc) info->image_gc = XCreateGC(info->display, info->root, 0, nullptr);
    return info->image_gc;
  }
  if (spare_display != ed->display || !spare_gc) {
    if (spare_gc && spare_display) XFreeGC(spare_display, spare_gc);
    spare_display = ed->display;
    spare_gc = XCreateGC(ed->display, DefaultRootWindow(ed->display), 0, nullptr);
  }
  return spare_gc;
}

void WyseReleaseGC(Display *display) {
  if (spare_gc && spare_display == display) {
    XFreeGC(spare_display, spare_gc);
    spare_gc = nullptr;
    spare_display = nullptr;
  }
}

WyseEdit *WyseRecordOf(Widget w) {
  if (WyseCurrentStatic) return WyseCurrentStatic;
  if (!w) return nullptr;
  XtPointer data = nullptr;
  XtVaGetValues(w, XmNuserData, &data, nullptr);
  return static_cast<WyseEdit *>(data);
}

Region CreateRectRgnIndirect(const short rect[4]) {
  Region r = XCreateRegion();
  if (!r) return nullptr;
  XRectangle box;
  box.x = rect[0];
  box.y = rect[1];
  box.width = static_cast<unsigned short>(std::max(0, rect[2] - rect[0]));
  box.height = static_cast<unsigned short>(std::max(0, rect[3] - rect[1]));
  if (box.width && box.height) XUnionRectWithRegion(&box, r, r);
  return r;
}

int CombineRgn(Region destination, Region a, Region b, int mode) {
  if (mode == 3) {
    // The union less the intersection; the destination may be a or b, so
    // the intersection is taken first into a region of its own.
    Region common = XCreateRegion();
    if (common) {
      XIntersectRegion(a, b, common);
      XUnionRegion(a, b, destination);
      XSubtractRegion(destination, common, destination);
      XDestroyRegion(common);
      return 1;
    }
  }
  XUnionRegion(a, b, destination);
  return 1;
}

namespace {

Window control_window(const WyseEdit *ed) {
  return ed->own_window && ed->draw_area ? XtWindow(ed->draw_area) : 0;
}

}  // namespace

int WyseInvertRgn(GC gc, Region region, WyseEdit *ed) {
  Window win = control_window(ed);
  if (!gc || !region || !win) return 1;
  Display *d = ed->display;
  XSetRegion(d, gc, region);
  XSetFunction(d, gc, GXcopyInverted);
  XCopyArea(d, win, win, gc, 0, 0, static_cast<unsigned>(std::max<int>(1, ed->view_right)),
            static_cast<unsigned>(std::max<int>(1, ed->view_bottom)), 0, 0);
  XSetClipMask(d, gc, None);
  XSetFunction(d, gc, GXcopy);
  return 1;
}

void WyseInvalidateRect(Widget /*w*/, const short rect[4], int /*flag*/, WyseEdit *ed) {
  if (!ed) return;
  if (ed->flags & WYSE_F_STALE) {
    TextFormatter(ed, ed->top_line, -1);
    if (ed->display_flags & 2) WyseUpdateScrollBar(ed);
  }
  GC gc = WyseGetGC(ed);
  if (!gc) return;
  Display *d = ed->display;
  Region region = CreateRectRgnIndirect(rect);
  if (!region) return;
  XSetRegion(d, gc, region);
  Window win = control_window(ed);
  if (win && rect[2] > rect[0] && rect[3] > rect[1])
    XClearArea(d, win, rect[0], rect[1], static_cast<unsigned>(rect[2] - rect[0]),
               static_cast<unsigned>(rect[3] - rect[1]), False);
  WysPaint(gc, ed, rect, 0);
  if (ed->highlight && win) {
    // Only the part of the selection inside the rectangle is inverted
    // again: the rest of it was never cleared.
    Region part = XCreateRegion();
    if (part) {
      XIntersectRegion(ed->highlight, region, part);
      WyseInvertRgn(gc, part, ed);
      XDestroyRegion(part);
    }
  }
  XDestroyRegion(region);
  XSetClipMask(d, gc, None);
}

void WyseInvalidateRgn(Widget /*w*/, Region region, int /*flag*/, WyseEdit *ed) {
  if (!ed || !region) return;
  GC gc = WyseGetGC(ed);
  if (!gc) return;
  Display *d = ed->display;
  XRectangle box;
  XClipBox(region, &box);
  XUnionRectWithRegion(&box, region, region);
  XSetRegion(d, gc, region);
  Window win = control_window(ed);
  if (win && box.width && box.height) XClearArea(d, win, box.x, box.y, box.width, box.height, False);
  const short rect[4] = {box.x, box.y, static_cast<short>(box.x + box.width), static_cast<short>(box.y + box.height)};
  WysPaint(gc, ed, rect, 0);
  XSetClipMask(d, gc, None);
}

Widget WyseGetWidgetFromPoint(Widget w, short point[2]) {
  if (!w || !XtIsRealized(w)) return nullptr;
  Widget page = XtParent(w) ? XtParent(XtParent(w)) : nullptr;
  if (!page || !XtIsRealized(page)) return nullptr;
  Display *d = XtDisplay(w);
  int px = 0, py = 0;
  Window child;
  XTranslateCoordinates(d, XtWindow(w), XtWindow(page), point[0], point[1], &px, &py, &child);
  for (int i = SMOtotalObjs - 1; i >= 0; --i) {
    SmoObject *obj = SMOobj ? SMOobj[i] : nullptr;
    if (!obj || !obj->cls || (obj->cls->id != 14 && obj->cls->id != 16)) continue;
    if (!SMOpoint_in_object(obj, px, py)) continue;
    auto *other = static_cast<WyseEdit *>(obj->class_data);
    Widget area = other ? other->draw_area : nullptr;
    if (!area || !XtIsRealized(area)) return nullptr;
    int tx = 0, ty = 0;
    XTranslateCoordinates(d, XtWindow(page), XtWindow(area), px, py, &tx, &ty, &child);
    point[0] = static_cast<short>(tx);
    point[1] = static_cast<short>(ty);
    return area;
  }
  return nullptr;
}

void SetFocus(Widget w) {
  if (w) XmProcessTraversal(w, XmTRAVERSE_CURRENT);
}

int GetKeyState(KeySym key) {
  if (key == XK_Shift_L) return WyseMsgMods & 1 ? -1 : 0;
  if (key == XK_Control_L) return WyseMsgMods & 2 ? -1 : 0;
  return 0;
}
