// Pixmap scaling by pixel replication. The step tables decide which columns
// and rows are repeated or dropped; the pass then reads and writes one pixel
// at a time through the X image functions, so it works for every visual.
#include "smo/pixscale.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lib/display.h"
#include "smo/smocore.h"
#include "smo/smovalid.h"

namespace {

void add_step(SmoScaleAxis &a, int t) {
  if (a.count < 3) a.steps[a.count++] = t;
}

// The tables of the current call: the resampling pass reads them.
struct ScaleCall {
  SmoScaleAxis x, y;
  XImage *target = nullptr;
};
ScaleCall g_call;

}  // namespace

SmoScaleAxis SMOscaleSteps(int s, int d) {
  SmoScaleAxis a;
  if (s <= 0 || d <= 0 || s == d) return a;
  const double sd = s;
  if (s < d) {
    const double r = static_cast<double>(d) / sd;
    const int n = static_cast<int>(r);
    const double f = r - n;
    a.repeat = n;
    if (f != 0) {
      const int e = static_cast<int>(sd * f);
      if (e != 0) {
        const int t = static_cast<int>(sd / e);
        if (t != 0) {
          const int t1 = d < (s / t) + n * s ? t + 1 : t;
          add_step(a, t1);
          const int at = (s / t1) + n * s;
          if (at < d - 1) add_step(a, static_cast<int>(sd / (d - at)));
        }
      }
    }
    return a;
  }
  a.shrink = 1;
  a.repeat = 0;
  const int n = static_cast<int>(sd / d);
  const int t1 = d < s / n ? n + 1 : n;
  add_step(a, t1);
  const int m = d - static_cast<int>(sd / t1);
  if (m != 0) {
    int t2 = static_cast<int>(sd / m);
    if (t2 > 0 && d + 2 < static_cast<int>(sd / t1) + static_cast<int>(sd / t2)) ++t2;
    if (t2 > 0) add_step(a, t2);
  }
  int acc = 0;
  for (int i = 0; i < a.count; ++i) acc = static_cast<int>(acc + sd / a.steps[i]);
  if (acc < d) add_step(a, static_cast<int>(sd / (d - acc)));
  return a;
}

int SMObpl(int width) {
  int bytes;
  switch (SMOmach[4]) {
    case 1: bytes = (width + 7) / 8; break;
    case 4: bytes = (width + 1) / 2; break;
    case 8: bytes = width; break;
    default: bytes = 4 * width; break;
  }
  return (bytes + 3) / 4 * 4;
}

int SMO_read_pixels(XImage *image, const XRectangle *rect, unsigned long *pixels) {
  int n = 0;
  for (int y = rect->y; y < rect->y + rect->height; ++y)
    for (int x = rect->x; x < rect->x + rect->width; ++x) pixels[n++] = XGetPixel(image, x, y);
  return n;
}

void SMO_write_pixels(XImage *image, const unsigned long *pixels, const XRectangle *rect) {
  int n = 0;
  for (int y = rect->y; y < rect->y + rect->height; ++y)
    for (int x = rect->x; x < rect->x + rect->width; ++x) XPutPixel(image, x, y, pixels[n++]);
}

// The resampling pass into the target of the current call. A step of 0
// never occurs (the tables hold positive steps only).
void SMOscale_up_or_down(XImage *source, int shrink_x, int shrink_y, int repeat_x, int repeat_y, int dx, int dy) {
  XImage *target = g_call.target;
  const SmoScaleAxis &xa = g_call.x;
  const SmoScaleAxis &ya = g_call.y;
  const int w = source->width, h = source->height;
  // Sized to the real widths: a row never holds more than dx pixels.
  std::vector<unsigned long> in(static_cast<std::size_t>(w));
  std::vector<unsigned long> out(static_cast<std::size_t>(dx));
  int next_row = 0;
  for (int r = 0; r < h && next_row < dy; ++r) {
    // How often this source row is emitted.
    int emits = 0;
    if (!shrink_y) emits = repeat_y;
    for (int i = 0; i < ya.count; ++i)
      if ((r + 1) % ya.steps[i] == 0) ++emits;
    if (emits == 0) continue;
    const XRectangle row{0, static_cast<short>(r), static_cast<unsigned short>(w), 1};
    SMO_read_pixels(source, &row, in.data());
    int n = 0;
    for (int j = 0; j < w && n < dx; ++j) {
      if (!shrink_x)
        for (int k = 0; k < repeat_x && n < dx; ++k) out[static_cast<std::size_t>(n++)] = in[static_cast<std::size_t>(j)];
      for (int i = 0; i < xa.count && n < dx; ++i)
        if (j % xa.steps[i] == 0) out[static_cast<std::size_t>(n++)] = in[static_cast<std::size_t>(j)];
    }
    for (int e = 0; e < emits && next_row < dy; ++e, ++next_row) {
      const XRectangle dest{0, static_cast<short>(next_row), static_cast<unsigned short>(n), 1};
      if (n > 0) SMO_write_pixels(target, out.data(), &dest);
    }
  }
}

void SMOscaleImage(XImage *source, XImage *target, const SmoScaleAxis &x_axis, const SmoScaleAxis &y_axis) {
  // What the tables leave unwritten would otherwise be whatever the buffer
  // held: clear it.
  std::memset(target->data, 0, static_cast<std::size_t>(target->bytes_per_line) * static_cast<std::size_t>(target->height));
  g_call.x = x_axis;
  g_call.y = y_axis;
  g_call.target = target;
  SMOscale_up_or_down(source, x_axis.shrink, y_axis.shrink, x_axis.repeat, y_axis.repeat, target->width,
                      target->height);
  g_call.target = nullptr;
}

namespace {

// An image over a buffer of our own, sized by the larger of SMObpl and what
// the X library computes for the depth, so that both agree on the buffer.
XImage *make_image(Display *d, Visual *v, int depth, int width, int height, char **buffer) {
  XImage *img = XCreateImage(d, v, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, static_cast<unsigned>(width),
                             static_cast<unsigned>(height), 32, 0);
  if (!img) return nullptr;
  const std::size_t bpl = static_cast<std::size_t>(std::max(img->bytes_per_line, SMObpl(width)));
  *buffer = static_cast<char *>(std::calloc(bpl * static_cast<std::size_t>(height), 1));
  if (!*buffer) {
    img->data = nullptr;
    XDestroyImage(img);
    return reinterpret_cast<XImage *>(-1);
  }
  img->data = *buffer;
  return img;
}

void drop_image(XImage *img) {
  if (!img) return;
  // The buffer is ours: keep XDestroyImage from freeing it again.
  img->data = nullptr;
  XDestroyImage(img);
}

}  // namespace

Pixmap SMOscalePixmap(SmoObject *obj, GC gc, Pixmap *pixmap, int old_w, int old_h, int new_w, int new_h) {
  if ((old_w == new_w && old_h == new_h) || old_w <= 0 || old_h <= 0 || new_w <= 0 || new_h <= 0) return *pixmap;
  Display *d = SMOobjDisplay(obj);
  CliNodeInfo *info = obj->node ? obj->node : CLIGetNodeInfo(d);
  Visual *visual = info->visual.info.visual;
  const int depth = info->visual.depth;
  char *src_buf = nullptr, *dst_buf = nullptr;
  XImage *src = make_image(d, visual, depth, old_w, old_h, &src_buf);
  if (src == reinterpret_cast<XImage *>(-1)) {
    SMOmessage(4);
    return *pixmap;
  }
  if (!src || !XGetSubImage(d, *pixmap, 0, 0, static_cast<unsigned>(old_w), static_cast<unsigned>(old_h), AllPlanes,
                            ZPixmap, src, 0, 0)) {
    drop_image(src);
    std::free(src_buf);
    SMOmessage(16);
    return *pixmap;
  }
  XImage *dst = make_image(d, visual, depth, new_w, new_h, &dst_buf);
  if (dst == reinterpret_cast<XImage *>(-1) || !dst) {
    drop_image(src);
    std::free(src_buf);
    SMOmessage(dst ? 4 : 24);
    return *pixmap;
  }
  SMOscaleImage(src, dst, SMOscaleSteps(old_w, new_w), SMOscaleSteps(old_h, new_h));
  XFreePixmap(d, *pixmap);
  Pixmap out = XCreatePixmap(d, info->root, static_cast<unsigned>(new_w), static_cast<unsigned>(new_h),
                             static_cast<unsigned>(dst->depth));
  XPutImage(d, out, gc, dst, 0, 0, 0, 0, static_cast<unsigned>(new_w), static_cast<unsigned>(new_h));
  XFlush(d);
  drop_image(src);
  drop_image(dst);
  std::free(src_buf);
  std::free(dst_buf);
  *pixmap = out;
  return out;
}
