// Pointer handling of the page editor's page area: a click selects, a drag
// on empty space draws a box (an area selection, or a new object's box when
// a tool is chosen), a drag on the selection moves it, a drag on a handle
// resizes the selected object, and the third button pops up the property
// menu. During a drag the pointer is grabbed and the arrow keys nudge it.
#include <X11/IntrinsicP.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "smo/editor/smoedit.h"
#include "smo/pagedisp.h"
#include "smo/smocore.h"
#include "smo/smoevents.h"
#include "smo/smoobj.h"
#include "smo/smotrans.h"
#include "smo/smouid.h"

namespace {

SmoDragState drag{0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0}};
// The widget and client data of the press that started the drag; the drag
// loop hands its events on with them.
Widget drag_widget = nullptr;
XtPointer drag_client = nullptr;

constexpr int kMoveThreshold = 5;

Widget slot(int n) { return SMOeditUi.slot ? SMOeditUi.slot(n) : nullptr; }

bool locked() { return SMOeditUi.locked && SMOeditUi.locked(); }

SmoObject *selected() { return SMOselect > 0 && SMOselect < SMOtotalObjs ? SMOobj[SMOselect] : nullptr; }

// The objects a move carries: the multi-selection, else the selection.
std::vector<SmoObject *> carried() {
  std::vector<SmoObject *> v;
  int n = 0;
  const int *list = SMOgetMultiSelList(&n);
  for (int i = 0; i < n; ++i)
    if (list[i] > 0 && list[i] < SMOtotalObjs) v.push_back(SMOobj[list[i]]);
  if (v.empty())
    if (SmoObject *o = selected()) v.push_back(o);
  return v;
}

void reset_cursor() {
  if (Widget area = slot(SMO_SLOT_PAGE_AREA)) SMOCursorReset(area);
}

void start_box(int x, int y) {
  x = std::max(x, 0);
  y = std::max(y, 0);
  drag.box[0] = drag.box[2] = x;
  drag.box[1] = drag.box[3] = y;
  drag.btndown = 1;
  SMOfirst_draw = 1;
}

// Takes the objects' window positions after a move.
void end_move(int check_moved) {
  drag.moving = 0;
  if (check_moved && !drag.moved) return;
  SMOupdateMulti();
  if (SmoObject *o = selected(); o && SMOusableWindow(o)) {
    XWindowAttributes wa;
    if (XGetWindowAttributes(SMOobjDisplay(o), o->window, &wa)) {
      o->x = wa.x;
      o->y = wa.y;
    }
  }
  if (SMOdisplay) XSynchronize(SMOdisplay, False);
  SMOTrnUpdateMarked(SMOobj, SMOtotalObjs);
  drag.moved = 0;
}

// Erases a band still on the screen.
void erase_band() {
  if (!SMOfirst_draw) {
    if (drag.resizing)
      SMOupdate_box(drag.box, drag.box[2], drag.box[3], 0);
    else
      SMOrubber_box(drag.box, drag.box[2], drag.box[3], 0);
  }
  SMOfirst_draw = 1;
}

void finish_box(int x, int y) {
  drag.btndown = 0;
  if (SMObadBox(drag.box)) {
    erase_band();
    return;
  }
  SMOrubber_box(drag.box, x, y, 0);
  if (SMOdrawMode || SMOselect) {
    if (SMOeditUi.build_object) SMOeditUi.build_object(drag.box);
  } else {
    SMOdoMultiSelect(drag.box);
  }
}

// Buttons 2 and 3 end whatever drag is active.
void end_any(XButtonEvent *e) {
  if (drag.resizing) {
    erase_band();
    drag.resizing = 0;
    drag.btndown = 0;
  } else if (drag.btndown) {
    finish_box(e->x, e->y);
    if (SMOeditUi.clear_object_status) SMOeditUi.clear_object_status();
  } else if (drag.moving) {
    end_move(0);
  }
}

void press1(XButtonEvent *e) {
  drag.press_x = e->x;
  drag.press_y = e->y;
  drag.moved = 0;
  if (SMOdrawMode) {
    start_box(e->x, e->y);
    SMOcaptureEvents();
    return;
  }
  if (SMOselect_obj(e) == 0) {
    start_box(e->x, e->y);
    SMOcaptureEvents();
    return;
  }
  SmoObject *obj = selected();
  if (obj && SMOobjResize(e)) {
    drag.resizing = 1;
    drag.btndown = 1;
    SMOfirst_draw = 1;
    const int px = e->x - obj->x, py = e->y - obj->y;
    for (int i = 0; i < 8; ++i) {
      int hx, hy;
      SMOhandlePos(i, obj->width, obj->height, &hx, &hy);
      if (px < hx || px > hx + 14 || py < hy || py > hy + 14) continue;
      const int wx[8] = {0, obj->width / 2, obj->width, obj->width, obj->width, obj->width / 2, 0, 0};
      const int wy[8] = {0, 0, 0, obj->height / 2, obj->height, obj->height, obj->height, obj->height / 2};
      if (SMOusableWindow(obj)) XWarpPointer(SMOobjDisplay(obj), 0, obj->window, 0, 0, 0, 0, wx[i], wy[i]);
      break;
    }
    drag.box[0] = obj->x;
    drag.box[1] = obj->y;
    drag.box[2] = obj->x + obj->width;
    drag.box[3] = obj->y + obj->height;
    SMOcaptureEvents();
    return;
  }
  drag.moving = 1;
  drag.start_x = std::max(e->x, 0);
  drag.start_y = std::max(e->y, 0);
  for (SmoObject *o : carried()) o->x2 = o->y2 = -1;
  SMOcaptureEvents();
}

void release1(XButtonEvent *e) {
  if (drag.resizing) {
    drag.resizing = 0;
    drag.btndown = 0;
    if (drag.moved && !SMObadBox(drag.box)) {
      drag.resizing = 1;   // the band belongs to the handle until erased
      SMOupdate_box(drag.box, e->x, e->y, 0);
      drag.resizing = 0;
      SMOresizeObject(drag.box);
    } else {
      drag.resizing = 1;
      erase_band();
      drag.resizing = 0;
    }
    return;
  }
  if (drag.btndown) {
    if (SMObadBox(drag.box)) {
      // A box too small to be one is a click: the object it selects keeps
      // its name and geometry in the status line.
      drag.btndown = 0;
      erase_band();
      reset_cursor();
      SMOselect_obj(e);
    } else {
      finish_box(e->x, e->y);
      if (SMOeditUi.clear_object_status) SMOeditUi.clear_object_status();
    }
    return;
  }
  if (!drag.moving) {
    SMOselect_obj(e);
    reset_cursor();
    TRNUpdate();
    return;
  }
  end_move(1);
}

void move_selection(int x, int y) {
  const int page_w = SMOmach[2], page_h = SMOmach[3];
  std::vector<SmoObject *> objs = carried();
  for (SmoObject *o : objs) {
    int nx = std::max(o->x + x - drag.start_x, 0), ny = std::max(o->y + y - drag.start_y, 0);
    if (SMOsnap_to_grid) get_closest_grid_coords(&nx, &ny, SMOgrid_widthI, SMOgrid_heightI);
    if (nx == o->x2 && ny == o->y2) continue;
    // The object stays inside the page, its far edges one pixel in.
    if (nx + o->width >= page_w) nx = page_w - o->width - 1;
    if (ny + o->height >= page_h) ny = page_h - o->height - 1;
    if (SMOsnap_to_grid) get_closest_grid_coords(&nx, &ny, SMOgrid_widthI, SMOgrid_heightI);
    SMOTrnMarkForUpdate(o);
    SMOadjustScroll(nx, ny, o->width, o->height);
    o->x2 = nx;
    o->y2 = ny;
    if (SMOusableWindow(o)) {
      Widget w = o->widgets[0];
      if (w && XtIsWidget(w) && XtWindow(w) == o->window)
        XtMoveWidget(w, static_cast<Position>(nx), static_cast<Position>(ny));
      else
        XMoveWindow(SMOobjDisplay(o), o->window, nx, ny);
    }
    if (SMOeditUi.geom_status) SMOeditUi.geom_status(nx, ny, o->width, o->height);
    o->flags &= ~SMO_F_MARKED;
    SMOmodified = 1;
  }
  if (objs.size() > 1)
    SMOTrnUpdateMarked(SMOobj, SMOtotalObjs);
  else if (objs.size() == 1)
    SMOTrnUpdate(objs[0]);
}

// The position of a pointer event in the page area's window.
void to_page_area(Display *d, int x_root, int y_root, int *x, int *y) {
  Widget area = slot(SMO_SLOT_PAGE_AREA);
  Window child;
  if (!area || !XtWindow(area) ||
      !XTranslateCoordinates(d, RootWindowOfScreen(XtScreen(area)), XtWindow(area), x_root, y_root, x, y, &child))
    return;
}

}  // namespace

const SmoDragState &SMOdragState() { return drag; }

void SMOmouseClicks(Widget w, XtPointer client, XEvent *event, Boolean *) {
  if (!event || (event->type != ButtonPress && event->type != ButtonRelease)) return;
  if (locked()) return;
  XButtonEvent e = event->xbutton;
  e.x = std::min(e.x, SMOmach[2] - 1);
  e.y = std::min(e.y, SMOmach[3] - 1);
  drag_widget = w;
  drag_client = client;
  switch (e.button) {
    case Button1:
      if (e.type == ButtonPress)
        press1(&e);
      else
        release1(&e);
      break;
    case Button2:
      end_any(&e);
      break;
    case Button3:
      end_any(&e);
      if (e.type == ButtonPress) {
        reset_cursor();
        if (SMOselect_obj(&e) && SMOeditUi.prop_popup) SMOeditUi.prop_popup(e.x_root, e.y_root);
      }
      break;
    default:
      break;
  }
}

void SMOmouseMove(Widget, XtPointer, XEvent *event, Boolean *) {
  if (!event || event->type != MotionNotify || locked()) return;
  const int x = std::min(event->xmotion.x, SMOmach[2] - 1), y = std::min(event->xmotion.y, SMOmach[3] - 1);
  const bool dragging = drag.moving || drag.resizing || drag.btndown;
  if (!dragging) {
    if (SMOdrawMode && SMOeditUi.pos_status) {
      int sx = x, sy = y;
      if (SMOsnap_to_grid) get_closest_grid_coords(&sx, &sy, SMOgrid_widthI, SMOgrid_heightI);
      SMOeditUi.pos_status(sx, sy);
    }
    return;
  }
  if (std::abs(x - drag.press_x) < kMoveThreshold && std::abs(y - drag.press_y) < kMoveThreshold) return;
  drag.moved = 1;
  if (drag.moving)
    move_selection(x, y);
  else if (drag.resizing)
    SMOupdate_box(drag.box, x, y, 1);
  else if (drag.btndown)
    SMOrubber_box(drag.box, x, y, 1);
}

void SMOcaptureEvents() {
  Widget area = slot(SMO_SLOT_PAGE_AREA);
  if (!area || !XtWindow(area)) return;
  Display *d = XtDisplay(area);
  Window win = XtWindow(area);
  XGrabPointer(d, win, True, ButtonReleaseMask | PointerMotionMask | ButtonMotionMask, GrabModeAsync, GrabModeAsync,
               0, 0, CurrentTime);
  XAllowEvents(d, AsyncBoth, CurrentTime);
  Widget w = drag_widget;
  XtPointer client = drag_client;
  for (;;) {
    XEvent ev;
    XNextEvent(d, &ev);
    switch (ev.type) {
      case KeyPress: {
        drag.press_x = drag.press_y = -999;
        const KeySym sym = XLookupKeysym(&ev.xkey, 0);
        const int step = (ev.xkey.state & ShiftMask) ? 10 : 1;
        int dx = 0, dy = 0;
        if (sym == XK_Left) dx = -step;
        else if (sym == XK_Right) dx = step;
        else if (sym == XK_Up) dy = -step;
        else if (sym == XK_Down) dy = step;
        if (dx || dy) XWarpPointer(d, 0, 0, 0, 0, 0, 0, dx, dy);
        break;
      }
      case MotionNotify: {
        // Only the newest position matters: older ones are dropped.
        while (XCheckTypedEvent(d, MotionNotify, &ev)) {
        }
        XEvent m = ev;
        to_page_area(d, ev.xmotion.x_root, ev.xmotion.y_root, &m.xmotion.x, &m.xmotion.y);
        m.xmotion.window = win;
        SMOmouseMove(w, client, &m, nullptr);
        break;
      }
      case Expose:
        XtDispatchEvent(&ev);
        SMOflushExposes(d);
        break;
      case ButtonRelease: {
        XEvent r = ev;
        to_page_area(d, ev.xbutton.x_root, ev.xbutton.y_root, &r.xbutton.x, &r.xbutton.y);
        r.xbutton.window = win;
        SMOmouseClicks(w, client, &r, nullptr);
        SMOflushExposes(d);
        // The release ended a grab: it is the page area's, so that a press
        // on an object soon after never pairs with it into a double click.
        SMOLastButtonReleaseTime = ev.xbutton.time;
        SMOLastButtonReleaseWindow = win;
        XUngrabPointer(d, CurrentTime);
        XFlush(d);
        return;
      }
      default:
        break;
    }
  }
}

int SMOadjustScroll(int x, int y, int width, int height) {
  Widget sw = slot(SMO_SLOT_PAGE_SCROLL);
  if (!sw) return 0;
  Widget vsb = nullptr, hsb = nullptr, clip = nullptr;
  XtVaGetValues(sw, XmNverticalScrollBar, &vsb, XmNhorizontalScrollBar, &hsb, XmNclipWindow, &clip, nullptr);
  if (!clip) return 0;
  Dimension cw = 0, ch = 0;
  XtVaGetValues(clip, XmNwidth, &cw, XmNheight, &ch, nullptr);
  // One axis per call: the vertical first.
  auto adjust = [](Widget sb, int pos, int extent, int clip_size) -> int {
    if (!sb || !XtIsManaged(sb)) return 0;
    int v = 0, max = 0, min = 0, slider = 0, inc = 0, page = 0;
    XtVaGetValues(sb, XmNvalue, &v, XmNmaximum, &max, XmNminimum, &min, XmNsliderSize, &slider, XmNincrement, &inc,
                  XmNpageIncrement, &page, nullptr);
    int nv;
    if (extent < clip_size && v + clip_size < pos + extent)
      nv = std::min(pos + extent - clip_size, max - slider);
    else if (v + clip_size < pos)
      nv = std::min(pos + 5 - clip_size, max - slider);
    else if ((extent < clip_size && pos < v) || (extent >= clip_size && pos + extent < v))
      nv = std::max(pos, min);
    else
      return 0;
    XmScrollBarSetValues(sb, nv, slider, inc, page, True);
    return 1;
  };
  if (adjust(vsb, y, height, ch)) return 1;
  return adjust(hsb, x, width, cw);
}

Bool SMOcheckproc(Display *, XEvent *event, XPointer) { return event && event->type == MotionNotify ? True : False; }
