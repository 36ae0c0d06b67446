// Page display and object visibility: each object's class makes its widgets,
// objects that cannot be made are dropped, and the rest are mapped in list
// order so that later entries lie on top.
#include "smo/pagedisp.h"

#include <cstdlib>

#include "lib/display.h"
#include "lib/cvstr.h"
#include "smo/defclass.h"
#include "smo/groups.h"
#include "smo/objlist.h"
#include "smo/page.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/smoevents.h"
#include "smo/smotags.h"
#include "smo/smotrans.h"

namespace {

bool visible_on(const SmoObject *obj) {
  const int v = SMOpropTagToIndex(obj, TAG_VISIBLE);
  return v >= 0 && SMOisOn(obj, v);
}

// Removes the pending crossings of one kind on the widget's window.
void drop_crossings(Display *d, Window win, int type) {
  XEvent ev;
  while (XCheckTypedWindowEvent(d, win, type, &ev)) {
  }
}

}  // namespace

void SMODisplayObjects(Widget w, SmoObject ***objects, int *count, const char *page_name) {
  SMOselect = 0;
  SMOobj = *objects;
  SMOtotalObjs = *count;
  if (!SMO_RUNTIME) {
    for (int i = 0; i < SMOtotalObjs; ++i) SMOobj[i]->window = 0;
  } else if (SMOobj && SMOReorderStatics(SMOobj, SMOtotalObjs)) {
    SmoObject *last = nullptr;
    for (int i = 1; i < SMOtotalObjs; ++i) {
      SmoObject *obj = SMOobj[i];
      if (obj->window && obj->transparent && obj->cls->id != SMO_CLASS_TRANSPARENT) {
        SMOUnmapObject(obj, 0);
        last = obj;
      }
    }
    if (last) {
      XFlush(SMOobjDisplay(last));
      SMOflushExposes(SMOobjDisplay(last));
    }
  }

  for (int i = 0; i < SMOtotalObjs;) {
    SmoObject *obj = SMOobj[i];
    // At run time objects of a page shown earlier in the window keep their
    // widgets; the background is made anew.
    if (SMO_RUNTIME && i != 0 && obj->window) {
      ++i;
      continue;
    }
    obj->parent = w;
    const int page_prop = SMOpropTagToIndex(obj, TAG_PAGE_NAME);
    if (SMO_RUNTIME && page_prop >= 0) SMOsetPropValue(obj, page_prop, page_name ? page_name : "");
    for (int k = 0; k < obj->cls->prop_count; ++k) obj->values[k]->pixmap = SMO_NO_PIXMAP;
    if (!obj->cls->Create) {
      ++i;
      continue;
    }
    obj->window = obj->cls->Create(w, obj);
    if (obj->window == 0) {
      if (obj->cls->OBJValue) obj->cls->OBJValue(obj, 1, 0, nullptr);
      SMOremoveObjData(obj);
      const int window = obj->win_index;
      SMOobj = SMODeleteObject(SMOobj, obj, &SMOtotalObjs);
      // A delete that takes the last record leaves the array to its owner.
      if (SMOtotalObjs == 0) {
        std::free(SMOobj);
        SMOobj = nullptr;
      }
      // The delete may have moved the array: the page row and the run
      // window must not keep the old one for the next object's classes
      // (a menu's removal looks for its items through them).
      *objects = SMOobj;
      *count = SMOtotalObjs;
      if (SMO_RUNTIME) CVsetObjsData(window);
      continue;
    }
    if (SMO_RUNTIME) SetOverideObjEvtCb(obj);
    ++i;
  }

  for (int i = 1; i < SMOtotalObjs; ++i) {
    SmoObject *obj = SMOobj[i];
    const int id = obj->cls->id;
    const bool own_capture = !SMO_RUNTIME || (id != SMO_CLASS_TRANSPARENT && id != SMO_CLASS_STATICGRAPHIC &&
                                              id != SMO_CLASS_STATICTEXT);
    if (obj->transparent && own_capture && visible_on(obj)) {
      SMOflushExposes(SMOobjDisplay(obj));
      TrnGetBackground(obj, obj->x, obj->y, obj->width, obj->height);
      obj->flags |= SMO_F_CAPTURED;
    }
    SMOMapObject(obj, 0);
  }
  SMOflushExposes(SMOdisplay);
  for (int i = 1; i < SMOtotalObjs; ++i) SMOobj[i]->flags &= ~SMO_F_CAPTURED;
  *objects = SMOobj;
  *count = SMOtotalObjs;
}

void SMODisplayPage(Widget w, int row) {
  if (row < 0 || row >= SMO_MAX_PAGES) return;
  SmoPage &page = SMOpag[row];
  SMOpage = row;
  SMODisplayObjects(w, &page.objects, &page.count, page.name);
}

void SMOMapObject(SmoObject *obj, int flush) {
  if (!obj || !SMOusableWindow(obj)) return;
  Widget w = obj->widgets[0];
  // At run time the Visible property decides; a class without it is left
  // as its Create made it.
  if (SMO_RUNTIME) {
    if (SMOpropTagToIndex(obj, TAG_VISIBLE) >= 0) SMOSetVisible(obj, visible_on(obj));
  } else {
    SMOSetVisible(obj, 1);
  }
  Display *d = SMOobjDisplay(obj);
  if (flush) {
    XFlush(d);
    SMOflushExposes(d);
    TRNUpdate();
  }
  SMOFlushEnterLeaves(d);
  SMOEnableEnterLeave(d, w);
}

void SMOUnmapObject(SmoObject *obj, int flush) {
  if (!obj || !SMOusableWindow(obj)) return;
  Widget w = obj->widgets[0];
  Display *d = SMOobjDisplay(obj);
  SMODisableEnterLeave(d, w);
  if (w) XtUnmanageChild(w);
  if (flush) {
    XFlush(d);
    SMOflushExposes(d);
    TRNUpdate();
  }
}

void SMOSetVisible(SmoObject *obj, int visible) {
  Widget w = obj ? obj->widgets[0] : nullptr;
  if (!w) return;
  const int id = obj->cls->id;
  const bool scrolled = id == SMO_CLASS_SCROLLEDTEXT || id == SMO_CLASS_LIST;
  if (visible) {
    if (scrolled) SMOSetVisibleExtra(obj, w, 1);
    obj->flags |= SMO_F_SHOWN;
    XtVaSetValues(w, XmNmappedWhenManaged, True, nullptr);
    XtManageChild(w);
  } else {
    obj->flags &= ~SMO_F_SHOWN;
    if (scrolled)
      SMOSetVisibleExtra(obj, w, 0);
    else
      XtUnmanageChild(w);
  }
  if (!SMO_RUNTIME) return;
  const int enter = SMOpropTagToIndex(obj, TAG_ENTER), leave = SMOpropTagToIndex(obj, TAG_LEAVE);
  if (enter < 0 && leave < 0) return;
  Display *d = XtDisplayOfObject(w);
  Window win = XtWindowOfObject(w);
  SMOsyncDisplay(d);
  if (!win) return;
  // Crossings the change itself caused reach the flow only when asked for.
  if (enter >= 0 && !SMOisOn(obj, enter)) drop_crossings(d, win, EnterNotify);
  if (leave >= 0 && !SMOisOn(obj, leave)) drop_crossings(d, win, LeaveNotify);
}

int SMOSetVisibleExtra(SmoObject *obj, Widget w, int show) {
  Widget inner = obj->widgets[1];
  if (show) {
    if (inner) {
      XtVaSetValues(inner, XmNmappedWhenManaged, True, nullptr);
      XtManageChild(inner);
    }
    SMOsetObjGeometry(obj);
  } else if (inner && XtIsManaged(inner)) {
    XtUnmanageChild(w);
    XtUnmanageChild(inner);
  }
  return 0;
}

namespace {
void flush_one(Display *d) {
  SMOsyncDisplay(d);
  XEvent ev;
  while (XCheckMaskEvent(d, ExposureMask, &ev)) XtDispatchEvent(&ev);
}
}  // namespace

void SMOflushExposes(Display *display) {
  int n = 0;
  CliNodeInfo **list = CLIGetNodeInfoList(&n);
  bool seen = false;
  for (int i = 0; i < n; ++i) {
    Display *d = list[i]->display;
    if (!d) continue;
    seen = seen || d == display;
    flush_one(d);
  }
  // A display opened without a display record is served all the same.
  if (display && !seen) flush_one(display);
}
