// A scrolled window that goes while the drop sites' changes are put
// together (a program may gather them; Motif gathers them itself around a
// geometry change) must leave nothing of itself that a drag then meets.
// Motif kept, for each scroll bar it made a drop site beyond the bar's own
// bounds (the bands by the work area that scroll it during a drag), a node
// of the bar that only its next look over all drop sites took away: a drag
// before that walked into the freed bar, and the editor died in one.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include "tests/lib/xchild.h"

#include <X11/IntrinsicP.h>
#include <Xm/DragC.h>
#include <Xm/DropSMgr.h>
#include <Xm/Form.h>
#include <Xm/List.h>
#include <Xm/ScrolledW.h>
#include <Xm/Xm.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>

#include "core/globals.h"
#include "lib/display.h"
#include "lib/xutil.h"
#include "tests/lib/dialogkit.h"
#include "tests/lib/dragkit.h"
#include "tests/support/runkit.h"

namespace {

// Widgets freed, until a new one is made at the same address.
std::set<const void *> gone;
int gone_asked = 0;

void made(Widget, XtPointer, XtPointer call) {
  if (auto *m = static_cast<XtCreateHookDataRec *>(call)) gone.erase(m->widget);
}

using dragkit::finished;
using dragkit::screen;

void drag_started(Widget, XtPointer, XtPointer call) {
  if (static_cast<XmDragStartCallbackStruct *>(call)->doit) XtAppAddTimeOut(AppContext, 0, dragkit::watch_finishes, nullptr);
}

void collect(Widget w, std::set<const void *> *into) {
  into->insert(w);
  if (!XtIsComposite(w)) return;
  WidgetList kids = nullptr;
  Cardinal n = 0;
  XtVaGetValues(w, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
  for (Cardinal i = 0; i < n; ++i) collect(kids[i], into);
}

}  // namespace

// Every question the toolkit is asked about a widget passes here: one about
// a freed widget is counted instead of read.
extern "C" Boolean XtIsManaged(Widget w) {
  static auto *real = reinterpret_cast<Boolean (*)(Widget)>(dlsym(RTLD_NEXT, "XtIsManaged"));
  if (gone.count(w)) {
    ++gone_asked;
    return False;
  }
  return real(w);
}

TEST(ScrollDrop, AScrolledWindowGoneWhileDropSitesChangeLeavesNothingADragMeets) {
  xchild::run([] {
    alarm(120);   // a wait that never ends fails the test instead of hanging it
    dragkit::open_display("scrolldrop_xtest");

    Widget form = nullptr;
    Widget list = dragkit::list_on_form(&form, 500, 300);
    // Beside it, a list longer than it shows, with both scroll bars.
    Arg args[2];
    XtSetArg(args[0], XmNlistSizePolicy, XmCONSTANT);
    XtSetArg(args[1], XmNscrollBarDisplayPolicy, XmSTATIC);
    Widget other = XmCreateScrolledList(form, const_cast<char *>("other"), args, 2);
    XtVaSetValues(XtParent(other), XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset,
                  250, nullptr);
    XtVaSetValues(other, XmNvisibleItemCount, 4, XmNwidth, 120, nullptr);
    for (int i = 0; i < 30; ++i) {
      XmString s = XmStringCreateLocalized(const_cast<char *>(("a rather long item " + std::to_string(i)).c_str()));
      XmListAddItemUnselected(other, s, 0);
      XmStringFree(s);
    }
    XtManageChild(other);
    XtVaSetValues(top_level, XmNx, 100, XmNy, 100, nullptr);
    XtRealizeWidget(top_level);
    XtAddCallback(XmGetXmDisplay(top_display), XmNdragStartCallback, drag_started, nullptr);
    XtAddCallback(XtHooksOfDisplay(top_display), XtNcreateHook, made, nullptr);

    Dimension item_height = 0;
    XtVaGetValues(list, XmNheight, &item_height, nullptr);
    item_height /= 3;
    const dragkit::Stepper step;
    while ((isviewable(top_display, XtWindow(list)) != 1 || isviewable(top_display, XtWindow(other)) != 1) && step()) {
    }
    // Motif looks over the drop sites from time-outs of its own once the
    // windows are laid out.
    for (int i = 0; i < 100 && step(); ++i) {
    }

    // While the changes are gathered the other list goes (outside every
    // dispatch: freed at once), then the person drags "alpha" over the
    // form, where no drop site is, and lets go.
    XmDropSiteStartUpdate(form);
    std::set<const void *> doomed;
    collect(XtParent(other), &doomed);
    XtDestroyWidget(XtParent(other));
    gone = doomed;
    runkit::Child drag = runkit::spawn(
        {"/usr/bin/xdotool", "mousemove", screen(list, 20, item_height / 2, true),
         screen(list, 20, item_height / 2, false), "sleep", "0.3", "mousedown", "2", "sleep", "0.3", "mousemove",
         screen(list, 40, item_height / 2 + 10, true), screen(list, 40, item_height / 2 + 10, false), "sleep", "0.3",
         "mousemove", screen(form, 200, 250, true), screen(form, 200, 250, false), "sleep", "0.3", "mouseup", "2"});
    while ((!drag.ended() || finished == 0) && step()) {
    }
    XmDropSiteEndUpdate(form);
    for (int i = 0; i < 50 && step(); ++i) {
    }
    EXPECT_TRUE(drag.ended());
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(gone_asked, 0) << "the drag met a widget of the list that went";
  });
}
