// A drop made while a wait is nested in a callback, as the help viewer's
// and every dialog's waits are: Motif moves a dropped value from a time-out
// of its own and, the drop done, destroys its drag context there. The
// context must go when that time-out returns. Left standing until the
// callback that opened the wait returns, its own time-out for a drop that
// never finishes falls due and finishes the drop a second time: the list
// the items were dragged from frees its copies of them again.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include "tests/lib/xchild.h"

#include <X11/Intrinsic.h>
#include <Xm/DragC.h>
#include <Xm/Form.h>
#include <Xm/List.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/globals.h"
#include "lib/display.h"
#include "lib/xutil.h"
#include "tests/lib/dialogkit.h"
#include "tests/lib/dragkit.h"
#include "tests/support/runkit.h"

namespace {

// What the drag contexts of the run went through.
struct Seen {
  int started = 0, finished = 0, gone = 0;
};
Seen seen;
volatile int wait_flag = 0;
bool waiting = false, waited = false;

void count_finish(Widget, XtPointer, XtPointer) { ++seen.finished; }
void count_gone(Widget, XtPointer, XtPointer) { ++seen.gone; }

// The drag context is made just after the start callback returns: it is
// looked for once the press that started the drag has been handled.
void watch_context(XtPointer, XtIntervalId *) {
  for (Widget dc : dragkit::drag_contexts()) {
    XtAddCallback(dc, XmNdragDropFinishCallback, count_finish, nullptr);
    XtAddCallback(dc, XmNdestroyCallback, count_gone, nullptr);
  }
}
void drag_started(Widget, XtPointer, XtPointer) {
  ++seen.started;
  XtAppAddTimeOut(AppContext, 0, watch_context, nullptr);
}

// The nested wait, run from the handling of a client message as a menu
// entry's callback runs a dialog's.
void run_wait(Widget, XtPointer, XEvent *ev, Boolean *) {
  if (ev->type != ClientMessage) return;
  waiting = true;
  sub_loop(&wait_flag);
  waiting = false;
  waited = true;
}

runkit::Child xdotool_async(std::vector<std::string> args) {
  args.insert(args.begin(), "/usr/bin/xdotool");
  return runkit::spawn(args);
}

std::string centre(Widget w, int dx, int dy, bool want_x) {
  Dimension width = 0, height = 0;
  XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
  int x = 0, y = 0;
  dlgkit::screen_xy(w, width / 2 + dx, height / 2 + dy, &x, &y);
  return std::to_string(want_x ? x : y);
}

}  // namespace

TEST(NestedDrop, ADropInANestedWaitFinishesOnce) {
  xchild::run([] {
    alarm(120);   // a wait that never ends fails the test instead of hanging it
    dragkit::open_display("nesteddrop_xtest");
    // The drag context gives up on a drop that does not finish after ten
    // times the selection time-out.
    constexpr unsigned long kTimeout = 100;
    XtAppSetSelectionTimeout(AppContext, kTimeout);

    Widget form = nullptr;
    Widget list = dragkit::list_on_form(&form);
    Widget field = XtVaCreateManagedWidget("target", xmTextFieldWidgetClass, form, XmNtopAttachment, XmATTACH_WIDGET,
                                           XmNtopWidget, XtParent(list), XmNtopOffset, 40, XmNleftAttachment,
                                           XmATTACH_FORM, XmNcolumns, 20, nullptr);
    XtVaSetValues(top_level, XmNx, 100, XmNy, 100, nullptr);
    XtRealizeWidget(top_level);
    XtAddEventHandler(top_level, NoEventMask, True, run_wait, nullptr);
    XtAddCallback(XmGetXmDisplay(top_display), XmNdragStartCallback, drag_started, nullptr);
    auto pump_until = [](auto done) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!done() && std::chrono::steady_clock::now() < end) {
        XSync(top_display, False);
        if (XtAppPending(AppContext))
          XtAppProcessEvent(AppContext, XtIMAll);
        else
          usleep(2000);
      }
      return done();
    };
    ASSERT_TRUE(pump_until([&] { return isviewable(top_display, XtWindow(field)) == 1; }));

    // Inside the wait: the first item dragged with the middle button onto
    // the text field, then the wait held well past the drag context's own
    // time-out before it is left.
    // On a busy machine xdotool may end before the toolkit has taken the
    // press it made, and the step asks again: a process once reaped stays
    // ended.
    runkit::Child press, drop;
    auto finished_at = std::chrono::steady_clock::now();
    dlgkit::Script script(
        {
            [] { return waiting; },
            [&] {
              press = xdotool_async({"mousemove", centre(list, 0, -10, true), centre(list, 0, -10, false), "sleep",
                                     "0.3", "mousedown", "2"});
              return true;
            },
            // The drag has begun (on a busy machine the toolkit may take
            // the press late) before the pointer goes on.
            [&] { return press.ended() && seen.started == 1; },
            [&] {
              drop = xdotool_async({"mousemove", centre(list, 8, 0, true), centre(list, 8, 0, false), "sleep", "0.2",
                                    "mousemove", centre(field, 0, 0, true), centre(field, 0, 0, false), "sleep",
                                    "0.3", "mouseup", "2"});
              return true;
            },
            [&] {
              if (!drop.ended() || seen.finished == 0) return false;
              finished_at = std::chrono::steady_clock::now();
              return true;
            },
            [&] { return std::chrono::steady_clock::now() - finished_at > std::chrono::milliseconds(30 * kTimeout); },
            [] {
              wait_flag = 1;
              return true;
            },
        },
        [] { wait_flag = 1; });
    XEvent msg{};
    msg.xclient.type = ClientMessage;
    msg.xclient.window = XtWindow(top_level);
    msg.xclient.format = 32;
    XSendEvent(top_display, XtWindow(top_level), False, NoEventMask, &msg);
    ASSERT_TRUE(pump_until([] { return waited; }));
    ASSERT_TRUE(script.finished());

    char *text = XmTextFieldGetString(field);
    EXPECT_STREQ(text, "alpha");   // the drop did move the item
    XtFree(text);
    EXPECT_EQ(seen.started, 1);
    EXPECT_EQ(seen.finished, 1);
    EXPECT_EQ(seen.gone, 1);
  });
}
