// Windows on the test's X server as the tests of the editor and the run
// time look at them: their places, whether they show, their children.
#pragma once
#include <X11/Xlib.h>

#include <ostream>
#include <vector>

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect &) const = default;
};

inline std::ostream &operator<<(std::ostream &os, const Rect &r) {
  return os << r.x << "," << r.y << " " << r.w << "x" << r.h;
}

inline Rect geometry(Display *d, Window w) {
  Window root;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  XGetGeometry(d, w, &root, &x, &y, &width, &height, &border, &depth);
  return {x, y, static_cast<int>(width), static_cast<int>(height)};
}

inline bool viewable(Display *d, Window w) {
  XWindowAttributes a{};
  return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

inline std::vector<Window> children(Display *d, Window w) {
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  std::vector<Window> out;
  if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
    out.assign(kids, kids + n);
    if (kids) XFree(kids);
  }
  return out;
}
