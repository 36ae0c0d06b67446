// Events during a run. The walk takes no events between icons; drawing and
// flow icons only look for the escape key, so everything else stays queued
// in its order for the next full event loop.
#include "core/escape.h"

#include <X11/Intrinsic.h>
#include <X11/keysym.h>
#include <X11/Xutil.h>

#include "core/globals.h"
#include "core/walk.h"
#include "lib/display.h"
#include "lib/longread.h"

Bool checkproc(Display *, XEvent *event, XPointer) {
  if (event->type != KeyPress) return False;
  unsigned state = event->xkey.state;
  if (!(state & ShiftMask) || !(state & ControlMask)) return False;
  char buf[8];
  KeySym sym = NoSymbol;
  XLookupString(&event->xkey, buf, sizeof buf, &sym, nullptr);
  if (sym != XK_E) return False;
  USER_ESCAPE = 1;
  return True;
}

int check_event() {
  if (USER_ESCAPE) return 1;
  int n = 0;
  CliNodeInfo **list = CLIGetNodeInfoList(&n);
  for (int i = 0; i < n; ++i) {
    CliNodeInfo *info = list[i];
    if (!info->app || !XtAppPending(info->app)) continue;
    XEvent ev;
    if (XCheckIfEvent(info->display, &ev, checkproc, nullptr)) {
      XtDispatchEvent(&ev);
      return 1;
    }
  }
  return 0;
}

int CVcheck_event(XEvent *event) {
  if (USER_ESCAPE) return 0;
  if (!checkproc(event->xany.display, event, nullptr)) return 0;
  XtDispatchEvent(event);
  return 1;
}

int CVcheck_event_filter(Display *, XEvent *event) { return CVcheck_event(event); }

int CVprocessEventsPending() {
  check_event();
  int n = 0;
  CliNodeInfo **list = CLIGetNodeInfoList(&n);
  for (int i = 0; i < n; ++i) {
    XtAppContext app = list[i]->app;
    if (!app) continue;
    // The server's answers to what was just asked of it (a window mapped,
    // destroyed) count as pending too.
    XSync(list[i]->display, False);
    while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
  }
  return USER_ESCAPE ? 0 : 1;
}

int CVprocessOneEvent() {
  int n = 0;
  CliNodeInfo **list = CLIGetNodeInfoList(&n);
  for (int i = 0; i < n; ++i) {
    XtAppContext app = list[i]->app;
    if (app && XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
  }
  return USER_ESCAPE ? 0 : 1;
}

int CVchk_cv_events() {
  check_event();
  return USER_ESCAPE ? 0 : 1;
}

// Outside a run nothing ends on the key: a file read then (the path file at
// start-up, the flow a run is about to walk) is read whole.
static int escaped_in_run() { return doing_run && check_event() ? 1 : 0; }

void CVinstall_escape_check() { CVset_escape_check(escaped_in_run); }
