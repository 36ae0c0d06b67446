// A list keeps the items of one drag at a time, and the end of a drag frees
// what the list holds then. A drag dropped on no drop site of this program
// ends from a time-out of Motif's a moment after the drop; a press on the
// same list that comes first (the person's input is held while a drop is
// not over, but a hold can be given up, and a program may press for itself)
// must not start a second drag: its items would take the place of the
// first drag's, be freed by the first drag's end and again by its own.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include "tests/lib/xchild.h"

#include <X11/IntrinsicP.h>
#include <Xm/DragCP.h>
#include <Xm/Form.h>
#include <Xm/List.h>
#include <Xm/Xm.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "core/globals.h"
#include "lib/display.h"
#include "lib/xutil.h"
#include "tests/lib/dialogkit.h"
#include "tests/lib/dragkit.h"
#include "tests/support/runkit.h"

namespace {

int starts_let = 0, starts_refused = 0;
using dragkit::finished;
using dragkit::screen;

// Registered after the run time's own callback: sees what it decided.
void drag_started(Widget, XtPointer, XtPointer call) {
  const auto *cb = static_cast<XmDragStartCallbackStruct *>(call);
  ++(cb->doit ? starts_let : starts_refused);
  if (cb->doit) XtAppAddTimeOut(AppContext, 0, dragkit::watch_finishes, nullptr);
}

// This program's drag contexts that are not going; with `dropped_only`
// only those whose drop is made.
int contexts(bool dropped_only) {
  int found = 0;
  for (Widget w : dragkit::drag_contexts()) {
    if (w->core.being_destroyed) continue;
    if (dropped_only && reinterpret_cast<XmDragContext>(w)->drag.dragFinishTime == 0) continue;
    ++found;
  }
  return found;
}

}  // namespace

TEST(ListDrag, ASecondDragBeforeTheFirstOnesEndIsRefusedAndEachEndFreesItsOwnItems) {
  xchild::run([] {
    alarm(120);   // a wait that never ends fails the test instead of hanging it
    dragkit::open_display("listdrag_xtest");

    Widget form = nullptr;
    Widget list = dragkit::list_on_form(&form, 400, 200);
    XtVaSetValues(top_level, XmNx, 100, XmNy, 100, nullptr);
    XtRealizeWidget(top_level);
    XtAddCallback(XmGetXmDisplay(top_display), XmNdragStartCallback, drag_started, nullptr);

    Dimension item_height = 0;
    XtVaGetValues(list, XmNheight, &item_height, nullptr);
    item_height /= 3;
    const dragkit::Stepper step;
    while (isviewable(top_display, XtWindow(list)) != 1 && step()) {
    }

    // The person drags "alpha" onto the form beside the list, where no
    // drop site is, and lets go.
    runkit::Child drag = runkit::spawn(
        {"/usr/bin/xdotool", "mousemove", screen(list, 20, item_height / 2, true),
         screen(list, 20, item_height / 2, false), "sleep", "0.3", "mousedown", "2", "sleep", "0.3", "mousemove",
         screen(list, 40, item_height / 2 + 10, true), screen(list, 40, item_height / 2 + 10, false), "sleep", "0.3",
         "mousemove", screen(form, 300, 150, true), screen(form, 300, 150, false), "sleep", "0.3", "mouseup", "2"});
    // The drop is made and its end waits for Motif's time-out: nothing has
    // run since the drag's loop returned.
    while (contexts(true) == 0 && step()) {
    }
    ASSERT_EQ(starts_let, 1);
    ASSERT_EQ(finished, 0);

    // A press of the middle button on "beta", which starts a drag of it,
    // reaches the list now: one this program sends itself, which no hold
    // keeps back.
    XEvent press{};
    press.xbutton.type = ButtonPress;
    press.xbutton.display = top_display;
    press.xbutton.window = XtWindow(list);
    press.xbutton.root = DefaultRootWindow(top_display);
    press.xbutton.time = XtLastTimestampProcessed(top_display);
    press.xbutton.x = 20;
    press.xbutton.y = item_height + item_height / 2;
    press.xbutton.button = Button2;
    press.xbutton.same_screen = True;
    press.xbutton.send_event = True;
    XtDispatchEvent(&press);
    runkit::Child release = runkit::spawn({"/usr/bin/xdotool", "mousedown", "2", "sleep", "0.2", "mouseup", "2"});

    // Every drag ends, and once.
    while ((!drag.ended() || !release.ended() || contexts(false) > 0) && step()) {
    }
    for (int i = 0; i < 200 && step(); ++i) {
    }
    EXPECT_EQ(contexts(false), 0);
    EXPECT_EQ(starts_let, 1);
    EXPECT_EQ(starts_refused, 1);
    EXPECT_EQ(finished, 1);
    int count = 0;
    XtVaGetValues(list, XmNitemCount, &count, nullptr);
    EXPECT_EQ(count, 2);
    // A later drag, the first one over, goes as before.
    runkit::Child again =
        runkit::spawn({"/usr/bin/xdotool", "mousemove", screen(list, 20, item_height / 2, true),
                       screen(list, 20, item_height / 2, false), "sleep", "0.3", "mousedown", "2", "sleep", "0.3",
                       "mousemove", screen(form, 300, 150, true), screen(form, 300, 150, false), "sleep", "0.3",
                       "mouseup", "2"});
    while ((!again.ended() || contexts(false) > 0 || finished < 2) && step()) {
    }
    EXPECT_EQ(starts_let, 2);
    EXPECT_EQ(finished, 2);
  });
}
