// Test harness for run windows: the run time is started the way the
// program starts (start-up, then a course run), and every test runs inside
// that first run, loading and running flows of its own as the program
// would. Flows call back into the test through probe icons (type 119),
// which also serve as the waiting icons that the run engine does not
// have yet. Reports that would wait for OK in a dialog are noted and
// answered by a timer.
#pragma once
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include <X11/Intrinsic.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <Xm/MessageB.h>
#include <Xm/Xm.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/dispatch.h"
#include "core/escape.h"
#include "core/globals.h"
#include "core/report.h"
#include "core/runstate.h"
#include "core/startup.h"
#include "core/var.h"
#include "core/walk.h"
#include "icons/runwin.h"
#include "icons/rwaction.h"
#include "icons/syscolor.h"
#include "lib/display.h"
#include "lib/xutil.h"
#include "tests/support/qdwriter.h"
#include "tests/support/runkit.h"
#include "tests/support/testkit.h"

namespace rwh {

// A type the QD reader knows and no icon handles.
constexpr std::uint16_t T_PROBE = 119;

using Probe = std::function<void(const std::string &name, IcoPacket *icon)>;

inline Probe &probe() {
  static Probe p;
  return p;
}
inline std::vector<std::string> &reports() {
  static std::vector<std::string> r;
  return r;
}
inline std::vector<std::string> &probes_reached() {
  static std::vector<std::string> r;
  return r;
}

inline IcoHandle probe_handler(CvHandle, IcoPacket *p) {
  std::string name = p->name ? p->name : "";
  probes_reached().push_back(name);
  if (probe()) probe()(name, p);
  if (USER_ESCAPE) {
    meta_v |= META_STOP;
    return ICO_NONE;
  }
  return p->next;
}

// While a test answers the message boxes itself, answer_reports leaves
// them to it (two watchers of one box would each take it).
inline bool &answers_paused() {
  static bool paused = false;
  return paused;
}

// Notes each report shown in the message dialog and presses its OK.
inline void answer_reports(XtPointer, XtIntervalId *) {
  Widget dialog = XtNameToWidget(top_level, "*cv_error");
  if (dialog && XtIsManaged(dialog) && !answers_paused()) {
    reports().push_back(CVerr_text ? CVerr_text : "");
    // Taken down at once, as a press of its OK button does: the report's
    // wait ends only at its next event, and on a busy machine this watch
    // can come round again before that and take the same box twice.
    XtUnmanageChild(dialog);
    XtCallCallbacks(dialog, XmNokCallback, nullptr);
    // The waiting loop looks at its flag after the next event.
    CVTimerEnd(XtDisplay(dialog), 0);
  }
  XtAppAddTimeOut(AppContext, 20, answer_reports, nullptr);
}

inline testkit::TempDir &tmp() {
  static testkit::TempDir d;
  return d;
}

// Writes the flow and runs it as a course; the probe rows get `flags`
// (0x01 makes the engine open the default window before a probe).
inline void run_flow(const std::string &description, std::uint32_t probe_flags = 0) {
  static int count = 0;
  std::string path = tmp().file("flow" + std::to_string(++count) + ".qd");
  testkit::write_file(path, qdw::write(qdw::parse(description)));
  run_proc_table[T_PROBE] = {probe_handler, probe_flags};
  probes_reached().clear();
  reports().clear();
  XXR_LoadRunCourse(path.c_str());
  probe() = nullptr;
}

// A chain of icons, each continuing with the next, as a qdwrite description.
class Flow {
 public:
  // Window create (type 120): rectangle, size, title, options, colour, name
  // and, when given, the display.
  Flow &create(const std::string &name, const std::string &rect, const std::string &title = "Title",
               const std::string &options = "", const std::string &color = "WHITE", const std::string &size = "") {
    return add(120, "create", {text(rect), text(size), text(title), text(options), text(color), text(name)});
  }
  Flow &create_on(const std::string &name, const std::string &rect, const std::string &display) {
    return add(120, "create", {text(rect), text(""), text("Title"), text(""), text("WHITE"), text(name), text(display)});
  }
  Flow &fixed(const std::string &rect, const std::string &title, const std::string &color = "WHITE") {
    return add(112, "fixed", {text(rect), text(title), text(""), text(color)});
  }
  Flow &set(const std::string &name) { return add(121, "set", {text(name)}); }
  Flow &destroy(const std::string &name) { return add(122, "destroy", {text(name)}); }
  Flow &probe(const std::string &name) { return add(T_PROBE, name, {}); }
  // Any icon, its slots given as qdwrite slot lines.
  Flow &add(int type, const std::string &name, const std::vector<std::string> &slots) {
    icons_.push_back({type, name, slots});
    return *this;
  }
  static std::string text(const std::string &t) {
    std::string out = "slot text=\"";
    for (char c : t) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"";
  }
  std::string str() const {
    std::string out;
    for (std::size_t i = 0; i < icons_.size(); ++i) {
      out += "icon type=" + std::to_string(icons_[i].type) + " name=\"" + icons_[i].name + "\" next=" +
             (i + 1 < icons_.size() ? std::to_string(i + 2) : std::string("none")) + "\n";
      for (const std::string &s : icons_[i].slots) out += s + "\n";
    }
    return out;
  }

 private:
  struct Icon {
    int type;
    std::string name;
    std::vector<std::string> slots;
  };
  std::vector<Icon> icons_;
};

inline void run_flow(const Flow &flow, std::uint32_t probe_flags = 0) { run_flow(flow.str(), probe_flags); }

// Stays a failure when the boot course never reached its icon.
inline int &boot_result() {
  static int r = 1;
  return r;
}

inline IcoHandle boot_handler(CvHandle, IcoPacket *) {
  // The tests run courses of their own from inside this one: the boot
  // course must not be freed or count as a running course meanwhile.
  IcoHandle boot = head_ptr;
  head_ptr = ICO_NONE;
  doing_run = 0;
  XtAppAddTimeOut(AppContext, 20, answer_reports, nullptr);
  boot_result() = RUN_ALL_TESTS();
  if (ICOisact(head_ptr)) ICOdlc_all(head_ptr);
  head_ptr = boot;
  doing_run = 1;
  return ICO_NONE;
}

// The test program's main: starts the run time with a boot course whose
// one icon runs every test.
inline int main_inside_runtime(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  std::string boot = tmp().file("boot.qd");
  testkit::write_file(boot, qdw::write(qdw::parse("icon type=119 name=\"boot\"\n")));
  run_proc_table[T_PROBE] = {boot_handler, 0};
  char prog[] = "runshow";
  char *args[] = {prog, const_cast<char *>(boot.c_str()), nullptr};
  runshow_main(2, args);
  return boot_result();
}

// Serves every display's events until `done` or the time is up.
inline bool pump_until(const std::function<bool()> &done, int ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    CVprocessEventsPending();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    int n = 0;
    CliNodeInfo **list = CLIGetNodeInfoList(&n);
    std::vector<pollfd> fds;
    for (int i = 0; i < n; ++i) fds.push_back({ConnectionNumber(list[i]->display), POLLIN, 0});
    poll(fds.data(), fds.size(), 5);
  }
}
inline void pump(int ms) {
  pump_until([] { return false; }, ms);
}

// Runs a program of the X tools (xdotool, xwininfo) to its end.
inline testkit::RunResult tool(const std::vector<std::string> &argv, const std::vector<std::string> &env = {}) {
  return testkit::run(argv, "", env, 20);
}
inline testkit::RunResult xdo(const std::vector<std::string> &args, const std::vector<std::string> &env = {}) {
  std::vector<std::string> argv{"/usr/bin/xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return tool(argv, env);
}

// Starts xdotool without waiting for it, for input that must arrive while
// this process waits in an event loop.
inline pid_t xdo_later(const std::vector<std::string> &args) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<const char *> argv{"/usr/bin/xdotool"};
    for (const std::string &a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    execv(argv[0], const_cast<char **>(argv.data()));
    _exit(127);
  }
  return pid;
}
inline void reap(pid_t pid) {
  int status;
  if (pid > 0) waitpid(pid, &status, 0);
}

// The pointer to dx, dy of the current run window's drawing area, where a
// person's keys then go.
inline void point_into_window(int dx = 40, int dy = 40) {
  RunWindow &w = rwins[CURRENT_WINDOW];
  int x, y;
  Window child;
  XTranslateCoordinates(w.display, w.window, DefaultRootWindow(w.display), 0, 0, &x, &y, &child);
  xdo({"mousemove", std::to_string(x + dx), std::to_string(y + dy)});
}

// The user's escape typed by xdotool in the background, after `after`
// seconds when given: it arrives while this process waits in a loop of the
// run's. Its process, for reap().
inline pid_t escape_later(const std::string &after = "") {
  if (after.empty()) return xdo_later({"key", runkit::ESCAPE_KEYS});
  return xdo_later({"sleep", after, "key", runkit::ESCAPE_KEYS});
}

// The escape key (Control+Shift+E) as the server would send it for the
// window: a key press event to put into a queue or send.
inline XEvent escape_event(Display *d, Window w) {
  XEvent e{};
  e.xkey.type = KeyPress;
  e.xkey.display = d;
  e.xkey.window = w;
  e.xkey.root = DefaultRootWindow(d);
  e.xkey.state = ShiftMask | ControlMask;
  e.xkey.keycode = XKeysymToKeycode(d, XK_e);
  e.xkey.same_screen = True;
  return e;
}

// The escape key put at the head of the main display's queue, as if the
// user had just typed it.
inline void put_back_escape() {
  XEvent e = escape_event(top_display, DefaultRootWindow(top_display));
  XPutBackEvent(top_display, &e);
}

// Where a window is on the screen and how large it is, as xwininfo says.
struct Geometry {
  int x = -1, y = -1, width = -1, height = -1;
};
inline Geometry xwininfo(Window w, const std::vector<std::string> &env = {}) {
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(w));
  auto r = tool({"/usr/bin/xwininfo", "-id", id}, env);
  Geometry g;
  auto field = [&](const char *label) {
    std::size_t at = r.out.find(label);
    return at == std::string::npos ? -1 : std::atoi(r.out.c_str() + at + std::strlen(label));
  };
  g.x = field("Absolute upper-left X:");
  g.y = field("Absolute upper-left Y:");
  g.width = field("Width:");
  g.height = field("Height:");
  return g;
}

inline Window shell_window(int n) { return XtWindow(XtParent(rwins[n].dialog)); }

inline std::string window_title(int n) {
  char *name = nullptr;
  std::string out;
  if (XFetchName(rwins[n].display, shell_window(n), &name) && name) out = name;
  if (name) XFree(name);
  return out;
}

// The pixel a person sees at x, y of a window.
inline unsigned long pixel_at(Display *d, Window w, int x, int y) {
  XSync(d, False);
  XImage *img = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return ~0ul;
  unsigned long p = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  return p;
}

inline std::string sysvar(int row) {
  char buf[256];
  VARTranslateVariable(buf, sv[row].name, sizeof buf);
  return buf;
}

// Uncovers the whole window: an override-redirect window is put over it and
// taken away again, so the server sends real exposures.
inline void cover_and_uncover(int n) {
  Display *d = rwins[n].display;
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(d, rwins[n].window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = BlackPixel(d, DefaultScreen(d));
  Window cover = XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(rwins[n].attributes.width),
                               static_cast<unsigned>(rwins[n].attributes.height), 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(d, cover);
  XSync(d, False);
  XDestroyWindow(d, cover);
  XSync(d, False);
}

}  // namespace rwh
