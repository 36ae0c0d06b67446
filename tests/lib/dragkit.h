// What the tests of Motif's drags from a list set up alike: the display
// opened as a run opens it, and a form with a scrolled list of "alpha" and
// "beta" at its top left, the top level not yet realized.
#pragma once
#include <X11/Intrinsic.h>
#include <Xm/Form.h>
#include <Xm/List.h>
#include <Xm/Xm.h>

#include "core/globals.h"
#include "lib/display.h"
#include "lib/xutil.h"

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

}  // namespace dragkit
