// Transparent objects and background capture. X windows are opaque, so an
// object that shows what lies under it gets, as its window background, a
// copy of the screen under it. When something under or over it changes it
// is marked, unmapped while the area under it repaints, captured again and
// mapped again. The Transparent class (an input-only hot area) lives here
// too: it shows nothing and never needs a capture at run time.
#include <X11/Xutil.h>
#include <Xm/DrawingA.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "lib/display.h"
#include "lib/i18n.h"
#include "lib/xutil.h"
#include "smo/defclass.h"
#include "smo/editor/smoedit.h"
#include "smo/groups.h"
#include "smo/objlist.h"
#include "smo/pagedisp.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/smoevents.h"
#include "smo/smotags.h"
#include "smo/smotrans.h"
#include "smo/smouid.h"
#include "smo/smovalid.h"
#include "smo/toolkit.h"
#include "smo/widgets/cvtrans.h"
#include "text/wyseedit.h"

int SMOtrnCount = 0;

namespace {

constexpr int MSG_CANT_CREATE_GC = 64;

// Set by SMOTrnUpdateRun, cleared by SMOTrnUpdateDone.
bool deferred = false;
// Set while SMOTrnUpdateMarked runs: a refresh asked for meanwhile is
// picked up by the running one's repeat check instead of nesting.
bool busy = false;
// The objects TrnUnmapObjs took away, in list order. It grows with the
// page: a window may hold any number of objects.
std::vector<SmoObject *> unmapped;

// A refresh whose exposure handlers keep marking objects would never end;
// no real page needs more rounds than this.
constexpr int MAX_ROUNDS = 64;

Display *display_of(const SmoObject *obj) { return SMOobjDisplay(obj); }

CliNodeInfo *node_of(const SmoObject *obj) { return obj->node ? obj->node : CLIGetNodeInfo(display_of(obj)); }

bool viewable(const SmoObject *obj) {
  if (!SMOusableWindow(obj)) return false;
  XWindowAttributes wa;
  return XGetWindowAttributes(display_of(obj), obj->window, &wa) && wa.map_state == IsViewable;
}

// The objects that share the object's display: its run window's list, and
// in the editor the page's object array.
SmoObject **objects_with(const SmoObject *obj, int *count) {
  if (!SMO_RUNTIME) {
    *count = SMOobj ? SMOtotalObjs : 0;
    return SMOobj;
  }
  return CVGetWindowObjLst(obj->win_index, count);
}

// The object's place now: its window's position when it has a usable
// window, else its x and y.
void current_position(const SmoObject *obj, int *x, int *y) {
  *x = obj->x;
  *y = obj->y;
  if (!SMOusableWindow(obj)) return;
  XWindowAttributes wa;
  if (XGetWindowAttributes(display_of(obj), obj->window, &wa)) {
    *x = wa.x;
    *y = wa.y;
  }
}

void block_crossings(SmoObject *obj) {
  for (Widget w : obj->widgets)
    if (w) SMODisableEnterLeave(display_of(obj), w);
}

void unblock_crossings(SmoObject *obj) {
  for (Widget w : obj->widgets)
    if (w) SMOEnableEnterLeave(display_of(obj), w);
}

// The two rectangles overlap as regions of 16-bit rectangles: edge lines
// do not count and an empty rectangle overlaps nothing.
bool overlaps(const SmoObject *obj, int x, int y, int width, int height) {
  return SMOobject_overlap_rect(obj, x, y, width, height) != 0;
}

bool listed(const SmoObject *obj) {
  for (const SmoObject *o : unmapped)
    if (o == obj) return true;
  return false;
}

bool overlaps_listed(const SmoObject *obj) {
  for (const SmoObject *o : unmapped)
    if (overlaps(obj, o->x, o->y, o->width, o->height)) return true;
  return false;
}

// The server grab of one refresh round, released on every way out.
class ServerGrab {
 public:
  explicit ServerGrab(Display *d) : d_(d) { XGrabServer(d_); }
  ~ServerGrab() {
    XUngrabServer(d_);
    XFlush(d_);
  }
  ServerGrab(const ServerGrab &) = delete;
  ServerGrab &operator=(const ServerGrab &) = delete;

 private:
  Display *d_;
};

void set_background(Display *d, Widget w, Pixmap pixmap) {
  if (w && XtIsWidget(w) && XtWindow(w)) XSetWindowBackgroundPixmap(d, XtWindow(w), pixmap);
}

// Core resources that the toolkit turns into window attributes an
// input-only window does not have: the server answers them with BadMatch.
// The hot area keeps such a value as a property and gives it to no window.
bool refused_by_input_only(Widget w, const char *resource) {
  if (!resource || !w || XtClass(w) != cvTransWidgetClass) return false;
  static const char *const kRefused[] = {XmNbackground, XmNbackgroundPixmap, XmNborderColor,
                                         XmNborderPixmap, XmNborderWidth,     XmNcolormap};
  for (const char *r : kRefused)
    if (std::strcmp(r, resource) == 0) return true;
  return false;
}

}  // namespace

// ---- Background capture ---------------------------------------------------------

void TrnGetBackground(SmoObject *obj, int x, int y, int width, int height) {
  if (!obj || !obj->cls) return;
  const int id = obj->cls->id;
  if (SMO_RUNTIME && id == SMO_CLASS_TRANSPARENT) return;
  // A window without room has nothing to show; X refuses pixmaps of no size.
  if (width <= 0 || height <= 0 || !obj->parent || !XtWindowOfObject(obj->parent)) return;
  Display *d = display_of(obj);
  CliNodeInfo *info = node_of(obj);
  const Window root = RootWindowOfScreen(XtScreenOfObject(obj->parent));
  if (!info->trn_gc) {
    XGCValues v{};
    v.subwindow_mode = IncludeInferiors;
    v.graphics_exposures = True;
    info->trn_gc = XCreateGC(d, root, GCSubwindowMode | GCGraphicsExposures, &v);
    if (!info->trn_gc) {
      char label[128] = "";
      if (SMOhierarchy) LabelSymtoText(SMOhierarchy, "sym_k_Grid", label, sizeof label);
      SMOmessage(MSG_CANT_CREATE_GC, label);
      return;
    }
  }
  const unsigned depth = static_cast<unsigned>(DefaultDepthOfScreen(XtScreenOfObject(obj->parent)));
  // Four spare pixels each way, as the stored pages' captures have.
  Pixmap pix = XCreatePixmap(d, root, static_cast<unsigned>(width) + 4, static_cast<unsigned>(height) + 4, depth);
  XCopyArea(d, XtWindowOfObject(obj->parent), pix, info->trn_gc, x, y, static_cast<unsigned>(width),
            static_cast<unsigned>(height), 0, 0);
  XFlush(d);
  if (id == SMO_CLASS_GRAPHIC || id == SMO_CLASS_STATICGRAPHIC) {
    if (!info->image_gc) info->image_gc = XCreateGC(d, root, 0, nullptr);
    GC gc = info->image_gc;
    XSetFunction(d, gc, GXcopy);
    XSetClipMask(d, gc, None);
    if (obj->mask != SMO_NO_PIXMAP && obj->mask) {
      XSetClipOrigin(d, gc, 0, 0);
      XSetClipMask(d, gc, obj->mask);
    }
    if (obj->pixmap != SMO_NO_PIXMAP && obj->pixmap && width > 2 && height > 2)
      XCopyArea(d, obj->pixmap, pix, gc, 0, 0, static_cast<unsigned>(width - 2), static_cast<unsigned>(height - 2),
                0, 0);
    XSetClipMask(d, gc, None);
    if (SMOusableWindow(obj)) XSetWindowBackgroundPixmap(d, obj->window, pix);
    XFlush(d);
  } else if (id == SMO_CLASS_LIVETEXT || id == SMO_CLASS_STATICTEXT) {
    set_background(d, obj->widgets[0], pix);
    set_background(d, obj->widgets[2], pix);
  } else if (SMOusableWindow(obj)) {
    XSetWindowBackgroundPixmap(d, obj->window, pix);
  }
  // The windows keep their own copy of the background.
  XFreePixmap(d, pix);
}

// ---- Marking and refresh ------------------------------------------------------------

void SMOTrnMarkForUpdate(SmoObject *obj) {
  if (!obj) return;
  int count = 0;
  SmoObject **list = objects_with(obj, &count);
  if (!list) return;
  if (obj->transparent) {
    if (obj->flags & SMO_F_MARKED) return;
  } else {
    bool any = false;
    for (int i = 0; i < count && !any; ++i) any = list[i] && list[i]->transparent;
    if (!any) return;
  }
  int x = 0, y = 0;
  current_position(obj, &x, &y);
  // A transparent object affects every transparent object over or under
  // it; an opaque one only those above it in the list.
  int start = 0;
  if (!obj->transparent) {
    start = SMOGetObjPos(obj, list, count);
    if (start < 0) start = 0;
  }
  for (int i = start; i < count; ++i) {
    SmoObject *o = list[i];
    if (!o || !o->transparent || !SMOusableWindow(o)) continue;
    if (!(o->flags & SMO_F_FIRST_CAPTURE) && !viewable(o)) continue;
    if (overlaps(o, x, y, obj->width, obj->height)) o->flags |= SMO_F_MARKED;
  }
}

int SMOTrnUpdateMarked(SmoObject **list, int count) {
  if (busy) return 0;
  if (!list || count <= 0 || !list[0]) return 1;
  busy = true;
  Display *d = display_of(list[0]);
  SMOflushExposes(d);
  bool again = false;
  int rounds = 0;
  do {
    ServerGrab grab(d);
    bool unmapped_any = false;
    for (int pass = 0; pass < MAX_ROUNDS; ++pass) {
      bool found = false;
      for (int i = 0; i < count; ++i) {
        SmoObject *o = list[i];
        if (!o || !(o->flags & SMO_F_MARKED)) continue;
        found = true;
        o->flags |= SMO_F_REFRESHING;
        o->flags &= ~SMO_F_MARKED;
        block_crossings(o);
        if (!(o->flags & SMO_F_FIRST_CAPTURE) && SMOusableWindow(o)) {
          XUnmapWindow(d, o->window);
          unmapped_any = true;
        }
      }
      if (!found) break;
      // The windows under the unmapped objects repaint; their handlers may
      // mark further objects, which the next pass takes.
      SMOflushExposes(d);
    }
    for (int i = 0; i < count; ++i) {
      SmoObject *o = list[i];
      if (!o || !(o->flags & SMO_F_REFRESHING)) continue;
      if (o->flags & SMO_F_FIRST_CAPTURE) {
        TrnGetBackground(o, o->x, o->y, o->width, o->height);
        SMOSetVisible(o, 1);
        o->flags &= ~SMO_F_FIRST_CAPTURE;
      } else if (SMOusableWindow(o)) {
        int x = 0, y = 0;
        current_position(o, &x, &y);
        TrnGetBackground(o, x, y, o->width, o->height);
        XMapWindow(d, o->window);
      }
      if (o->cls && o->cls->id == SMO_CLASS_LIVETEXT && o->class_data) {
        auto *ed = static_cast<WyseEdit *>(o->class_data);
        WysUpdateContent(ed, ed->view_left, ed->view_top, ed->view_right - ed->view_left, ed->view_bottom - ed->view_top);
      }
    }
    if (unmapped_any) {
      SMOflushExposes(d);
      SMOFlushEnterLeaves(d);
    }
    again = false;
    for (int i = 0; i < count; ++i) {
      SmoObject *o = list[i];
      if (!o) continue;
      if (o->flags & SMO_F_REFRESHING) {
        unblock_crossings(o);
        o->flags &= ~SMO_F_REFRESHING;
      }
      if (o->flags & SMO_F_MARKED) again = true;
    }
  } while (again && ++rounds < MAX_ROUNDS);
  busy = false;
  return 1;
}

void SMOTrnUpdate(SmoObject *obj) {
  if (!obj || (obj->flags & SMO_F_REFRESHING)) return;
  SMOTrnMarkForUpdate(obj);
  int count = 0;
  SmoObject **list = objects_with(obj, &count);
  SMOTrnUpdateMarked(list, count);
}

void SMOTrnUpdateRun(SmoObject *obj) {
  deferred = true;
  if (obj) obj->flags |= SMO_F_DEFERRED;
}

void SMOTrnUpdateFlush(SmoObject **list, int count) {
  if (!deferred || SMOtrnCount <= 0 || !list) return;
  for (int i = 0; i < count; ++i) {
    SmoObject *o = list[i];
    if (!o || !(o->flags & SMO_F_DEFERRED)) continue;
    SMOTrnMarkForUpdate(o);
    o->flags &= ~SMO_F_DEFERRED;
  }
  SMOTrnUpdateMarked(list, count);
}

void SMOTrnUpdateDone() { deferred = false; }

bool SMOTrnDeferred() { return deferred; }

void SmoTrnCountChange(SmoObject *, int removed) {
  if (removed == 0)
    ++SMOtrnCount;
  else if (SMOtrnCount > 0)
    --SMOtrnCount;
}

// ---- Unmapping around a change -------------------------------------------------

void TrnUnmapObjs(SmoObject *obj, int flush) {
  unmapped.clear();
  if (!obj || !obj->cls) return;
  if (SMO_RUNTIME && obj->cls->id == SMO_CLASS_TRANSPARENT) return;
  Display *d = display_of(obj);
  if (flush) SMOflushExposes(d);
  int count = 0;
  SmoObject **list = objects_with(obj, &count);
  if (!list || count < 2) return;
  int x = 0, y = 0;
  current_position(obj, &x, &y);
  bool reached = false, tested = false;
  for (int i = 0; i < count; ++i) {
    SmoObject *o = list[i];
    if (!o) continue;
    if (!reached) {
      if (o != obj) continue;
      reached = true;
    } else if (!viewable(o)) {
      continue;
    }
    // From the first transparent entry on, entries are tested against the
    // changed rectangle.
    if (o->transparent) tested = true;
    bool added = false;
    if (tested && overlaps(o, x, y, obj->width, obj->height)) {
      if (o->transparent) {
        o->flags |= SMO_F_MARKED;
        unmapped.push_back(o);
        added = true;
      } else if (overlaps_listed(o)) {
        unmapped.push_back(o);
        added = true;
      }
    }
    if (!added && (o->flags & SMO_F_MARKED) && !listed(o)) {
      unmapped.push_back(o);
      if (o->transparent) o->flags &= ~SMO_F_MARKED;
    }
  }
  for (SmoObject *o : unmapped) {
    block_crossings(o);
    if (SMOusableWindow(o)) XUnmapWindow(d, o->window);
  }
  if (flush) SMOflushExposes(d);
}

void TrnRemapObjs() {
  for (SmoObject *o : unmapped) {
    Display *d = display_of(o);
    if (o->transparent) {
      int x = 0, y = 0;
      current_position(o, &x, &y);
      SMOflushExposes(d);
      TrnGetBackground(o, x, y, o->width, o->height);
    }
    if ((!SMO_RUNTIME || (o->flags & SMO_F_SHOWN)) && SMOusableWindow(o)) {
      XMapWindow(d, o->window);
      SMOflushExposes(d);
    }
    XSync(d, False);
    SMOFlushEnterLeaves(d);
  }
  for (SmoObject *o : unmapped) unblock_crossings(o);
  unmapped.clear();
}

int TrnUnmappedCount() { return static_cast<int>(unmapped.size()); }

void TRNUnmapAll(int window, int flush) {
  int count = 0;
  SmoObject **list = CVGetWindowObjLst(window, &count);
  if (list && count >= 2) TrnUnmapObjs(list[0], flush);
}

void TRNUpdateAll(int window) {
  int count = 0;
  SmoObject **list = CVGetWindowObjLst(window, &count);
  if (!list || count < 2) return;
  TrnUnmapObjs(list[0], 0);
  TrnRemapObjs();
}

void TrnExpose() {}

namespace {

// The editor's single selection when it is this object.
bool selected_alone(const SmoObject *obj) {
  return SMOselect > 0 && SMOselect < SMOtotalObjs && SMOobj && SMOobj[SMOselect] == obj;
}

void map_handles(SmoObject *obj, bool map) {
  Display *d = display_of(obj);
  for (Window h : obj->handles) {
    if (!h) continue;
    if (map)
      XMapRaised(d, h);
    else
      XUnmapWindow(d, h);
  }
}

// Selected or unselected in the editor: alone, through the select object;
// in a group, by its own handles.
int mark_selected(SmoObject *obj, bool on) {
  if (SMO_RUNTIME || !obj) return 0;
  if (!selected_alone(obj))
    map_handles(obj, on);
  else if (on)
    SMOselectObj(&SMOselect, 1);
  else
    SMOunselectObj(&SMOselect, 1);
  return 1;
}

}  // namespace

int TRNselectObj(SmoObject *obj) { return mark_selected(obj, true); }

int TRNunselectObj(SmoObject *obj) { return mark_selected(obj, false); }

// ---- The Transparent class ----------------------------------------------------------

int SMOTrnOBJMenu(SmoObject *obj, int choice, void *data) {
  // The editor's object-type dialog; the run time never opens it.
  return SMOdefaultOBJMenu(obj, choice, data);
}

Window SMOTrnCreate(Widget parent, SmoObject *obj) {
  if (obj->width < 0 || obj->height < 0) return 0;
  const char *name = getWidName(obj);
  Arg args[5];
  Cardinal n = 0;
  // X has no windows of no size; an empty hot area is one pixel that
  // takes no room of the page.
  XtSetArg(args[n], XmNx, obj->x); ++n;
  XtSetArg(args[n], XmNy, obj->y); ++n;
  XtSetArg(args[n], XmNwidth, obj->width > 0 ? obj->width : 1); ++n;
  XtSetArg(args[n], XmNheight, obj->height > 0 ? obj->height : 1); ++n;
  if (!SMO_RUNTIME) {
    XtSetArg(args[n], XmNborderWidth, 2); ++n;
  }
  Widget w = XtCreateWidget(name ? name : "SMOgraphicArea", SMO_RUNTIME ? cvTransWidgetClass : xmDrawingAreaWidgetClass,
                            parent, args, n);
  if (!w) return 0;
  obj->widgets[0] = w;
  auto data = reinterpret_cast<XtPointer>(obj);
  XtAddEventHandler(w, ButtonPressMask | ButtonReleaseMask, False, gBP, data);
  XtAddEventHandler(w, PointerMotionMask, False, gWindowMotion, data);
  if (SMO_RUNTIME) {
    XtAddEventHandler(w, EnterWindowMask | LeaveWindowMask, False, CV_SmoEnterLeave, data);
    SMOdetectDoubleClick(obj);
  }
  obj->transparent = 1;
  XtRealizeWidget(w);
  obj->window = XtWindow(w);
  SMOSetObjCursor(obj);
  return obj->window;
}

int SMOTrnOBJValue(SmoObject *obj, int code, int index, SmoObject *other) {
  Widget w = obj->widgets[0];
  switch (code) {
    case 1:
      if (w) UtDestroyWidget(w);
      obj->widgets[0] = nullptr;
      XSync(display_of(obj), False);
      obj->kind = 0;
      break;
    case 2: {
      // (The run time never has a selection to take away and restore.)
      if (index < 0 || index >= obj->cls->prop_count) break;
      const SmoPropInfo *info = SMOinfo(obj, index);
      if (w && info->kind == 1 && refused_by_input_only(w, info->resource)) break;
      if (w && info->kind == 1 && info->resource && SMOisGiven(obj->values[index]->text))
        SMOsetXmNPropOnWidget(w, obj, index, info->tag);
      if (info->tag == TAG_CURSOR) SMOSetObjCursor(obj);
      SMOdefaultOBJValue(obj, 2, index, other);
      break;
    }
    case 5:
      if (w)
        XtConfigureWidget(w, static_cast<Position>(obj->x), static_cast<Position>(obj->y),
                          static_cast<Dimension>(obj->width > 0 ? obj->width : 1),
                          static_cast<Dimension>(obj->height > 0 ? obj->height : 1), 0);
      break;
    case 6:
      // Only the window moves; the object keeps its x and y.
      if (SMOusableWindow(obj)) XMoveWindow(display_of(obj), obj->window, obj->x2, obj->y2);
      break;
    default:
      break;
  }
  return 1;
}

void SMOTransparentRegister(SmoClass *cls) {
  cls->OBJMenu = SMOTrnOBJMenu;
  cls->OBJValue = SMOTrnOBJValue;
  cls->Create = SMOTrnCreate;
  cls->PropGet = nullptr;
  cls->StateChange = nullptr;
  cls->GetState = nullptr;
  cls->ValidateProp = nullptr;
}
