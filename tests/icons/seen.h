// What a window shows, read back as the colours a person sees: pixels of a
// drawable turned into RGB through the window's colormap, and a comparison
// that says where a picture first differs.
#pragma once
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/icons/testpics.h"

namespace testpics {

// The colours of a rectangle of `dr`, through the colormap of `colormap_of`;
// an empty picture when the rectangle cannot be read.
inline Picture read_shown(Display *d, Window colormap_of, Drawable dr, int x, int y, int w, int h) {
  XSync(d, False);
  XWindowAttributes a;
  XGetWindowAttributes(d, colormap_of, &a);
  Picture p;
  XImage *img = XGetImage(d, dr, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (!img) return p;
  std::vector<unsigned long> pixels;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) pixels.push_back(XGetPixel(img, i, j));
  XDestroyImage(img);
  // One query for each distinct pixel value.
  std::vector<unsigned long> unique = pixels;
  std::sort(unique.begin(), unique.end());
  unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
  std::vector<XColor> colors(unique.size());
  for (std::size_t i = 0; i < unique.size(); ++i) colors[i].pixel = unique[i];
  XQueryColors(d, a.colormap, colors.data(), static_cast<int>(colors.size()));
  p.w = w;
  p.h = h;
  for (unsigned long px : pixels) {
    const XColor &c = colors[static_cast<std::size_t>(std::lower_bound(unique.begin(), unique.end(), px) - unique.begin())];
    p.px.push_back({c.red >> 8, c.green >> 8, c.blue >> 8});
  }
  return p;
}

// How far a shown component may lie from the picture's.
struct Tolerance {
  int r = 0, g = 0, b = 0;
};

// "" when the two agree within the tolerance, else how many pixels differ
// and where the first one is.
inline std::string differs(const Picture &got, const Picture &want, Tolerance tol = {}) {
  if (got.w != want.w || got.h != want.h || got.px.size() != want.px.size()) return "could not read the picture";
  int bad = 0, first = -1;
  for (std::size_t i = 0; i < got.px.size(); ++i) {
    const Rgb &g = got.px[i], &w = want.px[i];
    if (std::abs(g.r - w.r) > tol.r || std::abs(g.g - w.g) > tol.g || std::abs(g.b - w.b) > tol.b) {
      if (first < 0) first = static_cast<int>(i);
      ++bad;
    }
  }
  if (!bad) return "";
  const Rgb &g = got.px[static_cast<std::size_t>(first)], &w = want.px[static_cast<std::size_t>(first)];
  char msg[200];
  std::snprintf(msg, sizeof msg, "%d pixels differ, first at %d,%d: (%d,%d,%d), want (%d,%d,%d)", bad, first % want.w,
                first / want.w, g.r, g.g, g.b, w.r, w.g, w.b);
  return msg;
}

}  // namespace testpics
