// The object part as the run time sees it: start-up, the object-event queue,
// window object lists and the run window's background. Pages of objects come
// with the page reader; until then no page holds objects and the object icon
// passes on.
#include "smo/smo.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <Mrm/MrmPublic.h>
#include <Xm/Xm.h>

#include <cstdio>

#include "core/escape.h"
#include "core/runstate.h"
#include "core/report.h"
#include "core/walk.h"
#include "icons/runwin.h"
#include "lib/display.h"
#include "lib/fonts.h"
#include "lib/xutil.h"
#include "smo/propif.h"
#include "smo/smocore.h"
#include "smo/smoevents.h"
#include "smo/smoobj.h"
#include "smo/smotags.h"
#include "smo/smotrans.h"

Widget SMO_main_widget = nullptr;
Widget SMOtop_level = nullptr;
Display *SMOdisplay = nullptr;
Screen *SMOscreen = nullptr;
int SMOscreen_num = 0;
Colormap SMOcmap = 0;
int SMOmach[5] = {0, 0, 0, 0, 0};
int SMOcurrTyp = 0;
int SMOpage = 0;
int SMOmodified = 0;
int SMOcurrProp = -1;
int SMOdrawMode = 0;
int SMObitType = 0;
int SMOtrnCount = 0;

namespace {

std::deque<SmoObjEvent> event_queue;

// Callbacks of the property selector's interface file; the selector is an
// editing dialog, so they are registered and never called here.
void smo_selector_callback(Widget, XtPointer, XtPointer) {}

}  // namespace

int CVinitSMO(Widget main_widget) {
  CliNodeInfo *info = CLIGetNodeInfo(XtDisplay(main_widget));
  SMOtop_level = info->shell ? info->shell : main_widget;
  SMOdisplay = info->display;
  SMOscreen = info->screen;
  SMOscreen_num = info->screen_num;
  SMOcmap = info->visual.colormap;
  SMOmach[0] = info->default_visual.map_entries;
  SMOmach[1] = info->visual.vclass;
  SMOmach[2] = info->width;
  SMOmach[3] = info->height;
  SMOmach[4] = info->default_visual.depth;
  SMO_main_widget = main_widget;
  static MrmRegisterArg names[] = {
      {const_cast<char *>("ObjectButtons"), reinterpret_cast<XtPointer>(smo_selector_callback)},
      {const_cast<char *>("ObjectList"), reinterpret_cast<XtPointer>(smo_selector_callback)},
      {const_cast<char *>("ObjectWidCreate"), reinterpret_cast<XtPointer>(smo_selector_callback)},
      {const_cast<char *>("ObjectClass"), reinterpret_cast<XtPointer>(smo_selector_callback)},
  };
  MrmRegisterNames(names, 4);
  return SMOInitObjects();
}

int SMOInitObjects() {
  SMOcurrTyp = 0;
  SMOselect = 0;
  SMOtotalReg = 0;
  SMOtotalObjs = 0;
  SMOpage = 0;
  SMOmodified = 0;
  SMOcurrProp = -1;
  SMOdrawMode = 0;
  SMObitType = 0;
  if (!SMOgetObjProps()) return 0;
  // The core object and every run window's object need their classes.
  for (int id : {SMO_CLASS_CORE, SMO_CLASS_WINDOW})
    if (id >= SMOtotalReg || !SMOreg[id].name) {
      std::printf("\nThe SmartObject class description lacks class %d\n", id);
      std::fflush(stdout);
      SMOfreeRegistry();
      return 0;
    }
  SMOtotalObjs = 0;
  SmoClass *core = &SMOreg[SMO_CLASS_CORE];
  SMOcore = NewObjectRecord(core);
  SMOcore->cls = core;
  SMOcore->pixmap = SMOcore->mask = SMO_NO_PIXMAP;
  for (int i = 0; i < core->prop_count; ++i) {
    SmoPropValue *v = SMOcore->values[i];
    *v = SmoPropValue{};
    v->text = core->props[i]->def;
    v->pixmap = SMO_NO_PIXMAP;
    v->file_type = 0;
    v->class_word = -1;
  }
  return 1;
}

void CVSetRunWinBackground(int window, unsigned long pixel) {
  if (window < 0 || window >= MAX_RUN_WINDOWS) return;
  RunWindow &rw = rwins[window];
  SCREEN_COLOR = pixel;
  if (!rw.dialog || !rw.display) return;
  const int w = rw.attributes.width > 0 ? rw.attributes.width : rw.width;
  const int h = rw.attributes.height > 0 ? rw.attributes.height : rw.height;
  if (rw.pixmap && rw.gc) {
    XSetForeground(rw.display, rw.gc, pixel);
    XFillRectangle(rw.display, rw.pixmap, rw.gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
  }
  if (rw.drawing_area) {
    XtVaSetValues(rw.drawing_area, XmNbackground, pixel, nullptr);
    if (XtParent(rw.drawing_area)) XtVaSetValues(XtParent(rw.drawing_area), XmNbackground, pixel, nullptr);
  }
  if (rw.window) {
    XSetWindowBackground(rw.display, rw.window, pixel);
    XClearWindow(rw.display, rw.window);
  }
  XFlush(rw.display);
  SMOflushExposes(rw.display);
}

void CV_FlushQueue() { event_queue.clear(); }

void CV_ObjEvent(SmoObject *obj, int message, int property) {
  const int s = SMOpropTagToIndex(obj, TAG_SENSITIVE);
  if (s >= 0 && !SMOisOn(obj, s)) return;
  event_queue.push_back({obj, message, property});
}

const SmoObjEvent *CV_QueuedEvent(int i) {
  if (i < 0 || i >= static_cast<int>(event_queue.size())) return nullptr;
  return &event_queue[static_cast<std::size_t>(i)];
}

// Pointer input on objects, their visibility and the transparency refresh
// come with the page display; until then the handlers take no action and
// nothing is transparent.
void gBP(Widget, XtPointer, XEvent *, Boolean *) {}
void gWindowMotion(Widget, XtPointer, XEvent *, Boolean *) {}
void CV_SmoFocusChange(Widget, XtPointer, XEvent *, Boolean *) {}
void SMOchildObjBtnPressCb(Widget, XtPointer, XEvent *, Boolean *) {}
void SMOchildObjPtrMotionCb(Widget, XtPointer, XEvent *, Boolean *) {}

void SMOSetVisible(SmoObject *obj, int visible) {
  Widget w = obj->widgets[0];
  if (!w) return;
  if (visible) {
    XtManageChild(w);
    obj->flags |= SMO_F_SHOWN;
  } else {
    XtUnmanageChild(w);
    obj->flags &= ~SMO_F_SHOWN;
  }
}

void SMOMapObject(SmoObject *obj, int flush) {
  const int v = SMOpropTagToIndex(obj, TAG_VISIBLE);
  SMOSetVisible(obj, v < 0 || SMOisOn(obj, v));
  if (flush && obj->node) SMOflushExposes(obj->node->display);
}

void SMOflushExposes(Display *display) {
  if (!display) return;
  XSync(display, False);
  XEvent ev;
  while (XCheckMaskEvent(display, ExposureMask, &ev)) XtDispatchEvent(&ev);
}

void SMOTrnUpdateRun(SmoObject *obj) { obj->flags |= SMO_F_DEFERRED; }

void TrnGetBackground(SmoObject *, int, int, int, int) {}

int CV_QueueLength() { return static_cast<int>(event_queue.size()); }

void CVTimerTerm() {
  Display *d = RUNcurrent_display();
  if (d) CVTimerEnd(d, 0);
}

IcoHandle RUNobject_proc(CvHandle, IcoPacket *packet) {
  check_event();
  if (USER_ESCAPE) {
    meta_v |= META_STOP;
    return ICO_NONE;
  }
  return packet->next;
}

void SMOTrnUpdateFlush(SmoObject **, int) {}
void SMOTrnUpdateDone() {}

// Window objects. No object exists yet, so a window's object and object
// list stay empty; the current object window is still kept.
namespace {
int object_window = -1;
int override_obj_events = 0;
}  // namespace

int CVInitWindowObj(Display *, int window) {
  if (window < 0 || window >= MAX_RUN_WINDOWS) return 0;
  rwins[window].window_object = nullptr;
  return 1;
}

void CVDeleteWindowObj(int window) {
  if (window < 0 || window >= MAX_RUN_WINDOWS) return;
  rwins[window].window_object = nullptr;
}

void CVdestroyAllObjs(int window) {
  if (window < 0 || window >= MAX_RUN_WINDOWS) return;
  rwins[window].objects = nullptr;
  rwins[window].object_count = 0;
  if (object_window == window) object_window = -1;
  CV_FlushQueue();
}

void CVswapObjs(int window) {
  if (window < 0 || window >= MAX_RUN_WINDOWS) return;
  object_window = window;
}

void CVsetObjs(int window) {
  if (window < 0 || window >= MAX_RUN_WINDOWS) return;
}

void CVLeaveWindow() { object_window = -1; }

void CV_SmoEnterLeave(Widget, XtPointer, XEvent *, Boolean *) {}

void CV_SMOmouseClicks(Widget, int, XButtonEvent *, void *) {}

void OverideObjEvtHandling() { override_obj_events = 1; }

// No page holds a keyboard object yet: every key goes on to the window.
namespace {
void (*inputx_callback)(XEvent *event) = nullptr;
}  // namespace

int SMOKeyboardEvent(XKeyEvent *, int *pass_on, void *, char *) {
  if (pass_on) *pass_on = 0;
  return 0;
}

void SMOSetInputxCallback(void (*callback)(XEvent *event)) { inputx_callback = callback; }

// No object exists yet, so no transparent object has to step aside.
void TRNUnmapAll(int, int) {}
void TrnRemapObjs() {}

// No run window holds two objects yet, and fewer need no refresh.
void TRNUpdateAll(int) {}
