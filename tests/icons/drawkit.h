// Pictures drawn into run windows, compared with the same picture drawn
// by hand with Xlib: the backing pixmap, and the window after it has been
// scribbled over and repainted by a real exposure.
#pragma once
#include "tests/icons/rwharness.h"

#include <functional>
#include <string>
#include <vector>

namespace drawkit {

// The area compared, from the window's top-left corner.
constexpr int W = 300, H = 200;

// The picture a case should give, drawn by hand.
struct Ref {
  Display *d;
  Pixmap pm;
  GC gc;
  unsigned long px(const char *name) const { return cv__find_color(d, name); }
  void fg(const char *name) const { XSetForeground(d, gc, px(name)); }
  void line(unsigned width) const { XSetLineAttributes(d, gc, width, LineSolid, CapButt, JoinMiter); }
  XFontStruct *font(const char *pattern) const {
    XFontStruct *fs = XLoadQueryFont(d, pattern);
    if (fs) XSetFont(d, gc, fs->fid);
    return fs;
  }
};

using Expect = std::function<void(const Ref &)>;

inline std::vector<unsigned long> pixels(Display *d, Drawable dr) {
  std::vector<unsigned long> out;
  XSync(d, False);
  XImage *img = XGetImage(d, dr, 0, 0, W, H, AllPlanes, ZPixmap);
  if (!img) return out;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) out.push_back(XGetPixel(img, x, y));
  XDestroyImage(img);
  return out;
}

// "" when they agree, else the count and the first place that differs.
inline std::string compare(const std::vector<unsigned long> &got, const std::vector<unsigned long> &want) {
  if (got.size() != want.size()) return "could not read the picture";
  int bad = 0, first = -1;
  for (std::size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i]) {
      if (first < 0) first = static_cast<int>(i);
      ++bad;
    }
  if (!bad) return "";
  char msg[160];
  std::snprintf(msg, sizeof msg, "%d pixels differ, first at %d,%d: 0x%lx, want 0x%lx", bad, first % W, first / W,
                got[static_cast<std::size_t>(first)], want[static_cast<std::size_t>(first)]);
  return msg;
}

// The expected picture: the background colour, then what `expect` draws.
inline std::vector<unsigned long> reference(Display *d, Drawable like, const char *background, const Expect &expect) {
  CliNodeInfo *info = CLIGetNodeInfo(d);
  Ref ref{d, XCreatePixmap(d, like, W, H, static_cast<unsigned>(info->visual.depth)), XCreateGC(d, like, 0, nullptr)};
  ref.fg(background);
  XFillRectangle(d, ref.pm, ref.gc, 0, 0, W, H);
  expect(ref);
  std::vector<unsigned long> out = pixels(d, ref.pm);
  XFreeGC(d, ref.gc);
  XFreePixmap(d, ref.pm);
  return out;
}

// Compares the current window's pixmap, and the window after a repaint,
// with the expected picture on a background of the window's colour.
inline void check_picture(const char *background, const Expect &expect) {
  ASSERT_GE(CURRENT_WINDOW, 0);
  RunWindow &rw = rwins[CURRENT_WINDOW];
  Display *d = rw.display;
  std::vector<unsigned long> want = reference(d, rw.window, background, expect);
  EXPECT_EQ(compare(pixels(d, rw.pixmap), want), "") << "backing pixmap";

  // Scribble over the window alone: only the repaint from the pixmap can
  // bring the picture back.
  GC gc = XCreateGC(d, rw.window, 0, nullptr);
  XSetForeground(d, gc, cv__find_color(d, "LIME"));
  XFillRectangle(d, rw.window, gc, 0, 0, W, H);
  XFreeGC(d, gc);
  rwh::cover_and_uncover(CURRENT_WINDOW);
  rwh::pump(150);
  EXPECT_EQ(compare(pixels(d, rw.window), want), "") << "window after an exposure";
}

}  // namespace drawkit
