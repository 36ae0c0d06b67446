// What the tests of the pvview program share: where the program is, waiting
// for a condition, xdotool, and finding its top-level windows by class and
// title as a window manager would see them.
#pragma once
// After the test framework: Xlib's macros clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/lib/Pv/pvtest.h"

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
inline bool waitFor(const std::function<bool()> &cond, double secs = 30) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(secs);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return cond();
}

inline void xdo(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  pvtest::tool(args);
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

inline std::string title(Display *display, Window w) {
  char *name = nullptr;
  XFetchName(display, w, &name);
  std::string s = name ? name : "";
  if (name) XFree(name);
  return s;
}

}  // namespace pvviewkit
