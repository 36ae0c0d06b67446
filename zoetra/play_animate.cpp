// Sprite movement: a sprite taken from the picture buffer moves along a
// path of points over the play window, cycling through source points and
// masks, with the background under it saved and put back at every step (or
// stamped at every point in trail mode).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "lib/msgfile.h"
#include "lib/words.h"
#include "zoetra/player.h"
#include "zoetra/playutil.h"

using namespace ani;

void (*animate_step_hook)(int step, int x, int y) = nullptr;

namespace {

// The most points an interpolated path may have: a long path stepped by 1
// pixel stays far below it, a record of thousands of far-apart points
// would otherwise ask for gigabytes.
constexpr long PATH_POINTS_MAX = 1L << 20;

// One GC for 1-bit drawing per display, kept for the life of the program.
std::vector<std::pair<Display *, GC>> bitmap_gcs;

GC bitmap_gc() {
  for (const auto &e : bitmap_gcs)
    if (e.first == display) return e.second;
  Pixmap one = play_create_pixmap(1, 1, 1);
  if (!one) return nullptr;
  GC gc = XCreateGC(display, one, 0, nullptr);
  XFreePixmap(display, one);
  if (gc) bitmap_gcs.emplace_back(display, gc);
  return gc;
}

// Whether the masks of the current sprite are sprite-sized (placed at the
// sprite) or picture-sized (placed so that the source point meets the
// sprite's corner).
unsigned char relative_masks = 0;

struct Sprite {
  unsigned w = 0, h = 0;
  Pixmap sprite = 0, mask_work = 0, clip_work = 0;
  GC gc1 = nullptr;
  // The off-screen pixmap of the steps, kept from step to step while it is
  // large enough: making one is a round trip of its own.
  Pixmap composite = 0;
  unsigned composite_w = 0, composite_h = 0;
};

void clear_bitmap(GC gc1, Pixmap p, unsigned w, unsigned h, unsigned long value) {
  XSetFunction(display, gc1, GXcopy);
  XSetClipMask(display, gc1, None);
  XSetForeground(display, gc1, value);
  XFillRectangle(display, p, gc1, 0, 0, w, h);
}

void draw_sprite(const Sprite &sp, Drawable source, AniPoint s, AniPoint d, Pixmap mask) {
  XSetClipOrigin(display, play_gc, 0, 0);
  XSetClipMask(display, play_gc, None);
  XSetClipMask(display, sp.gc1, None);
  XSetFunction(display, sp.gc1, GXcopy);
  XOffsetRegion(unlock_rgn, -d.x, -d.y);
  clear_bitmap(sp.gc1, sp.clip_work, sp.w, sp.h, 0);
  if (mask) {
    // A picture-sized mask read past its edge leaves nothing behind.
    clear_bitmap(sp.gc1, sp.mask_work, sp.w, sp.h, 0);
    XSetForeground(display, sp.gc1, 1);
    XSetBackground(display, sp.gc1, 0);
    int mx = relative_masks ? 0 : s.x, my = relative_masks ? 0 : s.y;
    XCopyPlane(display, mask, sp.mask_work, sp.gc1, mx, my, sp.w, sp.h, 0, 0, 1);
    XSetRegion(display, sp.gc1, unlock_rgn);
    XCopyArea(display, sp.mask_work, sp.clip_work, sp.gc1, 0, 0, sp.w, sp.h, 0, 0);
  } else {
    XSetRegion(display, sp.gc1, unlock_rgn);
    XSetForeground(display, sp.gc1, 1);
    XFillRectangle(display, sp.clip_work, sp.gc1, 0, 0, sp.w, sp.h);
  }
  XOffsetRegion(unlock_rgn, d.x, d.y);
  XSetClipMask(display, sp.gc1, None);
  XSetClipMask(display, play_gc, sp.clip_work);
  XSetClipOrigin(display, play_gc, d.x, d.y);
  int sx = source == image_bkup_pm ? s.x : 0, sy = source == image_bkup_pm ? s.y : 0;
  XCopyArea(display, source, play_window, play_gc, sx, sy, sp.w, sp.h, d.x, d.y);
  if (play_bkup_pm) XCopyArea(display, source, play_bkup_pm, play_gc, sx, sy, sp.w, sp.h, d.x, d.y);
  XSetClipMask(display, play_gc, None);
  XSetClipOrigin(display, play_gc, 0, 0);
}

// Clips draw_gc by a mask placed at `at` inside the composite: a
// sprite-sized mask there, a picture-sized one shifted by the source point.
void clip_by_mask(Pixmap mask, int at_x, int at_y, AniPoint source) {
  if (!mask) {
    XSetClipMask(display, draw_gc, None);
    return;
  }
  XSetClipMask(display, draw_gc, mask);
  if (relative_masks) XSetClipOrigin(display, draw_gc, at_x, at_y);
  else XSetClipOrigin(display, draw_gc, at_x - source.x, at_y - source.y);
}

void unclip_draw_gc() {
  XSetClipMask(display, draw_gc, None);
  XSetClipOrigin(display, draw_gc, 0, 0);
}

// Every later step: the old background back and the new sprite drawn off
// screen in one pixmap covering both places, then one copy to the window,
// so the sprite never flickers. False when the pixmap cannot be had.
bool composite_step(Sprite &sp, AniPoint prev, AniPoint cur, AniPoint prevsrc, AniPoint src, Pixmap prev_mask,
                    Pixmap cur_mask, bool trail, bool masked) {
  auto dx = static_cast<std::uint16_t>(std::abs(cur.x - prev.x));
  auto dy = static_cast<std::uint16_t>(std::abs(cur.y - prev.y));
  int ox, oy, old_x, old_y, new_x, new_y;
  if (prev.x < cur.x && prev.y < cur.y) {
    ox = prev.x, oy = prev.y, old_x = 0, old_y = 0, new_x = dx, new_y = dy;
  } else if (prev.x < cur.x) {
    ox = prev.x, oy = cur.y, old_x = 0, old_y = dy, new_x = dx, new_y = 0;
  } else if (prev.y >= cur.y) {
    ox = cur.x, oy = cur.y, old_x = dx, old_y = dy, new_x = 0, new_y = 0;
  } else {
    ox = cur.x, oy = prev.y, old_x = dx, old_y = 0, new_x = 0, new_y = dy;
  }
  unsigned cw = sp.w + dx, ch = sp.h + dy;
  if (cw > sp.composite_w || ch > sp.composite_h) {
    if (sp.composite) XFreePixmap(display, sp.composite);
    sp.composite_w = std::max(cw, sp.composite_w);
    sp.composite_h = std::max(ch, sp.composite_h);
    sp.composite = play_create_pixmap(sp.composite_w, sp.composite_h, static_cast<unsigned>(dflt_depth));
    if (!sp.composite) {
      sp.composite_w = sp.composite_h = 0;
      cv_error(63, "play_animate", __LINE__);
      return false;
    }
  }
  const Pixmap n = sp.composite;
  // The display runs synchronously while playing, which would make each of
  // the step's requests a round trip: they go out together, and the step
  // ends once the server has done them all.
  auto after = XSynchronize(display, False);
  unclip_draw_gc();
  XCopyArea(display, play_window, n, draw_gc, ox, oy, cw, ch, 0, 0);
  if (masked) clip_by_mask(prev_mask, old_x, old_y, prevsrc);
  XCopyArea(display, sp.sprite, n, draw_gc, 0, 0, sp.w, sp.h, old_x, old_y);
  unclip_draw_gc();
  XCopyArea(display, n, sp.sprite, draw_gc, new_x, new_y, sp.w, sp.h, 0, 0);
  if (trail) {
    if (masked) clip_by_mask(prev_mask, old_x, old_y, prevsrc);
    if (image_bkup_pm) XCopyArea(display, image_bkup_pm, n, draw_gc, prevsrc.x, prevsrc.y, sp.w, sp.h, old_x, old_y);
  }
  if (masked) clip_by_mask(cur_mask, new_x, new_y, src);
  if (image_bkup_pm) XCopyArea(display, image_bkup_pm, n, draw_gc, src.x, src.y, sp.w, sp.h, new_x, new_y);
  unclip_draw_gc();
  XSetRegion(display, play_gc, unlock_rgn);
  XCopyArea(display, n, play_window, play_gc, 0, 0, cw, ch, ox, oy);
  if (play_bkup_pm) XCopyArea(display, n, play_bkup_pm, play_gc, 0, 0, cw, ch, ox, oy);
  XSync(display, False);
  if (after) XSynchronize(display, True);
  return true;
}

bool empty_field(const char *f) { return !f || !*f; }

}  // namespace

int animate_step_distance(const char *field) {
  if (empty_field(field)) return 0;
  int d;
  switch (LIB_GetVerbID(field)) {
    case 120: d = 12; break;
    case 184: d = 6; break;
    case 236: d = 3; break;
    case 256: d = 0; break;
    case 259: d = 1; break;
    default: d = static_cast<int>(std::strtol(field, nullptr, 10)); break;
  }
  return d < 0 ? 0 : d;
}

int animate_step_delay(const char *field) {
  if (empty_field(field)) return 0;
  switch (LIB_GetVerbID(field)) {
    case 142: return 25;
    case 184: return 100;
    case 232: return 200;
    case 257: return 0;
    case 258: return 300;
    default: {
      long v = std::strtol(field, nullptr, 10);
      return v < 0 ? 0 : v > 3600000 ? 3600000 : static_cast<int>(v);
    }
  }
}

AniPoint *animate_interpolate(const AniPoint *points, int n, int distance, int *count) {
  *count = 0;
  if (!points || n <= 0) return nullptr;
  auto segment = [&](int i, int *dx, int *dy) {
    *dx = static_cast<std::int16_t>(points[i].x - points[i - 1].x);
    *dy = static_cast<std::int16_t>(points[i].y - points[i - 1].y);
    return static_cast<int>(std::sqrt(static_cast<double>(*dx) * *dx + static_cast<double>(*dy) * *dy));
  };
  long total = 1;
  for (int i = 1; i < n && total <= PATH_POINTS_MAX; ++i) {
    int dx, dy, l = segment(i, &dx, &dy);
    total += distance > 0 && distance < l ? l / distance : 1;
  }
  auto *out = total <= PATH_POINTS_MAX
                  ? static_cast<AniPoint *>(std::calloc(static_cast<std::size_t>(total) + 1, sizeof(AniPoint)))
                  : nullptr;
  if (!out) {
    cv_error(60060, "play_animate", __LINE__);
    return nullptr;
  }
  long k = 0;
  for (int i = 1; i < n; ++i) {
    int dx, dy, l = segment(i, &dx, &dy);
    if (distance > 0 && distance < l) {
      int m = l / distance;
      float sx = static_cast<float>(dx) / static_cast<float>(m), sy = static_cast<float>(dy) / static_cast<float>(m);
      for (int j = 0; j < m; ++j) {
        // The point, not the offset, is truncated toward zero: 100 - 12.5
        // gives 87.
        out[k].x = static_cast<std::int16_t>(static_cast<int>(static_cast<float>(points[i - 1].x) + sx * static_cast<float>(j)));
        out[k].y = static_cast<std::int16_t>(static_cast<int>(static_cast<float>(points[i - 1].y) + sy * static_cast<float>(j)));
        ++k;
      }
    } else {
      out[k++] = points[i - 1];
    }
  }
  out[k++] = points[n - 1];
  *count = static_cast<int>(k);
  return out;
}

Pixmap animate_color_mask(const char *color, int x, int y, unsigned w, unsigned h) {
  GC gc1 = bitmap_gc();
  if (!gc1 || w == 0 || h == 0) return 0;
  Pixmap mask = play_create_pixmap(w, h, 1);
  if (!mask) return 0;
  clear_bitmap(gc1, mask, w, h, 0);
  XImage *bits = XGetImage(display, mask, 0, 0, w, h, AllPlanes, ZPixmap);
  ColorNode *c = bits && !empty_field(color) ? color_find(color) : nullptr;
  if (!c) {
    if (bits) XDestroyImage(bits);
    XFreePixmap(display, mask);
    return 0;
  }
  // Only the part of the rectangle that lies on the picture is read: mask
  // points at or past the picture's edge leave the rest transparent.
  XImage *source = bfr_img ? bfr_img->image : nullptr;
  int limit_w = source ? source->width : image_width, limit_h = source ? source->height : image_height;
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  int x1 = std::min<long>(static_cast<long>(x) + w, limit_w), y1 = std::min<long>(static_cast<long>(y) + h, limit_h);
  XImage *fetched = nullptr;
  if (!source && image_bkup_pm && x1 > x0 && y1 > y0)
    fetched = XGetImage(display, image_bkup_pm, x0, y0, static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0),
                        AllPlanes, ZPixmap);
  if (!source && !fetched && !(x1 <= x0 || y1 <= y0)) {
    cv_error(60062);
    XDestroyImage(bits);
    XFreePixmap(display, mask);
    return 0;
  }
  for (int v = y0; v < y1; ++v)
    for (int u = x0; u < x1; ++u) {
      unsigned long p = source ? XGetPixel(source, u, v) : XGetPixel(fetched, u - x0, v - y0);
      if (p != c->color.pixel) XPutPixel(bits, u - x, v - y, 1);
    }
  XPutImage(display, mask, gc1, bits, 0, 0, 0, 0, w, h);
  XDestroyImage(bits);
  if (fetched) XDestroyImage(fetched);
  return mask;
}

Pixmap animate_polygon_mask(const char *text, unsigned w, unsigned h) {
  int n = 0;
  AniPoint *pts = get_point_list(text, &n);
  GC gc1 = pts ? bitmap_gc() : nullptr;
  Pixmap mask = gc1 ? play_create_pixmap(w, h, 1) : 0;
  if (!mask) {
    std::free(pts);
    return 0;
  }
  clear_bitmap(gc1, mask, w, h, 0);
  XSetForeground(display, gc1, 1);
  XSetFillRule(display, gc1, EvenOddRule);
  for (int i = 0; i < n;) {
    int j = i + 1;
    while (j < n && (pts[j].x != pts[i].x || pts[j].y != pts[i].y)) ++j;
    // Left open, the polygon is closed by its first point again (the list
    // has a spare slot for it).
    if (j == n) pts[n] = pts[i];
    if (j - i > 2) {
      std::vector<XPoint> poly;
      for (int k = i; k < j; ++k) poly.push_back({pts[k].x, pts[k].y});
      XFillPolygon(display, mask, gc1, poly.data(), static_cast<int>(poly.size()), Complex, CoordModeOrigin);
    }
    i = j + 1;
  }
  std::free(pts);
  return mask;
}

void animate(char **f) {
  int w = 0, h = 0;
  std::string size = f[0] ? f[0] : "";
  if (size.size() > 49) size.resize(49);
  get_area(size.c_str(), &w, &h);
  Sprite sp;
  sp.w = static_cast<std::uint16_t>(w);
  sp.h = static_cast<std::uint16_t>(h);
  int distance = animate_step_distance(f[3]);
  int delay = animate_step_delay(f[4]);
  bool trail = f[5][0] == 'X', erase = f[11][0] == 'X';
  // Seconds to milliseconds; past the 32 bits of a time-out it is held there.
  long seconds = std::strtol(f[10], nullptr, 10);
  long total_ms = seconds <= 0 ? 0 : seconds > 0x7fffffffL / 1000 ? 0x7fffffffL : seconds * 1000L;

  int npath = 0, nsrc = 0;
  AniPoint *path = get_point_list(f[2], &npath);
  AniPoint *srcs = path ? get_point_list(f[1], &nsrc) : nullptr;
  std::vector<Pixmap> masks;
  PlayTimer total_timer;
  auto cleanup = [&] {
    if (sp.mask_work) XFreePixmap(display, sp.mask_work);
    if (sp.clip_work) XFreePixmap(display, sp.clip_work);
    if (sp.sprite) XFreePixmap(display, sp.sprite);
    if (sp.composite) XFreePixmap(display, sp.composite);
    play_timer_remove(&total_timer);
    std::free(path);
    std::free(srcs);
    for (Pixmap m : masks)
      if (m) XFreePixmap(display, m);
    XSetClipOrigin(display, play_gc, 0, 0);
    XSetRegion(display, play_gc, unlock_rgn);
  };
  if (!path || !srcs || sp.w == 0 || sp.h == 0) {
    cleanup();
    return;
  }
  if (distance != 0) {
    int n = 0;
    AniPoint *stepped = animate_interpolate(path, npath, distance, &n);
    if (!stepped) {
      cleanup();
      return;
    }
    std::free(path);
    path = stepped;
    npath = n;
  }
  sp.sprite = play_create_pixmap(sp.w, sp.h, static_cast<unsigned>(dflt_depth));
  if (!sp.sprite) {
    cv_error(63, "play_animate", __LINE__);
    cleanup();
    return;
  }
  sp.mask_work = play_create_pixmap(sp.w, sp.h, 1);
  sp.clip_work = play_create_pixmap(sp.w, sp.h, 1);
  sp.gc1 = bitmap_gc();
  if (!sp.mask_work || !sp.clip_work || !sp.gc1) {
    cv_error(63, "play_animate", __LINE__);
    cleanup();
    return;
  }

  if (!empty_field(f[6])) {
    relative_masks = 0;
    masks.push_back(animate_color_mask(f[6], 0, 0, image_width, image_height));
  } else if (!empty_field(f[7])) {
    relative_masks = 1;
    int n = 0;
    AniPoint *points = get_point_list(f[7], &n);
    for (int i = 0; i < n; ++i) masks.push_back(animate_color_mask("255,255,255", points[i].x, points[i].y, sp.w, sp.h));
    std::free(points);
  } else if (!empty_field(f[8])) {
    relative_masks = f[9][0] == 'X';
    masks.push_back(relative_masks ? animate_polygon_mask(f[8], sp.w, sp.h)
                                   : animate_polygon_mask(f[8], image_width, image_height));
  }
  const int nmasks = static_cast<int>(masks.size());
  XSetClipMask(display, play_gc, None);
  if (total_ms) play_timer_add(&total_timer, static_cast<unsigned long>(total_ms), STOP_SPRITE_TOTAL);

  int step = 0, pi = 0, si = 0, mi = 0;
  bool again = false;
  AniPoint prev{}, prevsrc{};
  Pixmap prev_mask = 0, cur_mask = 0;
  while (step < npath && !stop_flags) {
    AniPoint cur = path[pi], src = srcs[si];
    prev_mask = cur_mask;
    cur_mask = nmasks ? masks[static_cast<std::size_t>(mi)] : 0;
    if (trail && !erase) {
      draw_sprite(sp, image_bkup_pm, src, cur, cur_mask);
    } else if (step == 0 && !again) {
      unclip_draw_gc();
      XCopyArea(display, play_window, sp.sprite, draw_gc, cur.x, cur.y, sp.w, sp.h, 0, 0);
      draw_sprite(sp, image_bkup_pm, src, cur, cur_mask);
    } else if (!composite_step(sp, prev, cur, prevsrc, src, prev_mask, cur_mask, trail, nmasks > 0)) {
      break;
    }
    if (animate_step_hook) animate_step_hook(step, cur.x, cur.y);
    if (delay > 0) play_wait_ms(static_cast<unsigned long>(delay), STOP_SPRITE_STEP);
    play_drain_events(true);
    prev = cur;
    prevsrc = src;
    if (nmasks) mi = (mi + 1) % nmasks;
    if (++si >= nsrc) si = mi = 0;
    ++pi;
    ++step;
    if (total_ms && step >= npath) {
      step = pi = 0;
      again = true;
    }
  }
  stop_clear(STOP_SPRITE_TOTAL);
  if ((step > 0 || again) && erase) draw_sprite(sp, sp.sprite, prevsrc, prev, cur_mask);
  cleanup();
}
