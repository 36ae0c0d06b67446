// Pointer input on objects: every handler turns the event position into
// page coordinates (relative to the window holding the object windows) on
// a private copy of the event, then hands it to the object's button events.
// Clicks on the see-through part of a masked graphic go to the object
// below; double clicks are counted here for the classes that ask.
#include <X11/Xutil.h>

#include "core/globals.h"
#include "lib/cvstr.h"
#include "lib/xutil.h"
#include "smo/defclass.h"
#include "smo/edithooks.h"
#include "smo/objlist.h"
#include "smo/propif.h"
#include "smo/smodrag.h"
#include "smo/pagedisp.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/smoevents.h"
#include "smo/smotags.h"

Time SMOLastButtonReleaseTime = 0;
Window SMOLastButtonReleaseWindow = 0;

namespace {

int multi_click_ms = -1;
int click_count = 0;

// The window that received the event: the widget's own, or its parent's
// for a gadget.
Window receiving_window(Widget w) {
  if (!w) return 0;
  if (!XtIsWidget(w) && XtParent(w)) w = XtParent(w);
  return XtWindow(w);
}

void to_page(Widget w, int *x, int *y) {
  Window win = receiving_window(w);
  if (!win) return;
  XWindowAttributes wa;
  if (!XGetWindowAttributes(XtDisplay(w), win, &wa)) return;
  *x += wa.x;
  *y += wa.y;
}

int trapped_error = 0;
int note_error(Display *, XErrorEvent *) {
  trapped_error = 1;
  return 0;
}

// First candidate below entry `at` that has a widget, a window of its own
// and the page point inside; null when none.
SmoObject *candidate_below(SmoObject **list, int at, int x, int y) {
  for (int i = at - 1; i >= 1; --i) {
    SmoObject *c = list[i];
    if (c && c->widgets[0] && SMOusableWindow(c) && SMOpoint_in_object(c, x, y)) return c;
  }
  return nullptr;
}

int index_in(SmoObject **list, int count, SmoObject *obj) {
  for (int i = 1; i < count; ++i)
    if (list[i] == obj) return i;
  return -1;
}

// The copy of a press or release addressed to `to`: the position in the
// clicked object's window, translated into the other object's window.
XButtonEvent readdress(const XButtonEvent *page, SmoObject *from, SmoObject *to) {
  XButtonEvent e = *page;
  int x = page->x - from->x, y = page->y - from->y;
  Window child;
  int tx = x, ty = y;
  if (page->window && to->window)
    XTranslateCoordinates(SMOobjDisplay(to), page->window, to->window, x, y, &tx, &ty, &child);
  e.x = tx;
  e.y = ty;
  e.window = to->window;
  return e;
}

void report_double_click(SmoObject *obj) {
  SMOgenObjEvent(obj, EV_DOUBLE_CLICK, SMOpropTagToIndex(obj, TAG_DOUBLE_CLICK), EV_APP_DOUBLE_CLICK,
                 SMOpropTagToIndex(obj, TAG_APP_DOUBLE_CLICK));
}

void double_click_handler(Widget w, XtPointer client, XEvent *event, Boolean *) {
  auto *obj = static_cast<SmoObject *>(client);
  if (!obj || !event || (event->type != ButtonPress && event->type != ButtonRelease)) return;
  if (multi_click_ms < 0) multi_click_ms = XtGetMultiClickTime(XtDisplay(w));
  const XButtonEvent &b = event->xbutton;
  if (b.button != Button1) {
    SMOLastButtonReleaseWindow = 0;
    return;
  }
  if (b.type == ButtonRelease) {
    SMOLastButtonReleaseTime = b.time;
    SMOLastButtonReleaseWindow = b.window;
    return;
  }
  const unsigned long since = static_cast<unsigned long>(static_cast<std::uint32_t>(b.time - SMOLastButtonReleaseTime));
  if (since > static_cast<unsigned long>(multi_click_ms) || b.window != SMOLastButtonReleaseWindow) {
    click_count = 0;
    return;
  }
  // In a quick series the 2nd, 5th, 8th ... click report.
  click_count = (click_count + 1) % 3;
  if (click_count != 1) return;
  int x = b.x, y = b.y;
  if (obj->window && b.window != obj->window) {
    Window child;
    XTranslateCoordinates(b.display, b.window, obj->window, b.x, b.y, &x, &y, &child);
  }
  if (SMOMaskedTransparent(obj) && !SMOPointInMask(obj, obj->x + x, obj->y + y)) {
    click_count = (click_count + 2) % 3;
    int count = 0;
    SmoObject **list = CVGetWindowObjLst(obj->win_index, &count);
    SMOPropagateDBClickEvt(&event->xbutton, obj, list, count);
    return;
  }
  report_double_click(obj);
}

void override_button(Widget w, XtPointer client, XEvent *event, Boolean *cont) {
  gBP(w, client, event, cont);
  *cont = False;
}

void override_motion(Widget w, XtPointer client, XEvent *event, Boolean *cont) {
  gWindowMotion(w, client, event, cont);
  *cont = False;
}

}  // namespace

void gBP(Widget w, XtPointer client, XEvent *event, Boolean *) {
  auto *obj = static_cast<SmoObject *>(client);
  if (!obj || !event || (event->type != ButtonPress && event->type != ButtonRelease)) return;
  XButtonEvent copy = event->xbutton;
  to_page(w, &copy.x, &copy.y);
  if (!SMO_RUNTIME) {
    if (SMOeditHooks.mouse_clicks) {
      XEvent e{};
      e.xbutton = copy;
      SMOeditHooks.mouse_clicks(w, obj, &e, nullptr);
    }
    return;
  }
  // A press of any button on a draggable graphic object starts its drag
  // loop, which takes the release too: the object raises no button event.
  if (copy.type == ButtonPress && obj->cls && obj->cls->id == SMO_CLASS_GRAPHIC &&
      obj->cls->prop_count > SMO_DRAG_SWITCH) {
    const char *drag = obj->values[SMO_DRAG_SWITCH]->text;
    if (drag && strcmpi(drag, "TRUE") == 0) {
      SMODoDragDrop(obj);
      return;
    }
  }
  SMOobjectButton(w, obj, &copy, w, true);
}

void gWindowMotion(Widget w, XtPointer client, XEvent *event, Boolean *) {
  if (!client || !event || event->type != MotionNotify) return;
  // Only the editor follows the pointer; the run time converts and drops it.
  XMotionEvent copy = event->xmotion;
  if (SMO_RUNTIME) return;
  to_page(w, &copy.x, &copy.y);
  if (SMOeditHooks.mouse_move) {
    XEvent e{};
    e.xmotion = copy;
    SMOeditHooks.mouse_move(w, client, &e, nullptr);
  }
}

void SMOchildObjBtnPressCb(Widget w, XtPointer client, XEvent *event, Boolean *cont) {
  if (!event || (event->type != ButtonPress && event->type != ButtonRelease) || !XtParent(w)) return;
  XEvent copy = *event;
  to_page(w, &copy.xbutton.x, &copy.xbutton.y);
  gBP(XtParent(w), client, &copy, cont);
}

void SMOchildObjPtrMotionCb(Widget w, XtPointer client, XEvent *event, Boolean *cont) {
  if (!event || event->type != MotionNotify || !XtParent(w)) return;
  XEvent copy = *event;
  to_page(w, &copy.xmotion.x, &copy.xmotion.y);
  gWindowMotion(XtParent(w), client, &copy, cont);
}

void SMOoverrideEventHandling(SmoObject *obj) {
  Widget w = obj ? obj->widgets[0] : nullptr;
  if (!w) return;
  XtInsertEventHandler(w, PointerMotionMask, False, override_motion, obj, XtListHead);
  XtInsertEventHandler(w, ButtonPressMask | ButtonReleaseMask, False, override_button, obj, XtListHead);
}

void SMOdetectDoubleClick(SmoObject *obj) {
  Widget w = obj ? obj->widgets[0] : nullptr;
  if (w) XtAddEventHandler(w, ButtonPressMask | ButtonReleaseMask, False, double_click_handler, obj);
}

int SMOMaskedTransparent(const SmoObject *obj) {
  return obj && obj->cls && obj->cls->id == SMO_CLASS_GRAPHIC && obj->transparent && obj->mask != SMO_NO_PIXMAP &&
                 obj->mask != 0
             ? 1
             : 0;
}

int SMOPointInMask(SmoObject *obj, int x, int y) {
  if (!SMOMaskedTransparent(obj)) return 0;
  const int mx = x - obj->x, my = y - obj->y;
  // The hit test takes the right and bottom edge lines as inside, one pixel
  // beyond the mask: there nothing is opaque.
  if (mx < 0 || my < 0 || mx >= obj->width || my >= obj->height) return 0;
  Display *d = SMOobjDisplay(obj);
  XSync(d, False);
  trapped_error = 0;
  XErrorHandler old = XSetErrorHandler(note_error);
  XImage *img = XGetImage(d, obj->mask, mx, my, 1, 1, 1, ZPixmap);
  XSync(d, False);
  XSetErrorHandler(old);
  if (!img || trapped_error) {
    if (img) XDestroyImage(img);
    return 0;
  }
  const int bit = static_cast<int>(XGetPixel(img, 0, 0) & 0xff);
  XDestroyImage(img);
  return bit;
}

void SMOPropagateButtonEvt(XButtonEvent *event, SmoObject *obj, SmoObject **list, int count) {
  if (!event || !obj || !list) return;
  const int at = index_in(list, count, obj);
  if (at <= 1) return;
  SmoObject *to = candidate_below(list, at, event->x, event->y);
  if (!to) return;
  XEvent copy{};
  copy.xbutton = readdress(event, obj, to);
  gBP(to->widgets[0], to, &copy, nullptr);
}

void SMOPropagateDBClickEvt(XButtonEvent *event, SmoObject *obj, SmoObject **list, int count) {
  if (!event || !obj || !list) return;
  const int at = index_in(list, count, obj);
  if (at <= 1) return;
  int x = event->x, y = event->y;
  if (obj->window && event->window != obj->window) {
    Window child;
    XTranslateCoordinates(event->display, event->window, obj->window, event->x, event->y, &x, &y, &child);
  }
  XButtonEvent page = *event;
  page.x = obj->x + x;
  page.y = obj->y + y;
  page.window = obj->window;
  SmoObject *to = candidate_below(list, at, page.x, page.y);
  if (!to || SMOpropTagToIndex(to, TAG_APP_DOUBLE_CLICK) < 0) return;
  XEvent copy{};
  copy.xbutton = readdress(&page, obj, to);
  // The candidate's own handler qualifies the press again (same time, same
  // window as the last release) and, the count having been stepped back,
  // reports it.
  SMOLastButtonReleaseWindow = copy.xbutton.window;
  double_click_handler(to->widgets[0], to, &copy, nullptr);
}

int SMOWaitForFlag(volatile int *flag) { return CVEventLoopFlag(SMOdisplay, flag, nullptr); }

int SMOflushAllEvents() {
  if (!AppContext) return 0;
  while (XtAppPending(AppContext)) XtAppProcessEvent(AppContext, XtIMAll);
  return 0;
}

void SMOcheck_event() {}
void SMOcheck_event_fetched() {}
