// Shared by the tests of the language files and the message boxes: an X
// connection with the built language directory opened as start-up opens
// it, and ways to look at and answer a modal dialog from inside its wait.
// Include after gtest (Xlib's macros break its headers).
#pragma once
#include <Mrm/MrmPublic.h>
#include <X11/Intrinsic.h>
#include <Xm/MessageB.h>
#include <Xm/PushB.h>
#include <Xm/Xm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "lib/i18n.h"
#include "tests/support/testkit.h"
#include "lib/xutil.h"
#include "tests/support/rtshell.h"

namespace langkit {

inline std::string runtime() { return testkit::env("RUNSHOW_RUNTIME_DIR"); }

// Opens the display and both hierarchies the way start-up's step 7 does:
// the run time's UID file with the label file, and (first call) the
// message hierarchy and the word tables. Returns false when it could not.
inline bool open_language(const char *program) {
  static char name[64];
  std::snprintf(name, sizeof name, "%s", program);
  if (!rtshell::open(name)) return false;
  AC = AppContext;
  XtVaSetValues(top_level, XmNwidth, 200, XmNheight, 100, nullptr);
  XtRealizeWidget(top_level);
  MrmInitialize();
  std::string uid = runtime() + "/uid";
  char *files[2] = {strdup((uid + "/run_cv.uid").c_str()), nullptr};
  GetI18NFiles(files, 1, uid.c_str());
  bool ok = MrmOpenHierarchyPerDisplay(top_display, 2, files, nullptr, &hierarchy) == MrmSUCCESS;
  std::free(files[0]);
  std::free(files[1]);
  return ok;
}

// The text of a compound string, its line separators as line breaks
// (component by component: segments would merge empty lines).
inline std::string xm_text(XmString s) {
  std::string out;
  XmStringContext context;
  if (!s || !XmStringInitContext(&context, s)) return out;
  unsigned int length;
  XtPointer value;
  for (XmStringComponentType t; (t = XmStringGetNextTriple(context, &length, &value)) != XmSTRING_COMPONENT_END;) {
    if (t == XmSTRING_COMPONENT_TEXT || t == XmSTRING_COMPONENT_LOCALE_TEXT)
      out.append(static_cast<char *>(value), length);
    else if (t == XmSTRING_COMPONENT_SEPARATOR)
      out += '\n';
    XtFree(static_cast<char *>(value));
  }
  XmStringFreeContext(context);
  return out;
}

inline std::string label_of(Widget button) {
  XmString s = nullptr;
  XtVaGetValues(button, XmNlabelString, &s, nullptr);
  std::string text = xm_text(s);
  XmStringFree(s);
  return text;
}

// A managed dialog of that name under `root` whose shell is mapped, or null.
inline Widget shown_dialog(const char *name, Widget root = nullptr) {
  std::string pattern = std::string("*") + name;
  Widget d = XtNameToWidget(root ? root : top_level, pattern.c_str());
  if (!d || !XtIsManaged(d)) return nullptr;
  Widget shell = XtParent(d);
  XWindowAttributes wa;
  if (!XtWindow(shell) || !XGetWindowAttributes(XtDisplay(shell), XtWindow(shell), &wa) ||
      wa.map_state != IsViewable)
    return nullptr;
  return d;
}

// The three button slots of a message box: label, or "" when not shown.
struct Buttons {
  std::string ok, cancel, help;
  std::string default_label;
};

inline Buttons buttons_of(Widget dialog) {
  Buttons b;
  const unsigned char kinds[3] = {XmDIALOG_OK_BUTTON, XmDIALOG_CANCEL_BUTTON, XmDIALOG_HELP_BUTTON};
  std::string *slots[3] = {&b.ok, &b.cancel, &b.help};
  for (int i = 0; i < 3; ++i) {
    Widget w = XmMessageBoxGetChild(dialog, kinds[i]);
    if (w && XtIsManaged(w)) *slots[i] = label_of(w);
  }
  unsigned char def = 0;
  XtVaGetValues(dialog, XmNdefaultButtonType, &def, nullptr);
  for (int i = 0; i < 3; ++i)
    if (kinds[i] == def) b.default_label = *slots[i];
  return b;
}

// Sends the program an event, so that a wait blocked in reading the next
// event looks at its flag again (a press made from a timer is no event).
inline void wake() {
  XClientMessageEvent ev{};
  ev.type = ClientMessage;
  ev.display = XtDisplay(top_level);
  ev.window = XtWindow(top_level);
  ev.format = 8;
  XSendEvent(ev.display, ev.window, False, NoEventMask, reinterpret_cast<XEvent *>(&ev));
  XFlush(ev.display);
}

// Presses the shown button with that label, as an activation would.
inline bool press(Widget dialog, const std::string &label) {
  const unsigned char kinds[3] = {XmDIALOG_OK_BUTTON, XmDIALOG_CANCEL_BUTTON, XmDIALOG_HELP_BUTTON};
  for (unsigned char k : kinds) {
    Widget w = XmMessageBoxGetChild(dialog, k);
    if (!w || !XtIsManaged(w) || label_of(w) != label) continue;
    XmPushButtonCallbackStruct cb{};
    cb.reason = XmCR_ACTIVATE;
    cb.click_count = 1;
    XtCallCallbacks(w, XmNactivateCallback, &cb);
    wake();
    return true;
  }
  return false;
}

// Runs `look` on the first shown dialog of that name (under `root`, the
// shell when null) from inside the wait of whatever shows it, polling every
// 20 ms; `look` answers it. A watch that goes out of scope stops.
struct Watch {
  std::string name;
  std::function<void(Widget)> look;
  Widget root = nullptr;
  bool seen = false;
  XtIntervalId timer = 0;
  ~Watch() {
    if (timer) XtRemoveTimeOut(timer);
  }
};

inline void watch_tick(XtPointer client, XtIntervalId *) {
  auto *w = static_cast<Watch *>(client);
  w->timer = 0;
  Widget d = shown_dialog(w->name.c_str(), w->root);
  if (!d) {
    w->timer = XtAppAddTimeOut(AppContext, 20, watch_tick, client);
    return;
  }
  w->seen = true;
  w->look(d);
}

inline void watch(Watch *w) { w->timer = XtAppAddTimeOut(AppContext, 20, watch_tick, w); }

// Clicks at a screen position with xdotool, from a child process, while
// this process goes on serving the dialog's events. The pointer leaves for
// a corner first: a synchronous move to where it already is would wait
// for a motion that never comes.
inline pid_t click_at(int x, int y) {
  pid_t pid = fork();
  if (pid == 0) {
    std::string xs = std::to_string(x), ys = std::to_string(y);
    const char *argv[] = {"xdotool", "mousemove", "0", "0", "mousemove", "--sync", xs.c_str(), ys.c_str(),
                          "click", "1", nullptr};
    execvp(argv[0], const_cast<char **>(argv));
    _exit(127);
  }
  return pid;
}

// The centre of a widget on the screen.
inline void centre_of(Widget w, int *x, int *y) {
  Dimension width = 0, height = 0;
  XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
  Position rx, ry;
  XtTranslateCoords(w, static_cast<Position>(width / 2), static_cast<Position>(height / 2), &rx, &ry);
  *x = rx;
  *y = ry;
}

// Escape and the window manager's close as a person gives them to a box,
// from inside its wait: the pointer over the box (keys go where it is when
// no window manager gives the focus, and the tests' mwm gives it there),
// then the key from xdotool, or the close request the window manager
// sends. Both arrive as events, in the server's order with what follows.
inline int xdotool(const std::vector<std::string> &args) {
  std::vector<std::string> argv{"/usr/bin/xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return testkit::run(argv, "", {}, 30).status;
}
inline void point_at(Widget w) {
  int x = 0, y = 0;
  centre_of(w, &x, &y);
  // Away first: a synchronous move to where the pointer already is would
  // wait for a motion that never comes.
  xdotool({"mousemove", "0", "0", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
}
inline void send_close(Widget w) {
  while (w && !XtIsShell(w)) w = XtParent(w);
  XClientMessageEvent ev{};
  ev.type = ClientMessage;
  ev.display = XtDisplay(w);
  ev.window = XtWindow(w);
  ev.message_type = XInternAtom(ev.display, "WM_PROTOCOLS", False);
  ev.format = 32;
  ev.data.l[0] = static_cast<long>(XInternAtom(ev.display, "WM_DELETE_WINDOW", False));
  ev.data.l[1] = CurrentTime;
  XSendEvent(ev.display, ev.window, False, NoEventMask, reinterpret_cast<XEvent *>(&ev));
  XFlush(ev.display);
}
inline void escape_or_close(Widget box, bool escape) {
  point_at(box);
  if (escape) xdotool({"key", "Escape"});
  else send_close(box);
}

inline int wait_child(pid_t pid) {
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace langkit
