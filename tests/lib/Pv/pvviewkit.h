// What the tests of the pvview program share: where the program is, waiting
// for a condition, xdotool, and finding its top-level windows by class and
// title as a window manager would see them.
#pragma once
// After the test framework: Xlib's macros clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/lib/Pv/pvtest.h"
#include "tests/support/runkit.h"

namespace pvviewkit {

inline std::string bin() {
  std::string rs = testkit::env("RUNSHOW_BIN");
  return rs.substr(0, rs.rfind('/')) + "/tools/pvview";
}

// In a forked child: becomes the viewer on the files.
[[noreturn]] inline void execViewer(const std::vector<std::string> &files) {
  std::string path = bin();
  std::vector<std::string> keep(files);
  std::vector<char *> argv{path.data()};
  for (std::string &f : keep) argv.push_back(f.data());
  argv.push_back(nullptr);
  execv(path.c_str(), argv.data());
  _exit(127);
}

// Looks until `cond` holds; false after `secs` (a guard of seconds that a busy
// machine does not reach).
inline bool waitFor(const std::function<bool()> &cond, double secs = 30) { return runkit::wait_until(cond, secs, 50); }

inline void xdo(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  pvtest::tool(args);
}

// The viewer started on the files in `cwd`, its descriptor `fd` (1 or 2)
// written to `log`, after `inChild` has set up the child's surroundings.
inline pid_t spawnViewer(const std::vector<std::string> &files, const std::string &cwd, const std::string &log,
                         int fd, const std::function<void()> &inChild = {}) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, fd);
    if (inChild) inChild();
    execViewer(files);
  }
  return pid;
}

// The viewer ended, if it still runs.
inline void stop(pid_t pid) {
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}

// The viewer's exit status once it has ended by itself (and `pid` then
// -1); -1 when it does not end or ends by a signal.
inline int exitStatus(pid_t &pid) {
  int status = -1;
  const bool ended = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  if (ended) pid = -1;
  return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The override-redirect windows viewable now: the viewer's pop-up menus
// (a window manager's own frames are managed, not among them).
inline std::set<Window> unmanaged(Display *display) {
  std::set<Window> out;
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &kids, &n))
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes xwa;
      if (XGetWindowAttributes(display, kids[i], &xwa) && xwa.override_redirect && xwa.map_state == IsViewable &&
          xwa.c_class == InputOutput)
        out.insert(kids[i]);
    }
  if (kids) XFree(kids);
  return out;
}

inline std::pair<int, int> size(Display *display, Window w) {
  XWindowAttributes xwa;
  XGetWindowAttributes(display, w, &xwa);
  return {xwa.width, xwa.height};
}

// Root coordinates of a point of a window.
inline std::pair<int, int> rootPoint(Display *display, Window w, int x, int y) {
  int rx, ry;
  Window child;
  XTranslateCoordinates(display, w, DefaultRootWindow(display), x, y, &rx, &ry, &child);
  return {rx, ry};
}

// The pointer moved to a point of a window.
inline void movePointer(Display *display, Window w, int x, int y) {
  auto [rx, ry] = rootPoint(display, w, x, y);
  xdo({"mousemove", std::to_string(rx), std::to_string(ry)});
}

// The viewable windows of a class (and title, when given) among the
// children of the root; with `deep`, also inside windows without a class
// (the frames a window manager puts them in).
inline std::vector<Window> classWindows(Display *display, const char *cls, const char *title, bool deep) {
  std::vector<Window> out, todo{DefaultRootWindow(display)};
  while (!todo.empty()) {
    const Window w = todo.back();
    todo.pop_back();
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(display, w, &root, &parent, &kids, &n)) continue;
    for (unsigned i = 0; i < n; ++i) {
      XClassHint ch;
      XWindowAttributes xwa;
      if (!XGetWindowAttributes(display, kids[i], &xwa) || xwa.map_state != IsViewable) continue;
      if (XGetClassHint(display, kids[i], &ch)) {
        if (!std::strcmp(ch.res_class, cls)) {
          char *name = nullptr;
          XFetchName(display, kids[i], &name);
          if (!title || (name && !std::strcmp(name, title))) out.push_back(kids[i]);
          if (name) XFree(name);
        }
        XFree(ch.res_name);
        XFree(ch.res_class);
      } else if (deep) {
        todo.push_back(kids[i]);  // a frame: the client is inside
      }
    }
    if (kids) XFree(kids);
  }
  return out;
}

// The viewable top-level windows of a class (and title, when given).
inline std::vector<Window> windows(Display *display, const char *cls, const char *title = nullptr) {
  return classWindows(display, cls, title, false);
}

// The first of them, 0 when none.
inline Window window(Display *display, const char *cls, const char *title = nullptr) {
  std::vector<Window> w = windows(display, cls, title);
  return w.empty() ? 0 : w[0];
}

// The same, looked for through the whole window tree, so that windows a
// window manager put in frames are found too.
inline std::vector<Window> windowsDeep(Display *display, const char *cls, const char *title = nullptr) {
  return classWindows(display, cls, title, true);
}

inline Window windowDeep(Display *display, const char *cls, const char *title = nullptr) {
  std::vector<Window> w = windowsDeep(display, cls, title);
  return w.empty() ? 0 : w[0];
}

// A window manager (mwm) on the test's display for as long as the record
// lives; focus follows the pointer, as on a display without a manager.
struct WindowManager {
  pid_t pid = -1;
  Display *display;
  explicit WindowManager(Display *d) : display(d) {
    pid = fork();
    if (pid == 0) {
      const char *argv[] = {"/usr/bin/mwm", "-xrm", "Mwm*keyboardFocusPolicy: pointer", nullptr};
      execv(argv[0], const_cast<char **>(argv));
      _exit(127);
    }
  }
  // Whether it has taken the root's structure.
  bool running() {
    return pid > 0 && waitFor([&] {
             XWindowAttributes wa;
             XGetWindowAttributes(display, DefaultRootWindow(display), &wa);
             return (wa.all_event_masks & SubstructureRedirectMask) != 0;
           });
  }
  ~WindowManager() {
    if (pid > 0) {
      kill(pid, SIGKILL);  // mwm does not leave on SIGTERM
      waitpid(pid, nullptr, 0);
    }
  }
};

inline std::string title(Display *display, Window w) {
  char *name = nullptr;
  XFetchName(display, w, &name);
  std::string s = name ? name : "";
  if (name) XFree(name);
  return s;
}

}  // namespace pvviewkit
