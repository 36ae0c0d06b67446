// Motif and X utilities on a real server without a window manager:
// decorations as the window manager would read them, the close request,
// placing and centring popups, the nested event loops on one display and on
// two (where an idle wait must sleep), the wake-up event, the three cursors
// as the server draws them, the drop-down list driven with xdotool, compound
// strings, and switching a widget's events off.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include "tests/lib/xchild.h"

#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <X11/XKBlib.h>
#include <X11/extensions/Xfixes.h>
#include <Xm/DialogS.h>
#include <Xm/Form.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/MwmUtil.h>
#include <Xm/PushB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/TransferP.h>
#include <Xm/Xm.h>
#include <sys/resource.h>
#include <sys/time.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/globals.h"
#include "lib/display.h"
#include "lib/xutil.h"
#include "tests/support/bells.h"
#include "tests/support/deafowner.h"

namespace {

CliNodeInfo *info = nullptr;
Display *dpy = nullptr;

int argc_ = 1;
char arg0_[] = "xutil_xtest";
char *argv_[] = {arg0_, nullptr};

void pump() {
  XSync(dpy, False);
  while (XtAppPending(AppContext)) XtAppProcessEvent(AppContext, XtIMAll);
}

// Runs the toolkit until `done` holds or the time is up.
template <class F> bool pump_until(F done, int ms = 30000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    XSync(dpy, False);
    if (XtAppPending(AppContext)) XtAppProcessEvent(AppContext, XtIMAll);
    else usleep(2000);
  }
  return true;
}

Widget shell_of(Widget w) {
  while (w && !XtIsShell(w)) w = XtParent(w);
  return w;
}

void root_position(Widget w, int *x, int *y) {
  Window child;
  XTranslateCoordinates(dpy, XtWindow(w), DefaultRootWindow(dpy), 0, 0, x, y, &child);
}

pid_t xdotool(std::vector<std::string> args) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>("xdotool"));
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

void wait_child(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xdotool failed";
}

class XUtil : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    alarm(100);   // a loop that never ends fails the test instead of hanging it
    info = CVXopen("CORVANE", nullptr, &argc_, argv_);
    top_level = info->shell;
    CVset_main_shell(top_level);
    AppContext = AC = info->app;
    CVset_main_context(info->app);
    dpy = top_display = info->display;
    XtVaSetValues(top_level, XmNx, 100, XmNy, 100, XmNwidth, 400, XmNheight, 300, nullptr);
    XtRealizeWidget(top_level);
    pump_until([] { return isviewable(dpy, XtWindow(top_level)) == 1; });
  }
};

// The window manager's view of a shell: _MOTIF_WM_HINTS as set on its window.
struct MwmSeen {
  long functions = -1, decorations = -1;
};
MwmSeen mwm_hints(Widget shell) {
  MwmSeen s;
  Atom a = XInternAtom(dpy, "_MOTIF_WM_HINTS", False);
  Atom type;
  int format;
  unsigned long n = 0, after = 0;
  unsigned char *data = nullptr;
  if (XGetWindowProperty(dpy, XtWindow(shell), a, 0, 5, False, AnyPropertyType, &type, &format, &n, &after, &data) ==
          Success &&
      data && n >= 3) {
    long *v = reinterpret_cast<long *>(data);
    if (v[0] & MWM_HINTS_FUNCTIONS) s.functions = v[1];
    if (v[0] & MWM_HINTS_DECORATIONS) s.decorations = v[2];
  }
  if (data) XFree(data);
  return s;
}

}  // namespace

// --- Two displays ------------------------------------------------------------------------

// Run first, before any display is open in this process: the child must
// not share the fixture's connection.
namespace {

volatile int loop_flag = 0;
XEvent wake_seen;
int catch_wake(XEvent *ev) {
  if (ev->type == Expose && ev->xexpose.send_event) {
    wake_seen = *ev;
    return 0;
  }
  return 1;
}

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void set_flag(XtPointer, XtIntervalId *) { loop_flag = 1; }

int second_handled = 0;
void on_second(Widget, XtPointer, XEvent *ev, Boolean *) {
  if (ev->type == ClientMessage) {
    ++second_handled;
    loop_flag = 2;
  }
}

}  // namespace

// A request of the selection and drag traffic whose window has gone, or a
// look at where a window stands (the event guard climbs through other
// programs' windows under the pointer, which may go meanwhile), is let
// pass; the same window in any other request is still an error for the
// handler that was there before the display was opened.
namespace {
std::vector<int> errors_seen;   // the request codes the earlier handler got
int note_error(Display *, XErrorEvent *e) {
  errors_seen.push_back(e->request_code);
  return 0;
}
}  // namespace

TEST(TransferErrors, AGoneWindowFailsOnlyRequestsThatAreNotTransfers) {
  xchild::run([] {
    XSetErrorHandler(note_error);
    CliNodeInfo *node = CVXopen("CORVANE", nullptr, &argc_, argv_);
    Display *d = node->display;
    const Window gone = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(d, gone);
    const Atom prop = XInternAtom(d, "TRANSFER_TEST", False);
    struct Case {
      const char *what;
      void (*send)(Display *, Window, Atom);
      int code;   // what reaches the earlier handler; 0: nothing
    };
    const Case cases[] = {
        {"a property read", [](Display *dd, Window w, Atom a) {
           Atom type;
           int format;
           unsigned long n, after;
           unsigned char *data = nullptr;
           XGetWindowProperty(dd, w, a, 0, 1, False, AnyPropertyType, &type, &format, &n, &after, &data);
           if (data) XFree(data);
         }, 0},
        {"a property written", [](Display *dd, Window w, Atom a) {
           XChangeProperty(dd, w, a, XA_STRING, 8, PropModeReplace, reinterpret_cast<const unsigned char *>("x"), 1);
         }, 0},
        {"a property deleted", [](Display *dd, Window w, Atom a) { XDeleteProperty(dd, w, a); }, 0},
        {"a selection converted", [](Display *dd, Window w, Atom a) {
           XConvertSelection(dd, XA_PRIMARY, XA_STRING, a, w, CurrentTime);
         }, 0},
        {"an event sent", [](Display *dd, Window w, Atom) {
           XEvent ev{};
           ev.xclient.type = ClientMessage;
           ev.xclient.window = w;
           ev.xclient.format = 32;
           XSendEvent(dd, w, False, NoEventMask, &ev);
         }, 0},
        {"a window's place in the tree read", [](Display *dd, Window w, Atom) {
           Window root = 0, parent = 0, *kids = nullptr;
           unsigned n = 0;
           if (XQueryTree(dd, w, &root, &parent, &kids, &n) && kids) XFree(kids);
         }, 0},
        {"a point translated into it", [](Display *dd, Window w, Atom) {
           int x = 0, y = 0;
           Window child = 0;
           XTranslateCoordinates(dd, DefaultRootWindow(dd), w, 1, 1, &x, &y, &child);
         }, 0},
        {"a window mapped", [](Display *dd, Window w, Atom) { XMapWindow(dd, w); }, X_MapWindow},
        {"a window's attributes changed", [](Display *dd, Window w, Atom) {
           XSetWindowAttributes a{};
           XChangeWindowAttributes(dd, w, 0, &a);
         }, X_ChangeWindowAttributes},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(c.what);
      errors_seen.clear();
      c.send(d, gone, prop);
      XSync(d, False);
      EXPECT_EQ(errors_seen, c.code ? std::vector<int>{c.code} : std::vector<int>{});
    }
  });
}

TEST(TwoDisplays, IdleWaitSleepsAndServesBoth) {
  xchild::run([] {
    CliNodeInfo *first = CVXopen("CORVANE", nullptr, &argc_, argv_);
    CliNodeInfo *second = CVXopen("CORVANE", nullptr, &argc_, argv_);
    int n = 0;
    CLIGetNodeInfoList(&n);
    ASSERT_EQ(n, 2);
    top_level = first->shell;
    CVset_main_shell(top_level);
    AppContext = AC = first->app;
    CVset_main_context(first->app);
    dpy = top_display = first->display;

    // An idle wait of one second, ended by a timer of the main context and
    // no event at all: it must sleep, not spin. Each clock below starts
    // before its timer is asked for: a pause between the two on a busy
    // machine would otherwise count against the timer.
    loop_flag = 0;
    double cpu = cpu_seconds();
    auto start = std::chrono::steady_clock::now();
    XtAppAddTimeOut(first->app, 1000, set_flag, nullptr);
    EXPECT_NE(sub_loop(&loop_flag), 0);
    double wall = seconds_since(start);
    cpu = cpu_seconds() - cpu;
    // A timer never fires early; how late it fires is the machine's load,
    // not the loop's doing.
    EXPECT_GE(wall, 0.99);
    EXPECT_EQ(loop_flag, 1);
    EXPECT_LT(cpu, 0.1) << "an idle wait over two displays used " << cpu << " s of CPU in " << wall << " s";

    // A timer of the second display's context is served within the bound.
    loop_flag = 0;
    start = std::chrono::steady_clock::now();
    XtAppAddTimeOut(second->app, 300, set_flag, nullptr);
    EXPECT_NE(sub_loop(&loop_flag), 0);
    wall = seconds_since(start);
    EXPECT_GE(wall, 0.29);
    EXPECT_EQ(loop_flag, 1);

    // An event of the second display is dispatched and ends a flag loop.
    Widget shell2 = second->shell;
    XtVaSetValues(shell2, XmNwidth, 20, XmNheight, 20, nullptr);
    XtRealizeWidget(shell2);
    XtAddEventHandler(shell2, NoEventMask, True, on_second, nullptr);
    XSync(second->display, False);
    loop_flag = 0;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = XtWindow(shell2);
    ev.xclient.format = 32;
    XSendEvent(second->display, XtWindow(shell2), False, NoEventMask, &ev);
    XFlush(second->display);
    EXPECT_EQ(CVEventLoopFlag(first->display, &loop_flag, nullptr), 0);
    EXPECT_EQ(second_handled, 1);

    // CVEventLoop over both: the wake-up of the first display ends it.
    wake_seen = XEvent{};
    cpu = cpu_seconds();
    start = std::chrono::steady_clock::now();
    XtAppAddTimeOut(second->app, 100, [](XtPointer, XtIntervalId *) { CVTimerEnd(dpy, 0); }, nullptr);
    CVEventLoop(catch_wake);
    EXPECT_EQ(wake_seen.xexpose.window, DefaultRootWindow(first->display));
    EXPECT_GE(seconds_since(start), 0.099);   // ended by that timer, not before it
  });
}

TEST_F(XUtil, DecorationsAndFunctions) {
  struct {
    void (*apply)(Widget);
    int functions, decorations;
  } cases[] = {
      {[](Widget) {}, MWM_FUNC_ALL, MWM_DECOR_ALL},
      {remove_close_function, 1 | 32, 1},
      {remove_resize_function, 1 | 2, 1 | 4},
      {remove_resize_and_close_function, 1 | 34, 1 | 4},
      {[](Widget w) { remove_funct(XtParent(w), 8 | 16); }, 1 | 24, 1},
      {[](Widget w) { remove_decor(XtParent(w), 32 | 64); }, 1, 1 | 96},
      {trim_motif_popup_decor, 59, 125},
      {trim_motif_popup_decor_lvtitle, 59, 117},
  };
  for (const auto &c : cases) {
    Widget shell = XtVaCreatePopupShell("decor", topLevelShellWidgetClass, top_level, XmNwidth, 50, XmNheight, 50,
                                        nullptr);
    Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, shell, nullptr);
    CVadd_all_MWM(form);
    c.apply(form);
    int functions = 0, decorations = 0;
    XtVaGetValues(shell, XmNmwmFunctions, &functions, XmNmwmDecorations, &decorations, nullptr);
    EXPECT_EQ(functions, c.functions);
    EXPECT_EQ(decorations, c.decorations);
    XtPopup(shell, XtGrabNone);
    pump();
    MwmSeen seen = mwm_hints(shell);
    EXPECT_EQ(seen.functions, c.functions);
    EXPECT_EQ(seen.decorations, c.decorations);
    XtDestroyWidget(shell);
  }
  Widget shell = XtVaCreatePopupShell("titled", topLevelShellWidgetClass, top_level, XmNtitle, "x", nullptr);
  Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, shell, nullptr);
  trim_motif_popup_decor(form);
  char *title = nullptr;
  XtVaGetValues(shell, XmNtitle, &title, nullptr);
  EXPECT_STREQ(title, " ");
  XtDestroyWidget(shell);
}

namespace {
int closes = 0;
void on_close(Widget, XtPointer data, XtPointer) { closes += *static_cast<int *>(data); }
}  // namespace

TEST_F(XUtil, CloseRequestCallsBackInsteadOfDestroying) {
  Widget shell = XtVaCreatePopupShell("closable", topLevelShellWidgetClass, top_level, XmNwidth, 60, XmNheight,
                                      60, nullptr);
  XtVaCreateManagedWidget("form", xmFormWidgetClass, shell, nullptr);
  static int two = 2;
  EXPECT_EQ(set_destroy_cb(shell, on_close, &two), 1);
  XtPopup(shell, XtGrabNone);
  pump();
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = XtWindow(shell);
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  closes = 0;
  XSendEvent(dpy, XtWindow(shell), False, NoEventMask, &ev);
  EXPECT_TRUE(pump_until([] { return closes != 0; }));
  EXPECT_EQ(closes, 2);
  pump();
  EXPECT_EQ(isviewable(dpy, XtWindow(shell)), 1);
  XtDestroyWidget(shell);
}

TEST_F(XUtil, CentringOnTheParent) {
  // Parents: the 400 x 300 main shell at 100, 100; a 400 x 300 shell at
  // 1000, 900 hanging off the screen; a shell with no window yet.
  Widget far = XtVaCreatePopupShell("far", topLevelShellWidgetClass, top_level, XmNx, 1000, XmNy, 900, XmNwidth,
                                    400, XmNheight, 300, nullptr);
  Widget far_form = XtVaCreateManagedWidget("inner", xmFormWidgetClass, far, nullptr);
  XtPopup(far, XtGrabNone);
  pump_until([far] { return isviewable(dpy, XtWindow(far)) == 1; });
  Widget away = XtVaCreatePopupShell("away", topLevelShellWidgetClass, top_level, nullptr);
  Widget away_form = XtVaCreateManagedWidget("inner", xmFormWidgetClass, away, nullptr);
  struct {
    Widget parent;
    Dimension w, h;
    int x, y;
  } cases[] = {
      {top_level, 200, 100, 100 + (400 - 200) / 2, 100 + (300 - 100) / 2},
      {top_level, 201, 101, 100 + (400 - 201) / 2, 100 + (300 - 101) / 2},
      {top_level, 2000, 2000, 0, 0},          // larger than the screen
      {top_level, 1100, 100, 0, 200},         // would start left of it
      {far_form, 200, 100, 1280 - 200, 1024 - 100},   // kept on the screen
      {away_form, 200, 100, (1280 - 200) / 2, (1024 - 100) / 2},
  };
  for (const auto &c : cases) {
    Arg a[2];
    XtSetArg(a[0], XmNwidth, c.w);
    XtSetArg(a[1], XmNheight, c.h);
    Widget dialog = XmCreateFormDialog(c.parent, const_cast<char *>("centred"), a, 2);
    CVcenterOnParent(c.parent, dialog);
    Position x = -1, y = -1;
    XtVaGetValues(XtParent(dialog), XmNx, &x, XmNy, &y, nullptr);
    EXPECT_EQ(x, c.x) << XtName(c.parent) << " " << c.w << "x" << c.h;
    EXPECT_EQ(y, c.y) << XtName(c.parent) << " " << c.w << "x" << c.h;
    XtDestroyWidget(XtParent(dialog));
  }
  // A dialog that has not been managed yet is centred by the size it asks
  // for, not by its still empty shell.
  Widget box = XmCreateMessageDialog(top_level, const_cast<char *>("box"), nullptr, 0);
  XmString text = XmStringCreateLocalized(const_cast<char *>("A message of some length to show"));
  XtVaSetValues(box, XmNmessageString, text, nullptr);
  XmStringFree(text);
  XtWidgetGeometry pref{};
  XtQueryGeometry(box, nullptr, &pref);
  ASSERT_GT(pref.width, 50);
  CVcenterOnParent(top_level, box);
  Position bx = -1, by = -1;
  XtVaGetValues(XtParent(box), XmNx, &bx, XmNy, &by, nullptr);
  EXPECT_EQ(bx, 100 + (400 - pref.width) / 2);
  EXPECT_EQ(by, 100 + (300 - pref.height) / 2);
  XtDestroyWidget(XtParent(box));
  XtDestroyWidget(far);
  XtDestroyWidget(away);
}

TEST_F(XUtil, PopupPlacedWhereAsked) {
  Widget dialog = XmCreateFormDialog(top_level, const_cast<char *>("moved"), nullptr, 0);
  XtVaCreateManagedWidget("button", xmPushButtonWidgetClass, dialog, XmNwidth, 80, XmNheight, 30, nullptr);
  CVmv_popup(dpy, dialog, 300, 222);
  Widget shell = XtParent(dialog);
  EXPECT_EQ(isviewable(dpy, XtWindow(shell)), 1);
  pump();
  int x = 0, y = 0;
  root_position(shell, &x, &y);
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 222);
  XSizeHints hints{};
  long supplied = 0;
  XGetWMNormalHints(dpy, XtWindow(shell), &hints, &supplied);
  EXPECT_TRUE(hints.flags & USPosition);
  EXPECT_EQ(hints.x, 300);
  EXPECT_EQ(hints.y, 222);
  XtUnmanageChild(dialog);
  pump();
  EXPECT_EQ(isviewable(dpy, XtWindow(shell)), 0);
  XtDestroyWidget(shell);
  EXPECT_STREQ(CVgeoXY(3, -4), "+3+-4");
  EXPECT_STREQ(CVgeoXYWH(10, 20, 3, 4), "10x20+3+4");
}

// --- Nested event loops on one display --------------------------------------------

namespace {

Atom test_atom() { return XInternAtom(dpy, "RUNSHOW_TEST", False); }

void send_message(Widget w, long n) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = XtWindow(w);
  ev.xclient.message_type = test_atom();
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = n;
  XSendEvent(XtDisplay(w), XtWindow(w), False, NoEventMask, &ev);
  XFlush(XtDisplay(w));
}

std::vector<long> handled;
void on_message(Widget, XtPointer, XEvent *ev, Boolean *) {
  if (ev->type == ClientMessage && ev->xclient.message_type == test_atom()) handled.push_back(ev->xclient.data.l[0]);
}

Widget message_target() {
  static Widget w = nullptr;
  if (!w) {
    w = XtVaCreateManagedWidget("target", xmFormWidgetClass, top_level, XmNwidth, 10, XmNheight, 10, nullptr);
    pump();
    XtAddEventHandler(w, NoEventMask, True, on_message, nullptr);
  }
  return w;
}

int stop_at = 0;
std::vector<long> predicate_saw;
int stop_predicate(XEvent *ev) {
  if (ev->type == ClientMessage && ev->xclient.message_type == test_atom()) {
    predicate_saw.push_back(ev->xclient.data.l[0]);
    if (ev->xclient.data.l[0] == stop_at) return 0;
  }
  return 1;
}

void set_flag_and_wake(XtPointer, XtIntervalId *) {
  loop_flag = 7;
  CVTimerEnd(dpy, 0);
}

int continue_calls = 0, continue_limit = 0;
int limited_continue() { return ++continue_calls <= continue_limit; }

int filtered = 0;
int drop_messages(Display *, XEvent *ev) {
  if (ev->type == ClientMessage && ev->xclient.message_type == test_atom()) {
    ++filtered;
    return 1;
  }
  return 0;
}

}  // namespace

TEST_F(XUtil, EventLoopStopsWithoutDispatchingTheEndingEvent) {
  Widget w = message_target();
  pump();
  handled.clear();
  predicate_saw.clear();
  stop_at = 2;
  send_message(w, 1);
  send_message(w, 2);
  send_message(w, 3);
  EXPECT_EQ(CVEventLoop(stop_predicate), 0);
  EXPECT_EQ(handled, std::vector<long>{1});
  // Message 1 is tested again once after its dispatch.
  EXPECT_EQ(predicate_saw, (std::vector<long>{1, 1, 2}));
  pump();
  EXPECT_EQ(handled, (std::vector<long>{1, 3}));
}

TEST_F(XUtil, FlagLoopEndsWhenTheFlagChanges) {
  message_target();
  loop_flag = 3;
  filtered = 0;
  XtAppAddTimeOut(AppContext, 50, set_flag_and_wake, nullptr);
  send_message(message_target(), 9);
  EXPECT_EQ(CVEventLoopFlag(dpy, &loop_flag, drop_messages), 0);
  EXPECT_EQ(loop_flag, 7);
  EXPECT_GE(filtered, 1);   // the filter sees events; it does not stop them
}

TEST_F(XUtil, SubLoopContinueCallbackAndFilter) {
  Widget w = message_target();
  pump();
  // The continue test fails before any event: 0 at once, the flag cleared.
  loop_flag = 5;
  continue_calls = 0;
  continue_limit = 0;
  sub_loop_set_cont(limited_continue);
  EXPECT_EQ(sub_loop(&loop_flag), 0);
  EXPECT_EQ(loop_flag, 0);
  EXPECT_EQ(continue_calls, 1);

  // Asked before each event: two events, then it fails.
  continue_calls = 0;
  continue_limit = 2;
  handled.clear();
  send_message(w, 1);
  send_message(w, 2);
  send_message(w, 3);
  EXPECT_EQ(sub_loop(&loop_flag), 0);
  EXPECT_EQ(handled, (std::vector<long>{1, 2}));
  sub_loop_set_cont(nullptr);
  pump();

  // The filter consumes what it claims; the flag ends the loop.
  handled.clear();
  filtered = 0;
  sub_loop_set_echk(drop_messages);
  send_message(w, 4);
  XtAppAddTimeOut(AppContext, 50, set_flag_and_wake, nullptr);
  EXPECT_NE(sub_loop(&loop_flag), 0);
  EXPECT_EQ(loop_flag, 7);
  EXPECT_EQ(filtered, 1);
  EXPECT_TRUE(handled.empty());
  sub_loop_set_echk(nullptr);
}

TEST_F(XUtil, SubLoopCWithItsWordSet) {
  loop_flag = 4;
  EXPECT_NE(sub_loop_c(&loop_flag), 0);
  EXPECT_EQ(loop_flag, 0);
  XtAppAddTimeOut(AppContext, 30, set_flag_and_wake, nullptr);
  EXPECT_NE(sub_loop_c(&loop_flag), 0);
  EXPECT_EQ(loop_flag, 7);
}

// A wait opened by a time-out that an idle wait served (a time-out that
// shows a box, say) takes its own events and time-outs: the idle wait's
// watch on the connection must not hold it serving that watch for ever.
volatile int inner_flag = 0;
void inner_took_it(Widget, XtPointer, XEvent *ev, Boolean *) {
  if (ev->type == ClientMessage && ev->xclient.message_type == test_atom() && ev->xclient.data.l[0] == 21)
    inner_flag = 1;
}
void inner_never_ended(int) { inner_flag = 2; }
void inner_timer(XtPointer, XtIntervalId *) { inner_flag = inner_flag ? inner_flag : 3; }
void open_inner_wait(XtPointer, XtIntervalId *) {
  // One event read into the queue and one more still on the connection
  // (sent by another client, which waits until the server has sent it on),
  // then the inner wait for the second.
  send_message(message_target(), 20);
  XSync(dpy, False);
  Display *other = XOpenDisplay(DisplayString(dpy));
  ASSERT_NE(other, nullptr);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = XtWindow(message_target());
  ev.xclient.message_type = XInternAtom(other, "RUNSHOW_TEST", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = 21;
  XSendEvent(other, ev.xclient.window, False, NoEventMask, &ev);
  XSync(other, False);
  XCloseDisplay(other);
  EXPECT_NE(sub_loop(&inner_flag), 0);
  EXPECT_EQ(inner_flag, 1) << (inner_flag == 2 ? "the inner wait never took its event" : "");
  // A time-out of its own ends the next inner wait.
  inner_flag = 0;
  XtAppAddTimeOut(AppContext, 20, inner_timer, nullptr);
  EXPECT_NE(sub_loop(&inner_flag), 0);
  EXPECT_EQ(inner_flag, 3) << (inner_flag == 2 ? "the inner wait never served its time-out" : "");
  loop_flag = 1;
}

TEST_F(XUtil, AWaitOpenedByATimeOutOfAnIdleWaitTakesItsEvents) {
  Widget w = message_target();
  XtAddEventHandler(w, NoEventMask, True, inner_took_it, nullptr);
  pump();
  // A wait that never ends is ended by the alarm, and says so.
  signal(SIGALRM, inner_never_ended);
  alarm(30);
  loop_flag = 0;
  inner_flag = 0;
  XtAppAddTimeOut(AppContext, 30, open_inner_wait, nullptr);
  EXPECT_NE(sub_loop(&loop_flag), 0);
  EXPECT_EQ(loop_flag, 1);
  alarm(0);
  signal(SIGALRM, SIG_DFL);
  alarm(100);
  XtRemoveEventHandler(w, NoEventMask, True, inner_took_it, nullptr);
}

TEST_F(XUtil, WakeUpEvent) {
  pump();
  CVTimerEnd(dpy, 0);
  wake_seen = XEvent{};
  CVEventLoop(catch_wake);
  EXPECT_EQ(wake_seen.xexpose.window, DefaultRootWindow(dpy));
  EXPECT_EQ(wake_seen.xexpose.x + wake_seen.xexpose.y + wake_seen.xexpose.width + wake_seen.xexpose.height, 0);
  EXPECT_EQ(wake_seen.xexpose.count, 0);
  CVTimerEnd(dpy, XtWindow(top_level));
  wake_seen = XEvent{};
  CVEventLoop(catch_wake);
  EXPECT_EQ(wake_seen.xexpose.window, XtWindow(top_level));
}

// The wake-up through the root adds exposure to what this connection
// selects there and takes nothing away: here the connection holds the
// root's substructure redirection, as a window manager's connection does,
// and a watch on its properties.
TEST_F(XUtil, WakeUpKeepsTheRootSelections) {
  pump();
  Window root = DefaultRootWindow(dpy);
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(dpy, root, &a));
  const long before = a.your_event_mask;
  const long held = SubstructureRedirectMask | PropertyChangeMask;
  XSelectInput(dpy, root, held);
  XSync(dpy, False);
  CVTimerEnd(dpy, 0);
  wake_seen = XEvent{};
  CVEventLoop(catch_wake);
  EXPECT_EQ(wake_seen.xexpose.window, root);
  ASSERT_TRUE(XGetWindowAttributes(dpy, root, &a));
  EXPECT_EQ(a.your_event_mask, held | ExposureMask);
  EXPECT_EQ(a.all_event_masks & SubstructureRedirectMask, SubstructureRedirectMask);
  // Another client still cannot take the redirection: it is held.
  Display *other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  static bool refused;
  refused = false;
  XErrorHandler old = XSetErrorHandler([](Display *, XErrorEvent *e) {
    if (e->error_code == BadAccess) refused = true;
    return 0;
  });
  XSelectInput(other, DefaultRootWindow(other), SubstructureRedirectMask);
  XSync(other, False);
  XSetErrorHandler(old);
  XCloseDisplay(other);
  EXPECT_TRUE(refused);
  XSelectInput(dpy, root, before);
  pump();
}

// --- Cursors ------------------------------------------------------------------------------

TEST_F(XUtil, CursorsAsTheServerDrawsThem) {
  int ev_base, err_base;
  ASSERT_TRUE(XFixesQueryExtension(dpy, &ev_base, &err_base));
  Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 600, 500, 100, 100, 0, 0, 0);
  XMapWindow(dpy, w);
  XSync(dpy, False);
  XWarpPointer(dpy, None, w, 0, 0, 0, 0, 50, 50);

  struct {
    int id;
    int x, y;
    unsigned long argb;
  } pixels[] = {
      {0, 4, 1, 0xffff0000},   // the ring in red
      {0, 4, 0, 0xffffffff},   // white inside the mask
      {0, 0, 0, 0x00000000},   // outside the mask
      {1, 0, 0, 0xff000000},   // black
      {1, 2, 0, 0xffffffff},
      {2, 0, 0, 0xff000000},
      {2, 8, 5, 0xff000000},   // the bar of the T
  };
  for (const auto &p : pixels) {
    Cursor c = UtSetDefinedCursor(dpy, w, p.id);
    ASSERT_NE(c, static_cast<Cursor>(None));
    XSync(dpy, False);
    XFixesCursorImage *img = XFixesGetCursorImage(dpy);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->width, 16);
    EXPECT_EQ(img->height, 16);
    EXPECT_EQ(img->xhot, 1);
    EXPECT_EQ(img->yhot, 1);
    EXPECT_EQ(img->pixels[p.y * 16 + p.x] & 0xffffffff, p.argb) << p.id << " at " << p.x << "," << p.y;
    XFree(img);
  }
  // One cursor per id and display, made once; other ids give none.
  EXPECT_EQ(UtCreateDefinedCursor(dpy, 1), UtCreateDefinedCursor(dpy, 1));
  EXPECT_NE(UtCreateDefinedCursor(dpy, 1), UtCreateDefinedCursor(dpy, 2));
  EXPECT_EQ(UtCreateDefinedCursor(dpy, 3), static_cast<Cursor>(None));
  EXPECT_EQ(UtCreateDefinedCursor(dpy, -1), static_cast<Cursor>(None));
  Display *other = XOpenDisplay(nullptr);
  EXPECT_NE(UtCreateDefinedCursor(other, 1), UtCreateDefinedCursor(dpy, 1));
  XDestroyWindow(dpy, w);
}

// --- Drop-down list ----------------------------------------------------------------------

namespace {

struct DropSeen {
  Widget form = nullptr, text = nullptr, arrow = nullptr, list = nullptr;
  bool up = false;
  int x = 0, y = 0, w = 0, h = 0;
  pid_t clicker = -1;
  std::string selected;
  int click_x = 0, click_y = 0;   // where to click on the screen; -1: outside the popup
};
DropSeen drop;

void look_and_click(XtPointer, XtIntervalId *) {
  Widget popup = shell_of(XtParent(drop.list));
  if (!XtIsRealized(popup) || !isviewable(dpy, XtWindow(popup))) {
    XtAppAddTimeOut(AppContext, 20, look_and_click, nullptr);
    return;
  }
  drop.up = true;
  Position px = 0, py = 0;
  XtVaGetValues(popup, XmNx, &px, XmNy, &py, nullptr);
  drop.x = px;
  drop.y = py;
  XWindowAttributes wa;
  XGetWindowAttributes(dpy, XtWindow(popup), &wa);
  drop.w = wa.width;
  drop.h = wa.height;
  int x = drop.click_x < 0 ? 5 : drop.click_x;
  int y = drop.click_y < 0 ? 5 : drop.click_y;
  // No "--sync": with the pointer already there xdotool waits for a motion
  // that never comes; the motion and the click go in order anyway.
  drop.clicker = xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

void on_select(Widget, XtPointer, XtPointer data) {
  auto *cb = static_cast<XmListCallbackStruct *>(data);
  char *t = getcstext(cb->item);
  drop.selected = t;
  std::free(t);
}

void make_drop() {
  drop = DropSeen{};
  Widget shell = XtVaCreatePopupShell("dropshell", topLevelShellWidgetClass, top_level, XmNx, 200, XmNy, 150,
                                      nullptr);
  drop.form = UtCreateDropDownList("drop", shell, nullptr, 0, &drop.text, &drop.arrow, &drop.list);
  ASSERT_NE(drop.form, nullptr);
  XtManageChild(drop.form);
  XtAddCallback(drop.list, XmNsingleSelectionCallback, on_select, nullptr);
  XtPopup(shell, XtGrabNone);
  pump_until([shell] { return isviewable(dpy, XtWindow(shell)) == 1; });
}

}  // namespace

TEST_F(XUtil, DropDownList) {
  make_drop();
  EXPECT_STREQ(XtName(drop.list), "SMO_PROPC_LST");
  int items = -1;
  XtVaGetValues(drop.list, XmNitemCount, &items, nullptr);
  EXPECT_EQ(items, 0);
  Dimension aw = 0, ah = 0;
  XtVaGetValues(drop.arrow, XmNwidth, &aw, XmNheight, &ah, nullptr);
  EXPECT_EQ(aw, 30);
  // Without items the arrow opens nothing.
  XtCallCallbacks(drop.arrow, XmNactivateCallback, nullptr);
  Widget popup = shell_of(XtParent(drop.list));
  EXPECT_FALSE(XtIsRealized(popup) && isviewable(dpy, XtWindow(popup)));

  for (const char *s : {"alpha", "beta", "gamma"}) {
    XmString x = XmStringCreateLocalized(const_cast<char *>(s));
    XmListAddItem(drop.list, x, 0);
    XmStringFree(x);
  }
  // Opened under the text field; a click on the second item selects it.
  XtAppAddTimeOut(
      AppContext, 20,
      [](XtPointer, XtIntervalId *) {
        Position x, y, rx, ry;
        Dimension w, h;
        XmListPosToBounds(drop.list, 2, &x, &y, &w, &h);
        XtTranslateCoords(drop.list, x, static_cast<Position>(y + h / 2), &rx, &ry);
        drop.click_x = rx + 10;
        drop.click_y = ry;
        look_and_click(nullptr, nullptr);
      },
      nullptr);
  XtCallCallbacks(drop.arrow, XmNactivateCallback, nullptr);
  ASSERT_TRUE(drop.up);
  wait_child(drop.clicker);
  EXPECT_TRUE(pump_until([] { return !drop.selected.empty(); }));
  EXPECT_EQ(drop.selected, "beta");
  EXPECT_EQ(isviewable(dpy, XtWindow(popup)), 0);
  int tx, ty;
  root_position(drop.text, &tx, &ty);
  Dimension tw = 0, th = 0, tb = 0, ab = 0;
  XtVaGetValues(drop.text, XmNwidth, &tw, XmNheight, &th, XmNborderWidth, &tb, nullptr);
  XtVaGetValues(drop.arrow, XmNborderWidth, &ab, nullptr);
  EXPECT_EQ(drop.x, tx);
  EXPECT_EQ(drop.y, ty + th);
  EXPECT_EQ(drop.w, tw + 2 * tb + aw + 2 * ab);
  EXPECT_EQ(drop.h, 100);

  // A click outside closes it without a selection.
  drop.selected.clear();
  drop.up = false;
  drop.click_x = drop.click_y = -1;
  XtAppAddTimeOut(AppContext, 20, look_and_click, nullptr);
  XtCallCallbacks(drop.arrow, XmNactivateCallback, nullptr);
  ASSERT_TRUE(drop.up);
  wait_child(drop.clicker);
  pump();
  EXPECT_EQ(isviewable(dpy, XtWindow(popup)), 0);
  EXPECT_TRUE(drop.selected.empty());
  XtDestroyWidget(shell_of(drop.form));
  pump();
}

// --- Compound strings and event handlers ----------------------------------------------

TEST_F(XUtil, CompoundStringTexts) {
  XmString hello = XmStringCreateLocalized(const_cast<char *>("hello"));
  char *t = getcstext(hello, 1, 2);
  EXPECT_STREQ(t, "hello");
  std::free(t);
  char buf[8];
  EXPECT_STREQ(getcstext_bfr(hello, buf, 3), "he");
  EXPECT_STREQ(getcstext_bfr(hello, buf, 1), "");
  EXPECT_STREQ(cv__get_selection(hello), "hello");
  EXPECT_STREQ(cv__get_selection(nullptr), "");
  // No text segment at all: still the caller's to free.
  XmString sep = XmStringSeparatorCreate();
  t = getcstext(sep);
  EXPECT_STREQ(t, "");
  std::free(t);
  t = getcstext(nullptr);
  EXPECT_STREQ(t, "");
  std::free(t);
  EXPECT_STREQ(getcstext_bfr(sep, buf, sizeof buf), "");
  XmStringFree(sep);
  XmStringFree(hello);
}

namespace {
int presses = 0;
void count_press(Widget, XtPointer, XEvent *ev, Boolean *) {
  if (ev->type == ButtonPress) ++presses;
}
void send_press(Widget w) {
  XEvent ev{};
  ev.xbutton.type = ButtonPress;
  ev.xbutton.window = XtWindow(w);
  ev.xbutton.button = 1;
  ev.xbutton.same_screen = True;
  XSendEvent(dpy, XtWindow(w), False, ButtonPressMask, &ev);
  pump();
}
bool destroyed = false;
void on_destroy(Widget, XtPointer, XtPointer) { destroyed = true; }
}  // namespace

TEST_F(XUtil, DisablingAndDestroyingWidgets) {
  Widget shell = XtVaCreatePopupShell("quiet", topLevelShellWidgetClass, top_level, XmNwidth, 50, XmNheight, 50,
                                      nullptr);
  Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, shell, nullptr);
  Widget button = XtVaCreateManagedWidget("b", xmPushButtonWidgetClass, form, nullptr);
  XtPopup(shell, XtGrabNone);
  pump();
  XtAddEventHandler(form, ButtonPressMask, False, count_press, nullptr);
  presses = 0;
  send_press(form);
  EXPECT_EQ(presses, 1);
  UtDisableEventHandlers(form);
  send_press(form);
  EXPECT_EQ(presses, 1);

  XtAddCallback(button, XmNdestroyCallback, on_destroy, nullptr);
  destroyed = false;
  UtDestroyWidget(form);
  pump();
  EXPECT_TRUE(destroyed);
  XtDestroyWidget(shell);
}

namespace {

// What happened to a text and its transfers, in order.
std::vector<std::string> happened;
Widget box_to_close = nullptr;
void close_box(XtPointer, XtIntervalId *) { UtDestroyWidget(box_to_close); }
void transfer_over(Widget, XtEnum, XmTransferDoneCallbackStruct *) { happened.push_back("transfer over"); }
// The box closes a moment after its text's transfer has begun (by a
// time-out, as a box of the program's closes by itself).
void transfer_begins(Widget, XtPointer, XtPointer call) {
  happened.push_back("transfer begins");
  XmeTransferAddDoneProc(static_cast<XmDestinationCallbackStruct *>(call)->transfer_id, transfer_over);
  XtAppAddTimeOut(AppContext, 100, close_box, nullptr);
}
void text_gone(Widget, XtPointer, XtPointer) { happened.push_back("destroyed"); }
void paste_now(XtPointer text, XtIntervalId *) { XmTextPaste(static_cast<Widget>(text)); }

}  // namespace

// A box closes while a paste into its text runs, the clipboard's owner
// answering late: Motif asks for the targets, then for the text, each step
// calling back into the text, in a loop of its own that serves time-outs.
// The box goes only once the text's transfer is over, whether the person
// pasted (Shift+Insert) or the program did (as a menu's Paste does), and
// no answer finds its asking window gone.
TEST_F(XUtil, ABoxGoesOnlyOnceAPasteIntoItsTextIsOver) {
  deafowner::Owner owner({"--answer", "400", "--report"});
  ASSERT_TRUE(owner.ready());
  const unsigned long was = XtAppGetSelectionTimeout(AppContext);
  XtAppSetSelectionTimeout(AppContext, 1000);
  for (const bool by_program : {true, false}) {
    SCOPED_TRACE(by_program ? "the program's paste" : "the person's paste");
    Widget shell = XtVaCreatePopupShell("box", topLevelShellWidgetClass, top_level, XmNx, 200, XmNy, 200, XmNwidth,
                                        200, XmNheight, 60, nullptr);
    Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, shell, nullptr);
    Widget text = XtVaCreateManagedWidget("text", xmTextWidgetClass, form, XmNwidth, 180, nullptr);
    XtAddCallback(text, XmNdestinationCallback, transfer_begins, nullptr);
    XtAddCallback(text, XmNdestroyCallback, text_gone, nullptr);
    XtPopup(shell, XtGrabNone);
    pump_until([&] { return isviewable(dpy, XtWindow(text)) == 1; });
    happened.clear();
    box_to_close = shell;
    if (by_program) {
      XtAppAddTimeOut(AppContext, 0, paste_now, text);
    } else {
      int x = 0, y = 0;
      root_position(text, &x, &y);
      wait_child(xdotool({"mousemove", std::to_string(x + 20), std::to_string(y + 10), "click", "1", "key",
                          "shift+Insert"}));
    }
    // Motif ends a transfer whose text is destroyed, so the order tells
    // only with the owner's word on its last answer (the text itself).
    std::vector<std::string> said;
    pump_until([&] {
      for (std::string &l : owner.lines()) said.push_back(l);
      return happened.size() >= 3 && !said.empty() && said.back() != "answered TARGETS";
    }, 60000);
    EXPECT_EQ(happened, (std::vector<std::string>{"transfer begins", "transfer over", "destroyed"}));
    EXPECT_FALSE(said.empty() || said.back() != "answered TEXT") << "the text was not asked for";
    for (const std::string &l : said)
      EXPECT_EQ(l.rfind("gone ", 0), std::string::npos) << "an answer found its asking window gone: " << l;
  }
  XtAppSetSelectionTimeout(AppContext, was);
}

using bells::Bells;

// The owner's text in a text's value, counted.
int pasted_in(const std::string &value) {
  int n = 0;
  for (std::size_t at = value.find("another client"); at != std::string::npos;
       at = value.find("another client", at + 1))
    ++n;
  return n;
}

std::string value_of(Widget w) {
  char *v = XmIsTextField(w) ? XmTextFieldGetString(w) : XmTextGetString(w);
  std::string s = v ? v : "";
  XtFree(v);
  return s;
}

// A paste into a text while another paste into a text is under way: the
// middle button's paste, then Shift+Insert at once (held until the first
// answer, as a person's input is while a paste waits), the owner answering
// for the targets at once and for the text late, so that the second
// paste's targets come before the first one's text. Motif's texts keep the
// place of a paste in one record for all their transfers, and the end of
// any transfer into a text frees it: the first paste's end freed it while
// the second still had its text to come, which it then put where freed
// memory said (the editor died drawing from there). The second paste is
// refused with the bell; the first goes in once, and a paste asked for
// after it is over goes in as well.
TEST_F(XUtil, APasteIntoATextWhileAnotherIsUnderWayIsRefused) {
  deafowner::Owner owner({"--answer", "100", "--value-answer", "3000"});
  ASSERT_TRUE(owner.ready());
  for (WidgetClass kind : {xmTextFieldWidgetClass, xmTextWidgetClass}) {
    SCOPED_TRACE(kind == xmTextWidgetClass ? "XmText" : "XmTextField");
    Widget shell = XtVaCreatePopupShell("pastes", topLevelShellWidgetClass, top_level, XmNx, 200, XmNy, 200,
                                        XmNwidth, 300, XmNheight, 60, nullptr);
    Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, shell, nullptr);
    Widget text = XtVaCreateManagedWidget("text", kind, form, XmNwidth, 280, XmNvalue, "typed", nullptr);
    XtPopup(shell, XtGrabNone);
    ASSERT_TRUE(pump_until([&] { return isviewable(dpy, XtWindow(text)) == 1; }));
    int x = 0, y = 0;
    root_position(text, &x, &y);
    Bells bells;
    wait_child(xdotool({"mousemove", std::to_string(x + 200), std::to_string(y + 12), "click", "1", "click", "2",
                        "key", "shift+Insert"}));
    EXPECT_TRUE(pump_until([&] { return bells.rung() > 0; }, 60000)) << "the second paste was not refused";
    ASSERT_TRUE(pump_until([&] { return pasted_in(value_of(text)) >= 1; }, 60000)) << "nothing was pasted";
    // Once the first is over, a paste goes in again; the refused one never
    // comes.
    wait_child(xdotool({"key", "shift+Insert"}));
    ASSERT_TRUE(pump_until([&] { return pasted_in(value_of(text)) >= 2; }, 60000)) << "the later paste was refused";
    const std::string value = value_of(text);
    EXPECT_EQ(pasted_in(value), 2) << value;
    std::string left = value;
    for (std::size_t at; (at = left.find("another client")) != std::string::npos;) left.erase(at, 14);
    EXPECT_EQ(left, "typed") << value;
    XtDestroyWidget(shell);
    pump();
  }
}

namespace {

// Two requests of one widget still out, each with its handler of the
// answers (the toolkit's selection requests keep one such record each).
struct Request {
  bool ended = false;         // its record freed
  int calls = 0;              // handler calls in all
  int calls_ended = 0;        // handler calls after its end
  Request *ends = nullptr;    // what its handler ends when called
  bool adds = false;          // its handler asks again (a new request)
};
Request requests[3];

void answer_handler(Widget w, XtPointer closure, XEvent *, Boolean *) {
  auto *r = static_cast<Request *>(closure);
  ++r->calls;
  if (r->ended) ++r->calls_ended;
  if (Request *other = r->ends) {
    XtRemoveEventHandler(w, NoEventMask, True, answer_handler, other);
    other->ended = true;
  }
  if (r->adds) XtAddEventHandler(w, NoEventMask, True, answer_handler, &requests[2]);
}

}  // namespace

// A selection's answer goes to every handler of the asking widget that is
// still there when its turn comes: one ended (and its record freed) by the
// handler before it in the same answer is not called, and one added
// meanwhile waits for the next answer.
TEST_F(XUtil, AnAnswerSkipsTheHandlersThatAnEarlierOneEnded) {
  struct Case {
    const char *what;
    bool first_ends_second, first_adds;
    int calls[3];
  } cases[] = {
      {"independent requests", false, false, {1, 1, 0}},
      {"the first ends the second", true, false, {1, 0, 0}},
      {"the first asks again", false, true, {1, 1, 0}},
  };
  Widget shell = XtVaCreatePopupShell("asking", topLevelShellWidgetClass, top_level, XmNwidth, 40, XmNheight, 40,
                                      nullptr);
  XtVaCreateManagedWidget("form", xmFormWidgetClass, shell, nullptr);
  XtPopup(shell, XtGrabNone);
  pump();
  const Atom selection = XInternAtom(dpy, "RUNSHOW_TEST_SELECTION", False);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (Request &r : requests) r = Request{};
    requests[0].ends = c.first_ends_second ? &requests[1] : nullptr;
    requests[0].adds = c.first_adds;
    XtAddEventHandler(shell, NoEventMask, True, answer_handler, &requests[0]);
    XtAddEventHandler(shell, NoEventMask, True, answer_handler, &requests[1]);
    XEvent ev{};
    ev.xselection.type = SelectionNotify;
    ev.xselection.display = dpy;
    ev.xselection.requestor = XtWindow(shell);
    ev.xselection.selection = selection;
    ev.xselection.target = XA_STRING;
    ev.xselection.property = None;
    ev.xselection.time = CurrentTime;
    XSendEvent(dpy, XtWindow(shell), False, NoEventMask, &ev);
    pump();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(requests[i].calls, c.calls[i]) << "request " << i;
    EXPECT_EQ(requests[1].calls_ended, 0);
    for (Request &r : requests) XtRemoveEventHandler(shell, NoEventMask, True, answer_handler, &r);
  }
  XtDestroyWidget(shell);
}
