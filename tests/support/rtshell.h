// The application shell the run time's X tests start from: opened under the
// run time's class, installed as its main shell and context, and the object
// part started on it when a test needs pages.
#pragma once
#include <Mrm/MrmPublic.h>
#include <X11/Shell.h>
#include <Xm/DrawingA.h>
#include <Xm/Xm.h>
#include <unistd.h>

#include <functional>

#include "core/globals.h"
#include "icons/runwin.h"
#include "lib/pathfile.h"
#include "lib/xutil.h"
#include "smo/smo.h"
#include "tests/support/testkit.h"

namespace rtshell {

// False when the display cannot be opened.
inline bool open(const char *name) {
  static int argc = 1;
  static char *argv[2] = {nullptr, nullptr};
  argv[0] = const_cast<char *>(name);
  top_level = XtOpenApplication(&AppContext, "CORVANE", nullptr, 0, &argc, argv, nullptr,
                                applicationShellWidgetClass, nullptr, 0);
  if (!top_level) return false;
  CVset_main_context(AppContext);
  CVset_main_shell(top_level);
  top_display = XtDisplay(top_level);
  return true;
}

// The UID hierarchy, the path file of the test build and the object part.
inline bool start_smo() {
  MrmInitialize();
  return cvLoadPathFile(testkit::env("BRV_PATHFILE").c_str()) && CVinitSMO(top_level) == 1;
}

// Runs the toolkit's events until `done` holds; false when `ms`
// milliseconds pass first (by default half a minute: a guard against a hang,
// which a busy machine must never reach).
inline bool pump_until(const std::function<bool()> &done, int ms = 30000) {
  for (int t = 0; t < ms; t += 10) {
    XSync(top_display, False);
    while (XtAppPending(AppContext)) XtAppProcessEvent(AppContext, XtIMAll);
    if (done()) return true;
    usleep(10000);
  }
  return false;
}

// A run window of the test's own in slot 0: a shell at 50,50 holding a
// drawing area of the given size, its backing pixmap and GC, mapped.
inline void make_run_window(int width, int height) {
  RunWindow &rw = rwins[0];
  Widget shell = XtVaAppCreateShell("rw", "CORVANE", topLevelShellWidgetClass, top_display, XmNwidth, width,
                                    XmNheight, height, XmNx, 50, XmNy, 50, nullptr);
  Widget area = XtVaCreateManagedWidget("Runtime Graphic Window", xmDrawingAreaWidgetClass, shell, XmNwidth, width,
                                        XmNheight, height, XmNmarginWidth, 0, XmNmarginHeight, 0, XmNresizePolicy,
                                        XmRESIZE_NONE, nullptr);
  XtRealizeWidget(shell);
  rw.dialog = area;
  rw.drawing_area = area;
  rw.display = top_display;
  rw.window = XtWindow(area);
  rw.width = width;
  rw.height = height;
  XGetWindowAttributes(top_display, rw.window, &rw.attributes);
  rw.gc = XCreateGC(top_display, rw.window, 0, nullptr);
  rw.pixmap = XCreatePixmap(top_display, rw.window, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            static_cast<unsigned>(DefaultDepth(top_display, DefaultScreen(top_display))));
  pump_until([&] {
    XWindowAttributes wa;
    XGetWindowAttributes(top_display, rw.window, &wa);
    return wa.map_state == IsViewable;
  });
}

}  // namespace rtshell
