// What the tests of Motif's drags from a list set up alike: the display
// opened as a run opens it, and a form with a scrolled list of "alpha" and
// "beta" at its top left, the top level not yet realized.
#pragma once
#include <X11/Intrinsic.h>
#include <Xm/DragC.h>
#include <Xm/Form.h>
#include <Xm/List.h>
#include <Xm/Xm.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/globals.h"
#include "lib/display.h"
#include "lib/xutil.h"
#include "tests/lib/dialogkit.h"

namespace dragkit {

inline void open_display(const char *name) {
  static int argc = 1;
  static char arg0[64];
  static char *argv[] = {arg0, nullptr};
  snprintf(arg0, sizeof arg0, "%s", name);
  CliNodeInfo *info = CVXopen("CORVANE", nullptr, &argc, argv);
  top_level = info->shell;
  CVset_main_shell(top_level);
  AppContext = AC = info->app;
  CVset_main_context(info->app);
  top_display = info->display;
}

// The list; `form` gets the form it is on.
inline Widget list_on_form(Widget *form, Dimension form_width = 0, Dimension form_height = 0) {
  *form = form_width ? XtVaCreateManagedWidget("form", xmFormWidgetClass, top_level, XmNwidth, form_width, XmNheight,
                                               form_height, nullptr)
                     : XtVaCreateManagedWidget("form", xmFormWidgetClass, top_level, nullptr);
  Widget list = XmCreateScrolledList(*form, const_cast<char *>("source"), nullptr, 0);
  XtVaSetValues(XtParent(list), XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, nullptr);
  XtVaSetValues(list, XmNvisibleItemCount, 3, XmNwidth, 150, nullptr);
  for (const char *item : {"alpha", "beta"}) {
    XmString s = XmStringCreateLocalized(const_cast<char *>(item));
    XmListAddItemUnselected(list, s, 0);
    XmStringFree(s);
  }
  XtManageChild(list);
  return list;
}

// This program's drag contexts (those being destroyed too).
inline std::vector<Widget> drag_contexts() {
  WidgetList kids = nullptr;
  Cardinal n = 0;
  XtVaGetValues(XmGetXmDisplay(top_display), XmNchildren, &kids, XmNnumChildren, &n, nullptr);
  std::vector<Widget> found;
  for (Cardinal i = 0; i < n; ++i)
    if (XmIsDragContext(kids[i])) found.push_back(kids[i]);
  return found;
}

// Drops finished by this program's drags, counted from `watch_finishes`:
// a drag context is made just after the start callbacks return, so a start
// callback adds it as a time-out.
inline int finished = 0;

inline void count_finish(Widget, XtPointer, XtPointer) { ++finished; }

inline void watch_finishes(XtPointer, XtIntervalId *) {
  for (Widget dc : drag_contexts()) {
    XtRemoveCallback(dc, XmNdragDropFinishCallback, count_finish, nullptr);
    XtAddCallback(dc, XmNdragDropFinishCallback, count_finish, nullptr);
  }
}

// A point of `w` on the screen, as xdotool takes it.
inline std::string screen(Widget w, int x, int y, bool want_x) {
  int sx = 0, sy = 0;
  dlgkit::screen_xy(w, x, y, &sx, &sy);
  return std::to_string(want_x ? sx : sy);
}

// One turn of the event loop: the next event or time-out, or a short
// sleep when there is none. False once a minute has gone (a wait that
// never ends then fails its test instead of hanging it).
class Stepper {
 public:
  bool operator()() const {
    XSync(top_display, False);
    if (XtAppPending(AppContext))
      XtAppProcessEvent(AppContext, XtIMAll);
    else
      usleep(2000);
    return std::chrono::steady_clock::now() < end_;
  }

 private:
  std::chrono::steady_clock::time_point end_ = std::chrono::steady_clock::now() + std::chrono::seconds(60);
};

}  // namespace dragkit
