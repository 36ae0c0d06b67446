// The escape key during a run: Control+Shift+E pressed on a run window ends
// the run from a nested wait, from a drawing icon's escape check and even
// while a text-entry field takes the keys; Control+E and Shift+E do not.
// The escape check takes that one key from the queue and leaves the rest.
#include "tests/icons/rwharness.h"

#include "lib/xutil.h"
#include "zoetra/zoetra.h"

using rwh::Flow;
using rwh::run_flow;

namespace {

volatile int loop_flag = 0;
void end_loop(XtPointer, XtIntervalId *) {
  loop_flag = 1;
  CVTimerEnd(top_display, 0);
}

// Waits in the library's nested loop (as a message box does) while
// xdotool presses the keys after a moment; a timer ends the wait when
// nothing else does. Returns what the loop returned.
int wait_in_nested_loop(const std::string &keys) {
  rwh::point_into_window();
  pid_t typist = rwh::xdo_later({"sleep", "0.3", "key", keys});
  XtIntervalId guard = XtAppAddTimeOut(AppContext, 1500, end_loop, nullptr);
  int result = sub_loop(&loop_flag);
  if (!loop_flag) XtRemoveTimeOut(guard);
  rwh::reap(typist);
  return result;
}

TEST(Escape, ControlShiftEEndsARunWaitingInANestedLoop) {
  struct Case {
    const char *keys;
    bool escapes;
  } cases[] = {{"ctrl+shift+e", true}, {"ctrl+e", false}, {"shift+e", false}, {"e", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keys);
    int result = -1;
    rwh::probe() = [&](const std::string &name, IcoPacket *) {
      if (name == "wait") result = wait_in_nested_loop(c.keys);
    };
    run_flow(Flow().create("w", "100,100,300,200").probe("wait").probe("after"));
    if (c.escapes) {
      EXPECT_EQ(result, 0) << "the loop leaves on the escape key";
      EXPECT_EQ(rwh::probes_reached(), std::vector<std::string>{"wait"});
    } else {
      EXPECT_NE(result, 0) << "the loop ran until its flag was set";
      EXPECT_EQ(rwh::probes_reached(), (std::vector<std::string>{"wait", "after"}));
    }
    for (const RunWindow &w : rwins) EXPECT_EQ(w.dialog, nullptr);
  }
}

TEST(Escape, WaitingEventLoopEndsOnEscape) {
  rwh::probe() = [](const std::string &name, IcoPacket *) {
    if (name != "wait") return;
    rwh::point_into_window();
    pid_t typist = rwh::escape_later("0.3");
    // The waiting icons' test: go on until escape (or a time-out).
    static bool timed_out;
    timed_out = false;
    XtIntervalId guard = XtAppAddTimeOut(
        AppContext, 3000, [](XtPointer, XtIntervalId *) { timed_out = true; CVTimerEnd(top_display, 0); }, nullptr);
    CVEventLoop([](XEvent *e) -> int {
      CVcheck_event(e);
      return !USER_ESCAPE && !timed_out;
    });
    if (!timed_out) XtRemoveTimeOut(guard);
    rwh::reap(typist);
    EXPECT_FALSE(timed_out);
    EXPECT_EQ(USER_ESCAPE, 1);
    EXPECT_EQ(rwh::sysvar(SV_INPUT_WINDOW), "esc");
    EXPECT_TRUE(zoetra_stop_requested()) << "a running animation is asked to stop";
  };
  run_flow(Flow().create("esc", "100,100,300,200").probe("wait").probe("after"));
  EXPECT_EQ(rwh::probes_reached(), std::vector<std::string>{"wait"});
}

TEST(Escape, CheckTakesOnlyTheEscapeKey) {
  rwh::probe() = [](const std::string &, IcoPacket *) {
    RunWindow &w = rwins[CURRENT_WINDOW];
    rwh::point_into_window();
    XSync(w.display, False);
    while (XtAppPending(AppContext)) XtAppProcessEvent(AppContext, XtIMAll);
    EXPECT_EQ(check_event(), 0) << "nothing queued";
    VARset_sys_var(SV_EXPOSE, "");
    LAST_INPUT_TYPE = 0;
    rwh::cover_and_uncover(CURRENT_WINDOW);
    rwh::xdo({"key", "a", "ctrl+shift+e", "b"});
    XSync(w.display, False);
    int before = XEventsQueued(w.display, QueuedAfterReading);
    EXPECT_EQ(check_event(), 1);
    EXPECT_EQ(USER_ESCAPE, 1);
    EXPECT_EQ(XEventsQueued(w.display, QueuedAlready), before - 1);
    // The rest is still there, in its order, untouched.
    EXPECT_EQ(rwh::sysvar(SV_EXPOSE), "");
    EXPECT_EQ(LAST_INPUT_TYPE, 0);
    std::vector<KeySym> keys;
    XEvent e;
    while (XCheckTypedEvent(w.display, KeyPress, &e)) {
      KeySym k = XLookupKeysym(&e.xkey, 0);
      if (!IsModifierKey(k)) keys.push_back(k);
    }
    EXPECT_EQ(keys, (std::vector<KeySym>{XK_a, XK_b}));
    EXPECT_TRUE(XCheckTypedWindowEvent(w.display, w.window, Expose, &e));
    // Once escaped, the check answers at once.
    EXPECT_EQ(check_event(), 1);
  };
  run_flow(Flow().create("q", "100,100,300,200").probe("draw").probe("after"));
  EXPECT_EQ(rwh::probes_reached(), std::vector<std::string>{"draw"});
}

TEST(Escape, FilterDispatchesOnlyTheEscapeKey) {
  rwh::probe() = [](const std::string &, IcoPacket *) {
    RunWindow &w = rwins[CURRENT_WINDOW];
    XEvent e = rwh::escape_event(w.display, w.window);
    for (unsigned state : {0u, unsigned(ControlMask), unsigned(ShiftMask)}) {
      e.xkey.state = state;
      EXPECT_EQ(CVcheck_event(&e), 0) << state;
    }
    EXPECT_EQ(USER_ESCAPE, 0);
    e.xkey.state = ControlMask | ShiftMask;
    EXPECT_EQ(CVcheck_event(&e), 1);
    EXPECT_EQ(USER_ESCAPE, 1);
    EXPECT_EQ(CVcheck_event(&e), 0) << "already escaped";
    EXPECT_EQ(CVchk_cv_events(), 0);
    EXPECT_EQ(CVprocessEventsPending(), 0);
  };
  run_flow(Flow().create("f", "100,100,300,200").probe("x"));
}

TEST(Escape, TextFieldDoesNotTakeTheEscapeKey) {
  rwh::probe() = [](const std::string &, IcoPacket *) {
    RunWindow &w = rwins[CURRENT_WINDOW];
    Font font = XLoadFont(w.display, "fixed");
    setup_my_text_widget(w.drawing_area, w.display, w.gc, font, 10, 30, 0, 1, -1, 1, 0, 0, w.pixmap);
    MANAGE_TEXT_WIDGET(w.drawing_area);
    rwh::point_into_window();
    REQUESTED_INPUT = INPUT_TEXT;
    rwh::xdo({"key", "a", "ctrl+shift+e"});
    EXPECT_TRUE(rwh::pump_until([] { return USER_ESCAPE != 0; }, 20000));
    EXPECT_STREQ(TWS_GET_STRING(w.drawing_area), "a");
    REQUESTED_INPUT = 0;
  };
  run_flow(Flow().create("tf", "100,100,300,200").probe("x").probe("after"));
  EXPECT_EQ(rwh::probes_reached(), std::vector<std::string>{"x"});
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
