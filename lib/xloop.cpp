// The nested event loops that every dialog, box and waiting icon runs:
// they serve every open display, and serve time-outs and inputs through
// the transfer guard's own dispatch.
#include "lib/xloop.h"

#include <algorithm>
#include <vector>

#include "lib/display.h"
#include "lib/xguard.h"

static CvContinueProc loop_cont = nullptr;
static CvEventFilter loop_filter = nullptr;

static XtAppContext main_app = nullptr;

void sub_loop_set_cont(CvContinueProc cont) { loop_cont = cont; }
void CVset_main_context(XtAppContext app) { main_app = app; }

void sub_loop_set_echk(CvEventFilter filter) { loop_filter = filter; }

namespace {

XtAppContext main_context(CliNodeInfo **list, int n) {
  if (main_app) return main_app;
  for (int i = 0; i < n; ++i)
    if (list[i]->app) return list[i]->app;
  return nullptr;
}

// Timers of the other displays' contexts cannot be seen from outside Xt;
// a wait over several displays wakes at least this often to serve them.
constexpr unsigned long OTHER_CONTEXT_TIMER_MS = 20;

// The connections an idle wait watches as inputs. The first that is ready
// ends the watch: a time-out served by the same sleep may open a wait of
// its own (a box), and that wait must not find the watch still standing.
// An X event's bytes stay on a connection while events are queued, and the
// inner wait would serve the ready watch again and again without ever
// taking them.
struct ConnectionWatch {
  std::vector<XtInputId> inputs;
  int woke = 0;
  void end() {
    for (XtInputId id : inputs) XtRemoveInput(id);
    inputs.clear();
  }
};
void note_input(XtPointer client, int *, XtInputId *) {
  auto *watch = static_cast<ConnectionWatch *>(client);
  watch->woke = 1;
  watch->end();
}
void note_timer(XtPointer flag, XtIntervalId *) { *static_cast<int *>(flag) = 1; }

// Sleeps until something is due on any open display: an X event on any
// connection, or a timer, input or signal of the main context (Xt's own
// wait, which knows when its next timer falls due). The connections are
// watched as inputs of the main context for the length of the wait only.
void wait_any(CliNodeInfo **list, int n) {
  XtAppContext main = main_context(list, n);
  if (!main) return;
  // The contexts the loops serve: those of the display records.
  std::vector<XtAppContext> contexts;
  for (int i = 0; i < n; ++i) {
    XtAppContext app = list[i]->app;
    if (!app) continue;
    if (XtAppPending(app)) return;
    if (std::find(contexts.begin(), contexts.end(), app) == contexts.end()) contexts.push_back(app);
  }
  // The main context's own connections too: a display whose record names
  // no context (or another one) must not leave the wait with nothing to
  // watch, which would sleep for ever.
  if (std::find(contexts.begin(), contexts.end(), main) == contexts.end()) {
    if (XtAppPending(main)) return;
    contexts.push_back(main);
  }
  int bound_fired = 0;
  ConnectionWatch watch;
  for (XtAppContext app : contexts) {
    Display **displays = nullptr;
    Cardinal count = 0;
    XtGetDisplays(app, &displays, &count);
    for (Cardinal i = 0; i < count; ++i) {
      XFlush(displays[i]);
      // Something may have arrived while flushing.
      if (XEventsQueued(displays[i], QueuedAlready)) watch.woke = 1;
      watch.inputs.push_back(XtAppAddInput(main, ConnectionNumber(displays[i]),
                                           reinterpret_cast<XtPointer>(XtInputReadMask), note_input, &watch));
    }
    XtFree(reinterpret_cast<char *>(displays));
  }
  XtIntervalId bound = 0;
  bool others = contexts.size() > 1 || (contexts.size() == 1 && contexts[0] != main);
  if (others) bound = XtAppAddTimeOut(main, OTHER_CONTEXT_TIMER_MS, note_timer, &bound_fired);
  if (!watch.woke) CVserve_pending(main, XtIMAll & ~XtIMXEvent);
  watch.end();
  if (bound && !bound_fired) XtRemoveTimeOut(bound);
}

// Takes the X event at the head of a queue of the context without serving
// anything else on the way (Xt's own next-event call serves due time-outs
// and inputs first, and one of those may take every queued event and leave
// the call waiting for one more). A keyboard-mapping change goes to Xt,
// which keeps its key tables by it.
bool take_event(XtAppContext app, XEvent *ev) {
  Display **displays = nullptr;
  Cardinal count = 0;
  XtGetDisplays(app, &displays, &count);
  bool taken = false;
  for (Cardinal i = 0; i < count && !taken; ++i) {
    while (XEventsQueued(displays[i], QueuedAlready) > 0) {
      XPeekEvent(displays[i], ev);
      if (ev->type == MappingNotify) {
        XtAppProcessEvent(app, XtIMXEvent);
        continue;
      }
      XNextEvent(displays[i], ev);
      taken = true;
      break;
    }
  }
  XtFree(reinterpret_cast<char *>(displays));
  return taken;
}

// One step of a wait on the main context: true with an X event taken (not
// dispatched); false when a time-out, input or signal was served instead,
// or the step slept until one was due or an X event came. A waiting loop
// looks at its test after every step, not only after X events: a time-out
// that ends its wait may be served inside another loop (a message box, the
// media client waiting for a reply) that takes the wake-up event meant for
// it, and then no event would ever come to end the wait.
bool main_step(CliNodeInfo **list, int n, XEvent *ev) {
  XtAppContext app = main_context(list, n);
  const XtInputMask pending = XtAppPending(app);
  if (pending & ~XtIMXEvent) {
    CVserve_pending(app, pending & ~XtIMXEvent);
    return false;
  }
  if (pending & XtIMXEvent) return take_event(app, ev);
  wait_any(list, n);
  return false;
}

}  // namespace

namespace {

enum class Round { Idle, Served, Stopped };

// One round over several displays: every context with something pending
// gets it processed; an X event is taken off its queue and handed to
// `on_event` (which dispatches it or not, and answers false to end the
// round). `keep_on` is asked before each display; false ends the round.
// Idle means nothing was pending anywhere.
template <class KeepOn, class OnEvent>
Round serve_round(CliNodeInfo **list, int n, KeepOn keep_on, OnEvent on_event) {
  bool any = false;
  for (int i = 0; i < n; ++i) {
    if (!keep_on()) return Round::Stopped;
    XtAppContext app = list[i]->app;
    if (!app) continue;
    XtInputMask mask = XtAppPending(app);
    if (!mask) continue;
    any = true;
    if (mask & XtIMXEvent) {
      XEvent ev;
      XtAppNextEvent(app, &ev);
      if (!on_event(list[i]->display, ev)) return Round::Stopped;
    } else {
      CVserve_pending(app, mask);
    }
  }
  return any ? Round::Served : Round::Idle;
}

}  // namespace

int CVEventLoop(CvEventPredicate predicate) {
  XEvent ev{};
  for (;;) {
    int n = 0;
    CliNodeInfo **list = CLIGetNodeInfoList(&n);
    if (!main_context(list, n)) return 0;   // no display to wait on
    if (n <= 1) {
      if (main_step(list, n, &ev)) {
        if (!predicate(&ev)) return 0;
        XtDispatchEvent(&ev);
      } else {
        // A time-out or input was served, no event taken: the test below
        // sees an empty event, not the last one again (a predicate that
        // acts on keys must not take the same key twice).
        ev = XEvent{};
      }
    } else {
      // Each event is processed once and the predicate sees it once.
      Round r = serve_round(list, n, [] { return true; }, [&](Display *, XEvent &e) {
        ev = e;
        XtDispatchEvent(&ev);
        return predicate(&ev) != 0;
      });
      if (r == Round::Idle) wait_any(list, n);
    }
    if (!predicate(&ev)) return 0;
  }
}

int CVEventLoopFlag(Display *display, volatile int *flag, CvEventFilter filter) {
  int entry = *flag;
  XEvent ev;
  do {
    int n = 0;
    CliNodeInfo **list = CLIGetNodeInfoList(&n);
    if (!main_context(list, n)) return 0;   // no display to wait on
    if (n <= 1) {
      if (main_step(list, n, &ev)) {
        if (filter) filter(display, &ev);
        XtDispatchEvent(&ev);
      }
    } else {
      Round r = serve_round(list, n, [] { return true; }, [&](Display *d, XEvent &e) {
        if (filter) filter(d, &e);
        XtDispatchEvent(&e);
        return true;
      });
      if (r == Round::Idle) wait_any(list, n);
    }
  } while (*flag == entry);
  return 0;
}

void CVTimerEnd(Display *display, Window window) {
  // One static record, reused by every wake-up. Callers run in the
  // program's own loop (a child's exit reaches them through the child
  // registry's pipe, not from the signal handler), so a round trip is safe.
  static XEvent wake;
  if (!display) return;
  if (window == 0) {
    // The wake-up comes to the root window, where it reaches only a client
    // that selects exposure there. A selection replaces this connection's
    // whole mask on the window, so exposure is added to what the connection
    // already selects on the root (the property or structure events of
    // code that watches the screen, a window manager's redirection), never
    // put in its place.
    window = DefaultRootWindow(display);
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, window, &a)) a.your_event_mask = NoEventMask;
    if (!(a.your_event_mask & ExposureMask)) XSelectInput(display, window, a.your_event_mask | ExposureMask);
  }
  wake = XEvent{};
  wake.xexpose.type = Expose;
  wake.xexpose.send_event = True;
  wake.xexpose.display = display;
  wake.xexpose.window = window;
  XSendEvent(display, window, False, ExposureMask, &wake);
  XFlush(display);
}

static int run_sub_loop(volatile int *flag) {
  XEvent ev;
  // The continue callback is asked once before each event taken, not at
  // every time-out or input served while waiting for one.
  bool asked = false;
  while (*flag == 0) {
    int n = 0;
    CliNodeInfo **list = CLIGetNodeInfoList(&n);
    if (!main_context(list, n)) return 0;   // no display to wait on
    if (n <= 1) {
      if (!asked && loop_cont && !loop_cont()) return 0;
      asked = true;
      if (!main_step(list, n, &ev)) continue;
      asked = false;
      if (loop_filter && loop_filter(ev.xany.display, &ev)) continue;
      XtDispatchEvent(&ev);
    } else {
      bool left = false;   // the continue callback said stop
      Round r = serve_round(
          list, n,
          [&] {
            if (*flag != 0) return false;
            if (loop_cont && !loop_cont()) {
              left = true;
              return false;
            }
            return true;
          },
          [&](Display *d, XEvent &e) {
            if (!(loop_filter && loop_filter(d, &e))) XtDispatchEvent(&e);
            return true;
          });
      if (left) return 0;
      if (r == Round::Idle && *flag == 0) wait_any(list, n);
    }
  }
  return 1;
}

int sub_loop(volatile int *flag) {
  *flag = 0;
  return run_sub_loop(flag);
}

int sub_loop_c(volatile int *flag) {
  if (*flag) {
    *flag = 0;
    return 1;
  }
  return run_sub_loop(flag);
}
