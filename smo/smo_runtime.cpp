// The object part as the run time sees it: start-up, the run window's
// background. Transparent objects live in smo/transparent.cpp. Object lists, events, the
// object icon and page display live in their own files.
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
#include "smo/propsel.h"
#include "smo/smocore.h"
#include "smo/smoevents.h"
#include "smo/smoobj.h"
#include "smo/smotags.h"
#include "smo/smotrans.h"

// Holds the object part's shared state, brings it up and repaints run windows. CVinitSMO copies
// one widget's display facts into the globals here, registers the property selector's callbacks,
// then returns the result of SMOInitObjects, which loads the class registry and builds the core
// object. Several colour routines read SMOdisplay, SMOcmap and SMOmach, so CVinitSMO has to run
// before them. CVSetRunWinBackground works on the rwins table instead and needs none of these
// globals itself.
int SMO_RUNTIME = 1;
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

namespace {

}  // namespace

int CVinitSMO(Widget main_widget) {
  CliNodeInfo *info = CLIGetNodeInfo(XtDisplay(main_widget));
  SMOtop_level = info->shell ? info->shell : main_widget;
  SMOdisplay = info->display;
  SMOscreen = info->screen;
  SMOscreen_num = info->screen_num;
  SMOcmap = info->visual.colormap;
  // Entries 0 and 4 describe the default visual, while entry 1 and SMOcmap come from info->visual;
  // the two visuals can differ. SMOdoColor tests entry 0.
  SMOmach[0] = info->default_visual.map_entries;
  SMOmach[1] = info->visual.vclass;
  SMOmach[2] = info->width;
  SMOmach[3] = info->height;
  SMOmach[4] = info->default_visual.depth;
  SMO_main_widget = main_widget;
  static MrmRegisterArg names[] = {
      // The property selector's; only an editor opens it.
      {const_cast<char *>("ObjectButtons"), reinterpret_cast<XtPointer>(ObjectButtons)},
      {const_cast<char *>("ObjectList"), reinterpret_cast<XtPointer>(ObjectList)},
      {const_cast<char *>("ObjectWidCreate"), reinterpret_cast<XtPointer>(ObjectWidCreate)},
      {const_cast<char *>("ObjectClass"), reinterpret_cast<XtPointer>(ObjectClasses)},
  };
  // The count is written by hand and must change together with the names array.
  MrmRegisterNames(names, 4);
  return SMOInitObjects();
}

// Returns 1 once the registry is loaded and SMOcore is built, or 0 before any new core object is
// made.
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
      // The registry is given up as a whole, so a description lacking either class leaves no
      // partly usable set behind.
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

// An index outside rwins changes nothing, but a valid one sets SCREEN_COLOR even when the window
// has no dialog or display yet.
void CVSetRunWinBackground(int window, unsigned long pixel) {
  if (window < 0 || window >= MAX_RUN_WINDOWS) return;
  RunWindow &rw = rwins[window];
  SCREEN_COLOR = pixel;
  if (!rw.dialog || !rw.display) return;
  // Attributes of zero size fall back to the run window's own width and height, so the fill below
  // still covers the pixmap.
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
    // Setting the background alone leaves the pixels on screen as they were; XClearWindow then
    // paints them, without generating expose events.
    XSetWindowBackground(rw.display, rw.window, pixel);
    XClearWindow(rw.display, rw.window);
  }
  XFlush(rw.display);
  SMOflushExposes(rw.display);
}

