// Smooth resizing to the display size and Floyd-Steinberg dithering onto the
// colours the display really gave us. Integer arithmetic throughout: the
// pictures reach 12 megapixels and every load of a large picture comes here.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "lib/Pv/image/pvconv.h"

namespace {

// Error limit of the ditherers: errors up to 64 pass whole, larger ones are
// damped so that one bad match cannot streak across the row.
struct ErrorLimit {
  int table[511];
  ErrorLimit() {
    for (int e = 0; e <= 255; ++e) {
      int v = e <= 64 ? e : e <= 127 ? 65 + (e - 64) / 2 : 97;
      table[255 + e] = v;
      table[255 - e] = -v;
    }
  }
  int operator()(int e) const {
    if (e < -255) e = -255;
    if (e > 255) e = 255;
    return table[255 + e];
  }
};
const ErrorLimit errlimit;

// Bins of a shrinking axis, source size s to result size d (d < s): source
// position k belongs to result pixel k*d/s. Every source pixel lands in
// exactly one bin and every bin holds at least one, so the last row and
// column count like the others and a 2x2 halved is the mean of all four.
struct Bins {
  std::vector<int> start;  // first source position of bin j; start[d] = s
  Bins(int s, int d) : start(static_cast<size_t>(d) + 1) {
    int j = 0;
    start[0] = 0;
    for (int k = 0; k < s; ++k) {
      int p = static_cast<int>(static_cast<int64_t>(k) * d / s);
      while (j < p) start[++j] = k;
    }
    while (j < d) start[++j] = s;
  }
};

// Interpolation on an axis that does not shrink, in 1/64 source steps.
struct Interp {
  int a, b, wa, wb;
};
std::vector<Interp> interp_axis(int s, int d) {
  std::vector<Interp> v(static_cast<size_t>(d));
  for (int j = 0; j < d; ++j) {
    int64_t q = static_cast<int64_t>(j) * s * 64 / d - 32;
    if (q < 0) q = 0;
    int a = static_cast<int>(q >> 6);
    if (a > s - 1) a = s - 1;
    int b = a < s - 1 ? a + 1 : a;
    int wb = static_cast<int>(q & 63);
    v[static_cast<size_t>(j)] = {a, b, 64 - wb, wb};
  }
  return v;
}

// One source pixel as red, green, blue, for either kind of picture.
struct Source {
  const byte *pic;
  int is24;
  int width;
  const byte *rmap, *gmap, *bmap;
  void rgb(int x, int y, int *c) const {
    size_t i = static_cast<size_t>(y) * width + x;
    if (is24) {
      const byte *p = pic + i * 3;
      c[0] = p[0], c[1] = p[1], c[2] = p[2];
    } else {
      byte v = pic[i];
      c[0] = rmap[v], c[1] = gmap[v], c[2] = bmap[v];
    }
  }
  // A whole row into ints, three per pixel.
  void row(int y, int *out) const {
    if (is24) {
      const byte *p = pic + static_cast<size_t>(y) * width * 3;
      for (int i = 0; i < width * 3; ++i) out[i] = p[i];
    } else {
      const byte *p = pic + static_cast<size_t>(y) * width;
      for (int x = 0; x < width; ++x, out += 3) out[0] = rmap[p[x]], out[1] = gmap[p[x]], out[2] = bmap[p[x]];
    }
  }
};

void shrink_both(const Source &src, int h, byte *out, int nw, int nh) {
  const int w = src.width;
  Bins cb(w, nw), rb(h, nh);
  // A column sum holds at most one bin of rows: below 2^32 / 255 rows.
  std::vector<uint32_t> colsum(static_cast<size_t>(w) * 3, 0);
  for (int j = 0; j < nh; ++j) {
    int y0 = rb.start[static_cast<size_t>(j)], y1 = rb.start[static_cast<size_t>(j) + 1];
    std::fill(colsum.begin(), colsum.end(), 0);
    uint32_t *cs = colsum.data();
    for (int y = y0; y < y1; ++y) {
      if (src.is24) {
        const byte *p = src.pic + static_cast<size_t>(y) * w * 3;
        for (size_t i = 0; i < static_cast<size_t>(w) * 3; ++i) cs[i] += p[i];
      } else {
        const byte *p = src.pic + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
          cs[3 * x] += src.rmap[p[x]];
          cs[3 * x + 1] += src.gmap[p[x]];
          cs[3 * x + 2] += src.bmap[p[x]];
        }
      }
    }
    const uint64_t nrows = static_cast<uint64_t>(y1 - y0);
    byte *o = out + static_cast<size_t>(j) * nw * 3;
    for (int i = 0; i < nw; ++i) {
      int x0 = cb.start[static_cast<size_t>(i)], x1 = cb.start[static_cast<size_t>(i) + 1];
      uint64_t s[3] = {0, 0, 0};
      for (int x = x0; x < x1; ++x)
        for (int c = 0; c < 3; ++c) s[c] += cs[static_cast<size_t>(x) * 3 + c];
      for (int c = 0; c < 3; ++c) *o++ = static_cast<byte>(s[c] / nrows / static_cast<uint64_t>(x1 - x0));
    }
  }
}

// Width shrinks, height does not: each result row is interpolated between
// two source rows, then its columns are averaged by bins.
void shrink_x_expand_y(const Source &src, int h, byte *out, int nw, int nh) {
  const int w = src.width;
  Bins cb(w, nw);
  std::vector<Interp> ry = interp_axis(h, nh);
  std::vector<int> ra(static_cast<size_t>(w) * 3), rbv(static_cast<size_t>(w) * 3);
  for (int j = 0; j < nh; ++j) {
    const Interp &t = ry[static_cast<size_t>(j)];
    src.row(t.a, ra.data());
    src.row(t.b, rbv.data());
    for (size_t i = 0; i < ra.size(); ++i) ra[i] = (ra[i] * t.wa + rbv[i] * t.wb) >> 6;
    byte *o = out + static_cast<size_t>(j) * nw * 3;
    for (int i = 0; i < nw; ++i) {
      int x0 = cb.start[static_cast<size_t>(i)], x1 = cb.start[static_cast<size_t>(i) + 1];
      int s[3] = {0, 0, 0};
      for (int x = x0; x < x1; ++x)
        for (int c = 0; c < 3; ++c) s[c] += ra[static_cast<size_t>(x) * 3 + c];
      for (int c = 0; c < 3; ++c) *o++ = static_cast<byte>(s[c] / (x1 - x0));
    }
  }
}

// Width does not shrink, height does: columns interpolated per source row,
// rows averaged by bins.
void expand_x_shrink_y(const Source &src, int h, byte *out, int nw, int nh) {
  const int w = src.width;
  Bins rb(h, nh);
  std::vector<Interp> cx = interp_axis(w, nw);
  std::vector<int> row(static_cast<size_t>(w) * 3);
  std::vector<int> sum(static_cast<size_t>(nw) * 3);
  for (int j = 0; j < nh; ++j) {
    int y0 = rb.start[static_cast<size_t>(j)], y1 = rb.start[static_cast<size_t>(j) + 1];
    std::fill(sum.begin(), sum.end(), 0);
    for (int y = y0; y < y1; ++y) {
      src.row(y, row.data());
      for (int i = 0; i < nw; ++i) {
        const Interp &t = cx[static_cast<size_t>(i)];
        for (int c = 0; c < 3; ++c)
          sum[static_cast<size_t>(i) * 3 + c] +=
              (row[static_cast<size_t>(t.a) * 3 + c] * t.wa + row[static_cast<size_t>(t.b) * 3 + c] * t.wb) >> 6;
      }
    }
    byte *o = out + static_cast<size_t>(j) * nw * 3;
    for (size_t i = 0; i < sum.size(); ++i) o[i] = static_cast<byte>(sum[i] / (y1 - y0));
  }
}

// Bilinear enlargement in percent steps. The four weights add up to 100 and
// the products are summed before the one division, so an even area keeps
// its colour (white stays 255, not 252).
void expand_both(const Source &src, int h, byte *out, int nw, int nh) {
  const int w = src.width;
  struct Axis {
    int c, n, off;
  };
  auto axis = [](int s, int d) {
    std::vector<Axis> v(static_cast<size_t>(d));
    for (int j = 0; j < d; ++j) {
      int c = static_cast<int>(static_cast<int64_t>(j) * s / d);
      int off = static_cast<int>(static_cast<int64_t>(j) * s * 100 / d - static_cast<int64_t>(c) * 100 - 50);
      int n = off < 0 ? (c > 0 ? c - 1 : 0) : (c < s - 1 ? c + 1 : s - 1);
      v[static_cast<size_t>(j)] = {c, n, off < 0 ? -off : off};
    }
    return v;
  };
  std::vector<Axis> ax = axis(w, nw), ay = axis(h, nh);
  byte *o = out;
  for (int j = 0; j < nh; ++j) {
    const Axis &Ry = ay[static_cast<size_t>(j)];
    for (int i = 0; i < nw; ++i, o += 3) {
      const Axis &Rx = ax[static_cast<size_t>(i)];
      const int X = Rx.off, Y = Ry.off;
      if (!src.is24) {
        const byte *p = src.pic;
        byte own = p[static_cast<size_t>(Ry.c) * w + Rx.c];
        if (own == p[static_cast<size_t>(Ry.c) * w + Rx.n] && own == p[static_cast<size_t>(Ry.n) * w + Rx.c] &&
            own == p[static_cast<size_t>(Ry.n) * w + Rx.n]) {
          o[0] = src.rmap[own], o[1] = src.gmap[own], o[2] = src.bmap[own];
          continue;
        }
      }
      const int L = X * Y / 100, M = (100 - X) * Y / 100, H = X * (100 - Y) / 100, N = 100 - L - M - H;
      int own[3], hor[3], ver[3], cor[3];
      src.rgb(Rx.c, Ry.c, own);
      src.rgb(Rx.n, Ry.c, hor);
      src.rgb(Rx.c, Ry.n, ver);
      src.rgb(Rx.n, Ry.n, cor);
      for (int c = 0; c < 3; ++c) o[c] = static_cast<byte>((cor[c] * L + ver[c] * M + hor[c] * H + own[c] * N + 50) / 100);
    }
  }
}

}  // namespace

int PVerrorLimit(int e) { return errlimit(e); }

// A negative channel is lifted to 0 and takes the others down with it by
// half as much again; a channel above 255 scales all three down so that it
// is 255. Either keeps the hue roughly and every channel in 0..255.
void PVbringIntoRange(int *c) {
  if (c[0] < 0 || c[1] < 0 || c[2] < 0) {
    int k = 0;
    for (int i = 1; i < 3; ++i)
      if (c[i] <= c[k]) k = i;
    const int m = c[k], v = (3 * -m) >> 1;
    for (int i = 0; i < 3; ++i) {
      if (i == k) continue;
      c[i] = c[i] - m - v;
      if (c[i] < 0) c[i] = 0;
    }
    c[k] = 0;
  }
  if (c[0] > 255 || c[1] > 255 || c[2] > 255) {
    int k = 0;
    for (int i = 1; i < 3; ++i)
      if (c[i] >= c[k]) k = i;
    const int big = c[k];
    for (int i = 0; i < 3; ++i) c[i] = i == k ? 255 : c[i] * 255 / big;
  }
}

byte *Smooth24(byte *pic, int is24, int width, int height, int nwidth, int nheight, const byte *rmap,
               const byte *gmap, const byte *bmap) {
  if (!pic || width < 1 || height < 1 || nwidth < 1 || nheight < 1) return nullptr;
  byte *out = static_cast<byte *>(malloc(static_cast<size_t>(nwidth) * nheight * 3));
  if (!out) {
    fprintf(stderr, "unable to malloc pic24 in 'Smooth24()'\n");
    return nullptr;
  }
  Source src{pic, is24, width, rmap, gmap, bmap};
  try {
    bool sx = nwidth < width, sy = nheight < height;
    if (sx && sy)
      shrink_both(src, height, out, nwidth, nheight);
    else if (sx)
      shrink_x_expand_y(src, height, out, nwidth, nheight);
    else if (sy)
      expand_x_shrink_y(src, height, out, nwidth, nheight);
    else
      expand_both(src, height, out, nwidth, nheight);
  } catch (const std::bad_alloc &) {
    // A worker's tables could not be had: the whole call fails quietly.
    free(out);
    return nullptr;
  }
  return out;
}

byte *SmoothResize(byte *pic, int width, int height, int nwidth, int nheight, const byte *rmap,
                   const byte *gmap, const byte *bmap, const byte *rdisp, const byte *gdisp, const byte *bdisp,
                   int ncolors) {
  byte *pic24 = Smooth24(pic, 0, width, height, nwidth, nheight, rmap, gmap, bmap);
  if (!pic24) return nullptr;
  byte *out = DoColorDither(pic24, nullptr, nwidth, nheight, rmap, gmap, bmap, rdisp, gdisp, bdisp, ncolors);
  free(pic24);
  return out;
}

namespace {

// Two working rows of a ditherer: row y is loaded before row y-1's errors
// reach it.
struct DitherRows {
  int *cur = nullptr, *next = nullptr;
  int width;
  DitherRows(int w) : width(w) {
    cur = static_cast<int *>(malloc(sizeof(int) * static_cast<size_t>(w) * 3));
    next = static_cast<int *>(malloc(sizeof(int) * static_cast<size_t>(w) * 3));
  }
  ~DitherRows() {
    free(cur);
    free(next);
  }
  bool ok() const { return cur && next; }
  void load(int *into, const byte *pic24, const byte *pic8, int y, const byte *rmap, const byte *gmap,
            const byte *bmap) const {
    Source{pic24 ? pic24 : pic8, pic24 != nullptr, width, rmap, gmap, bmap}.row(y, into);
  }
  void swap() { std::swap(cur, next); }
};

}  // namespace

byte *DoColorDither(byte *pic24, byte *pic8, int width, int height, const byte *rmap, const byte *gmap,
                    const byte *bmap, const byte *rdisp, const byte *gdisp, const byte *bdisp, int ncolors) {
  if ((!pic24 && !pic8) || width < 1 || height < 1) return nullptr;
  byte *out = static_cast<byte *>(malloc(static_cast<size_t>(width) * height));
  int16_t *cache = static_cast<int16_t *>(calloc(0x8000, sizeof(int16_t)));
  DitherRows rows(width);
  if (!out || !cache || !rows.ok()) {
    free(out);
    free(cache);
    return nullptr;
  }
  if (ncolors > 256) ncolors = 256;
  rows.load(rows.next, pic24, pic8, 0, rmap, gmap, bmap);
  byte *o = out;
  for (int y = 0; y < height; ++y) {
    rows.swap();
    const bool lastrow = y == height - 1;
    if (!lastrow) rows.load(rows.next, pic24, pic8, y + 1, rmap, gmap, bmap);
    int *cp = rows.cur, *np = rows.next;
    for (int x = 0; x < width; ++x, cp += 3, np += 3) {
      int c[3] = {cp[0], cp[1], cp[2]};
      PVbringIntoRange(c);
      const int key = ((c[0] & 0xf8) << 6) | ((c[1] & 0xf8) << 1) | (c[2] >> 4);
      int idx;
      if (cache[key]) {
        idx = cache[key] - 1;
      } else {
        int best = 10000;
        idx = 0;
        for (int i = 0; i < ncolors; ++i) {
          int d = abs(c[1] - gdisp[i]) + abs(c[0] - rdisp[i]) + abs(c[2] - bdisp[i]);
          if (d < best) {
            best = d;
            idx = i;
            if (best <= 7) break;
          }
        }
        cache[key] = static_cast<int16_t>(idx + 1);
      }
      *o++ = static_cast<byte>(idx);
      const int e[3] = {errlimit(c[0] - rdisp[idx]), errlimit(c[1] - gdisp[idx]), errlimit(c[2] - bdisp[idx])};
      for (int i = 0; i < 3; ++i) {
        if (x < width - 1) cp[3 + i] += e[i] * 7 / 16;
        if (!lastrow) {
          np[i] += e[i] * 5 / 16;
          if (x > 0) np[i - 3] += e[i] * 3 / 16;
          if (x < width - 1) np[3 + i] += e[i] / 16;
        }
      }
    }
  }
  free(cache);
  return out;
}

byte *Do332ColorDither(byte *pic24, byte *pic8, int width, int height, const byte *rmap, const byte *gmap,
                       const byte *bmap, const byte *rdisp, const byte *gdisp, const byte *bdisp, int) {
  if ((!pic24 && !pic8) || width < 1 || height < 1) return nullptr;
  byte *out = static_cast<byte *>(malloc(static_cast<size_t>(width) * height));
  DitherRows rows(width);
  if (!out || !rows.ok()) {
    free(out);
    return nullptr;
  }
  auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
  rows.load(rows.next, pic24, pic8, 0, rmap, gmap, bmap);
  for (int y = 0; y < height; ++y) {
    rows.swap();
    const bool lastrow = y == height - 1;
    if (!lastrow) rows.load(rows.next, pic24, pic8, y + 1, rmap, gmap, bmap);
    // Serpentine: odd rows run right to left so the sideways error does
    // not always drift the same way.
    const int step = (y & 1) ? -1 : 1;
    int x = (y & 1) ? width - 1 : 0;
    byte *orow = out + static_cast<size_t>(y) * width;
    for (int n = 0; n < width; ++n, x += step) {
      int *cp = rows.cur + static_cast<size_t>(x) * 3;
      const int r = cp[0], g = cp[1], b = cp[2];
      const int idx = (clamp(r + 16) & 0xe0) | ((clamp(g + 16) & 0xe0) >> 3) | ((clamp(b + 32) & 0xc0) >> 6);
      orow[x] = static_cast<byte>(idx);
      int e[3] = {errlimit(r - rdisp[idx]), errlimit(g - gdisp[idx]), errlimit(b - bdisp[idx])};
      for (int i = 0; i < 3; ++i) {
        if (n < width - 1) {
          int half = e[i] / 2;
          cp[step * 3 + i] += half;
          e[i] -= half;
        }
        if (!lastrow) rows.next[static_cast<size_t>(x) * 3 + i] += e[i];
      }
    }
  }
  return out;
}
