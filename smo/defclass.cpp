// Default class behaviour.
#include "smo/defclass.h"

#include <Xm/ScrollBar.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lib/cvstr.h"
#include "lib/xutil.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/smoevents.h"
#include "smo/smotags.h"
#include "smo/smotrans.h"
#include "smo/toolkit.h"

// Turns an object's property texts into toolkit resources and keeps the object's record and its
// widget in step. Creation gathers the resources into one argument list and stores the new widget
// in widgets[0], which the handler, geometry and property functions then read, so it must be set
// before they run. Later changes enter through SMOdefaultOBJValue, whose code 2 leads to
// SMOdefaultPropChange and from there to SMOsetXmNProp. Texts reading CVNOTSET are kept from the
// toolkit, while a null text counts as given. The last functions apply the rules for raising an
// object's events and for moving the focus between objects.
bool SMOisGiven(const char *text) { return !text || strcmpi(text, "CVNOTSET") != 0; }

bool SMOvalidObjSize(const SmoObject *obj) { return obj->width >= 0 && obj->height >= 0; }

// Returns the window the object is shown in, or 0 when its size is negative or the widget could
// not be made. The widget is left in widgets[0], and the object's geometry fields end up holding
// what the server really gave.
Window SMODefaultCreate(const char *name, WidgetClass wclass, Widget parent, ArgList args, Cardinal nargs,
                        SmoObject *obj) {
  if (!SMOvalidObjSize(obj)) return 0;
  // Room for the class's own arguments, the geometry and every property.
  std::vector<Arg> list(nargs + 4 + static_cast<std::size_t>(obj->cls->prop_count));
  Cardinal n = 0;
  for (Cardinal i = 0; i < nargs; ++i) list[n++] = args[i];
  XtSetArg(list[n], XmNx, obj->x); ++n;
  XtSetArg(list[n], XmNy, obj->y); ++n;
  XtSetArg(list[n], XmNwidth, obj->width); ++n;
  XtSetArg(list[n], XmNheight, obj->height); ++n;
  if (obj->cls->id != SMO_CLASS_MENU) {
    for (int i = 0; i < obj->cls->prop_count; ++i) {
      const SmoPropInfo *info = SMOinfo(obj, i);
      // Only properties of kind 1 that name a resource go into the argument list. The others take
      // effect through their own calls, such as the cursor below.
      if (info->kind != 1 || !info->resource || !SMOisGiven(obj->values[i]->text)) continue;
      XtSetArg(list[n], info->resource, SMOXmPropValue(obj, i)); ++n;
    }
  }
  Widget w = XtCreateWidget(name ? name : "SMOwidget", wclass, parent, list.data(), n);
  if (!w) return 0;
  obj->widgets[0] = w;
  if (SMO_RUNTIME) XmAddTabGroup(w);
  SMOsetDefObjEventHandlers(obj);
  // There is no window before realization, so this call only sets the four resources. The
  // correction for margins inside it needs a window and is not reached.
  SMOsetObjGeometry(obj);
  XtRealizeWidget(w);
  SMOgetObjGeometry(obj);
  // A gadget has no window of its own, so its parent's window is returned for it.
  Window win = XtIsWidget(w) ? XtWindow(w) : XtWindow(XtParent(w));
  if (SMO_RUNTIME) SMOSetObjCursor(obj);
  return win;
}

namespace {
struct WindowBox {
  int x, y, width, height;
};
// The position and size of a widget's window as the server has them: one
// request, where the window's whole attributes take two.
bool window_box(Widget w, WindowBox &box) {
  Window root;
  int x, y;
  unsigned width, height, border, depth;
  // The size excludes the border, and the position is relative to the parent window.
  if (!XGetGeometry(XtDisplay(w), XtWindow(w), &root, &x, &y, &width, &height, &border, &depth)) return false;
  box = {x, y, static_cast<int>(width), static_cast<int>(height)};
  return true;
}
}  // namespace

void SMOsetObjGeometry(SmoObject *obj) {
  Widget w = obj->widgets[0];
  if (!w) return;
  XtVaSetValues(w, XmNx, obj->x, XmNy, obj->y, XmNwidth, obj->width, XmNheight, obj->height, nullptr);
  if (!XtIsWidget(w) || !XtWindow(w)) return;
  WindowBox wa;
  // The correction asks for the wanted size plus the shortfall. If 100 was wanted and the window
  // came out 104 wide, the next request is 2 * 100 - 104 = 96, and the same margin of 4 brings it
  // to 100.
  if (!window_box(w, wa)) return;
  // A widget that adds or takes away a margin ends at the wanted outer size.
  XtVaSetValues(w, XmNwidth, 2 * obj->width - wa.width, XmNheight, 2 * obj->height - wa.height, nullptr);
}

// Leaves the recorded geometry untouched when there is no widget, when it is a gadget or when it
// has no window yet.
void SMOgetObjGeometry(SmoObject *obj) {
  Widget w = obj->widgets[0];
  if (!w || !XtIsWidget(w) || !XtWindow(w)) return;
  WindowBox wa;
  if (!window_box(w, wa)) return;
  obj->x = wa.x;
  obj->y = wa.y;
  obj->width = wa.width;
  obj->height = wa.height;
}

void SMOsetScrollBarShadow(Widget bar, SmoObject *obj) {
  if (!bar || !obj->widgets[0]) return;
  Dimension s = 0;
  XtVaGetValues(XtParent(bar), XmNshadowThickness, &s, nullptr);
  // The bar is five times as thick as its parent's shadow, held between 15 and 100: a shadow of 2
  // gives 10 and so 15, 4 gives 20, and 30 gives 150 and so 100. The bar's own shadow is held
  // between 2 and 20.
  int thick = 5 * s;
  if (thick > 100) thick = 100;
  if (thick < 16) thick = 15;
  int own = s < 2 ? 2 : (s > 20 ? 20 : s);
  unsigned char orientation = 0;
  XtVaGetValues(bar, XmNorientation, &orientation, nullptr);
  if (orientation == XmVERTICAL)
    XtVaSetValues(bar, XmNwidth, thick, XmNshadowThickness, own, nullptr);
  else
    XtVaSetValues(bar, XmNheight, thick, XmNshadowThickness, own, nullptr);
}

void SMOsetXmNPropOnWidget(Widget w, SmoObject *obj, int index, int tag) {
  if (!w) return;
  // These three tags are not passed on as plain resources here, whatever the property's kind.
  if (tag == TAG_ITEMS || tag == TAG_SELECTED_ITEMS || tag == TAG_VALUE) return;
  const SmoPropInfo *info = SMOinfo(obj, index);
  if (info->kind != 1 || !info->resource) return;
  const XtArgVal value = SMOXmPropValue(obj, index);
  XtVaSetValues(w, info->resource, value, nullptr);
  // A composite widget hands the value on to its direct children, so that its parts look alike.
  // Deeper descendants are not visited.
  if (!XtIsComposite(w)) return;
  WidgetList children = nullptr;
  Cardinal count = 0;
  XtVaGetValues(w, XmNchildren, &children, XmNnumChildren, &count, nullptr);
  // Geometry, traversal and border width belong to the outer widget alone; giving the children the
  // same position or size would pile them up.
  if (tag == TAG_HEIGHT || tag == TAG_WIDTH || tag == TAG_X || tag == TAG_Y || tag == TAG_TRAVERSAL ||
      tag == TAG_BORDER_WIDTH)
    return;
  for (Cardinal i = 0; i < count; ++i) {
    Widget c = children[i];
    const bool bar = XmIsScrollBar(c);
    // A shadow change reaches only the scroll bars, whose thickness is worked out anew from the
    // parent's shadow.
    if (tag == TAG_SHADOW) {
      if (bar) SMOsetScrollBarShadow(c, obj);
      continue;
    }
    if (tag == TAG_BACKGROUND && bar) XtVaSetValues(c, XmNtroughColor, value, nullptr);
    XtVaSetValues(c, info->resource, value, nullptr);
  }
}

void SMOsetXmNProp(SmoObject *obj, int index, int tag) { SMOsetXmNPropOnWidget(obj->widgets[0], obj, index, tag); }

void SMOsetXmNPropsOnWidget(Widget w, SmoObject *obj) {
  for (int i = 0; i < obj->cls->prop_count; ++i) {
    const SmoPropInfo *info = SMOinfo(obj, i);
    if (info->kind == 1 && SMOisGiven(obj->values[i]->text)) SMOsetXmNPropOnWidget(w, obj, i, info->tag);
  }
}

void SMOsetXmNProps(SmoObject *obj) { SMOsetXmNPropsOnWidget(obj->widgets[0], obj); }

// Cursor, focus and visibility are handled before the widget is checked, so they are acted on even
// for an object without one. Everything else needs widgets[0].
void SMOdefaultPropChange(SmoObject *obj, int tag, int index) {
  Widget w = obj->widgets[0];
  switch (tag) {
    case TAG_CURSOR:
      SMOSetObjCursor(obj);
      return;
    case TAG_FOCUS:
      SMOsetObjectFocusProp(obj, w, SMOisOn(obj, index));
      return;
    case TAG_VISIBLE: {
      const int id = obj->cls->id;
      if (SMOisOn(obj, index)) {
        if (obj->transparent && id != SMO_CLASS_TRANSPARENT && id != SMO_CLASS_STATICGRAPHIC &&
            id != SMO_CLASS_STATICTEXT)
          obj->flags |= SMO_F_DEFERRED | SMO_F_FIRST_CAPTURE;
      } else {
        // Hiding cancels a pending first capture. With the flag gone, the test below lets
        // SMOSetVisible run at once.
        obj->flags &= ~(SMO_F_DEFERRED | SMO_F_FIRST_CAPTURE);
      }
      // A transparent object made visible stays unmapped until the
      // transparency refresh has captured what lies under it.
      if (!(obj->flags & SMO_F_FIRST_CAPTURE)) SMOSetVisible(obj, SMOisOn(obj, index));
      return;
    }
    default:
      break;
  }
  if (!w) return;
  if (tag == TAG_FILE && SMOisSet(obj, index))
    XtVaSetValues(w, XmNlabelPixmap, SMOXmBitmapPropValue(obj, index), nullptr);
  if (tag == TAG_INSENSITIVE_PICTURE && SMOisSet(obj, index))
    XtVaSetValues(w, XmNlabelInsensitivePixmap, SMOXmBitmapPropValue(obj, index), nullptr);
  // The widget may resize itself only while this change is applied. Afterwards recomputing is
  // switched off again and SMOsetObjGeometry puts back the recorded size, so a new label or
  // picture does not leave the widget at a size of its own.
  if (SMOisSet(obj, index) && (tag == TAG_AREA || tag == TAG_HEIGHT || tag == TAG_WIDTH || tag == TAG_SIZE ||
                               tag == TAG_RECTANGLE))
    XtVaSetValues(w, XmNrecomputeSize, True, nullptr);
  SMOsetXmNProp(obj, index, tag);
  XtVaSetValues(w, XmNrecomputeSize, False, nullptr);
  SMOsetObjGeometry(obj);
}

int SMOdefaultOBJValue(SmoObject *obj, int code, int index, SmoObject *) {
  switch (code) {
    case 1: {
      // The widget goes first, as its resources may still name the pixmaps freed below.
      if (obj->widgets[0]) UtDestroyWidget(obj->widgets[0]);
      obj->widgets[0] = nullptr;
      obj->widgets[1] = nullptr;
      Display *d = SMOobjDisplay(obj);
      for (int i = 0; i < obj->cls->prop_count; ++i) {
        SmoPropValue *v = obj->values[i];
        if (v->pixmap != SMO_NO_PIXMAP) {
          if (d) XFreePixmap(d, v->pixmap);
          // The reset keeps a second destroy call from freeing the same pixmap again. It is done
          // even when there is no display to free it on.
          v->pixmap = SMO_NO_PIXMAP;
        }
      }
      return 1;
    }
    case 2:
      if (index >= 0 && index < obj->cls->prop_count) SMOdefaultPropChange(obj, SMOinfo(obj, index)->tag, index);
      return 1;
    case 5:
      SMOsetObjGeometry(obj);
      return 1;
    default:
      return 1;
  }
}

// The result is a fresh copy from strdup that the caller must free; a null text is returned as an
// empty string.
char *SMOdefaultPropGet(SmoObject *obj, int index) {
  const SmoPropInfo *info = SMOinfo(obj, index);
  const char *text = obj->values[index]->text ? obj->values[index]->text : "";
  if (info->type == 9) return strdup(strip_fname(text));
  if (info->tag == TAG_STACKING) {
    int pos = 1;
    if (SMOtotalObjs >= 2) {
      // The position is the index in SMOobj, searched from 1. With four objects, one found at
      // index 2 gives "2"; when the search finds nothing, the total stands. With fewer than two
      // objects the answer is "1".
      pos = SMOtotalObjs;
      for (int i = 1; i < SMOtotalObjs; ++i)
        if (SMOobj[i] == obj) {
          pos = i;
          break;
        }
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", pos);
    return strdup(buf);
  }
  return strdup(text);
}

// The handlers keep the bare object pointer, so the object must outlive its widget. Children are
// covered only if they exist at the time of the call.
void SMOsetDefObjEventHandlers(SmoObject *obj) {
  Widget w = obj->widgets[0];
  if (!w) return;
  auto data = reinterpret_cast<XtPointer>(obj);
  XtAddEventHandler(w, ButtonPressMask | ButtonReleaseMask, False, gBP, data);
  XtAddEventHandler(w, PointerMotionMask, False, gWindowMotion, data);
  if (SMO_RUNTIME) {
    XtAddEventHandler(w, EnterWindowMask | LeaveWindowMask, False, CV_SmoEnterLeave, data);
    XtAddEventHandler(w, FocusChangeMask, False, CV_SmoFocusChange, data);
  }
  if (!XtIsComposite(w)) return;
  WidgetList children = nullptr;
  Cardinal count = 0;
  XtVaGetValues(w, XmNchildren, &children, XmNnumChildren, &count, nullptr);
  for (Cardinal i = 0; i < count; ++i) {
    Widget c = children[i];
    if (XmIsScrollBar(c)) continue;
    XtAddEventHandler(c, ButtonPressMask | ButtonReleaseMask, False, SMOchildObjBtnPressCb, data);
    XtAddEventHandler(c, PointerMotionMask, False, SMOchildObjPtrMotionCb, data);
    if (SMO_RUNTIME) XtAddEventHandler(c, FocusChangeMask, False, CV_SmoFocusChange, data);
  }
}

// Raises at most one event. The second pair wins when its property is set; otherwise the first is
// raised if its property is on. An object whose sensitive property is off raises neither, and the
// timer call at the end is skipped too.
void SMOgenObjEvent(SmoObject *obj, int event_a, int index_a, int event_b, int index_b) {
  const int sensitive = SMOpropTagToIndex(obj, TAG_SENSITIVE);
  if (sensitive >= 0 && !SMOisOn(obj, sensitive)) return;
  if (event_b != 0 && SMOisSet(obj, index_b)) {
    CV_ObjEvent(obj, event_b, index_b);
  } else if (index_a != 0 && SMOisOn(obj, index_a)) {
    CV_ObjEvent(obj, event_a, index_a);
  }
  Widget w = obj->widgets[0];
  if (w) CVTimerEnd(XtDisplay(w), XtIsWidget(w) ? XtWindow(w) : 0);
}

void SMOsetObjectFocusProp(SmoObject *obj, Widget w, int flag) {
  // Only the low byte of the flag counts, so a value such as 0x100 is taken as off.
  if (!(flag & 0xff)) {
    OverideObjEvtHandling();
    return;
  }
  if (w) {
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    XSync(XtDisplay(w), False);
  }
  // Only one object should hold the focus, so the focus property of every other object that has it
  // on is set to False.
  for (int i = 0; i < SMOtotalObjs; ++i) {
    SmoObject *other = SMOobj[i];
    if (!other || other == obj) continue;
    const int f = SMOpropTagToIndex(other, TAG_FOCUS);
    if (f >= 0 && SMOisOn(other, f)) SMOsetPropValue(other, f, "False");
  }
}

void SMOsetNumPropValue(SmoObject *obj, int index, unsigned value) {
  char buf[16];
  // The largest 32-bit value, 4294967295, has ten digits and fits the buffer with its end mark.
  std::snprintf(buf, sizeof buf, "%u", value);
  SMOunsetPropValue(obj, index);
  SMOsetPropValue(obj, index, buf);
}
